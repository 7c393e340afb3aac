#pragma once

#include "run/FileResult.h"
#include "run/OrderedWork.h"
#include "saving/AtomicWrite.h"
#include "saving/SaveRecorder.h"

#include <deque>
#include <exception>
#include <functional>
#include <future>

// Writes results into their files, each in its file's own encoding and atomically
// (PendingWrite), with the waits for the disk shared: the temporary files of a group
// are written first and flushed together, then each is checked and renamed, in the order
// given, each file on the disk before it replaces the old one. A file whose bytes changed
// on disk since the run read them, or that was deleted, is not written; one that already
// holds the new text is left alone; a text the run left as it was (a binary file among
// them) is never written; a text its encoding cannot hold fails. After a save, the saved
// bytes are the result's reference, so saving again works.
// With a SaveRecorder, each file's old bytes are kept before it is replaced; a file whose
// backup cannot be kept is not written. Files of a group not saved for one and the same
// reason (a full disk for the backups, say) are told together, with the first of them; the
// others' failure is a ToldWithOthers.
// Each result's `saved` is called then, in that order, with the result (its reference bytes
// brought up to date, its new text dropped) and the failure, if any.
class GroupedSaves
{
public:
    using Saved = std::function<void(FileResult& result, std::exception_ptr failure)>;

    // The failure of a file told already, with others, in an earlier file's failure.
    class ToldWithOthers : public Failure
    {
    public:
        using Failure::Failure;
    };
    static bool toldWithOthers(const std::exception_ptr& failure);

    // Whether a saved result's reference bytes are brought up to date: the windows save
    // again from the same results, the batch command never.
    enum class References { Update, Leave };

    explicit GroupedSaves(References references = References::Update,
                          SaveRecorder* recorder = nullptr)
        : m_references(references), m_recorder(recorder)
    {
    }
    GroupedSaves(const GroupedSaves&) = delete;
    GroupedSaves& operator=(const GroupedSaves&) = delete;
    // Completes what is pending; `saved` is called for each.
    ~GroupedSaves();

    // With `exactFile`, the file is written only where and what it says (see ExactFile).
    void save(FileResult result, Saved saved, const ExactFile* exactFile = nullptr);
    // Completes every pending save.
    void finish();

private:
    // Completions mostly wait for the disk, so more of them than cores run at once.
    static constexpr size_t CompletingThreads = 4;

    struct Pending {
        FileResult result; // without its new text, once that is in the temporary file
        Saved saved;
        std::optional<PendingWrite> replacement;
        std::exception_ptr failure;
        std::optional<qsizetype> backup; // the recorder's entry
        bool written = false;
    };
    std::shared_future<std::exception_ptr> commitBackups();
    void keepAndPrepare(Pending& pending, const ExactFile* exactFile);
    void tellBackupFailuresTogether();

    References m_references;
    SaveRecorder* m_recorder;
    std::deque<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::optional<OrderedWork<std::exception_ptr>> m_completions; // made when first needed
};
