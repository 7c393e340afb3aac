/*
 * Checks a path twice: stat turns away folders, pipes and devices before any open, then fstat on
 * the opened descriptor confirms a regular file. regularFileSize keeps only the size, 0 on any
 * refusal.
 */
#include "files/FileSize.h"

#include "engine/FileSystem.h"
#include "support/Paths.h"

#include <cerrno>
#include <fcntl.h>

FileProbe probeFile(const QString& path)
{
    std::optional<struct stat> status = statusOf(path);
    if (!status)
        return {0, systemErrorText(errno)};
    if (S_ISDIR(status->st_mode))
        return {0, QStringLiteral("it is a folder")};
    if (!S_ISREG(status->st_mode))
        return {0, QStringLiteral("it is not a regular file")};
    const FileDescriptor file(
        open(encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return {0, systemErrorText(errno)};
    struct stat opened {
    };
    // Checked again on the descriptor, since the path may have been replaced between stat and
    // open.
    if (fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return {0, QStringLiteral("it is not a regular file")};
    return {qint64(opened.st_size), {}};
}

qint64 regularFileSize(const QString& path)
{
    return probeFile(path).size;
}
