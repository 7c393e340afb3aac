/*
 * Replaces a file by writing the new bytes into a temporary file in the same folder, copying the
 * old file's attributes, owner and mode onto it, syncing it and renaming it over the file's name.
 * PendingWrite does this in two steps. Its constructor finds the target folder (links followed,
 * or, for an undo, none), opens the old file and fills the temporary. complete syncs it, takes an
 * exclusive lock on the file at the name, checks that this is still the expected file, and
 * renames. Every later openat, fstatat and renameat is relative to the folder descriptor held in
 * Target, so the path is walked only once. The lock wait is one value for the whole process.
 */
#include "saving/AtomicWrite.h"

#include "saving/FileAttributes.h"
#include "saving/TemporaryFile.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Failure writeFailure(const QString& path, const QString& reason)
{
    return Failure(QStringLiteral("Cannot write the file \"%1\": %2. The file was left as it "
                                  "was; check that its folder exists, that you may write "
                                  "there and that the disk is not full.")
                       .arg(displayPath(path), reason));
}

Failure changedFailure(const QString& path)
{
    return Failure(QStringLiteral("The file \"%1\" changed on disk after the run read it, so "
                                  "its new text was not saved and the file was left as it is. "
                                  "Run the replacement again to work on its current content.")
                       .arg(displayPath(path)));
}

Failure deletedFailure(const QString& path)
{
    return Failure(QStringLiteral("The file \"%1\" was deleted after the run read it, so its "
                                  "new text was not saved. Restore the file and run the "
                                  "replacement again, or remove it from the list.")
                       .arg(displayPath(path)));
}

Failure movedFailure(const QString& path)
{
    return Failure(QStringLiteral("The file \"%1\" is no longer the one that was saved there (it "
                                  "was moved, replaced, or its folder was), so it was left as it "
                                  "is.")
                       .arg(displayPath(path)));
}

namespace
{

// Milliseconds; atomic so that it can be set and read from different threads without a data race.
// The default of 5000 appears as "5 seconds" in the lock-held message.
std::atomic<int> lockWait{5000};

Failure lockHeldFailure(const QString& path)
{
    return Failure(QStringLiteral("The file \"%1\" was left as it was: another program holds a "
                                  "lock on it (waited %2 seconds). Close that program, or wait "
                                  "until it is done, and save again.")
                       .arg(displayPath(path))
                       .arg(double(lockWait) / 1000));
}

Failure systemFailure(const QString& path, int error)
{
    return writeFailure(path, systemErrorText(error));
}

// Where the bytes go: the folder and the name of the file itself, links followed.
struct Target {
    FileDescriptor folder;
    QByteArray name;
    QByteArray path; // the folder's and the name's
};

std::pair<QByteArray, QByteArray> splitFolder(const QByteArray& path)
{
    // "a.txt" gives (".", "a.txt"), "/a.txt" gives ("/", "a.txt"), and "/x/y/a.txt" gives ("/x/y",
    // "a.txt").
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// Where an undo writes: the path as it stands, no link followed on the way.
Target exactTarget(const QString& path)
{
    ExactLocation location = locateWithoutLinks(path);
    // If the folder cannot be opened, ENOENT means the file is gone; any other error, such as a
    // link on the way, is reported as a move.
    if (!location.folder.isOpen()) {
        if (errno == ENOENT)
            throw deletedFailure(path);
        throw movedFailure(path);
    }
    return {std::move(location.folder), location.name, encodePath(path)};
}

Target resolveTarget(const QString& path, bool mustExist)
{
    const QByteArray given = encodePath(path);
    QByteArray full;
    if (const std::optional<QByteArray> real = resolvedPath(given)) {
        full = *real;
    } else if (errno == ENOENT && !mustExist && !statusOf(path, false)) {
        full = given; // a new file
    } else if (errno == ENOENT) {
        throw mustExist ? deletedFailure(path)
                        : writeFailure(path, QStringLiteral("it is a link to nothing"));
    } else {
        throw systemFailure(path, errno);
    }
    auto [folder, name] = splitFolder(full);
    // O_DIRECTORY makes this fail when the folder part is not a folder.
    FileDescriptor folderDescriptor(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderDescriptor.isOpen())
        throw systemFailure(path, errno);
    return {std::move(folderDescriptor), name, full};
}

// What the file had, on the temporary file: attributes, owner and group, then the mode
// (a change of owner clears the set-user-ID bits).
void copyMetadata(const QString& path, int from, const struct stat& status, int to)
{
    if (const int error = copyAttributes(from, to); error != 0)
        throw writeFailure(path, QStringLiteral("its extended attributes or ACL could not be "
                                                "kept (%1)")
                                     .arg(systemErrorText(error)));
    struct stat own {
    };
    if (fstat(to, &own) != 0)
        throw systemFailure(path, errno);
    // fchown runs only when the owner or group differ, so saving a file the process already owns
    // needs no right to change owners. The mask 07777 keeps the permission, set-ID and sticky bits
    // and drops the file-type bits.
    if ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
        fchown(to, status.st_uid, status.st_gid) != 0) {
        throw writeFailure(path, QStringLiteral("its owner and group could not be kept (%1)")
                                     .arg(systemErrorText(errno)));
    }
    if (fchmod(to, status.st_mode & 07777) != 0)
        throw systemFailure(path, errno);
}

FileDescriptor openTarget(const Target& target)
{
    return FileDescriptor(openat(target.folder.get(), target.name.constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// The file at the target's name, locked: `file` when it is still the one there, else the
// one that another process put there while we waited for the lock. Not open when there is
// no file.
FileDescriptor lockedTarget(const QString& path, const Target& target, FileDescriptor file)
{
    // The file can be replaced between opening it and locking it. So after the lock, its device
    // and inode are compared with what the name holds now; on a mismatch the file is dropped and
    // the new one at the name is tried. After 100 mismatches the file is treated as changed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!file.isOpen())
            file = openTarget(target);
        if (!file.isOpen() && errno == ENOENT)
            return file;
        if (!file.isOpen())
            throw systemFailure(path, errno);
        if (!lockWithin(file.get(), LOCK_EX, lockWait)) {
            // EWOULDBLOCK means the wait ran out while another process still held the lock.
            if (errno == EWOULDBLOCK)
                throw lockHeldFailure(path);
            throw systemFailure(path, errno);
        }
        struct stat locked {
        };
        struct stat named {
        };
        if (fstat(file.get(), &locked) != 0)
            throw systemFailure(path, errno);
        if (fstatat(target.folder.get(), target.name.constData(), &named, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            return file;
        file.reset();
    }
    throw changedFailure(path);
}

// The mode a new file gets is 0666 less the umask. The system tells it in the process's
// status; setting it to read it back would change it for a moment for every thread.
mode_t processUmask()
{
    // Worked out once per process. A "Umask:\t0022" line gives 022, so new files get mode 0644.
    // The umask is set and restored only when /proc cannot be read.
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        const mode_t current = umask(022);
        umask(current);
        return current;
    }();
    return mask;
}

void checkWritable(const QString& path, const Target& target)
{
    // AT_EACCESS checks with the effective IDs. A rename needs write access only to the folder, so
    // without this check a read-only file would be replaced.
    if (faccessat(target.folder.get(), target.name.constData(), W_OK, AT_EACCESS) == 0)
        return;
    if (errno == EACCES)
        throw writeFailure(path, QStringLiteral("it is read-only"));
    throw systemFailure(path, errno);
}

} // namespace

struct PendingWrite::State {
    QString path;
    // Set only for a save that must find the bytes the run read; the undo path and new files leave
    // it empty.
    std::optional<FileFingerprint> expected;
    FileFingerprint written; // of the new bytes, with `expected` only
    std::optional<ExactFile> exactFile;
    // Set by mustReplace; complete then requires the locked file to have exactly this identity.
    std::optional<FileIdentity> replaces;
    Target target;
    FileDescriptor old;
    std::optional<TemporaryFile> temporary;
};

PendingWrite::PendingWrite(const QString& path, QByteArrayView bytes,
                           const FileFingerprint* expected, const ExactFile* exactFile,
                           const FileFingerprint* bytesFingerprint)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.path = path;
    if (expected) {
        state.expected = *expected;
        // The new bytes are fingerprinted only when an expected fingerprint is given, because
        // complete compares with it only then. A fingerprint passed by the caller saves hashing
        // the bytes twice.
        state.written = bytesFingerprint ? *bytesFingerprint : FileFingerprint::of(bytes);
    }
    if (exactFile) {
        state.exactFile = *exactFile;
        state.target = exactTarget(path);
    } else {
        state.target = resolveTarget(path, expected != nullptr);
    }
    sweepStaleTemporaries(state.target.folder.get());
    state.old = openTarget(state.target);
    // A missing file is accepted only for a plain write with no expected fingerprint and no exact
    // file. For an exact file, ELOOP from O_NOFOLLOW means a link now stands at the name, which is
    // reported as a move.
    if (!state.old.isOpen() && !(errno == ENOENT && !expected && !exactFile)) {
        if (errno == ENOENT)
            throw deletedFailure(path);
        throw exactFile && errno == ELOOP ? movedFailure(path) : systemFailure(path, errno);
    }
    struct stat status {
    };
    if (state.old.isOpen()) {
        if (fstat(state.old.get(), &status) != 0)
            throw systemFailure(path, errno);
        if (!S_ISREG(status.st_mode))
            throw writeFailure(path, QStringLiteral("it is not a regular file"));
        checkWritable(path, state.target);
    }

    // The temporary file sits in the target's folder, so the rename stays within one file system.
    TemporaryFile& temporary = state.temporary.emplace(path, state.target.folder.get());
    if (!writeFully(temporary.descriptor(), bytes))
        throw systemFailure(path, errno);
    if (state.old.isOpen())
        copyMetadata(path, state.old.get(), status, temporary.descriptor());
    else if (fchmod(temporary.descriptor(), 0666 & ~processUmask()) != 0)
        throw systemFailure(path, errno);
    temporary.startWriting();
}

PendingWrite::~PendingWrite() = default;
PendingWrite::PendingWrite(PendingWrite&&) noexcept = default;
PendingWrite& PendingWrite::operator=(PendingWrite&&) noexcept = default;

void PendingWrite::mustReplace(const FileIdentity& identity)
{
    m_state->replaces = identity;
}

const FileFingerprint& PendingWrite::writtenFingerprint() const
{
    return m_state->written;
}

QString PendingWrite::realPath() const
{
    return decodePath(m_state->target.path);
}

FileIdentity PendingWrite::newIdentity() const
{
    struct stat status {
    };
    // After the rename, the temporary's descriptor is the new file, so this gives the identity the
    // name holds after the save; it is empty if fstat fails.
    if (!m_state->temporary || fstat(m_state->temporary->descriptor(), &status) != 0)
        return {};
    return identityOf(status);
}

WriteOutcome PendingWrite::complete(const std::function<void()>& beforeRename)
{
    State& state = *m_state;
    const QString& path = state.path;
    // Syncing before the rename puts the new bytes on disk before the name points at them.
    if (!state.temporary->sync())
        throw systemFailure(path, errno);
    if (beforeRename)
        beforeRename();

    // The descriptor opened by the constructor is passed on, so it is reused when the same file is
    // still at the name.
    const FileDescriptor locked = lockedTarget(path, state.target, std::move(state.old));
    const auto isFile = [&](const FileIdentity& identity) {
        struct stat status {
        };
        return fstat(locked.get(), &status) == 0 && identityOf(status) == identity;
    };
    if (state.exactFile && state.exactFile->identity) {
        if (!locked.isOpen())
            throw deletedFailure(path);
        if (!isFile(*state.exactFile->identity))
            throw movedFailure(path);
    }
    // The checks run in this order: gone means deleted; another identity means changed; bytes
    // equal to the new ones mean already held; anything else not equal to the expected fingerprint
    // means changed. Testing for the new bytes before the expected ones lets saving the same
    // result twice succeed.
    if (state.expected) {
        if (!locked.isOpen())
            throw deletedFailure(path);
        if (state.replaces && !isFile(*state.replaces))
            throw changedFailure(path);
        const FileFingerprint current = FileFingerprint::ofDescriptor(locked.get());
        // A file that holds the new bytes already is left alone: saved before, maybe.
        if (current == state.written)
            return WriteOutcome::AlreadyHeld;
        // A file that cannot be read is never taken for the one the run read.
        if (current.size < 0 || current != *state.expected)
            throw changedFailure(path);
    }
    const int folder = state.target.folder.get();
    // The lock on the old file is held through the rename and is released only when `locked` is
    // destroyed on return.
    if (renameat(folder, state.temporary->name(path).constData(), folder,
                 state.target.name.constData()) != 0)
        throw systemFailure(path, errno);
    state.temporary->renamed();
    // The old bytes live on only as a backup, if at all: their pages in memory are given back
    // now, so that the next file's new pages can be those.
    if (locked.isOpen())
        posix_fadvise(locked.get(), 0, 0, POSIX_FADV_DONTNEED);
    return WriteOutcome::Written;
}

WriteOutcome writeFileAtomically(const QString& path, QByteArrayView bytes,
                                 const FileFingerprint* expected, const ExactFile* exactFile)
{
    // Both steps at once, with no hook between the sync and the lock.
    return PendingWrite(path, bytes, expected, exactFile).complete();
}

int lockWaitMilliseconds()
{
    return lockWait;
}

void setLockWaitMilliseconds(int milliseconds)
{
    // Affects later lock waits, and the number of seconds shown in the lock-held message.
    lockWait = milliseconds;
}
