#include "files/FileProbe.h"

#include "text/FileSystem.h"

FileProbe probeFile(const QString& path)
{
    const RegularFile file = openRegularFile(path);
    if (!file.descriptor.isOpen())
        return {0, file.problem};
    return {qint64(file.status.st_size), {}};
}
