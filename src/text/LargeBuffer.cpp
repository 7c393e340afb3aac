#include "text/LargeBuffer.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace
{

constexpr qsizetype HugePage = qsizetype(2) << 20;

// A large block is a mapping of its own, starting less than a page before its data. The
// advice covers the whole mapping: advice on a part would split it, and a split mapping
// cannot be grown in place (mremap) when the array grows.
void adviseHugePages(char* data, qsizetype size)
{
#ifdef __linux__
    if (size < 4 * HugePage)
        return;
    constexpr quintptr Page = 4096;
    const auto begin = reinterpret_cast<quintptr>(data) & ~(Page - 1);
    const auto end = (reinterpret_cast<quintptr>(data) + quintptr(size) + Page - 1) & ~(Page - 1);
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
    adviseHugePages(bytes.data(), bytes.capacity());
}
