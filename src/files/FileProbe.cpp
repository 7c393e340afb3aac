#include "files/FileProbe.h"

#include "text/FileSystem.h"

FileProbe probeFile(const QString& path)
{
    auto file = std::make_shared<RegularFile>(openRegularFile(path));
    if (!file->descriptor.isOpen())
        return {0, file->problem, nullptr};
    const qint64 size = file->status.st_size;
    return {size, {}, std::move(file)};
}
