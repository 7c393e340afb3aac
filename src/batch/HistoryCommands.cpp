#include "batch/HistoryCommands.h"

#include "batch/BatchArguments.h"
#include "batch/Output.h"
#include "batch/QuotedName.h"
#include "saving/UndoSave.h"
#include "support/Paths.h"

#include <algorithm>

namespace
{

void tellProblems(const QStringList& problems, Output& errors)
{
    for (const QString& problem : problems)
        errors << BatchProgramName << ": " << problem << "\n";
}

QString filesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// The folder all of a save's files lie in (the folder it was made in, as far as it shows),
// and the first few of them from there: "in /home/ann/docs: a.txt, sub/b.txt and 7 more".
QString whereText(const SaveRecord& save)
{
    if (save.files.isEmpty())
        return {};
    QStringList paths;
    for (const SavedFile& file : save.files)
        paths << file.path;
    const QString folder = commonFolder(paths);
    constexpr qsizetype Named = 3;
    QStringList names;
    for (qsizetype i = 0; i < std::min(Named, save.files.size()); ++i)
        names << quotedName(save.files[i].path.mid(folder.size()));
    QString text = QStringLiteral("in %1: %2")
                       .arg(quotedName(folder.size() > 1 ? folder.chopped(1) : folder),
                            names.join(QStringLiteral(", ")));
    if (save.files.size() > Named)
        text += QStringLiteral(" and %1 more").arg(save.files.size() - Named);
    return text;
}

} // namespace

// One line per save, tab-separated: id, time, "N files", "B bytes", where its files are
// ("in FOLDER: a.txt, b.txt and 3 more") and, for an undo, "undoes ID"; a save cut short
// says so.
int listSaves(const SaveHistory& history, Output& out, Output& errors)
{
    QStringList problems;
    QList<SaveRecord> saves;
    try {
        saves = history.saves(&problems);
    } catch (const Failure& failure) {
        errors << BatchProgramName << ": " << failure.description() << "\n";
        return 1;
    }
    for (const SaveRecord& save : std::as_const(saves)) {
        out << quotedName(save.id) << "\t" << save.timeText() << "\t"
            << filesText(save.files.size()) << "\t" << QString::number(save.backupBytes())
            << " bytes\t" << whereText(save);
        if (!save.undoes.isEmpty())
            out << "\tundoes " << quotedName(save.undoes);
        if (!save.finished)
            out << "\tcut short";
        out << "\n";
    }
    tellProblems(problems, errors);
    return 0;
}

namespace
{

// Whether a save wrote a file under the current folder.
// Whether a save wrote a file under `folder` (a real path, as the saves record theirs).
bool wroteUnder(const SaveRecord& save, const QString& folder)
{
    const QString prefix = folder == QStringLiteral("/") ? folder : folder + u'/';
    return std::any_of(save.files.begin(), save.files.end(),
                       [&](const SavedFile& file) { return file.path.startsWith(prefix); });
}

QString currentFolder()
{
    return decodePath(resolvedPath(".").value_or(QByteArray(".")));
}

// The save an undo works on: the one named, the last undo for a redo, or the last save in
// effect of a file under the current folder.
std::optional<SaveHistory::LastSave> saveToUndo(const SaveHistory& history, bool redo,
                                                const QString& id, const QString& folder,
                                                Output& errors)
{
    if (redo) {
        std::optional<SaveRecord> undo = history.undoToRedo();
        return undo ? std::optional(SaveHistory::LastSave{std::move(*undo), std::nullopt})
                    : std::nullopt;
    }
    if (id.isEmpty())
        return history.saveToUndo([&](const SaveRecord& save) { return wroteUnder(save, folder); });
    QStringList problems;
    std::optional<SaveRecord> save = history.find(id, &problems);
    tellProblems(problems, errors);
    if (!save)
        return std::nullopt;
    return SaveHistory::LastSave{std::move(*save), std::nullopt};
}

} // namespace

int undoFromCommandLine(const SaveHistory& history, bool redo, const QString& id,
                        const HistoryLimits& limits, Output& out, Output& errors)
{
    tellProblems(limits.problems, errors);
    try {
        const QString folder = currentFolder();
        const std::optional<SaveHistory::LastSave> target =
            saveToUndo(history, redo, id, folder, errors);
        if (!target) {
            errors << BatchProgramName << ": "
                   << (redo ? QStringLiteral("there is no undo to redo (or a save came after "
                                             "it)")
                       : id.isEmpty()
                           ? QStringLiteral("there is no save of a file under %1 to undo")
                                 .arg(quotedName(folder))
                           : QStringLiteral("there is no save %1; --list-saves lists them")
                                 .arg(quotedName(id)))
                   << "\n";
            return id.isEmpty() ? 1 : UsageErrorStatus;
        }
        const SaveRecord& save = target->save;
        if (target->interruptedUndo)
            errors << BatchProgramName << ": the undo " << quotedName(target->interruptedUndo->id)
                   << " of the save " << quotedName(save.id) << " was cut short; finishing it\n";
        const SaveRecord* interrupted =
            target->interruptedUndo ? &*target->interruptedUndo : nullptr;
        const UndoReport report = undoSave(history, save, limits, interrupted);
        for (const QString& path : report.restored)
            out << "restored: " << quotedName(path) << "\n";
        for (const QString& path : report.alreadyAsBefore)
            out << "already as before: " << quotedName(path) << "\n";
        for (const QString& path : report.changedSince)
            errors << BatchProgramName << ": " << quotedName(path) << " changed after the save "
                   << quotedName(save.id)
                   << " (or is gone, or is no longer the file it saved), so it was left alone\n";
        for (const QString& failure : report.failures)
            errors << BatchProgramName << ": " << failure << "\n";
        return report.complete() ? 0 : 1;
    } catch (const Failure& failure) {
        errors << BatchProgramName << ": " << failure.description() << "\n";
        return 1;
    }
}
