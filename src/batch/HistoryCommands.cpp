#include "batch/HistoryCommands.h"

#include "batch/BatchArguments.h"
#include "batch/Output.h"
#include "batch/QuotedName.h"
#include "engine/UndoSave.h"

// One line per save, tab-separated: id, time, "N files", "B bytes" and, for an undo,
// "undoes ID".
int listSaves(const SaveHistory& history, Output& out)
{
    for (const SaveRecord& save : history.saves()) {
        out << save.id << "\t" << save.timeText() << "\t" << save.files.size()
            << (save.files.size() == 1 ? " file\t" : " files\t") << save.backupBytes() << " bytes";
        if (!save.undoes.isEmpty())
            out << "\tundoes " << save.undoes;
        out << "\n";
    }
    return 0;
}

int undoFromCommandLine(const SaveHistory& history, const QString& id, const HistoryLimits& limits,
                        Output& out, Output& errors)
{
    const std::optional<SaveRecord> save = id.isEmpty() ? history.latest() : history.find(id);
    if (!save) {
        errors << BatchProgramName << ": "
               << (id.isEmpty() ? QStringLiteral("there is no save to undo")
                                : QStringLiteral("there is no save \"%1\"; --list-saves lists "
                                                 "them")
                                      .arg(id))
               << "\n";
        return id.isEmpty() ? 1 : UsageErrorStatus;
    }
    const UndoReport report = undoSave(history, *save, limits);
    for (const QString& path : report.restored)
        out << "restored: " << quotedName(path) << "\n";
    for (const QString& path : report.alreadyAsBefore)
        out << "already as before: " << quotedName(path) << "\n";
    for (const QString& path : report.changedSince)
        errors << BatchProgramName << ": " << quotedName(path) << " changed after the save "
               << save->id << " (or is gone), so it was left alone\n";
    for (const QString& failure : report.failures)
        errors << BatchProgramName << ": " << failure << "\n";
    return report.complete() ? 0 : 1;
}
