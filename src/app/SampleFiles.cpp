/*
 * Loads the bundled samples as a chain of separate steps, each under its own ErrorTrap site. The
 * steps read by trap.value get a fallback, so the later steps still run when one fails.
 */
#include "app/SampleFiles.h"

#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "platform/Platform.h"
#include "sets/SetList.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorTrap.h"

void loadSampleFiles(Platform& platform, FileList& files, SetList& sets)
{
    using Site = ErrorSites::LoadSamples;
    ErrorTrap trap(platform, Site::site);
    const QString folder = platform.applicationFolder() + QStringLiteral("/Samples/");
    // If listing fails, the fallback is an empty list and no files are added.
    const QStringList names =
        trap.value(Site::ListSamples, QStringList(), [&] { return listFolderFiles(folder); });
    for (const QString& name : names)
        trap.run(Site::AddSample, [&] { files.appendFileEntry(folder + name); });
    // A failed message box counts as No, so the folder is left unopened.
    const MessageAnswer answer = trap.value(Site::AskToOpenFolder, MessageAnswer::No, [&] {
        return platform.messageBox(
            {QStringLiteral("Would you like this software to open the folder where these sample "
                            "files are stored (so that you can view them before working with "
                            "them)?"),
             ApplicationTitle, MessageButtons::YesNo});
    });
    if (answer == MessageAnswer::Yes)
        trap.run(Site::OpenFolder, [&] { platform.openInDesktop(folder); });
    // Runs whatever the answer was, so the sample set is added even when the folder could not be
    // listed.
    trap.run(Site::AddSampleSet, [&] {
        sets.appendSet({QStringLiteral("a"), QStringLiteral("b")});
    });
}
