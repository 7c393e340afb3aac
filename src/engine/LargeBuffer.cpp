/*
 * Allocates large byte arrays and, on Linux, asks the kernel to back their whole, aligned 2 MiB
 * stretches with huge pages. Elsewhere it only allocates.
 */
#include "LargeBuffer.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr qsizetype HugePage = qsizetype(2) << 20;

void adviseHugePages(char* data, qsizetype size)
{
#ifdef __linux__
    // Buffers under 8 MiB are left as they are.
    if (size < 4 * HugePage)
        return;
    // The start is rounded up and the end down to 2 MiB boundaries. For example, data at 4 KiB
    // with a size of 9 MiB gets advice for 2 MiB to 8 MiB.
    const auto begin = (reinterpret_cast<quintptr>(data) + HugePage - 1) & ~quintptr(HugePage - 1);
    const auto end = (reinterpret_cast<quintptr>(data) + quintptr(size)) & ~quintptr(HugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

QByteArray uninitializedBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), size);
    return bytes;
}

void reserveLarge(QByteArray& bytes, qsizetype capacity)
{
    bytes.reserve(capacity);
    // The advice covers the whole reserved capacity, not just the current size.
    adviseHugePages(bytes.data(), bytes.capacity());
}
