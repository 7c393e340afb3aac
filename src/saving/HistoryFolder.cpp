/*
 * Keeps the history folder usable by several processes: one lock file serializes them, a save is
 * removed by renaming it to a trash name before emptying it, and sweep clears what crashes left.
 * Work is done relative to open folder descriptors, and opens use O_NOFOLLOW, so a link in place
 * of a folder or file is not followed.
 */
#include "saving/HistoryFolder.h"

#include "saving/SaveManifest.h"
#include "support/Failure.h"
#include "support/Paths.h"

#include <fcntl.h>
#include <sys/file.h>

FileDescriptor openSaveFolder(int history, const QByteArray& name)
{
    // With O_DIRECTORY and O_NOFOLLOW, a symbolic link or a plain file under that name fails to
    // open instead of leading elsewhere.
    return FileDescriptor(
        openat(history, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

namespace
{

void removeFolder(int history, const QByteArray& name, int folder)
{
    // Only one level is emptied: a subfolder goes only if it is already empty; otherwise the last
    // unlinkat fails and the save folder stays under its trash name.
    forEachName(folder, [&](const QByteArray& entry) {
        if (unlinkat(folder, entry.constData(), 0) != 0 && errno == EISDIR)
            unlinkat(folder, entry.constData(), AT_REMOVEDIR);
    });
    unlinkat(history, name.constData(), AT_REMOVEDIR);
}

} // namespace

void removeSave(int history, const QByteArray& id, int folder)
{
    const QByteArray trash = TrashPrefix + id;
    // When the rename fails, nothing is removed, so a save is never emptied under its listed name.
    if (renameat(history, id.constData(), history, trash.constData()) != 0)
        return;
    removeFolder(history, trash, folder);
}

Failure noBackupsFailure(const QString& folder, int error)
{
    return Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was written; "
                                  "make room there and save again.")
                       .arg(displayPath(folder), systemErrorText(error)));
}

QString privateFolderFailure(const QString& folder, const QString& reason)
{
    return QStringLiteral("The history of saves \"%1\" is not yours alone: %2. It was not "
                          "used, and no file was written. Make it yours alone (yours, mode "
                          "0700), or set XDG_STATE_HOME to a folder of your own.")
        .arg(displayPath(folder), reason);
}

FileDescriptor lockHistory(int history)
{
    FileDescriptor lock(openat(history, HistoryLockName,
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    // O_NONBLOCK keeps the open from hanging should the name be a FIFO; the wait for the lock
    // itself is bounded by lockWithin.
    if (!lock.isOpen() || !lockWithin(lock.get(), LOCK_EX, HistoryLockWaitMs))
        return {};
    return lock;
}

bool syncFolder(int folder)
{
    return fsync(folder) == 0;
}

void sweep(int history)
{
    forEachName(history, [&](const QByteArray& name) {
        if (name.startsWith(TrashPrefix)) {
            if (const FileDescriptor folder = openSaveFolder(history, name); folder.isOpen())
                removeFolder(history, name, folder.get());
            return;
        }
        if (name.startsWith('.'))
            return;
        const FileDescriptor folder = openSaveFolder(history, name);
        struct stat status {
        };
        // A save folder not private to the user is skipped, and so is one whose lock another
        // process holds: a save under way.
        if (!folder.isOpen() || fstat(folder.get(), &status) != 0 ||
            !whyNotPrivate(status).isEmpty() || flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            return;
        const FileDescriptor manifest(
            openat(folder.get(), ManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!manifest.isOpen() && errno == ENOENT) {
            removeSave(history, name, folder.get());
            return;
        }
        // A manifest without a file line is a few lines long: a longer one is not read.
        constexpr qint64 HeadOnly = 4096;
        // A manifest over 4096 bytes is taken to list files and is kept without being read.
        if (!manifest.isOpen() || fstat(manifest.get(), &status) != 0 || status.st_size > HeadOnly)
            return;
        const std::optional<QByteArray> text = readToEnd(manifest.get());
        const std::optional<SaveRecord> parsed =
            text ? parseManifest(decodePath(name), *text) : std::nullopt;
        // Removed only when the manifest parses, lists no file and has no damaged entry; one that
        // fails to parse stays.
        if (parsed && parsed->files.isEmpty() && parsed->damagedEntries == 0)
            removeSave(history, name, folder.get());
    });
}
