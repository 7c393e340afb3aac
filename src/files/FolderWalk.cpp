#include "files/FolderWalk.h"

#include "files/FileList.h"
#include "saving/TemporaryFile.h"

#include <QSet>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace
{

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Calls visit(name, type, inode) for every entry of the folder but "." and "..", in the
// file system's order. False, with errno set, when the folder cannot be read.
template <typename Visit> bool forEachEntry(const QByteArray& folder, Visit&& visit)
{
    DIR* directory = opendir(folder.constData());
    if (!directory)
        return false;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (!entry)
            break;
        if (!isDotOrDotDot(entry->d_name))
            visit(QByteArray(entry->d_name), entry->d_type, entry->d_ino);
    }
    const int error = errno;
    closedir(directory);
    errno = error;
    return error == 0;
}

enum class EntryKind { File, Folder, Link, Other, Unreadable };

EntryKind kindOf(const QByteArray& path, unsigned char type)
{
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat status {
    };
    if (lstat(path.constData(), &status) != 0)
        return EntryKind::Unreadable; // errno says why: a path too long, say
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return S_ISLNK(status.st_mode) ? EntryKind::Link : EntryKind::Other;
}

struct Entry {
    QByteArray name;
    unsigned char type;
    ino_t inode;
};

// A folder to list, with the device its entries are on, and the entries once read (a
// folder is read once, for its subfolders and its files both).
struct Folder {
    QByteArray path; // ending in "/"
    dev_t device;
    std::vector<Entry> entries = {};
    int error = 0; // when it could not be read
};

class Walk
{
public:
    Walk(const QString& folder, const std::function<void()>& yield) : m_yield(yield)
    {
        m_root = encodePath(normaliseRootSeparator(folder));
        struct stat status {
        };
        if (stat(m_root.constData(), &status) != 0) {
            problem(m_root, errno);
            return;
        }
        const std::optional<QByteArray> real = resolvedPath(m_root);
        if (!real) {
            problem(m_root, errno);
            return;
        }
        m_realRoot = *real;
        m_walked.insert(identityOf(status));
        m_folders.append({folderPath(m_root), status.st_dev});
    }

    FolderContents run()
    {
        if (m_folders.isEmpty())
            return std::move(m_contents);
        collectFolders(0);
        // Folders reached only through links come after the real ones.
        for (qsizetype i = 0; i < m_folderLinks.size(); ++i) {
            const auto [path, identity] = m_folderLinks[i];
            if (m_walked.contains(identity))
                continue;
            m_walked.insert(identity);
            const qsizetype first = m_folders.size();
            m_folders.append({path, identity.device});
            collectFolders(first);
        }
        for (Folder& folder : m_folders)
            listFiles(folder);
        keepOneNamePerFile();
        return std::move(m_contents);
    }

private:
    static QByteArray folderPath(const QByteArray& path)
    {
        return path.endsWith('/') ? path : path + '/';
    }

    void problem(const QByteArray& folder, int error)
    {
        QByteArray shown = folder;
        if (shown.size() > 1 && shown.endsWith('/'))
            shown.chop(1);
        m_contents.problems << QStringLiteral("cannot read the folder \"%1\": %2")
                                   .arg(displayPath(decodePath(shown)), systemErrorText(error));
    }

    // An entry that could not even be looked at (its path is longer than the system takes,
    // say) is named, never passed over without a word.
    void entryProblem(const QByteArray& path, int error)
    {
        m_contents.problems << QStringLiteral("cannot read \"%1\": %2")
                                   .arg(displayPath(decodePath(path)), systemErrorText(error));
    }

    // A link's target, when the walk may go there: inside the chosen folder.
    std::optional<struct stat> insideTarget(const QByteArray& link) const
    {
        const std::optional<QByteArray> real = resolvedPath(link);
        if (!real)
            return std::nullopt;
        const bool inside = m_realRoot == "/" || *real == m_realRoot ||
                            (real->startsWith(m_realRoot) && real->at(m_realRoot.size()) == '/');
        struct stat status {
        };
        if (!inside || stat(real->constData(), &status) != 0)
            return std::nullopt;
        return status;
    }

    // Breadth first from m_folders[first]: each level's subfolders, grouped by parent.
    void collectFolders(qsizetype first)
    {
        for (qsizetype i = first; i < m_folders.size(); ++i) {
            yield();
            const QByteArray folder = m_folders[i].path;
            std::vector<Entry> entries;
            const bool readable =
                forEachEntry(folder, [&](const QByteArray& name, unsigned char type, ino_t inode) {
                    yield();
                    entries.push_back({name, type, inode});
                    if (name.startsWith('.') || name.contains('?'))
                        return;
                    const QByteArray path = folder + name;
                    const EntryKind kind = kindOf(path, type);
                    if (kind == EntryKind::Folder) {
                        struct stat status {
                        };
                        if (stat(path.constData(), &status) != 0) {
                            problem(path, errno);
                        } else if (!m_walked.contains(identityOf(status))) {
                            m_walked.insert(identityOf(status));
                            m_folders.append({path + '/', status.st_dev});
                        }
                    } else if (kind == EntryKind::Unreadable) {
                        entryProblem(path, errno);
                    } else if (kind == EntryKind::Link) {
                        const std::optional<struct stat> target = insideTarget(path);
                        if (target && S_ISDIR(target->st_mode))
                            m_folderLinks.append({path + '/', identityOf(*target)});
                    }
                });
            m_folders[i].error = readable ? 0 : errno;
            m_folders[i].entries = std::move(entries);
        }
    }

    void listFiles(Folder& folder)
    {
        for (const Entry& entry : folder.entries) {
            const QByteArray& name = entry.name;
            if (name.startsWith('~') || name.startsWith(TemporaryFilePrefix))
                continue;
            const QByteArray path = folder.path + name;
            const EntryKind kind = kindOf(path, entry.type);
            if (kind == EntryKind::File) {
                m_contents.files.append({decodePath(path), {folder.device, entry.inode}});
                m_realFiles.insert({folder.device, entry.inode});
            } else if (kind == EntryKind::Link) {
                const std::optional<struct stat> target = insideTarget(path);
                if (target && S_ISREG(target->st_mode)) {
                    m_linkedFiles.insert(m_contents.files.size());
                    m_contents.files.append({decodePath(path), identityOf(*target)});
                }
            }
        }
        folder.entries = {};
        if (folder.error != 0)
            problem(folder.path, folder.error);
    }

    // A file reached by a link is listed only when it is not listed under its own name,
    // and only once.
    void keepOneNamePerFile()
    {
        if (m_linkedFiles.isEmpty())
            return;
        QList<WalkedFile> kept;
        QSet<FileIdentity> linked;
        for (qsizetype i = 0; i < m_contents.files.size(); ++i) {
            const WalkedFile& file = m_contents.files[i];
            if (m_linkedFiles.contains(i)) {
                if (realFileListed(file.identity) || linked.contains(file.identity))
                    continue;
                linked.insert(file.identity);
            }
            kept.append(file);
        }
        m_contents.files = std::move(kept);
    }

    // Directory entries carry the inode; on file systems where that differs from what stat
    // says, the listed files are looked at once more.
    bool realFileListed(const FileIdentity& identity)
    {
        if (m_realFiles.contains(identity))
            return true;
        if (!m_statted) {
            m_statted = true;
            for (qsizetype i = 0; i < m_contents.files.size(); ++i) {
                struct stat status {
                };
                if (!m_linkedFiles.contains(i) &&
                    lstat(encodePath(m_contents.files[i].path).constData(), &status) == 0)
                    m_realFiles.insert(identityOf(status));
            }
        }
        return m_realFiles.contains(identity);
    }

    void yield() const
    {
        if (m_yield)
            m_yield();
    }

    const std::function<void()>& m_yield;
    QByteArray m_root;
    QByteArray m_realRoot;
    QList<Folder> m_folders;
    QList<std::pair<QByteArray, FileIdentity>> m_folderLinks;
    QSet<FileIdentity> m_walked;
    QSet<FileIdentity> m_realFiles;
    QSet<qsizetype> m_linkedFiles;
    bool m_statted = false;
    FolderContents m_contents;
};

} // namespace

QStringList listFolderFiles(const QString& folder)
{
    const QByteArray prefix = encodePath(folder.endsWith(u'/') ? folder : folder + u'/');
    QStringList names;
    names.reserve(100);
    forEachEntry(prefix, [&](const QByteArray& name, unsigned char type, ino_t) {
        const EntryKind kind = kindOf(prefix + name, type);
        struct stat status {
        };
        const bool linkToFolder = kind == EntryKind::Link &&
                                  stat((prefix + name).constData(), &status) == 0 &&
                                  S_ISDIR(status.st_mode);
        if (kind != EntryKind::Folder && !linkToFolder)
            names << decodePath(name);
    });
    return names;
}

QStringList FolderContents::paths() const
{
    QStringList result;
    result.reserve(files.size());
    for (const WalkedFile& file : files)
        result << file.path;
    return result;
}

FolderContents walkFolder(const QString& folder, const std::function<void()>& yield)
{
    return Walk(folder, yield).run();
}

QStringList folderFilePaths(const QString& folder, const std::function<void()>& yield)
{
    return walkFolder(folder, yield).paths();
}

void addFolderToList(const QString& folder, FileList& list, const std::function<void()>& yield)
{
    list.appendFileEntries(folderFilePaths(folder, yield), folder);
}
