#include "engine/SaveResults.h"

#include "engine/TextFile.h"
#include "support/Failure.h"

namespace
{

// A group holds at most this many files and bytes before it is flushed: enough that the
// waits are shared, few enough that little is held.
constexpr size_t GroupFiles = 64;
constexpr qint64 GroupBytes = qint64(32) << 20;

} // namespace

GroupedSaves::~GroupedSaves()
{
    finish();
}

void GroupedSaves::save(FileResult result, Saved saved)
{
    Pending& pending = m_pending.emplace_back(Pending{std::move(result), std::move(saved), {}, {}});
    if (!pending.result.unchanged) {
        try {
            const QByteArray bytes = bytesToWrite(pending.result.path, pending.result.newText,
                                                  pending.result.fileEncoding);
            if (m_recorder)
                pending.backup =
                    m_recorder->keep(pending.result.path, pending.result.readBytes, bytes);
            pending.replacement.emplace(pending.result.path, bytes, &pending.result.readBytes);
            m_pendingBytes += bytes.size();
            // Written to the temporary file: the group need not hold the text any longer.
            pending.result.newText = {};
        } catch (...) {
            pending.failure = std::current_exception();
        }
    }
    if (m_pending.size() >= GroupFiles || m_pendingBytes >= GroupBytes)
        finish();
}

// The waits for the disk overlap, and the checks (which read each file again) share the
// cores; each file is still flushed before its rename, and told of in order.
void GroupedSaves::finish()
{
    // The backups go to the disk while the new files do; no file is renamed before both.
    const std::shared_future<std::exception_ptr> backupsCommitted = commitBackups();
    const auto waitForBackups = [&backupsCommitted] {
        if (backupsCommitted.valid() && backupsCommitted.get())
            std::rethrow_exception(backupsCommitted.get());
    };
    std::vector<Pending*> completing;
    for (Pending& pending : m_pending) {
        if (!pending.replacement || pending.failure)
            continue;
        completing.push_back(&pending);
        if (!m_completions)
            m_completions.emplace(CompletingThreads);
        m_completions->give(
            [&pending, &waitForBackups, update = m_references == References::Update]() {
                try {
                    pending.written =
                        pending.replacement->complete(
                            pending.backup ? std::function<void()>(waitForBackups)
                                           : std::function<void()>()) == WriteOutcome::Written;
                    if (update)
                        pending.result.readBytes = pending.replacement->writtenFingerprint();
                    return std::exception_ptr();
                } catch (...) {
                    return std::current_exception();
                }
            });
    }
    for (Pending* pending : completing)
        pending->failure = m_completions->takeOldest();
    while (!m_pending.empty()) {
        Pending done = std::move(m_pending.front());
        m_pending.pop_front();
        done.replacement.reset(); // a temporary file not renamed goes now
        if (done.backup && done.written && !done.failure)
            m_recorder->replaced(*done.backup);
        if (done.saved)
            done.saved(done.result, done.failure);
    }
    m_pendingBytes = 0;
}

// Should the backups not reach the disk, none of the files they stand for is written.
std::shared_future<std::exception_ptr> GroupedSaves::commitBackups()
{
    const bool kept = std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& pending) {
        return pending.backup.has_value();
    });
    if (!m_recorder || !kept)
        return {};
    return std::async(std::launch::async,
                      [recorder = m_recorder] {
                          try {
                              recorder->commitGroup();
                              return std::exception_ptr();
                          } catch (...) {
                              return std::current_exception();
                          }
                      })
        .share();
}
