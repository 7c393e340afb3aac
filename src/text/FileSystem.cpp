/*
 * Wraps POSIX calls, taking each path through encodePath so that its exact bytes reach the system.
 * The calls cover stat and opening of regular files, and reads and writes that retry when
 * interrupted or cut short. They also cover path resolution, the program's state and log folders,
 * making and judging private folders, a flock that waits a bounded time, and a walk to a file's
 * folder that follows no symbolic link. FileDescriptor owns one descriptor and closes it on reset
 * or on being assigned another. Failures come back through errno or as a reason text that is empty
 * when there is none.
 */
#include "text/FileSystem.h"

#include "support/Paths.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

QString systemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in the buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Moving a descriptor onto itself must keep it open: without this check, reset would close it
    // and release would then hand back the closed number.
    if (this != &other) {
        reset();
        m_descriptor = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    const int descriptor = m_descriptor;
    // Ownership passes to the caller, and this object will not close the descriptor.
    m_descriptor = -1;
    return descriptor;
}

void FileDescriptor::reset()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool FileDescriptor::close()
{
    // release empties this object before closing, so the descriptor is never closed twice. An
    // interrupted close counts as done, since on Linux the descriptor is freed even then. Closing
    // an empty object fails with EBADF.
    const int result = ::close(release());
    return result == 0 || errno == EINTR;
}

std::optional<struct stat> statusOf(const QString& path, bool followLinks)
{
    // An empty path fails as a missing file, with errno ENOENT, without reaching stat.
    if (path.isEmpty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    const QByteArray name = encodePath(path);
    struct stat status {
    };
    // Without followLinks, a symbolic link's own status is given, not its target's.
    const int result =
        followLinks ? stat(name.constData(), &status) : lstat(name.constData(), &status);
    if (result != 0)
        return std::nullopt;
    return status;
}

RegularFile openRegularFile(const QString& path)
{
    RegularFile file;
    const QByteArray name = encodePath(path);
    // Checking before opening gives a plain reason for folders and special files. found then tells
    // the caller that the path exists even when it cannot be used.
    if (::stat(name.constData(), &file.status) != 0) {
        file.problem = systemErrorText(errno);
        return file;
    }
    file.found = true;
    if (S_ISDIR(file.status.st_mode)) {
        file.problem = QStringLiteral("it is a folder");
        return file;
    }
    if (!S_ISREG(file.status.st_mode)) {
        file.problem = QStringLiteral("it is not a regular file");
        return file;
    }
    // O_NONBLOCK keeps open from waiting should a FIFO take the file's place after the check.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    FileDescriptor opened(open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The path may have been replaced between stat and open, so the opened file is checked again,
    // and status then describes the file actually held.
    if (!opened.isOpen())
        file.problem = systemErrorText(errno);
    else if (fstat(opened.get(), &file.status) != 0)
        file.problem = systemErrorText(errno);
    else if (!S_ISREG(file.status.st_mode))
        file.problem = QStringLiteral("it is not a regular file");
    else
        file.descriptor = std::move(opened);
    return file;
}

namespace
{

// Calls readSome(filled) until `size` bytes are in, the end comes, it fails, or
// doneEarly(filled) says the bytes read are all there is.
template <typename ReadSome, typename DoneEarly>
qint64 fill(qint64 size, ReadSome&& readSome, DoneEarly&& doneEarly)
{
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t got = readSome(filled);
        // An interrupted call is retried and counts for nothing.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // Zero means the end of the file. The count so far, which may be short of size, is
        // returned.
        if (got == 0)
            break;
        filled += got;
        if (doneEarly(filled))
            break;
    }
    return filled;
}

bool never(qint64)
{
    return false;
}

} // namespace

qint64 readFully(int descriptor, char* into, qint64 size)
{
    // Reads from the descriptor's current position and moves it forward.
    return fill(
        size,
        [&](qint64 filled) { return ::read(descriptor, into + filled, size_t(size - filled)); },
        never);
}

qint64 readFullyAt(int descriptor, char* into, qint64 size, qint64 offset)
{
    return fill(
        size,
        [&](qint64 filled) {
            // pread at offset plus what is already in leaves the descriptor's own position
            // unmoved.
            return ::pread(descriptor, into + filled, size_t(size - filled),
                           off_t(offset + filled));
        },
        never);
}

qint64 readMeasured(int descriptor, char* into, qint64 size, char* beyond, qint64 beyondSize)
{
    // Reads size bytes into `into` and anything past them into `beyond`, so a file longer than
    // measured shows as a count above size. With size 10 and beyondSize 1, a 10-byte file returns
    // 10, and an 11-byte or longer file returns 11.
    const auto readSome = [&](qint64 filled) {
        iovec parts[2];
        int count = 0;
        if (filled < size)
            parts[count++] = {into + filled, size_t(size - filled)};
        // past counts the bytes already in beyond. Once `into` is full, only beyond is asked for.
        const qint64 past = std::max<qint64>(filled - size, 0);
        parts[count++] = {beyond + past, size_t(beyondSize - past)};
        return ::readv(descriptor, parts, count);
    };
    // A read that ends exactly at size stops the loop, which saves the further call that would
    // only return 0.
    return fill(size + beyondSize, readSome, [&](qint64 filled) { return filled == size; });
}

std::optional<QByteArray> readToEnd(int descriptor)
{
    struct stat status {
    };
    // When fstat fails, the first buffer holds a single byte and grows from there.
    qint64 expected = fstat(descriptor, &status) == 0 ? qint64(status.st_size) : 0;
    QByteArray bytes;
    for (;;) {
        // One byte more than expected, to see the end without another call.
        const qsizetype had = bytes.size();
        // Each round asks for what is still expected, plus one byte, plus half of what is already
        // held. With 100 expected, 101 bytes are asked and 100 come back short, so the result is
        // truncated to 100. Had the file grown to 101 bytes or more, the next round would ask 0 +
        // 1 + 50 more, so growth is geometric.
        bytes.resize(had + qsizetype(std::max<qint64>(expected - had, 0) + 1 + (had >> 1)));
        const qint64 got = readFully(descriptor, bytes.data() + had, bytes.size() - had);
        if (got < 0)
            return std::nullopt;
        if (got < bytes.size() - had) {
            bytes.truncate(had + got);
            return bytes;
        }
        // A full buffer means more may follow, so what is held becomes the new expectation.
        expected = bytes.size();
    }
}

bool writeFully(int descriptor, QByteArrayView bytes)
{
    // One write of a whole large text is several times slower on Linux than the same bytes
    // in writes of a megabyte (measured: 0.22 s against 0.03 s for 100 MB to the page cache).
    constexpr qsizetype Chunk = qsizetype(1) << 20;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.data() + written,
                                    size_t(std::min(Chunk, bytes.size() - written)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        // A write that puts nothing would loop forever, so it is reported as a full disk.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        written += put;
    }
    return true;
}

std::optional<QByteArray> resolvedPath(const QByteArray& path)
{
    // realpath with a null buffer allocates its result with malloc, hence the free below.
    char* resolved = realpath(path.constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QByteArray result(resolved);
    free(resolved);
    return result;
}

QByteArray realPathOf(const QByteArray& path)
{
    // For a path that does not exist yet, only its folder is resolved and the last name is kept as
    // given. For example, /tmp/x/new, with /tmp/x a link to /var/x, gives /var/x/new. A name with
    // no slash resolves against the current folder. If even the folder cannot be resolved, the
    // path comes back unchanged.
    if (const std::optional<QByteArray> real = resolvedPath(path))
        return *real;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : path.left(slash);
    const std::optional<QByteArray> realFolder = resolvedPath(folder);
    if (!realFolder)
        return path;
    // The root resolves to "/" and is dropped before the slash, so "/name" does not become
    // "//name".
    return (*realFolder == "/" ? QByteArray() : *realFolder) + '/' + path.mid(slash + 1);
}

QString userStateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only when it is absolute. Otherwise the state folder lies under the
    // home folder.
    if (state.isEmpty() || !state.startsWith(u'/'))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tallowmere");
}

QString matchLogFolder()
{
    // TEMP is looked at before TMPDIR, and the state folder serves when neither is set.
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty())
            return folder;
    }
    return userStateFolder();
}

QString matchLogPath()
{
    return matchLogFolder() + QStringLiteral("/backups.log");
}

namespace
{

bool usesDefaultStateFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Must make the same choice as userStateFolder, because only the folder derived from the home
    // folder gets the ownership check in makePrivateFolder.
    return state.isEmpty() || !state.startsWith(u'/');
}

} // namespace

QString makePrivateFolder(const QString& folder)
{
    const QByteArray path = encodePath(folder);
    struct stat status {
    };
    // A path that already exists is left as it is and no reason is returned, whatever its owner or
    // mode.
    if (stat(path.constData(), &status) == 0)
        return {};
    const QString home = QDir::homePath();
    // Only the default location is refused under a home folder owned by another user. A folder
    // named through XDG_STATE_HOME is used as given.
    if (usesDefaultStateFolder() && folder.startsWith(home + u'/') &&
        stat(encodePath(home).constData(), &status) == 0 && status.st_uid != geteuid())
        return QStringLiteral("it would be made in the home folder \"%1\", which belongs to "
                              "another user (as when sudo keeps that user's HOME); set "
                              "XDG_STATE_HOME to a folder of your own")
            .arg(displayPath(home));
    // Each ancestor is made in turn, starting from the first slash after the root, so /a/b/c makes
    // /a and then /a/b. mkdir's results are not looked at, and an existing ancestor simply fails
    // with EEXIST.
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        mkdir(path.left(slash).constData(), 0700);
    mkdir(path.constData(), 0700);
    return {};
}

QString whyNotPrivate(const struct stat& status)
{
    if (status.st_uid != geteuid())
        return QStringLiteral("it belongs to another user");
    // Any group or other permission bit counts. The mode is shown as four octal digits, as in
    // 0755.
    if (status.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("others may use it, its mode being %1")
            .arg(status.st_mode & 07777, 4, 8, QChar(u'0'));
    return {};
}

bool lockWithin(int descriptor, int operation, int waitMs)
{
    // Short naps at first, since most locks are held for a moment only.
    int waited = 0;
    // Naps double from 1 ms up to 50 ms, and only the naps are counted as waiting. With waitMs
    // 100, they run 1, 2, 4, 8, 16, 32 and 50, for 113 ms in all, followed by one last try. With
    // waitMs 0, there is a single try.
    for (int nap = 1;; nap = std::min(nap * 2, 50)) {
        if (flock(descriptor, operation | LOCK_NB) == 0)
            return true;
        // An interrupted try is repeated at once, with no nap.
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || waited >= waitMs)
            return false;
        usleep(useconds_t(nap) * 1000);
        waited += nap;
    }
}

ExactLocation locateWithoutLinks(const QString& path)
{
    const QByteArray bytes = encodePath(path);
    const QList<QByteArray> parts = bytes.split('/');
    ExactLocation location;
    // Only an absolute path whose last part is a name is accepted. "/" and "/a/" end in an empty
    // part and fail with EINVAL.
    if (!bytes.startsWith('/') || parts.size() < 2 || parts.last().isEmpty()) {
        errno = EINVAL;
        return location;
    }
    FileDescriptor folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Each folder is opened relative to the one before with O_NOFOLLOW, so no link on the way is
    // followed. A failed openat ends the walk with its errno set and the folder closed.
    for (qsizetype i = 1; i + 1 < parts.size() && folder.isOpen(); ++i) {
        const QByteArray& part = parts[i];
        // An empty part (from a doubled slash), "." and ".." are refused, so the walk cannot leave
        // the path as written.
        if (part.isEmpty() || part == "." || part == "..") {
            folder.reset();
            errno = EINVAL;
            break;
        }
        folder = FileDescriptor(openat(folder.get(), part.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // The last name is only checked here, never opened. For /a the walk opens nothing, and folder
    // is the root.
    if (parts.last() == "." || parts.last() == "..") {
        folder.reset();
        errno = EINVAL;
    }
    location.folder = std::move(folder);
    // name is set even on failure, and only an open folder marks success.
    location.name = parts.last();
    return location;
}
