#pragma once

#include "saving/AtomicWrite.h"
#include "saving/SaveRecorder.h"
#include "support/OrderedWork.h"
#include "text/FileFingerprint.h"

#include <deque>
#include <exception>
#include <functional>
#include <future>

// What to write into a file: its new bytes, and what it must still hold for them to be
// written (what the run read).
struct FileToWrite {
    QString path;
    QByteArray bytes;
    FileFingerprint expected;
};

// Writes files atomically (PendingWrite), with the waits for the disk shared: the temporary
// files of a group are written first and flushed together, then each is checked and
// renamed, in the order given, each file on the disk before it replaces the old one. A file
// whose bytes changed since the run read them, or that was deleted, is not written; one that
// already holds the new bytes is left alone.
// With a SaveRecorder, each file's old bytes are kept before it is replaced; a file whose
// backup cannot be kept is not written. Files of a group not saved for one and the same
// reason (a full disk for the backups, say) are told together, with the first of them; the
// others' failure is a ToldWithOthers.
// Each file's `saved` is called then, in that order, with what the file holds now and the
// failure, if any.
class GroupedSaves
{
public:
    // `holds`: the new bytes' fingerprint when the file was written or held them already, what
    // it was expected to hold when it was not written.
    using Saved = std::function<void(const FileFingerprint& holds, std::exception_ptr failure)>;

    // The failure of a file told already, with others, in an earlier file's failure.
    class ToldWithOthers : public Failure
    {
    public:
        using Failure::Failure;
    };
    // What a failure says; nothing for one told with others already.
    static QString description(const std::exception_ptr& failure);

    explicit GroupedSaves(SaveRecorder* recorder = nullptr) : m_recorder(recorder) {}
    GroupedSaves(const GroupedSaves&) = delete;
    GroupedSaves& operator=(const GroupedSaves&) = delete;
    // Completes what is pending; `saved` is called for each.
    ~GroupedSaves();

    // With `exactFile`, the file is written only where and what it says (see ExactFile).
    void save(FileToWrite file, Saved saved, const ExactFile* exactFile = nullptr);
    // A file not to be written: told in its turn among the others, with `failure` when it
    // could not be (its bytes could not even be made, say).
    void tellInTurn(FileToWrite file, std::exception_ptr failure, Saved saved);
    // Completes every pending save.
    void finish();

private:
    // Completions mostly wait for the disk, so more of them than cores run at once.
    static constexpr size_t CompletingThreads = 4;

    struct Pending {
        FileToWrite file; // without its bytes, once they are in the temporary file
        FileFingerprint holds;
        Saved saved;
        std::optional<PendingWrite> replacement;
        std::exception_ptr failure;
        std::optional<qsizetype> backup; // the recorder's entry
        bool written = false;
    };
    std::shared_future<std::exception_ptr> commitBackups();
    void keepAndPrepare(Pending& pending, const ExactFile* exactFile);
    void tellBackupFailuresTogether();

    SaveRecorder* m_recorder;
    std::deque<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::optional<OrderedWork<std::exception_ptr>> m_completions; // made when first needed
};
