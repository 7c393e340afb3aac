#include "batch/HistoryCommands.h"

#include "batch/BatchArguments.h"
#include "batch/Output.h"
#include "batch/QuotedName.h"
#include "saving/UndoSave.h"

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

} // namespace

// One line per save, tab-separated: id, time, "N files", "B bytes" and, for an undo,
// "undoes ID"; a save cut short says so.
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
            << " bytes";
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

// The save an undo works on: the one named, or the last one.
std::optional<SaveHistory::LastSave> saveToUndo(const SaveHistory& history, const QString& id,
                                                Output& errors)
{
    if (id.isEmpty())
        return history.lastSave();
    QStringList problems;
    std::optional<SaveRecord> save = history.find(id, &problems);
    tellProblems(problems, errors);
    if (!save)
        return std::nullopt;
    return SaveHistory::LastSave{std::move(*save), std::nullopt};
}

} // namespace

int undoFromCommandLine(const SaveHistory& history, const QString& id, const HistoryLimits& limits,
                        Output& out, Output& errors)
{
    tellProblems(limits.problems, errors);
    try {
        const std::optional<SaveHistory::LastSave> target = saveToUndo(history, id, errors);
        if (!target) {
            errors << BatchProgramName << ": "
                   << (id.isEmpty() ? QStringLiteral("there is no save to undo")
                                    : QStringLiteral("there is no save %1; --list-saves lists "
                                                     "them")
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
