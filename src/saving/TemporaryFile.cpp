#include "saving/TemporaryFile.h"

#include "saving/AtomicWrite.h"
#include "support/Failure.h"

#include <QSet>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace
{

Failure systemFailure(const QString& path, int error)
{
    return writeFailure(path, systemErrorText(error));
}

bool procFileSystemMounted()
{
    static const bool mounted = access("/proc/self/fd", X_OK) == 0;
    return mounted;
}

// The first random name that `take` (false, errno EEXIST, when the name is taken) can have.
template <typename Take> QByteArray freeName(const QString& path, Take&& take)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = randomTemporaryName();
        if (take(name))
            return name;
        if (errno != EEXIST)
            throw systemFailure(path, errno);
    }
    throw systemFailure(path, EEXIST);
}

} // namespace

TemporaryFile::TemporaryFile(const QString& path, int folder) : m_folder(folder)
{
    if (procFileSystemMounted()) {
        m_file = FileDescriptor(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!m_file.isOpen() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw systemFailure(path, errno);
    }
    if (m_file.isOpen())
        flock(m_file.get(), LOCK_EX | LOCK_NB);
    else
        m_name = createNamed(path);
}

TemporaryFile::~TemporaryFile()
{
    if (!m_name.isEmpty())
        unlinkat(m_folder, m_name.constData(), 0);
}

const QByteArray& TemporaryFile::name(const QString& path)
{
    if (m_name.isEmpty()) {
        struct stat status {
        };
        if (fstat(m_file.get(), &status) != 0)
            throw systemFailure(path, errno);
        const QByteArray opened = "/proc/self/fd/" + QByteArray::number(m_file.get());
        const QByteArray name = temporaryNameOf(status.st_ino);
        if (linkat(AT_FDCWD, opened.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) !=
            0)
            throw systemFailure(path, errno);
        m_name = name;
    }
    return m_name;
}

void TemporaryFile::startWriting()
{
    sync_file_range(m_file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool TemporaryFile::sync()
{
    return fsync(m_file.get()) == 0;
}

void TemporaryFile::renamed()
{
    m_name.clear();
    m_file.reset();
}

// Where a file cannot be made without a name, it is made under a random one, locked, and
// then given the name of its inode at once; should that fail, it keeps the random one, and
// is not ours to sweep should a crash leave it.
QByteArray TemporaryFile::createNamed(const QString& path)
{
    const QByteArray random = freeName(path, [&](const QByteArray& name) {
        m_file = FileDescriptor(openat(m_folder, name.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        return m_file.isOpen();
    });
    flock(m_file.get(), LOCK_EX | LOCK_NB);
    struct stat status {
    };
    if (fstat(m_file.get(), &status) != 0)
        return random;
    const QByteArray named = temporaryNameOf(status.st_ino);
    if (renameat2(m_folder, random.constData(), m_folder, named.constData(), RENAME_NOREPLACE) == 0)
        return named;
    // Without RENAME_NOREPLACE, only a name that nothing holds is taken.
    if (errno == EINVAL && faccessat(m_folder, named.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT && renameat(m_folder, random.constData(), m_folder, named.constData()) == 0)
        return named;
    return random;
}

namespace
{

// A temporary file that a save cut short left behind, removed when it is provably ours
// and dead: named by its own inode, owned by us, never renamed into place (one name),
// unlocked, and untouched for a minute (a live save locks its file before it has that name).
void removeIfStale(int folder, const char* name)
{
    constexpr time_t MinimumAge = 60;
    struct stat status {
    };
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid() || status.st_nlink != 1 ||
        status.st_mtime > time(nullptr) - MinimumAge || temporaryNameOf(status.st_ino) != name)
        return;
    const FileDescriptor file(
        openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {
    };
    if (!file.isOpen() || flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        fstat(file.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
        opened.st_dev != status.st_dev)
        return;
    unlinkat(folder, name, 0);
}

} // namespace

void sweepStaleTemporaries(int folder)
{
    static std::mutex mutex;
    static QSet<FileIdentity> swept;
    struct stat status {
    };
    if (fstat(folder, &status) != 0)
        return;
    {
        const std::lock_guard lock(mutex);
        if (swept.contains(identityOf(status)))
            return;
        swept.insert(identityOf(status));
    }
    DIR* listing = fdopendir(dup(folder));
    if (!listing)
        return;
    rewinddir(listing); // a duplicate shares its place in the folder with the original
    while (const dirent* entry = readdir(listing)) {
        if (hasTemporaryNameForm(entry->d_name))
            removeIfStale(folder, entry->d_name);
    }
    closedir(listing);
}
