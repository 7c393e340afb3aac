#include "matching/ChangeMap.h"

#include <algorithm>

QString ChangeMap::oldText(const ChangeSpan& span) const
{
    const qint64 size = unitSize(encoding);
    return decode(
        QByteArrayView(oldTexts).sliced(span.oldBegin * size, (span.oldEnd - span.oldBegin) * size),
        encoding);
}

namespace
{

// What a span replaced, in the text's encoding. A run that worked in UTF-16 because a set put
// in characters the file's encoding cannot hold keeps its old texts in UTF-16; they came from
// the file, so its encoding holds them.
QByteArray oldBytes(const ChangeMap& changes, const ChangeSpan& span, Encoding encoding)
{
    if (changes.encoding != encoding)
        return encode(changes.oldText(span), encoding).value_or(QByteArray());
    const qint64 size = unitSize(encoding);
    return changes.oldTexts.mid(span.oldBegin * size, (span.oldEnd - span.oldBegin) * size);
}

} // namespace

EncodedText leaveOutChanges(const EncodedText& text, const ChangeMap& changes,
                            const std::vector<char>& leftOut, ChangeMap& shown)
{
    const qint64 size = unitSize(text.encoding());
    const QByteArray& bytes = text.bytes();
    shown = changes;
    QByteArray out;
    out.reserve(bytes.size());
    qint64 copied = 0; // in units of the new text
    for (size_t i = 0; i < changes.spans.size(); ++i) {
        const ChangeSpan& span = changes.spans[i];
        ChangeSpan& moved = shown.spans[i];
        out.append(bytes.constData() + copied * size, (span.begin - copied) * size);
        moved.begin = out.size() / size;
        moved.leftOut = i < leftOut.size() && leftOut[i];
        if (moved.leftOut)
            out.append(oldBytes(changes, span, text.encoding()));
        else
            out.append(bytes.constData() + span.begin * size, (span.end - span.begin) * size);
        moved.end = out.size() / size;
        copied = span.end;
    }
    out.append(bytes.constData() + copied * size, bytes.size() - copied * size);
    return EncodedText(std::move(out), text.encoding());
}

size_t ChangeMap::firstEndingAfter(qint64 unit) const
{
    const auto found =
        std::partition_point(spans.begin(), spans.end(), [&](const ChangeSpan& span) {
            return span.end < unit || (span.end == unit && span.begin < unit);
        });
    return size_t(found - spans.begin());
}
