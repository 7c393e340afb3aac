#include "FileSize.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 FileSize2(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {
    };
    // Looked at before opening: opening a device or a pipe can block or have effects.
    if (path.isEmpty() || stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    const int descriptor = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    const bool known = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    close(descriptor);
    return known ? qint64(status.st_size) : 0;
}
