/*
 * Reads one file, runs the prepared sets over its text and turns what the engine gives back into a
 * FileResult, together with the per-set matched flags. logProcessedFile later turns that pair into
 * one backups-log line per set. A read or replace that yields nothing gives an empty
 * ProcessedFile, which gets no log lines. A binary file gives a result with no new text.
 */
#include "run/ProcessFile.h"

#include "matching/PatternMatcher.h"
#include "support/ErrorTrap.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/TextFile.h"

namespace
{

using Site = ErrorSites::ProcessFile;

} // namespace

void logProcessedFile(const ProcessedFile& file, const PreparedSets& sets, MatchLogWriter& log,
                      LostLogLines& lostLogLines)
{
    // Files with no result and binary files write nothing to the log.
    if (!file.result || file.result->binary)
        return;
    const QString timestamp = log.timestampNow();
    QStringList lines;
    // Indexes matched by each set's position, so it needs one entry for every set.
    for (qsizetype i = 0; i < sets.list().size(); ++i)
        lines << matchLogLine(timestamp, file.result->path, sets.list()[i],
                              file.matched[size_t(i)]);
    // Only the first set decides the statement under which a lost write would be told. An empty
    // matched list counts as no match.
    const bool firstMatched = !file.matched.empty() && file.matched[0];
    log.add(lines, firstMatched ? Site::LogMatch : Site::LogNoMatch, lostLogLines);
}

ProcessedFile processFile(const QString& path, const PreparedSets& sets,
                          const RunSettings& settings, ErrorTrap& trap, RegularFile* opened)
{
    const BinaryFiles binaryFiles = settings.includeBinary ? BinaryFiles::Read : BinaryFiles::Skip;
    auto content = trap.value(Site::ReadFile, std::optional<TextFileContent>(), [&] {
        return std::optional(readTextFile(path, binaryFiles, opened));
    });
    // Only a Text or Binary content goes on. An empty optional or any other kind ends here with an
    // empty ProcessedFile.
    if (content && content->kind == TextFileContent::Kind::Binary)
        return {FileResult{.path = path, .unchanged = true, .binary = true}, {}};
    if (!content || content->kind != TextFileContent::Kind::Text)
        return {};
    const Encoding encoding = content->text.encoding();
    FileFingerprint read;
    // Hashing the bytes is only worth it when the result may be saved. The stamp is kept either
    // way.
    if (settings.mayBeSaved)
        read = FileFingerprint::of(content->text.bytes());
    read.stamp = content->stamp;
    // Handed over, so that the engine may work in place.
    auto outcome = trap.value(Site::Replace, std::optional<ReplacementOutcome>(), [&] {
        try {
            // content's text is moved away here, so content must not be read after this call.
            return std::optional(sets.apply(std::move(content->text), settings.traceChanges));
        } catch (const std::bad_alloc&) {
            throw outOfMemoryFailure(path);
        } catch (const PatternTooCostly&) {
            throw Failure(QStringLiteral("A regular expression needed more steps than a match "
                                         "may take on \"%1\", so the file was left as it was. "
                                         "Make the pattern simpler: a repeat inside a repeat, "
                                         "such as (a+)+, can take for ever.")
                              .arg(displayPath(path)));
        } catch (const PatternCannotRead&) {
            throw Failure(QStringLiteral("\"%1\" holds half of a UTF-16 pair alone, which a "
                                         "regular expression cannot read, so the file was left "
                                         "as it was.")
                              .arg(displayPath(path)));
        } catch (const ReplacementNotRepresentable&) {
            throw Failure(QStringLiteral("A regular expression put in characters that the "
                                         "encoding of \"%1\" cannot hold, so the file was left "
                                         "as it was.")
                              .arg(displayPath(path)));
        }
    });
    if (!outcome)
        return {};
    // Counts the sets whose flag is 1.
    const auto matched = std::count(outcome->matched.begin(), outcome->matched.end(), 1);
    FileResult result{.path = path,
                      .newText = std::move(outcome->text),
                      .fileEncoding = encoding,
                      .readFingerprint = read,
                      .unchanged = !outcome->changed,
                      .matchedSets = qsizetype(matched)};
    // Keeps only sets that replaced something: counts {0, 3, 0, 1} give (1, 3) and (3, 1).
    for (size_t set = 0; set < outcome->replacements.size(); ++set) {
        if (outcome->replacements[set] > 0)
            result.replacements.emplace_back(qsizetype(set), outcome->replacements[set]);
    }
    for (auto& [set, texts] : outcome->spellingsFound)
        result.spellingsFound.emplace_back(qsizetype(set), std::move(texts));
    // In an unchanged text every replacement changed nothing. With traced changes, dropping the
    // spans that change nothing gives that count. Otherwise the engine's own count is taken.
    if (!outcome->changed) {
        result.replacementsThatChangedNothing = replacementCount(result);
    } else if (outcome->changes) {
        result.replacementsThatChangedNothing =
            dropSpansThatChangeNothing(result.newText, *outcome->changes);
        result.changes = std::move(outcome->changes);
    } else {
        result.replacementsThatChangedNothing = outcome->patternsChangedNothing;
    }
    return {std::move(result), std::move(outcome->matched)};
}
