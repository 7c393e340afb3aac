#include "ReplaceText.h"

#include "BackupsLog.h"
#include "ErrorReport.h"
#include "Failure.h"
#include "Replacement.h"
#include "Statements.h"
#include "TextFile.h"

namespace
{

void logSets(const QString& path, const ReplacementOutcome& outcome, ReplaceContext& context,
             Statements& s)
{
    const QString timestamp = backupsLogTimestamp(QDateTime::currentDateTime());
    QStringList lines;
    const FindReplaceSets& sets = context.sets.list();
    for (qsizetype i = 0; i < sets.size(); ++i)
        lines << backupsLogLine(timestamp, path, sets[i], outcome.matched[size_t(i)]);
    try {
        AppendToBackupsLog(lines);
    } catch (...) {
        // One report per set, at the statement that would have written its line.
        const QString description = describeCurrentException();
        for (size_t i = 0; i < outcome.matched.size(); ++i)
            s.report(outcome.matched[i] ? 110 : 112, description);
    }
}

void record(const QString& path, qsizetype index, FileResult result, ReplaceContext& context,
            Statements& s)
{
    s.run(118, [&] { context.window.addResultRow(path); });
    if (index == 1) {
        s.run(122, [&] { context.window.setTextHolder(0, result.newText); });
    } else {
        s.run(124, [&] { context.window.createTextHolder(index - 1); });
        s.run(126, [&] { context.window.setTextHolder(index - 1, result.newText); });
    }
    s.run(130, [&] { context.resultTexts.append(std::move(result)); });
}

} // namespace

bool ReplaceTextInFile2(const QString& path, qsizetype index, ReplaceContext& context)
{
    const QString location =
        handlerLocation(QStringLiteral("ReplaceText"), QStringLiteral("ReplaceTextInFile2"));
    Statements s = context.reporter ? Statements(context.reporter, location)
                                    : Statements(context.platform, location);
    auto content = s.value(100, std::optional<TextFileContent>(),
                           [&] { return std::optional(ReadTextFile(path)); });
    if (!content || content->kind != TextFileContent::Kind::Text)
        return false;
    const Encoding encoding = content->text.encoding();
    const FileFingerprint readBytes = FileFingerprint::of(content->text.bytes());
    // Handed over, so that the engine may work in place.
    const auto outcome = s.value(114, std::optional<ReplacementOutcome>(), [&] {
        return std::optional(context.sets.apply(std::move(content->text)));
    });
    if (!outcome)
        return false;
    if (context.writeBackupsLog)
        logSets(path, *outcome, context, s);

    const auto matched = std::count(outcome->matched.begin(), outcome->matched.end(), 1);
    FileResult result{path,      outcome->text,     encoding,
                      readBytes, !outcome->changed, qsizetype(matched)};
    record(path, index, std::move(result), context, s);
    return true;
}
