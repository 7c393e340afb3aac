#include "ReplacementRun.h"

#include "ErrorReport.h"
#include "Platform.h"
#include "ReplaceText.h"
#include "Statements.h"

QString countMismatchMessage(qsizetype findTexts, qsizetype replaceTexts)
{
    return QStringLiteral("The number of items in List1 is %1.\r\n\r\n"
                          "The number of items in List 2 is %2.\r\n\r\n"
                          "The number of items in the Find what list and the Replace with list "
                          "need to be the same.")
        .arg(findTexts)
        .arg(replaceTexts);
}

namespace
{

// The first failing check's message, or nothing when there is work to do.
std::optional<std::pair<int, QString>> failedCheck(const RunRequest& request, Statements& s)
{
    if (s.test(104, [&] { return request.files.isEmpty(); }))
        return std::pair(138, QStringLiteral("No files added."));
    if (s.test(106, [&] { return request.findTexts == 0; }))
        return std::pair(136, QStringLiteral("List 1 is empty."));
    if (s.test(108, [&] { return request.replaceTexts == 0; }))
        return std::pair(134, QStringLiteral("List 2 is empty."));
    if (s.test(108, [&] { return request.findTexts != request.replaceTexts; }))
        return std::pair(132, countMismatchMessage(request.findTexts, request.replaceTexts));
    return std::nullopt;
}

// One report for the whole run, however many files could not be logged.
void reportLostLogLines(Platform& platform, const LostLogLines& lost)
{
    if (lost.isEmpty())
        return;
    ReportError(
        platform,
        handlerLocation(QStringLiteral("ReplaceText"), QStringLiteral("ReplaceTextInFile2")),
        lost.firstStatement, lost.description());
}

} // namespace

std::optional<qsizetype>
replaceInFiles(const QStringList& files, ReplaceContext& context,
               const std::function<qint64(const QString&)>& fileSize,
               const std::function<bool(qsizetype done, const QString& path)>& beforeFile,
               Statements& s)
{
    qsizetype processed = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        if (!beforeFile(i, path))
            return std::nullopt;
        if (!s.test(120, [&] { return fileSize(path) > 0; }))
            continue;
        s.run(122, [&] {
            if (ReplaceTextInFile2(path, processed + 1, context))
                ++processed;
        });
    }
    return processed;
}

void StartReplacing(Platform& platform, const RunRequest& request, ResultTexts& resultTexts,
                    RunWindows& windows, const std::function<qint64(const QString&)>& fileSize)
{
    Statements s(platform,
                 handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")));
    s.run(100, [&] { resultTexts.clear(); });
    s.run(102, [&] { windows.setBusy(true); });
    if (const auto failure = failedCheck(request, s)) {
        s.run(failure->first, [&] { platform.messageBox({failure->second, ApplicationTitle}); });
    } else {
        s.run(110, [&] { windows.clearResultRows(); });
        const PreparedSets sets(request.sets);
        ReplaceContext context{platform, sets, windows.resultsWindow(), resultTexts};
        const auto beforeFile = [&](qsizetype done, const QString& path) {
            s.run(114, [&] { platform.processEvents(); });
            s.run(118, [&] { platform.processEvents(); });
            return s.value(120, true,
                           [&] { return windows.keepGoing(done, request.files.size(), path); });
        };
        const std::optional<qsizetype> processed =
            replaceInFiles(request.files, context, fileSize, beforeFile, s);
        reportLostLogLines(platform, context.lostLogLines);
        if (processed) {
            s.run(126, [&] { windows.setTotalTextboxes(*processed - 1); });
            s.run(128, [&] { windows.previewFirstResult(); });
            s.run(130, [&] { windows.showResultsWindow(); });
            s.run(132, [&] { windows.hideMainWindow(); });
        } else {
            s.run(124, [&] { windows.runCancelled(); });
        }
    }
    s.run(140, [&] { windows.setBusy(false); });
}
