#include "AddFiles.h"

#include "ErrorReport.h"
#include "FileList.h"
#include "FileSystem.h"
#include "FolderWalk.h"
#include "Platform.h"
#include "Statements.h"

namespace
{

QString location(const char* handler)
{
    return handlerLocation(QStringLiteral("Form1"), QLatin1String(handler));
}

} // namespace

void addChosenFiles(Platform& platform, FileList& list)
{
    Statements s(platform, location("PushButton1_Click"));
    const FileChoice choice =
        s.value(108, FileChoice(), [&] { return platform.openFiles(addFilesDialog()); });
    const int line = choice.isSingleFile() ? 118 : 132;
    for (const QString& path : choice.paths())
        s.run(line, [&] { list.AppendFileEntry(path); });
}

void addFolderFiles(Platform& platform, FileList& list, const std::function<void(bool)>& setBusy)
{
    Statements s(platform, location("PushButton5_Click"));
    const QString folder = s.value(100, QString(), [&] {
        return platform.browseFolder(QStringLiteral("Please select folder to add:"));
    });
    if (folder.isEmpty())
        return;
    s.run(104, [&] { setBusy(true); });
    s.run(108, [&] { AddFolderToList(folder, list, platform); });
    s.run(126, [&] { setBusy(false); });
}

void addDroppedPaths(const QStringList& paths, Platform& platform, FileList& list)
{
    for (const QString& path : paths) {
        const std::optional<struct stat> status = statusOf(path);
        if (status && S_ISDIR(status->st_mode))
            AddFolderToList(path, list, platform);
        else
            list.AppendFileEntry(path);
    }
}
