/*
 * Replaces a file's content by writing the new bytes to a randomly named temporary file in the
 * target's own folder, giving it the old file's extended attributes, owner, group and mode, and
 * renaming it over the target. PendingReplacement's constructor resolves links, opens and checks
 * the old file, writes the temporary and starts its flush. complete() then syncs it, runs an
 * optional callback, locks whatever file is at the name now and, when a fingerprint was expected,
 * compares it before renaming. Errors are thrown as Failure with a message for the user, and the
 * temporary is unlinked unless the rename succeeded.
 */
#include "engine/AtomicWrite.h"

#include "engine/FileSystem.h"
#include "support/Failure.h"
#include "support/Paths.h"

#include <QByteArrayList>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// Every write error shares this wording, so the user gets the same advice whatever the cause.
Failure writeFailure(const QString& path, const QString& reason)
{
    return Failure(QStringLiteral("Cannot write the file \"%1\": %2. The file was left as it "
                                  "was; check that its folder exists, that you may write "
                                  "there and that the disk is not full.")
                       .arg(displayPath(path), reason));
}

} // namespace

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

namespace
{

// Turns an errno value into readable text through systemErrorText.
Failure systemFailure(const QString& path, int error)
{
    return writeFailure(path, systemErrorText(error));
}

// Where the bytes go: the folder and the name of the file itself, links followed.
struct Target {
    FileDescriptor folder;
    QByteArray name;
};

// Examples: "/a/b.txt" gives ("/a", "b.txt"), "/b" gives ("/", "b") and a bare "b" gives (".",
// "b").
std::pair<QByteArray, QByteArray> splitFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// A resolved path means the rename replaces the file a link points to, not the link. With
// mustExist false, a path with no entry at all becomes a new file, while a path whose resolution
// fails with ENOENT but which still has an entry is reported as a link to nothing.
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
    // Later openat, renameat and unlinkat calls all go through this descriptor, so they refer to
    // this one folder even if its path is renamed meanwhile.
    FileDescriptor folderDescriptor(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderDescriptor.isOpen())
        throw systemFailure(path, errno);
    return {std::move(folderDescriptor), name};
}

// The names come as one NUL-separated list, so the size is asked first and the list fetched
// second. Errors are thrown as plain errno ints, which copyMetadata catches. ENOTSUP gives an
// empty list.
QList<QByteArray> attributeNames(int descriptor)
{
    for (;;) {
        const ssize_t size = flistxattr(descriptor, nullptr, 0);
        if (size < 0 && errno == ENOTSUP)
            return {}; // a file system without them
        if (size < 0)
            throw errno;
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = flistxattr(descriptor, names.data(), size_t(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            throw errno;
        names.truncate(got);
        // The final NUL is dropped so that split makes no empty last name: "a\0b\0" becomes "a\0b"
        // and then ["a", "b"].
        if (names.endsWith('\0'))
            names.chop(1);
        return names.isEmpty() ? QList<QByteArray>() : names.split('\0');
    }
}

// Any error, including an attribute removed between the two calls, gives nullopt. ERANGE means the
// value grew meanwhile, so the size is asked again.
std::optional<QByteArray> attributeValue(int descriptor, const QByteArray& name)
{
    for (;;) {
        const ssize_t size = fgetxattr(descriptor, name.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = fgetxattr(descriptor, name.constData(), value.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return std::nullopt;
        value.truncate(got);
        return value;
    }
}

// The extended attributes, POSIX ACLs among them, of `from` on `to`, and no others (a new
// file may have inherited a folder's default ACL). Throws the error number.
void copyAttributes(int from, int to)
{
    const QList<QByteArray> wanted = attributeNames(from);
    // The temporary may carry names the source lacks, such as an inherited default ACL. They are
    // removed before the source's values are set.
    for (const QByteArray& name : attributeNames(to)) {
        if (!wanted.contains(name) && fremovexattr(to, name.constData()) != 0)
            throw errno;
    }
    for (const QByteArray& name : wanted) {
        const std::optional<QByteArray> value = attributeValue(from, name);
        if (!value)
            continue; // gone meanwhile
        if (attributeValue(to, name) == value)
            continue; // a label the system gave both already
        if (fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            throw errno;
    }
}

// What the file had, on the temporary file: attributes, owner and group, then the mode
// (a change of owner clears the set-user-ID bits).
void copyMetadata(const QString& path, int from, const struct stat& status, int to)
{
    try {
        copyAttributes(from, to);
    } catch (int error) {
        throw writeFailure(path, QStringLiteral("its extended attributes or ACL could not be "
                                                "kept (%1)")
                                     .arg(systemErrorText(error)));
    }
    struct stat own {
    };
    if (fstat(to, &own) != 0)
        throw systemFailure(path, errno);
    // fchown is called only when owner or group differ, so in the usual case, where the temporary
    // already matches, no ownership change is attempted.
    if ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
        fchown(to, status.st_uid, status.st_gid) != 0) {
        throw writeFailure(path, QStringLiteral("its owner and group could not be kept (%1)")
                                     .arg(systemErrorText(errno)));
    }
    // Only the permission, set-ID and sticky bits are kept. This must come after fchown, which may
    // clear set-ID bits.
    if (fchmod(to, status.st_mode & 07777) != 0)
        throw systemFailure(path, errno);
}

// O_NOFOLLOW is used because the name is already resolved. O_NONBLOCK keeps the open from hanging
// on a FIFO put at the name. A missing file leaves errno as ENOENT.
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
    // While this process waited for the lock, another one may have renamed a new file into the
    // name, leaving the lock on the old one. The locked descriptor's device and inode are
    // therefore compared with the current name's, and the file is reopened on a mismatch. After
    // 100 mismatches the file counts as changed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!file.isOpen())
            file = openTarget(target);
        if (!file.isOpen() && errno == ENOENT)
            return file;
        if (!file.isOpen())
            throw systemFailure(path, errno);
        // flock is retried when a signal interrupts it. Any other error ends the write.
        while (flock(file.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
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
        // Closing the descriptor drops its lock, and the next round reopens the file by name.
        file.reset();
    }
    throw changedFailure(path);
}

// A new, empty file of our own beside the target, gone again unless it was renamed.
class TemporaryFile
{
public:
    // The name is the prefix plus 8 letters from 62 choices. O_EXCL guarantees a fresh file, and
    // an EEXIST clash is retried up to 100 times. The file starts at 0600 until the final mode is
    // set.
    TemporaryFile(const QString& path, int folder) : m_folder(folder)
    {
        static const char Letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name(TemporaryFilePrefix);
            for (int i = 0; i < 8; ++i)
                name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
            m_file =
                FileDescriptor(openat(folder, name.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (m_file.isOpen()) {
                m_name = name;
                return;
            }
            if (errno != EEXIST)
                throw systemFailure(path, errno);
        }
        throw systemFailure(path, EEXIST);
    }
    ~TemporaryFile()
    {
        // renamed() clears the name, so a file already moved into place is not unlinked.
        if (!m_name.isEmpty())
            unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int descriptor() const { return m_file.get(); }
    const QByteArray& name() const { return m_name; }

    // Asks the system to start writing the bytes to the disk, without waiting: files whose
    // writing has started together are flushed together by their syncs. Only a hint.
    void startWriting() { sync_file_range(m_file.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

    // Flushes the bytes to the disk and closes the file; false (errno set) when either fails.
    bool sync()
    {
        // errno is saved because closing the descriptor in reset() may overwrite it.
        if (fsync(m_file.get()) != 0) {
            const int error = errno;
            m_file.reset();
            errno = error;
            return false;
        }
        return m_file.close();
    }
    void renamed() { m_name.clear(); }

private:
    int m_folder;
    FileDescriptor m_file;
    QByteArray m_name;
};

// The mode a new file gets is 0666 less the umask. The system tells it in the process's
// status; setting it to read it back would change it for a moment for every thread.
mode_t processUmask()
{
    // The mask is computed once per process. A line such as "Umask:\t0022" is parsed as octal,
    // giving 022. When /proc cannot be read, the mask is set briefly and then restored.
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

// AT_EACCESS checks with the effective IDs. A rename only needs write access to the folder, so
// without this check a read-only file would still be replaced.
void checkWritable(const QString& path, const Target& target)
{
    if (faccessat(target.folder.get(), target.name.constData(), W_OK, AT_EACCESS) == 0)
        return;
    if (errno == EACCES)
        throw writeFailure(path, QStringLiteral("it is read-only"));
    throw systemFailure(path, errno);
}

} // namespace

// The state sits behind a pointer, so the defaulted moves only move the pointer and leave the
// descriptors and the temporary in place.
struct PendingReplacement::State {
    QString path;
    std::optional<FileFingerprint> expected;
    // complete() compares against it to recognise a file that already holds these bytes.
    FileFingerprint written; // of the new bytes, with `expected` only
    Target target;
    // The descriptor opened here is handed to lockedTarget, so the file checked here is the one
    // locked, as long as it is still at the name.
    FileDescriptor old;
    std::optional<TemporaryFile> temporary;
};

PendingReplacement::PendingReplacement(const QString& path, QByteArrayView bytes,
                                       const FileFingerprint* expected)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.path = path;
    if (expected) {
        state.expected = *expected;
        state.written = FileFingerprint::of(bytes);
    }
    // When a fingerprint is expected the file was read before, so it must still exist.
    state.target = resolveTarget(path, expected != nullptr);
    state.old = openTarget(state.target);
    // A missing file is accepted only without an expected fingerprint, in which case a new file is
    // created.
    if (!state.old.isOpen() && !(errno == ENOENT && !expected))
        throw errno == ENOENT ? deletedFailure(path) : systemFailure(path, errno);
    struct stat status {
    };
    if (state.old.isOpen()) {
        if (fstat(state.old.get(), &status) != 0)
            throw systemFailure(path, errno);
        if (!S_ISREG(status.st_mode))
            throw writeFailure(path, QStringLiteral("it is not a regular file"));
        checkWritable(path, state.target);
    }

    // The temporary lives in the target's folder, so the rename stays on one file system and
    // replaces the target in one step.
    TemporaryFile& temporary = state.temporary.emplace(path, state.target.folder.get());
    if (!writeFully(temporary.descriptor(), bytes))
        throw systemFailure(path, errno);
    // A new file gets the mode an ordinary creation would give it: with umask 022 that is 0644.
    if (state.old.isOpen())
        copyMetadata(path, state.old.get(), status, temporary.descriptor());
    else if (fchmod(temporary.descriptor(), 0666 & ~processUmask()) != 0)
        throw systemFailure(path, errno);
    // The flush starts now, so the sync in complete() has less left to wait for.
    temporary.startWriting();
}

PendingReplacement::~PendingReplacement() = default;
PendingReplacement::PendingReplacement(PendingReplacement&&) noexcept = default;
PendingReplacement& PendingReplacement::operator=(PendingReplacement&&) noexcept = default;

const FileFingerprint& PendingReplacement::writtenFingerprint() const
{
    return m_state->written;
}

// The sync comes first, so the name never points at bytes not yet on disk. beforeRename runs
// before the lock is taken. The locked descriptor lives until return, so the lock covers both the
// check and the rename.
WriteOutcome PendingReplacement::complete(const std::function<void()>& beforeRename)
{
    State& state = *m_state;
    const QString& path = state.path;
    if (!state.temporary->sync())
        throw systemFailure(path, errno);
    if (beforeRename)
        beforeRename();

    const FileDescriptor locked = lockedTarget(path, state.target, std::move(state.old));
    if (state.expected) {
        if (!locked.isOpen())
            throw deletedFailure(path);
        const FileFingerprint current = FileFingerprint::ofDescriptor(locked.get());
        // A file not as read may hold the new bytes already: saved before, maybe.
        if (current != *state.expected) {
            // Here the file differs from what was read but matches the new bytes. Nothing is
            // renamed, and the destructor removes the temporary.
            if (current == state.written)
                return WriteOutcome::AlreadyHeld;
            throw changedFailure(path);
        }
    }
    const int folder = state.target.folder.get();
    if (renameat(folder, state.temporary->name().constData(), folder,
                 state.target.name.constData()) != 0)
        throw systemFailure(path, errno);
    // The temporary name is gone after the rename, so the destructor must not unlink it.
    state.temporary->renamed();
    return WriteOutcome::Written;
}

// Prepares and completes in one step, with no callback.
WriteOutcome replaceFileContent(const QString& path, QByteArrayView bytes,
                                const FileFingerprint* expected)
{
    return PendingReplacement(path, bytes, expected).complete();
}
