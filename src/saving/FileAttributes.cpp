/*
 * Copies extended attributes between two open files in two passes: names `to` has and `from` lacks
 * are removed first, then each of `from`'s values is set where `to` differs. Listing and reading
 * both size a buffer with a first call and retry when the data grew before the second.
 */
#include "saving/FileAttributes.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <optional>
#include <sys/xattr.h>

namespace
{

// The names of a file's extended attributes; nothing, with `error` set, when they cannot be
// listed.
std::optional<QList<QByteArray>> attributeNames(int descriptor, int& error)
{
    for (;;) {
        // A null buffer asks only for the size the list needs.
        const ssize_t size = flistxattr(descriptor, nullptr, 0);
        if (size < 0 && errno == ENOTSUP)
            return QList<QByteArray>(); // a file system without them
        if (size < 0) {
            error = errno;
            return std::nullopt;
        }
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = flistxattr(descriptor, names.data(), size_t(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0) {
            error = errno;
            return std::nullopt;
        }
        // The list is names each ending in NUL; the last one is dropped so split makes no empty
        // name at the end, and an empty list gives no names rather than one empty name.
        names.truncate(got);
        if (names.endsWith('\0'))
            names.chop(1);
        return names.isEmpty() ? QList<QByteArray>() : names.split('\0');
    }
}

std::optional<QByteArray> attributeValue(int descriptor, const QByteArray& name)
{
    for (;;) {
        const ssize_t size = fgetxattr(descriptor, name.constData(), nullptr, 0);
        // Any error, such as a name removed since it was listed, gives nothing, and the caller
        // skips that name.
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = fgetxattr(descriptor, name.constData(), value.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return std::nullopt;
        value.truncate(got);
        return value;
    }
}

} // namespace

int copyAttributes(int from, int to)
{
    int error = 0;
    const std::optional<QList<QByteArray>> wanted = attributeNames(from, error);
    // `to` is listed only when `from` could be; a failure in either returns its error before
    // anything on `to` changes.
    const std::optional<QList<QByteArray>> had = wanted ? attributeNames(to, error) : std::nullopt;
    if (!had)
        return error;
    for (const QByteArray& name : *had) {
        if (!wanted->contains(name) && fremovexattr(to, name.constData()) != 0)
            return errno;
    }
    for (const QByteArray& name : *wanted) {
        const std::optional<QByteArray> value = attributeValue(from, name);
        if (!value)
            continue; // gone meanwhile
        if (attributeValue(to, name) == value)
            continue; // a label the system gave both already
        if (fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return errno;
    }
    return 0;
}
