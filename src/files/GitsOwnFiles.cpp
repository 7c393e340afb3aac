#include "files/GitsOwnFiles.h"

#include "support/Paths.h"
#include "text/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The first bytes of a small file, without following a link or waiting on a pipe.
QByteArray startOf(const QByteArray& path)
{
    const FileDescriptor file(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {
    };
    if (!file.isOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    QByteArray bytes(256, Qt::Uninitialized);
    const qint64 read = readFully(file.get(), bytes.data(), bytes.size());
    bytes.resize(qMax<qint64>(read, 0));
    return bytes;
}

bool isHex(const QByteArray& text, qsizetype length)
{
    if (text.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (!isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return text.size() == length || !isxdigit(static_cast<unsigned char>(text[length]));
}

// A HEAD as Git accepts one: a link into refs/, "ref: refs/...", or a commit's id.
bool isHead(const QByteArray& path)
{
    struct stat status {
    };
    if (lstat(path.constData(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        char target[256];
        const ssize_t length = readlink(path.constData(), target, sizeof target);
        return length > 0 && QByteArray(target, length).startsWith("refs/");
    }
    const QByteArray head = startOf(path);
    if (head.startsWith("ref:"))
        return head.mid(4).trimmed().startsWith("refs/");
    return isHex(head, 40) || isHex(head, 64);
}

// Where a Git folder keeps its objects and refs: itself, or what its commondir names.
QByteArray commonFolderOf(const QByteArray& folder)
{
    QByteArray common = startOf(folder + "/commondir");
    while (common.endsWith('\n') || common.endsWith('\r'))
        common.chop(1);
    if (common.isEmpty())
        return folder;
    return common.startsWith('/') ? common : folder + '/' + common;
}

bool isSearchableFolder(const QByteArray& path)
{
    return access(path.constData(), X_OK) == 0;
}

} // namespace

bool isGitFolder(const QByteArray& path)
{
    struct stat status {
    };
    if (nameOf(path) == ".git")
        return stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
    if (!isHead(path + "/HEAD"))
        return false;
    const QByteArray common = commonFolderOf(path);
    return isSearchableFolder(common + "/objects") && isSearchableFolder(common + "/refs");
}

bool GitsOwnFiles::isKnownGitFolder(const QByteArray& folder)
{
    {
        const std::lock_guard lock(m_mutex);
        if (const auto known = m_folders.constFind(folder); known != m_folders.constEnd())
            return *known;
    }
    const bool gitFolder = isGitFolder(folder);
    const std::lock_guard lock(m_mutex);
    m_folders.insert(folder, gitFolder);
    return gitFolder;
}

std::optional<QByteArray> GitsOwnFiles::gitFolderHolding(const QByteArray& realPath)
{
    std::optional<QByteArray> found;
    // The outermost: a worktree's folder inside `.git` belongs to that `.git`.
    for (QByteArray folder = realPath;;) {
        if (isKnownGitFolder(folder))
            found = folder;
        QByteArray parent = parentOf(folder);
        if (parent == folder || folder == "/")
            return found;
        folder = std::move(parent);
    }
}

bool GitsOwnFiles::isGitsOwnFile(const QByteArray& realPath)
{
    return isGitPointerName(nameOf(realPath)) || gitFolderHolding(parentOf(realPath));
}

std::optional<QString> GitsOwnFiles::refusal(const QString& path)
{
    // Not there yet (a name typed in a dialog), it is judged by the folder it would be in.
    const QByteArray real = realPathOf(encodePath(path));
    const QString reason = QStringLiteral(", which is never processed: a change there could "
                                          "break the repository.");
    if (const std::optional<QByteArray> gitFolder = gitFolderHolding(real)) {
        const std::optional<struct stat> itself = statusOf(path, false);
        if (*gitFolder == real && !(itself && S_ISLNK(itself->st_mode)))
            return QStringLiteral("\"%1\" is Git's own folder%2").arg(displayPath(path), reason);
        if (*gitFolder == real)
            return QStringLiteral("\"%1\" leads to Git's own folder \"%2\"%3")
                .arg(displayPath(path), displayPath(decodePath(*gitFolder)), reason);
        return QStringLiteral("\"%1\" is in Git's own folder \"%2\"%3")
            .arg(displayPath(path), displayPath(decodePath(*gitFolder)), reason);
    }
    if (isGitPointerName(nameOf(real)))
        return QStringLiteral("\"%1\" is Git's own file that points to a repository%2")
            .arg(displayPath(path), reason);
    return std::nullopt;
}
