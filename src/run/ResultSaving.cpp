/*
 * Turns each run result into a file write for a group of saves, whose recorder keeps the old bytes
 * in the save history, and reports every file's outcome through the callback wrapped around its
 * result. begin has to run before any save, so that a history that refuses the save is reported
 * once. finish completes the groups and then closes the recorder; the destructor also calls it,
 * and keeping the record makes a second call return the same record without finishing again.
 */
#include "run/ResultSaving.h"

#include "saving/WriteTextFile.h"
#include "support/Failure.h"
#include "text/TextFile.h"

namespace
{

ResultSaving::Outcome outcomeOf(const FileFingerprint& holds, const std::exception_ptr& failure)
{
    return {.failed = failure != nullptr,
            .failure = GroupedSaves::description(failure),
            .holds = holds};
}

} // namespace

ResultSaving::ResultSaving(const HistoryLimits& limits, SaveHistory history)
    : m_limits(limits), m_recorder(std::move(history), limits), m_saves(&m_recorder)
{
}

ResultSaving::~ResultSaving()
{
    finish();
}

std::optional<QString> ResultSaving::begin()
{
    try {
        m_recorder.begin();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.description();
    }
}

void ResultSaving::save(FileResult result, Told told)
{
    FileToWrite file{result.path, {}, result.readFingerprint};
    std::exception_ptr failure;
    // An unchanged result is never encoded. An encoding failure, out of memory included, is kept
    // and not thrown, so the file is still reported as failed in its turn.
    if (!result.unchanged) {
        try {
            file.bytes = bytesToWrite(result.path, result.newText, result.fileEncoding);
        } catch (const std::bad_alloc&) {
            failure = std::make_exception_ptr(outOfMemoryFailure(result.path));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The file's bytes go on alone: the text need not be held while they wait for the disk.
    // Its encoding stays, which tells a file saved from one refused.
    result.newText = EncodedText({}, result.newText.encoding());
    result.changes.reset();
    // Only a changed result that encoded without failure is written; any other result goes through
    // tellInTurn, so it is reported in the same order as the written files.
    const bool write = !result.unchanged && !failure;
    GroupedSaves::Saved saved = [result = std::move(result), told = std::move(told)](
                                    const FileFingerprint& holds, std::exception_ptr failure) {
        told(result, outcomeOf(holds, failure));
    };
    if (write)
        m_saves.save(std::move(file), std::move(saved));
    else
        m_saves.tellInTurn(std::move(file), failure, std::move(saved));
}

SaveRecord ResultSaving::finish()
{
    if (!m_record) {
        m_saves.finish();
        m_record = m_recorder.finish();
    }
    return *m_record;
}
