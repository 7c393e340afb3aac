#pragma once

#include "text/FileFingerprint.h"
#include "text/FileSystem.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Failure;

enum class WriteOutcome { Written, AlreadyHeld };

// How long a save waits for another program's lock on a file before it leaves the file
// alone and says so (5 seconds; tests shorten it).
int lockWaitMilliseconds();
void setLockWaitMilliseconds(int milliseconds);

// Where a file must be for a save to replace it. A save follows links to the file they
// lead to; an undo writes only to the file that an earlier save put in place: at its real
// path, reached without following any link, and the very file (device and inode) recorded.
struct ExactFile {
    std::optional<FileIdentity> identity; // not known for saves recorded before it was kept
};

// Replaces a file's bytes so that nothing is ever lost on the way:
//  - the new bytes go to a temporary file beside the file (a short name, so it fits beside
//    a name of any allowed length), are flushed to the disk, and get the file's owner,
//    group, mode, ACLs and extended attributes;
//  - then, under an exclusive advisory lock (flock) on the file, the file is checked and
//    the temporary file renamed over it. With `expected` given, the file must still hold
//    the bytes it fingerprints: a file changed or deleted since is left alone (and one
//    that already holds `bytes` is not written again: AlreadyHeld).
// A path that is a symbolic link writes the file it points at; a file with several hard
// links gets a new one of its own. Throws Failure, naming the file and the cause in the
// system's words, with the old file as it was, when any step fails.
// The file must be found where `exactFile` says, when it is given (see ExactFile). A lock
// that another program holds on the file is waited for lockWaitMilliseconds() at most.
WriteOutcome writeFileAtomically(const QString& path, QByteArrayView bytes,
                                 const FileFingerprint* expected = nullptr,
                                 const ExactFile* exactFile = nullptr);

// writeFileAtomically in two steps, so that many files can be flushed to the disk together:
// made, it has written the temporary file and asked the system to start writing it to the
// disk; complete() waits for the disk, then locks, checks and renames. Dropped before
// complete(), it removes the temporary file and leaves the file as it was. Both steps throw
// Failure as writeFileAtomically does. The bytes are not needed after it is made.
class PendingWrite
{
public:
    // `bytesFingerprint`, when given, is that of `bytes`: not made again.
    PendingWrite(const QString& path, QByteArrayView bytes,
                 const FileFingerprint* expected = nullptr, const ExactFile* exactFile = nullptr,
                 const FileFingerprint* bytesFingerprint = nullptr);
    ~PendingWrite();
    PendingWrite(PendingWrite&&) noexcept;
    PendingWrite& operator=(PendingWrite&&) noexcept;

    // `beforeRename`, when given, runs once the new bytes are on the disk and before the
    // file is locked; what it throws stops the save there.
    WriteOutcome complete(const std::function<void()>& beforeRename = {});
    // Only the file `identity` may be replaced: another in its place (moved there since)
    // is left alone as changed.
    void mustReplace(const FileIdentity& identity);
    // The fingerprint of the new bytes, made when an `expected` one was given.
    const FileFingerprint& writtenFingerprint() const;
    // Where the new bytes go (every link resolved) and the file they are in: once renamed,
    // the file at that path.
    QString realPath() const;
    FileIdentity newIdentity() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Why a file could not be written (the system's words, or ours), and what to do.
Failure writeFailure(const QString& path, const QString& reason);
// What a save says of a file that changed, or was deleted, after the run read it.
Failure changedFailure(const QString& path);
Failure deletedFailure(const QString& path);
// What an undo says of a file that is no longer where, or what, the save left.
Failure movedFailure(const QString& path);
