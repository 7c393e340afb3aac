#include "files/FolderWalk.h"

#include "files/FileList.h"
#include "files/NeverInput.h"
#include "support/Counted.h"
#include "text/TemporaryName.h"

#include <QScopeGuard>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <vector>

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

// A folder's entry, looked at once for both passes over the folder.
struct Entry {
    QByteArray name;
    ino_t inode;
    EntryKind kind;
    int error = 0; // why it could not be looked at, or (a folder) why stat failed
    // What a folder is, or a link's target when inside the walk; kept small, since a walk
    // holds every entry of its folders until it lists their files.
    struct Status {
        FileIdentity identity;
        mode_t mode;
    };
    std::optional<Status> status = {};

    void setStatus(const std::optional<struct stat>& found)
    {
        if (found)
            status = Status{identityOf(*found), found->st_mode};
    }
};

// A folder to list, with the device its entries are on, and the entries once read (a
// folder is read once, for its subfolders and its files both).
struct Folder {
    QByteArray path; // ending in "/"
    dev_t device;
    std::vector<Entry> entries = {};
    int error = 0; // when it could not be read
};

QByteArray withoutSlash(const QByteArray& folder)
{
    return folder.size() > 1 && folder.endsWith('/') ? folder.chopped(1) : folder;
}

class Walk
{
public:
    Walk(const QString& folder, const std::function<void()>& yield, const FolderFilter& leavesOut,
         bool walkHidden)
        : m_yield(yield), m_leavesOut(leavesOut), m_walkHidden(walkHidden)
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
        if (const std::optional<QString> refusal = m_neverInput.refusal(decodePath(m_root))) {
            m_contents.problems << *refusal;
            return;
        }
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

    // A link's target, when the walk may go there: inside the chosen folder, and not Git's
    // own, whatever the link is called.
    std::optional<struct stat> insideTarget(const QByteArray& link) const
    {
        const std::optional<QByteArray> real = resolvedPath(link);
        if (!real || isGitPointerName(real->mid(real->lastIndexOf('/') + 1)) ||
            gitsOwn().gitFolderHolding(*real))
            return std::nullopt;
        const bool inside = m_realRoot == "/" || *real == m_realRoot ||
                            (real->startsWith(m_realRoot) && real->at(m_realRoot.size()) == '/');
        struct stat status {
        };
        if (!inside || stat(real->constData(), &status) != 0)
            return std::nullopt;
        return status;
    }

    // Whether the walk goes into a folder of this name: any but a hidden one, unless hidden
    // ones are walked too; never Git's own.
    bool descendsInto(const QByteArray& name) const
    {
        return !name.startsWith('.') || (m_walkHidden && name != ".git");
    }

    // A hidden folder passed over is named by its path from the folder chosen.
    void passOverHidden(const QByteArray& path)
    {
        if (!path.endsWith("/.git"))
            m_contents.hiddenFolders << decodePath(path.mid(folderPath(m_root).size()));
    }

    bool leftOut(const QByteArray& folder) const
    {
        return m_leavesOut && m_leavesOut(decodePath(folder));
    }

    // Thread-safe: touches nothing of the walk's but the root.
    Entry lookAt(const QByteArray& folder, const QByteArray& name, unsigned char type,
                 ino_t inode) const
    {
        const QByteArray path = folder + name;
        Entry entry{name, inode, kindOf(path, type)};
        if (entry.kind == EntryKind::Unreadable) {
            entry.error = errno;
        } else if (entry.kind == EntryKind::Folder && descendsInto(name)) {
            struct stat status {
            };
            if (stat(path.constData(), &status) != 0)
                entry.error = errno;
            else
                entry.setStatus(status);
        } else if (entry.kind == EntryKind::Link) {
            entry.setStatus(insideTarget(path));
        }
        return entry;
    }

    // Only the thread that made the walk yields: the caller's events are its own. A Git
    // folder, whatever its name, is passed over with all it holds.
    void readFolder(Folder& folder, bool yields) const
    {
        bool holdsHead = false;
        const bool readable =
            forEachEntry(folder.path, [&](const QByteArray& name, unsigned char type, ino_t inode) {
                if (yields)
                    yield();
                holdsHead = holdsHead || name == "HEAD";
                folder.entries.push_back(lookAt(folder.path, name, type, inode));
            });
        folder.error = readable ? 0 : errno;
        if (holdsHead && isGitFolder(withoutSlash(folder.path)))
            folder.entries = {};
    }

    // Reads the folders m_folders[first] to [end) on every core: most of a walk's time is the
    // system's, listing folders and looking at their entries.
    void readFolders(qsizetype first, qsizetype end)
    {
        Folder* folders = m_folders.data();
        std::atomic<qsizetype> next = first;
        const auto readSome = [&](bool yields) {
            for (qsizetype i = next++; i < end; i = next++)
                readFolder(folders[i], yields);
        };
        std::vector<std::thread> helpers;
        // Also when yielding throws: the helpers take no more folders and are waited for.
        const auto joinHelpers = qScopeGuard([&] {
            next = end;
            for (std::thread& helper : helpers)
                helper.join();
        });
        const unsigned cores = std::thread::hardware_concurrency();
        try {
            for (unsigned i = 1; i < cores && qsizetype(i) * 4 < end - first; ++i)
                helpers.emplace_back(readSome, false);
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the folders still get read.
        }
        readSome(true);
    }

    // Breadth first from m_folders[first]: each level's subfolders, grouped by parent.
    void collectFolders(qsizetype first)
    {
        while (first < m_folders.size()) {
            const qsizetype end = m_folders.size();
            readFolders(first, end);
            for (qsizetype i = first; i < end; ++i) {
                yield();
                // Out while the list of folders grows, which may move its items.
                std::vector<Entry> entries = std::move(m_folders[i].entries);
                const QByteArray folder = m_folders[i].path;
                for (const Entry& entry : entries)
                    noteSubfolder(folder, entry);
                m_folders[i].entries = std::move(entries);
            }
            first = end;
        }
    }

    void noteSubfolder(const QByteArray& folder, const Entry& entry)
    {
        const QByteArray path = folder + entry.name;
        if (!descendsInto(entry.name)) {
            if (entry.kind == EntryKind::Folder)
                passOverHidden(path);
            return;
        }
        if (entry.kind == EntryKind::Folder) {
            if (leftOut(path)) {
                // Not read, so nothing in it is reported either.
            } else if (!entry.status) {
                problem(path, entry.error);
            } else if (!m_walked.contains(entry.status->identity) &&
                       !own().isHistory(entry.status->identity)) {
                m_walked.insert(entry.status->identity);
                m_folders.append({path + '/', entry.status->identity.device});
            }
        } else if (entry.kind == EntryKind::Unreadable) {
            entryProblem(path, entry.error);
        } else if (entry.kind == EntryKind::Link) {
            if (entry.status && S_ISDIR(entry.status->mode) &&
                !own().isHistory(entry.status->identity) && !leftOut(path))
                m_folderLinks.append({path + '/', entry.status->identity});
        }
    }

    void listFiles(Folder& folder)
    {
        for (const Entry& entry : folder.entries) {
            const QByteArray& name = entry.name;
            if (name.startsWith('~') || hasTemporaryNameForm(name) || isGitPointerName(name))
                continue;
            const QByteArray path = folder.path + name;
            if (isMatchLog(path, entry))
                continue;
            if (entry.kind == EntryKind::File) {
                m_contents.files.append({decodePath(path), {folder.device, entry.inode}});
                m_realFiles.insert({folder.device, entry.inode});
            } else if (entry.kind == EntryKind::Link) {
                if (entry.status && S_ISREG(entry.status->mode)) {
                    m_linkedFiles.insert(m_contents.files.size());
                    m_contents.files.append({decodePath(path), entry.status->identity});
                }
            }
        }
        folder.entries = {};
        if (folder.error != 0)
            problem(folder.path, folder.error);
    }

    // By what stat says: a directory entry's inode may not be the file's (overlayfs).
    bool isMatchLog(const QByteArray& path, const Entry& entry) const
    {
        if (entry.status)
            return own().isMatchLog(entry.status->identity);
        struct stat status {
        };
        return entry.name == "backups.log" && stat(path.constData(), &status) == 0 &&
               own().isMatchLog(identityOf(status));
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
    const FolderFilter& m_leavesOut;
    const bool m_walkHidden;
    const OwnFiles& own() const { return m_neverInput.own(); }
    // Thread-safe: it looks at each folder once, under its own lock.
    GitsOwnFiles& gitsOwn() const { return m_neverInput.gitsOwn(); }
    mutable NeverInput m_neverInput;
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

FolderContents walkFolder(const QString& folder, const std::function<void()>& yield,
                          const FolderFilter& leavesOut, bool walkHidden)
{
    return Walk(folder, yield, leavesOut, walkHidden).run();
}

QString hiddenFoldersText(const QStringList& hiddenFolders)
{
    const qsizetype count = hiddenFolders.size();
    if (count == 0)
        return {};
    if (count == 1)
        return QStringLiteral("%1, a hidden folder, was not walked")
            .arg(displayPath(hiddenFolders[0]));
    if (count == 2)
        return QStringLiteral("%1 and %2, hidden folders, were not walked")
            .arg(displayPath(hiddenFolders[0]), displayPath(hiddenFolders[1]));
    return QStringLiteral("%1, %2 and %3 more hidden folders were not walked")
        .arg(displayPath(hiddenFolders[0]), displayPath(hiddenFolders[1]), grouped(count - 2));
}

QStringList folderFilePaths(const QString& folder, const std::function<void()>& yield)
{
    return walkFolder(folder, yield).paths();
}

QStringList addFolderToList(const QString& folder, FileList& list,
                            const std::function<void()>& yield)
{
    const FolderContents contents = walkFolder(folder, yield);
    list.appendFileEntries(contents.paths(), folder);
    return contents.hiddenFolders;
}
