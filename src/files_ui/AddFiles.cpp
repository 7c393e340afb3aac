/*
 * Adds to the file list in three ways: the open dialog, the folder browser and a drop. Every path
 * goes through RefusedFiles first, which keeps the reason for each refused path and shows them all
 * in one box at the end, so a refusal never stops the paths after it. Folders are walked through
 * addFolder, which returns a message only when its walk passed hidden folders over.
 */
#include "files_ui/AddFiles.h"

#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "files/NeverInput.h"
#include "platform/Platform.h"
#include "support/ApplicationTitle.h"
#include "support/Counted.h"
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
    // Returns true when the path must not be added; each refusal's text is kept for the one box
    // tell() shows.
    bool refuses(const QString& path)
    {
        const std::optional<QString> refusal = m_neverInput.refusal(path);
        if (refusal)
            m_refusals << *refusal;
        return refusal.has_value();
    }
    void tell(Platform& platform) const
    {
        // With nothing refused, no box appears.
        if (!m_refusals.isEmpty())
            platform.messageBox({m_refusals.join(u'\n'), ApplicationTitle});
    }

private:
    NeverInput m_neverInput;
    QStringList m_refusals;
};

// Adds a folder's files; a walk that passed hidden folders over says how many files it added
// and which folders it did not walk, so that nothing is left out in silence.
QString addFolder(const QString& folder, Platform& platform, FileList& list)
{
    // The count before the walk makes the message give only this walk's additions: 10 entries
    // before and 14 after give a count of 4.
    const int before = list.count();
    const QStringList hidden = addFolderToList(folder, list, [&] { platform.processEvents(); });
    if (hidden.isEmpty())
        return {};
    return counted(list.count() - before, "1 file", "files") + QStringLiteral(" added from \"") +
           displayPath(folder) + QStringLiteral("\"; ") + hiddenFoldersText(hidden) + u'.';
}

} // namespace

void addChosenFiles(Platform& platform, FileList& list)
{
    using Site = ErrorSites::AddFiles;
    ErrorTrap trap(platform, Site::site);
    const FileChoice choice = trap.value(Site::ShowDialog, FileChoice(),
                                         [&] { return platform.openFiles(addFilesDialog()); });
    // One chosen file and several differ only in the statement an error is reported under.
    const int statement = choice.isSingleFile() ? Site::AddTheFile : Site::AddEachFile;
    RefusedFiles own;
    for (const QString& path : chosenPaths(choice)) {
        trap.run(statement, [&] {
            // The check and the list both get the exact path, not the shown one.
            const QString exact = exactPathOfShownPath(path);
            if (!own.refuses(exact))
                list.appendFileEntry(exact);
        });
    }
    // After the loop, so that every refusal comes in a single box.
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
    if (folder.isEmpty())
        return;
    RefusedFiles own;
    // A refused folder is not walked at all: the user is told why and nothing is added.
    if (own.refuses(folder)) {
        trap.run(Site::AddFolderFiles, [&] { own.tell(platform); });
        return;
    }
    trap.run(Site::ShowBusyPointer, [&] { setBusy(true); });
    QString told;
    trap.run(Site::AddFolderFiles, [&] { told = addFolder(folder, platform, list); });
    trap.run(Site::ShowNormalPointer, [&] { setBusy(false); });
    // The walk's message waits until the normal pointer is back.
    if (!told.isEmpty())
        trap.run(Site::AddFolderFiles, [&] { platform.messageBox({told, ApplicationTitle}); });
}

void addDroppedPaths(const QStringList& paths, Platform& platform, FileList& list)
{
    RefusedFiles own;
    QStringList told;
    for (const QString& path : paths) {
        // A path without a status is added as a file, not walked.
        const std::optional<struct stat> status = statusOf(path);
        if (own.refuses(path))
            continue;
        if (status && S_ISDIR(status->st_mode)) {
            // Messages from several walked folders are joined one per line into one box, shown
            // after the refusals' box.
            if (const QString walked = addFolder(path, platform, list); !walked.isEmpty())
                told << walked;
        } else {
            list.appendFileEntry(path);
        }
    }
    own.tell(platform);
    if (!told.isEmpty())
        platform.messageBox({told.join(u'\n'), ApplicationTitle});
}
