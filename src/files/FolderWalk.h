#pragma once

#include "Paths.h"

#include <QStringList>

class FileList;
class Platform;

// The names of the files directly in a folder, in the file system's order: hidden files
// and special files (pipes, sockets, devices) included, folders not. None when the folder
// cannot be read.
QStringList ListFolderFiles(const QString& folder);

// Appends to `folders` (each ending in "/") the subfolders of its folders, breadth first:
// all first-level subfolders grouped by parent, then the next level, and so on. Hidden
// folders (names starting with "."), special entries and names containing "?" are not
// walked, and a real folder is walked at most once, so links cannot make the walk loop.
// Yields to the event loop once per folder and once per entry.
void CollectSubfolders(QStringList& folders, bool recursive, Platform& platform);

// Every file of a folder and of all its subfolders, in walk order, with the folder's
// files in enumeration order; names starting with "~" are left out.
QStringList folderFilePaths(const QString& folder, Platform& platform);

// Appends folderFilePaths to the file list.
void AddFolderToList(const QString& folder, FileList& list, Platform& platform);
