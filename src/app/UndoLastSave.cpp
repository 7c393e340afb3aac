/*
 * Runs the undo and redo commands of the windows. Each reads the save history, finds the save or
 * undo to reverse, and builds its own question. Both then go through takeBack, which asks Yes or
 * No and restores with the busy pointer shown. It then reports in a message box how many files
 * came back, which already matched, which changed since, and what failed. A failure in finding or
 * restoring goes through the ErrorTrap and ends the command without an outcome box.
 */
#include "app/UndoLastSave.h"

#include "platform/Platform.h"
#include "run/RunTotals.h"
#include "saving/UndoSave.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/Counted.h"
#include "support/ErrorTrap.h"
#include "support/Failure.h"
#include "support/Paths.h"

namespace
{

QString filesText(qsizetype count)
{
    return counted(count, "1 file", "files");
}

// At most ten names, so that the box fits on the screen.
QString listed(const QStringList& lines)
{
    constexpr qsizetype Shown = 10;
    QStringList shown;
    // Example: with 13 names the box lists the first 10 and then "and 3 more".
    for (qsizetype i = 0; i < std::min(Shown, lines.size()); ++i)
        shown << lines[i];
    if (lines.size() > Shown)
        shown << QStringLiteral("and %1 more").arg(grouped(lines.size() - Shown));
    return shown.join(u'\n');
}

QString outcomeText(const UndoReport& report)
{
    // The restored count is set against every file of the undone save; for example, "Restored 3 of
    // 5 files."
    QString text = QStringLiteral("Restored %1 of %2.")
                       .arg(grouped(report.restored.size()))
                       .arg(filesText(report.undone.files.size()));
    if (!report.alreadyAsBefore.isEmpty())
        text += QStringLiteral(" %1 already held what %2 held before that save.")
                    .arg(filesText(report.alreadyAsBefore.size()),
                         report.alreadyAsBefore.size() == 1 ? QStringLiteral("it")
                                                            : QStringLiteral("they"));
    if (!report.changedSince.isEmpty()) {
        QStringList names;
        for (const QString& path : report.changedSince)
            names << displayPath(path);
        text += QStringLiteral("\n\nThese files changed after that save (or are gone), so they "
                               "were left alone:\n") +
                listed(names);
    }
    if (!report.failures.isEmpty())
        text += QStringLiteral("\n\n") + listed(report.failures);
    return text;
}

} // namespace

namespace
{

QString question(const SaveHistory::LastSave& last)
{
    QString text = QStringLiteral("Restore the %1 saved at %2?")
                       .arg(filesText(last.save.files.size()), last.save.timeText());
    // The same Yes then also finishes the earlier undo that stopped partway.
    if (last.interruptedUndo)
        text += QStringLiteral("\n\nAn undo of that save was cut short; this finishes it.");
    return text;
}

// Asks, then undoes `target` and tells what was restored and what was not, and why, as
// information.
template <typename Site>
void takeBack(Platform& platform, WindowPointer& pointer, ErrorTrap& trap,
              const SaveHistory& history, const SaveHistory::LastSave& target, const QString& asked)
{
    // Any answer but Yes returns before the pointer or the files are touched.
    if (platform.messageBox({asked, ApplicationTitle, MessageButtons::YesNo}) != MessageAnswer::Yes)
        return;
    pointer.setBusy();
    const HistoryLimits limits = historyLimits(programSettings(platform));
    UndoReport report;
    report.undone = target.save;
    // If the restore fails inside the trap, undone stays false and no outcome box is shown; report
    // is filled only by a successful undoSave.
    const bool undone = trap.value(Site::RestoreFiles, false, [&] {
        // The record of a cut-short undo is passed on so that undoSave can complete it; otherwise
        // the pointer is null.
        const SaveRecord* interrupted = target.interruptedUndo ? &*target.interruptedUndo : nullptr;
        report = undoSave(history, target.save, limits, interrupted);
        return true;
    });
    // The pointer is reset before the result is checked, so a failed restore does not leave it
    // busy.
    pointer.setDefault();
    if (!undone)
        return;
    // Problems met while reading the history limits are listed ahead of the restore's own
    // failures.
    report.failures = limits.problems + report.failures;
    platform.messageBox({outcomeText(report), ApplicationTitle});
}

} // namespace

void undoLastSave(Platform& platform, WindowPointer& pointer)
{
    using Site = ErrorSites::UndoLastSave;
    ErrorTrap trap(platform, Site::site);
    const SaveHistory history;
    std::optional<SaveHistory::LastSave> last;
    // (A failure ends the handler here: there is nothing to undo without the history.)
    if (!trap.value(Site::FindLastSave, false, [&] {
            last = history.saveToUndo();
            return true;
        }))
        return;
    if (!last) {
        platform.messageBox({QStringLiteral("There is no save to undo."), ApplicationTitle});
        return;
    }
    takeBack<Site>(platform, pointer, trap, history, *last, question(*last));
}

void redoLastUndo(Platform& platform, WindowPointer& pointer)
{
    using Site = ErrorSites::RedoLastUndo;
    ErrorTrap trap(platform, Site::site);
    const SaveHistory history;
    std::optional<SaveRecord> undo;
    if (!trap.value(Site::FindLastUndo, false, [&] {
            undo = history.undoToRedo();
            return true;
        }))
        return;
    if (!undo) {
        platform.messageBox({QStringLiteral("There is no undo to redo."), ApplicationTitle});
        return;
    }
    const QString asked = QStringLiteral("Put back what the undo at %1 took from %2?")
                              .arg(undo->timeText(), filesText(undo->files.size()));
    // A redo has no interrupted undo to finish, so the record is paired with nullopt. Its question
    // is built above because question() words it as a save.
    takeBack<Site>(platform, pointer, trap, history, {*undo, std::nullopt}, asked);
}
