#include "app/UndoLastSave.h"

#include "engine/UndoSave.h"
#include "platform/Platform.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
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
        text += QStringLiteral(" %1 already held what they held before that save.")
                    .arg(filesText(report.alreadyAsBefore.size()));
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

void undoLastSave(Platform& platform, WindowPointer& pointer)
{
    const SaveHistory history;
    const std::optional<SaveRecord> last = history.latest();
    if (!last) {
        platform.messageBox({QStringLiteral("There is no save to undo."), ApplicationTitle});
        return;
    }
    const QString question = QStringLiteral("Restore the %1 saved at %2?")
                                 .arg(filesText(last->files.size()), last->timeText());
    if (platform.messageBox({question, ApplicationTitle, MessageButtons::YesNo}) !=
        MessageAnswer::Yes)
        return;
    pointer.setBusy();
    UndoReport report;
    try {
        report = undoSave(history, *last, historyLimits(platform));
    } catch (const std::bad_alloc&) {
        report.failures << QStringLiteral("There was not enough memory to restore the files.");
    }
    pointer.setDefault();
    platform.messageBox({outcomeText(report), ApplicationTitle, MessageButtons::Ok,
                         report.complete() ? MessageIcon::None : MessageIcon::Exclamation});
}
