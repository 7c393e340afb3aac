#include "FolderWalk.h"

#include "FileList.h"
#include "Platform.h"

#include <QFile>
#include <QSet>
#include <dirent.h>
#include <sys/stat.h>

namespace
{

// A real folder, however it was reached.
struct FolderIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

size_t qHash(const FolderIdentity& id, size_t seed = 0)
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

enum class EntryKind { File, Folder, Special, Missing };

// The kind of what an entry names, links followed. The directory entry's own type saves a
// look-up except for links, folders whose identity is wanted, and file systems that do not
// tell.
EntryKind kindOf(const QByteArray& path, unsigned char type, FolderIdentity* identity = nullptr)
{
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return EntryKind::Special;
    case DT_DIR:
        if (!identity)
            return EntryKind::Folder;
        break;
    default:
        break;
    }
    struct stat status {
    };
    if (stat(path.constData(), &status) != 0)
        return EntryKind::Missing;
    if (identity)
        *identity = {status.st_dev, status.st_ino};
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return S_ISREG(status.st_mode) ? EntryKind::File : EntryKind::Special;
}

// Calls visit(name, type) for every entry of the folder but "." and "..", in the file
// system's order.
template <typename Visit> void forEachEntry(const QString& folder, Visit&& visit)
{
    DIR* directory = opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        visit(QFile::decodeName(name), entry->d_type);
    }
    closedir(directory);
}

} // namespace

QStringList ListFolderFiles(const QString& folder)
{
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QStringList names;
    names.reserve(100);
    forEachEntry(prefix, [&](const QString& name, unsigned char type) {
        if (kindOf(QFile::encodeName(prefix + name), type) != EntryKind::Folder)
            names << name;
    });
    return names;
}

void CollectSubfolders(QStringList& folders, bool recursive, Platform& platform)
{
    QSet<FolderIdentity> walked;
    for (const QString& folder : std::as_const(folders)) {
        FolderIdentity identity{};
        kindOf(QFile::encodeName(folder), DT_UNKNOWN, &identity);
        walked.insert(identity);
    }
    QStringList level = folders;
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& folder : std::as_const(level)) {
            platform.processEvents();
            forEachEntry(folder, [&](const QString& name, unsigned char type) {
                platform.processEvents();
                if (name.startsWith(u'.') || name.contains(u'?'))
                    return;
                FolderIdentity identity{};
                const QString path = folder + name;
                if (kindOf(QFile::encodeName(path), type, &identity) != EntryKind::Folder)
                    return;
                if (!walked.contains(identity)) {
                    walked.insert(identity);
                    next << path + u'/';
                }
            });
        }
        folders << next;
        level = recursive ? next : QStringList();
    }
}

QStringList folderFilePaths(const QString& folder, Platform& platform)
{
    QStringList folders{folder + u'/'};
    CollectSubfolders(folders, true, platform);
    QStringList paths;
    for (QString walked : std::as_const(folders)) {
        walked.chop(1);
        for (const QString& name : ListFolderFiles(walked)) {
            if (!name.startsWith(u'~'))
                paths << NormaliseRootSeparator(walked + u'/' + name);
        }
    }
    return paths;
}

void AddFolderToList(const QString& folder, FileList& list, Platform& platform)
{
    list.appendFileEntries(folderFilePaths(folder, platform));
}
