/*
 * Adds files to the list from three sources: files chosen in a dialog, a folder chosen in a
 * dialog, and paths dropped on the window. Every path passes through RefusedFiles, which turns
 * away the program's own files and Git's, and gathers one reason per refused path into a single
 * message box shown at the end. The dialog paths run each step through an ErrorTrap under a site
 * of its own; dropped paths are added directly.
 */
#include "files/AddFiles.h"

#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "files/GitsOwnFiles.h"
#include "files/OwnFiles.h"
#include "platform/Platform.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorTrap.h"
#include "support/Paths.h"
#include "support/StandardDialogs.h"
#include "text/FileSystem.h"

namespace
{

// The program's own files, and Git's, are never added: the user is told which, once.
class RefusedFiles
{
public:
    bool refuses(const QString& path)
    {
        // Git's files are asked about only when OwnFiles has no refusal.
        std::optional<QString> refusal = m_own.refusal(path);
        if (!refusal)
            refusal = m_gitsOwn.refusal(path);
        // Each refusal is kept, so refusing three paths gives three lines in the one message.
        if (refusal)
            m_refusals << *refusal;
        return refusal.has_value();
    }
    void tell(Platform& platform) const
    {
        if (!m_refusals.isEmpty())
            platform.messageBox({m_refusals.join(u'\n'), ApplicationTitle});
    }

private:
    const OwnFiles m_own = OwnFiles::now();
    GitsOwnFiles m_gitsOwn;
    QStringList m_refusals;
};

} // namespace

void addChosenFiles(Platform& platform, FileList& list)
{
    using Site = ErrorSites::AddFiles;
    ErrorTrap trap(platform, Site::site);
    const FileChoice choice = trap.value(Site::ShowDialog, FileChoice(),
                                         [&] { return platform.openFiles(addFilesDialog()); });
    // One chosen file and several chosen files report failures under different sites.
    const int statement = choice.isSingleFile() ? Site::AddTheFile : Site::AddEachFile;
    RefusedFiles own;
    for (const QString& path : chosenPaths(choice)) {
        trap.run(statement, [&] {
            // The exact path is used both for the refusal and for the list, so both see the same
            // form.
            const QString exact = exactPathOfShownPath(path);
            if (!own.refuses(exact))
                list.appendFileEntry(exact);
        });
    }
    // Told once, after every chosen path has been handled.
    trap.run(statement, [&] { own.tell(platform); });
}

void addFolderFiles(Platform& platform, FileList& list, const std::function<void(bool)>& setBusy)
{
    using Site = ErrorSites::AddFolder;
    ErrorTrap trap(platform, Site::site);
    const QString folder = trap.value(Site::BrowseFolder, QString(), [&] {
        return exactPathOfShownPath(
            platform.browseFolder(QStringLiteral("Please select folder to add:")));
    });
    // An empty folder means the dialog gave nothing, or it failed and trap.value returned its
    // default.
    if (folder.isEmpty())
        return;
    RefusedFiles own;
    // A refused folder is not walked at all.
    if (own.refuses(folder)) {
        trap.run(Site::AddFolderFiles, [&] { own.tell(platform); });
        return;
    }
    // The busy pointer is set before the walk and reset after it; processEvents during the walk
    // lets the window keep updating.
    trap.run(Site::ShowBusyPointer, [&] { setBusy(true); });
    trap.run(Site::AddFolderFiles,
             [&] { addFolderToList(folder, list, [&] { platform.processEvents(); }); });
    trap.run(Site::ShowNormalPointer, [&] { setBusy(false); });
}

void addDroppedPaths(const QStringList& paths, Platform& platform, FileList& list)
{
    RefusedFiles own;
    for (const QString& path : paths) {
        // A path with no status is added as a file.
        const std::optional<struct stat> status = statusOf(path);
        if (own.refuses(path))
            continue;
        if (status && S_ISDIR(status->st_mode))
            addFolderToList(path, list, [&] { platform.processEvents(); });
        else
            list.appendFileEntry(path);
    }
    own.tell(platform);
}
