#include "matching/ChangeMap.h"

#include <algorithm>

QString ChangeMap::oldText(const ChangeSpan& span) const
{
    const qint64 size = unitSize(encoding);
    return decode(
        QByteArrayView(oldTexts).sliced(span.oldBegin * size, (span.oldEnd - span.oldBegin) * size),
        encoding);
}

size_t ChangeMap::firstEndingAfter(qint64 unit) const
{
    const auto found =
        std::partition_point(spans.begin(), spans.end(), [&](const ChangeSpan& span) {
            return span.end < unit || (span.end == unit && span.begin < unit);
        });
    return size_t(found - spans.begin());
}
