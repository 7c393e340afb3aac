#include "saving/GroupedSaves.h"

#include "saving/WriteTextFile.h"
#include "support/Failure.h"
#include "text/TextFile.h"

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

bool GroupedSaves::toldWithOthers(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ToldWithOthers&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The new bytes go to their temporary file, once the old ones are kept.
void GroupedSaves::keepAndPrepare(Pending& pending, const ExactFile* exactFile)
{
    FileResult& result = pending.result;
    const QByteArray bytes = bytesToWrite(result.path, result.newText, result.fileEncoding);
    const FileFingerprint newFingerprint = FileFingerprint::of(bytes);
    if (m_recorder && m_recorder->enabled()) {
        pending.backup = m_recorder->keep(result.path, result.readBytes, newFingerprint);
        if (!pending.backup) {
            // It holds the new bytes already: nothing to write, nothing to undo.
            if (m_references == References::Update)
                result.readBytes = newFingerprint;
            result.newText = {};
            return;
        }
    }
    try {
        pending.replacement.emplace(result.path, bytes, &result.readBytes, exactFile,
                                    &newFingerprint);
    } catch (...) {
        if (pending.backup)
            m_recorder->forget(*pending.backup);
        throw;
    }
    if (pending.backup) {
        m_recorder->placed(*pending.backup, pending.replacement->realPath(),
                           pending.replacement->newIdentity());
        if (const std::optional<FileIdentity> linked = m_recorder->linkedFile(*pending.backup))
            pending.replacement->mustReplace(*linked);
    }
    m_pendingBytes += bytes.size();
    // Written to the temporary file: the group need not hold the text any longer.
    result.newText = {};
}

void GroupedSaves::save(FileResult result, Saved saved, const ExactFile* exactFile)
{
    Pending& pending = m_pending.emplace_back(Pending{std::move(result), std::move(saved), {}, {}});
    if (!pending.result.unchanged) {
        try {
            keepAndPrepare(pending, exactFile);
        } catch (const std::bad_alloc&) {
            pending.failure = std::make_exception_ptr(outOfMemoryFailure(pending.result.path));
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
                } catch (const BackupFailure& failure) {
                    // The backups of the whole group: this file is one of them.
                    return std::make_exception_ptr(
                        BackupFailure(pending.result.path, failure.folder(), failure.reason()));
                } catch (const std::bad_alloc&) {
                    return std::make_exception_ptr(outOfMemoryFailure(pending.result.path));
                } catch (...) {
                    return std::current_exception();
                }
            });
    }
    for (Pending* pending : completing)
        pending->failure = m_completions->takeOldest();
    tellBackupFailuresTogether();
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

// Files of the group whose backups failed for the same reason are told together, with the
// first of them.
void GroupedSaves::tellBackupFailuresTogether()
{
    QList<std::pair<QString, QList<Pending*>>> byReason;
    for (Pending& pending : m_pending) {
        try {
            if (pending.failure)
                std::rethrow_exception(pending.failure);
        } catch (const BackupFailure& failure) {
            const QString key = failure.folder() + u'\n' + failure.reason();
            auto same = std::find_if(byReason.begin(), byReason.end(),
                                     [&](const auto& entry) { return entry.first == key; });
            if (same == byReason.end())
                same = byReason.insert(byReason.end(), {key, {}});
            same->second << &pending;
        } catch (...) {
        }
    }
    for (const auto& [key, files] : std::as_const(byReason)) {
        if (files.size() < 2)
            continue;
        QStringList paths;
        for (const Pending* pending : files)
            paths << pending->result.path;
        const qsizetype split = key.indexOf(u'\n');
        const QString told = backupFailures(paths, key.left(split), key.mid(split + 1));
        files.first()->failure = std::make_exception_ptr(Failure(told));
        for (qsizetype i = 1; i < files.size(); ++i)
            files[i]->failure = std::make_exception_ptr(ToldWithOthers(told));
    }
}

// Should the backups not reach the disk, none of the files they stand for is written.
std::shared_future<std::exception_ptr> GroupedSaves::commitBackups()
{
    const bool kept = std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& pending) {
        return pending.backup.has_value();
    });
    if (!m_recorder || !kept)
        return {};
    const auto commit = [recorder = m_recorder] {
        try {
            recorder->commitGroup();
            return std::exception_ptr();
        } catch (...) {
            return std::current_exception();
        }
    };
    try {
        return std::async(std::launch::async, commit).share();
    } catch (const std::system_error&) {
        // No memory left for a thread: the backups are committed first, then the files.
        std::promise<std::exception_ptr> committed;
        committed.set_value(commit());
        return committed.get_future().share();
    }
}
