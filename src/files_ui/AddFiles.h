#pragma once

#include <QStringList>
#include <functional>

class FileList;
class Platform;

// "Add Text File(s)": the open dialog with multiple selection. One chosen file is added with
// the full path the dialog gave; several are joined to the folder they were chosen in.
void addChosenFiles(Platform& platform, FileList& list);

// "Add All Text File(s) In Folder": the folder browser, then every file of the chosen
// folder and its subfolders, with the busy pointer (setBusy(true)) during the walk.
void addFolderFiles(Platform& platform, FileList& list, const std::function<void(bool)>& setBusy);

// Files and folders dropped on the list, in the drop's order: a folder is walked like the
// folder command walks it, a file is added as it is.
void addDroppedPaths(const QStringList& paths, Platform& platform, FileList& list);
