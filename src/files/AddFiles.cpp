#include "files/AddFiles.h"

#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "platform/Platform.h"
#include "support/ErrorTrap.h"
#include "support/Paths.h"
#include "support/StandardDialogs.h"
#include "text/FileSystem.h"

void addChosenFiles(Platform& platform, FileList& list)
{
    using Site = ErrorSites::AddFiles;
    ErrorTrap trap(platform, Site::site);
    const FileChoice choice = trap.value(Site::ShowDialog, FileChoice(),
                                         [&] { return platform.openFiles(addFilesDialog()); });
    const int statement = choice.isSingleFile() ? Site::AddTheFile : Site::AddEachFile;
    for (const QString& path : chosenPaths(choice))
        trap.run(statement, [&] { list.appendFileEntry(exactPathOfShownPath(path)); });
}

void addFolderFiles(Platform& platform, FileList& list, const std::function<void(bool)>& setBusy)
{
    using Site = ErrorSites::AddFolder;
    ErrorTrap trap(platform, Site::site);
    const QString folder = trap.value(Site::BrowseFolder, QString(), [&] {
        return exactPathOfShownPath(
            platform.browseFolder(QStringLiteral("Please select folder to add:")));
    });
    if (folder.isEmpty())
        return;
    trap.run(Site::ShowBusyPointer, [&] { setBusy(true); });
    trap.run(Site::AddFolderFiles,
             [&] { addFolderToList(folder, list, [&] { platform.processEvents(); }); });
    trap.run(Site::ShowNormalPointer, [&] { setBusy(false); });
}

void addDroppedPaths(const QStringList& paths, Platform& platform, FileList& list)
{
    for (const QString& path : paths) {
        const std::optional<struct stat> status = statusOf(path);
        if (status && S_ISDIR(status->st_mode))
            addFolderToList(path, list, [&] { platform.processEvents(); });
        else
            list.appendFileEntry(path);
    }
}
