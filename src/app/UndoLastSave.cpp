#include "app/UndoLastSave.h"

#include "platform/Platform.h"
#include "saving/UndoSave.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/Failure.h"
#include "support/Paths.h"

namespace
{

QString filesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// At most ten names, so that the box fits on the screen.
QString listed(const QStringList& lines)
{
    constexpr qsizetype Shown = 10;
    QStringList shown;
    for (qsizetype i = 0; i < std::min(Shown, lines.size()); ++i)
        shown << lines[i];
    if (lines.size() > Shown)
        shown << QStringLiteral("and %1 more").arg(lines.size() - Shown);
    return shown.join(u'\n');
}

QString outcomeText(const UndoReport& report)
{
    QString text = QStringLiteral("Restored %1 of %2.")
                       .arg(report.restored.size())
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
    if (last.interruptedUndo)
        text += QStringLiteral("\n\nAn undo of that save was cut short; this finishes it.");
    return text;
}

} // namespace

void undoLastSave(Platform& platform, WindowPointer& pointer)
{
    const SaveHistory history;
    std::optional<SaveHistory::LastSave> last;
    try {
        last = history.lastSave();
    } catch (const Failure& failure) {
        platform.messageBox({failure.description(), ApplicationTitle, MessageButtons::Ok,
                             MessageIcon::Exclamation});
        return;
    }
    if (!last) {
        platform.messageBox({QStringLiteral("There is no save to undo."), ApplicationTitle});
        return;
    }
    if (platform.messageBox({question(*last), ApplicationTitle, MessageButtons::YesNo}) !=
        MessageAnswer::Yes)
        return;
    pointer.setBusy();
    const HistoryLimits limits = historyLimits(programSettings(platform));
    UndoReport report;
    report.undone = last->save;
    try {
        const SaveRecord* interrupted = last->interruptedUndo ? &*last->interruptedUndo : nullptr;
        report = undoSave(history, last->save, limits, interrupted);
    } catch (const Failure& failure) {
        report.failures << failure.description();
    } catch (const std::bad_alloc&) {
        report.failures << QStringLiteral("There was not enough memory to restore the files.");
    }
    report.failures = limits.problems + report.failures;
    pointer.setDefault();
    platform.messageBox({outcomeText(report), ApplicationTitle, MessageButtons::Ok,
                         report.complete() ? MessageIcon::None : MessageIcon::Exclamation});
}
