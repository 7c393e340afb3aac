#pragma once

#include "support/Paths.h"
#include "text/FileSystem.h"

#include <QStringList>
#include <functional>

class FileList;

// The names of the files directly in a folder, in the file system's order: hidden files
// and special files (pipes, sockets, devices) included, folders not. None when the folder
// cannot be read.
QStringList listFolderFiles(const QString& folder);

struct WalkedFile {
    QString path;
    FileIdentity identity;
};

// What a folder walk found: the files, the folders it could not read, each named with the
// cause, and the hidden folders it passed over (their paths from the folder chosen, ".github",
// "src/.cache"), Git's own not among them.
struct FolderContents {
    QList<WalkedFile> files;
    QStringList problems;
    QStringList hiddenFolders;

    QStringList paths() const;
};

// ".github, .circleci and 3 more hidden folders were not walked", or nothing for none.
QString hiddenFoldersText(const QStringList& hiddenFolders);

// Whether a walk leaves out a folder (by its path, as the walk found it) and all it holds,
// without reading it.
using FolderFilter = std::function<bool(const QString& folder)>;

// Every file of a folder and of all its subfolders, breadth first: the chosen folder's
// files, then those of the first-level subfolders grouped by parent, then the next level,
// each folder's files in the file system's order. Left out: names starting with "~", the
// temporary files of saves under way, hidden folders (names starting with ".") unless
// `walkHidden`, Git's own folders and files always, pipes, sockets and devices, the
// program's own history of saves and backups log, and the folders `leavesOut` leaves out. Any other
// name is walked, whatever characters it holds. The walk never leaves the chosen folder: a symbolic
// link is followed only when it leads to a file or folder inside it, and after the folder's own
// files and folders, so that each real file is listed once, under its own path where it has one.
// Calls `yield` once per folder and once per entry (to let a window handle its events).
FolderContents walkFolder(const QString& folder, const std::function<void()>& yield = {},
                          const FolderFilter& leavesOut = {}, bool walkHidden = false);

// The paths of walkFolder.
QStringList folderFilePaths(const QString& folder, const std::function<void()>& yield = {});

// Appends folderFilePaths to the file list; the hidden folders passed over.
QStringList addFolderToList(const QString& folder, FileList& list,
                            const std::function<void()>& yield = {});
