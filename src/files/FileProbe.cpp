/*
 * Opens the path through openRegularFile and returns its size together with the opened file, or a
 * size of 0 and the reason when it cannot be opened or is the backups log.
 */
#include "files/FileProbe.h"

#include "files/OwnFiles.h"
#include "text/FileSystem.h"

FileProbe probeFile(const QString& path)
{
    auto file = std::make_shared<RegularFile>(openRegularFile(path));
    if (!file->descriptor.isOpen())
        return {0, file->problem, nullptr};
    if (isMatchLog(path, file->status))
        return {0, QStringLiteral("it is Tallowmere's own backups log, which is never processed"),
                nullptr};
    const qint64 size = file->status.st_size;
    return {size, {}, std::move(file)};
}
