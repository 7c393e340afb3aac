/*
 * Handles one file of a run. It reads the text, applies the prepared sets, optionally appends
 * backups-log lines, and records the result in the results window and in resultTexts. Each step
 * runs through Statements under a statement number, so a failing step is reported instead of
 * thrown. A binary file is recorded with a note in place of its text.
 */
#include "ReplaceText.h"

#include "BackupsLog.h"
#include "ErrorReport.h"
#include "Failure.h"
#include "Replacement.h"
#include "Statements.h"
#include "TextFile.h"

namespace
{

// All lines for one file share a single timestamp taken here.
void logSets(const QString& path, const ReplacementOutcome& outcome, ReplaceContext& context)
{
    const QString timestamp = backupsLogTimestamp(QDateTime::currentDateTime());
    QStringList lines;
    const FindReplaceSets& sets = context.sets.list();
    for (qsizetype i = 0; i < sets.size(); ++i)
        lines << backupsLogLine(timestamp, path, sets[i], outcome.matched[size_t(i)]);
    try {
        AppendToBackupsLog(lines);
    } catch (...) {
        // Told once for the whole run, at the statement that would have written the line.
        const int statement = !outcome.matched.empty() && outcome.matched[0] ? 110 : 112;
        context.lostLogLines.add(lines.size(), statement, describeCurrentException());
    }
}

const QString BinaryNote =
    QStringLiteral("This file looks binary: its start holds a NUL character, or is not text\n"
                   "in its encoding (a picture, an archive, a program).\n"
                   "The run left it alone: nothing in it was replaced, and \"Save Results\"\n"
                   "does not write it.");

// Result 1 fills holder 0, which exists from the start. Any later result k first creates holder k
// - 1: result 3 creates and fills holder 2.
void record(const QString& path, qsizetype index, FileResult result, ReplaceContext& context,
            Statements& s)
{
    const EncodedText shown =
        result.binary ? *EncodedText::fromString(BinaryNote, Encoding::Utf8) : result.newText;
    s.run(118, [&] { context.window.addResultRow(path, result.binary); });
    if (index == 1) {
        s.run(122, [&] { context.window.setTextHolder(0, shown); });
    } else {
        s.run(124, [&] { context.window.createTextHolder(index - 1); });
        s.run(126, [&] { context.window.setTextHolder(index - 1, shown); });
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
    const BinaryFiles binaryFiles = context.includeBinary ? BinaryFiles::Read : BinaryFiles::Skip;
    // A failed read leaves the default empty optional, which ends the file with no result.
    auto content = s.value(100, std::optional<TextFileContent>(),
                           [&] { return std::optional(ReadTextFile(path, binaryFiles)); });
    if (content && content->kind == TextFileContent::Kind::Binary) {
        FileResult result{path, {}, Encoding::Utf8, {}, true, 0, true};
        record(path, index, std::move(result), context, s);
        return true;
    }
    if (!content || content->kind != TextFileContent::Kind::Text)
        return false;
    const Encoding encoding = content->text.encoding();
    // The fingerprint is taken before the text is moved into apply.
    const FileFingerprint readBytes = FileFingerprint::of(content->text.bytes());
    // Handed over, so that the engine may work in place.
    const auto outcome = s.value(114, std::optional<ReplacementOutcome>(), [&] {
        try {
            return std::optional(context.sets.apply(std::move(content->text)));
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes a Failure naming the file, reported like any other
            // failure, and the file gets no result.
            throw outOfMemoryFailure(path);
        }
    });
    if (!outcome)
        return false;
    if (context.writeBackupsLog)
        logSets(path, *outcome, context);

    // This counts the sets whose flag is 1, meaning their find text was found.
    const auto matched = std::count(outcome->matched.begin(), outcome->matched.end(), 1);
    FileResult result{path,      outcome->text,     encoding,
                      readBytes, !outcome->changed, qsizetype(matched)};
    record(path, index, std::move(result), context, s);
    return true;
}
