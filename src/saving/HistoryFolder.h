#pragma once

#include "text/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <dirent.h>
#include <unistd.h>

// The history folder's own workings, shared by SaveHistory and SaveRecorder: every call is
// made on descriptors, never follows a link, and names only what lies directly in a folder.

inline constexpr char HistoryLockName[] = ".lock";
inline constexpr char TrashPrefix[] = ".trash-";
// Another process makes or removes a save in moments; one that holds the history longer
// is stuck, and no save waits for it for ever.
inline constexpr int HistoryLockWaitMs = 10'000;

// Calls visit(name) for each entry of an open folder but "." and "..".
template <typename Visit> void forEachName(int folder, Visit&& visit)
{
    DIR* listing = fdopendir(dup(folder));
    if (!listing)
        return;
    rewinddir(listing); // a duplicate shares its place in the folder with the original
    QList<QByteArray> names;
    while (const dirent* entry = readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    closedir(listing);
    for (const QByteArray& name : std::as_const(names))
        visit(name);
}

FileDescriptor openSaveFolder(int history, const QByteArray& name);
// Removes a save: out of sight first (renamed to TrashPrefix + id), so that a save half
// removed is no longer listed and a crash leaves it where the next sweep finds it; then
// what its folder holds (names only, never a link's target), then the folder.
void removeSave(int history, const QByteArray& id, int folder);
// The history's own lock, held while a save is made or saves are removed; not open when
// another process held it for HistoryLockWaitMs.
FileDescriptor lockHistory(int history);
bool syncFolder(int folder);
// Removes what crashes left: saves half removed, and saves that recorded no file and are no
// longer under way (a save under way holds its folder's lock). Only with the history's lock
// held.
void sweep(int history);
QString privateFolderFailure(const QString& folder, const QString& reason);
// No save could be begun in the history `folder`, for the system's `error`.
class Failure;
Failure noBackupsFailure(const QString& folder, int error);
