/*
 * Fills the file list with every file in the Samples folder beside the application, then asks
 * whether to open that folder on the desktop, then appends a set to the set list. Each step is run
 * under its own statement number.
 */
#include "SampleFiles.h"

#include "ErrorReport.h"
#include "FileList.h"
#include "FolderWalk.h"
#include "Platform.h"
#include "SetList.h"
#include "Statements.h"

void loadSampleFiles(Platform& platform, FileList& files, SetList& sets)
{
    Statements s(platform,
                 handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton11_Click")));
    const QString folder = platform.applicationFolder() + QStringLiteral("/Samples/");
    // The folder ends in "/", so each listed name is joined straight onto it.
    const QStringList names = s.value(100, QStringList(), [&] { return ListFolderFiles(folder); });
    for (const QString& name : names)
        s.run(104, [&] { files.AppendFileEntry(folder + name); });
    // No is the default handed in with the question.
    const MessageAnswer answer = s.value(106, MessageAnswer::No, [&] {
        return platform.messageBox(
            {QStringLiteral("Would you like this software to open the folder where these sample "
                            "files are stored (so that you can view them before working with "
                            "them)?"),
             ApplicationTitle, MessageButtons::YesNo});
    });
    // The folder is opened only on an explicit Yes.
    if (answer == MessageAnswer::Yes)
        s.run(108, [&] { platform.openInDesktop(folder); });
    s.run(110, [&] { sets.appendSet({QStringLiteral("a"), QStringLiteral("b")}); });
}
