#include "saving/GroupedSaves.h"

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

QString GroupedSaves::description(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ToldWithOthers&) {
        return {};
    } catch (...) {
        return describeCurrentException();
    }
    return {};
}

// The new bytes go to their temporary file, once the old ones are kept.
void GroupedSaves::keepAndPrepare(Pending& pending, const ExactFile* exactFile)
{
    FileToWrite& file = pending.file;
    const FileFingerprint newFingerprint = FileFingerprint::of(file.bytes);
    if (m_recorder && m_recorder->enabled()) {
        pending.backup = m_recorder->keep(file.path, file.expected, newFingerprint);
        if (!pending.backup) {
            // It holds the new bytes already: nothing to write, nothing to undo.
            pending.holds = newFingerprint;
            file.bytes = {};
            return;
        }
    }
    try {
        pending.replacement.emplace(file.path, file.bytes, &file.expected, exactFile,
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
    m_pendingBytes += file.bytes.size();
    // Written to the temporary file: the group need not hold the bytes any longer.
    file.bytes = {};
}

void GroupedSaves::save(FileToWrite file, Saved saved, const ExactFile* exactFile)
{
    const FileFingerprint expected = file.expected;
    Pending& pending = m_pending.emplace_back(Pending{std::move(file), expected, std::move(saved)});
    try {
        keepAndPrepare(pending, exactFile);
    } catch (const std::bad_alloc&) {
        pending.failure = std::make_exception_ptr(outOfMemoryFailure(pending.file.path));
    } catch (...) {
        pending.failure = std::current_exception();
    }
    if (m_pending.size() >= GroupFiles || m_pendingBytes >= GroupBytes)
        finish();
}

void GroupedSaves::tellInTurn(FileToWrite file, std::exception_ptr failure, Saved saved)
{
    const FileFingerprint expected = file.expected;
    file.bytes = {};
    m_pending.push_back(Pending{std::move(file), expected, std::move(saved)});
    m_pending.back().failure = std::move(failure);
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
        m_completions->give([&pending, &waitForBackups]() {
            try {
                pending.written =
                    pending.replacement->complete(
                        pending.backup ? std::function<void()>(waitForBackups)
                                       : std::function<void()>()) == WriteOutcome::Written;
                pending.holds = pending.replacement->writtenFingerprint();
                return std::exception_ptr();
            } catch (const BackupFailure& failure) {
                // The backups of the whole group: this file is one of them.
                return std::make_exception_ptr(
                    BackupFailure(pending.file.path, failure.folder(), failure.reason()));
            } catch (const std::bad_alloc&) {
                return std::make_exception_ptr(outOfMemoryFailure(pending.file.path));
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
            done.saved(done.holds, done.failure);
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
            paths << pending->file.path;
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
