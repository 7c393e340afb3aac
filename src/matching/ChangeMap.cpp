/*
 * Stores the spans of a set of changes compactly and works on them. ChangeSpans packs each span
 * into the low 32 bits of its begin and a kind number with a left-out bit; high halves of begins
 * are kept only where they change. A kind (length, old text, first and last set) is shared by
 * every span with the same four, and its old text is appended once to m_oldTexts. A hash index
 * finds existing kinds during appends and is dropped by finish. The free functions rebuild span
 * lists from a ChangeMap or search one.
 */
#include "matching/ChangeMap.h"

#include "text/TextLines.h"

#include <QHash>
#include <algorithm>

ChangeSpan ChangeSpans::operator[](size_t index) const
{
    const Packed packed = m_spans[index];
    const size_t kindIndex = packed.kindAndLeftOut & ~LeftOutBit;
    const Kind& kind = m_kinds[kindIndex];
    const qint64 begin = qint64(highOfBegin(index) << 32 | packed.beginLow);
    return {begin,
            begin + kind.length,
            kind.oldBegin,
            oldEndOf(kindIndex),
            kind.firstSet,
            kind.lastSet,
            (packed.kindAndLeftOut & LeftOutBit) != 0};
}

quint64 ChangeSpans::highOfBegin(size_t index) const
{
    // m_highs holds (first span index, high half) at each point where the high half of begin
    // changes; spans before its first entry have high half 0.
    if (m_highs.empty() || index < m_highs.front().first)
        return 0;
    // The last entry at or below index holds the high half: with entries (5, 1) and (9, 2), span 7
    // gets 1 and span 12 gets 2.
    const auto after = std::partition_point(m_highs.begin(), m_highs.end(),
                                            [&](const auto& high) { return high.first <= index; });
    return std::prev(after)->second;
}

void ChangeSpans::append(qint64 begin, qint64 end, QByteArrayView oldText, qint64 unitSize,
                         quint32 firstSet, quint32 lastSet, bool leftOut)
{
    const auto high = quint32(quint64(begin) >> 32);
    if (high != (m_highs.empty() ? 0 : m_highs.back().second))
        m_highs.emplace_back(m_spans.size(), high);
    m_unitSize = unitSize;
    const quint32 kind = kindOf(end - begin, oldText, firstSet, lastSet);
    m_spans.push_back({quint32(quint64(begin)), kind | (leftOut ? LeftOutBit : 0)});
}

qint64 ChangeSpans::oldEndOf(size_t kind) const
{
    // Old texts are appended in kind order, so a kind's old text ends where the next one's begins,
    // and the last one's at the end of m_oldTexts; both counts are in units, not bytes.
    return kind + 1 < m_kinds.size() ? m_kinds[kind + 1].oldBegin : m_oldTexts.size() / m_unitSize;
}

QByteArrayView ChangeSpans::oldBytesOf(size_t kind) const
{
    const qint64 begin = m_kinds[kind].oldBegin;
    return QByteArrayView(m_oldTexts)
        .sliced(begin * m_unitSize, (oldEndOf(kind) - begin) * m_unitSize);
}

size_t ChangeSpans::hashOf(qint64 length, QByteArrayView oldText, quint32 firstSet, quint32 lastSet)
{
    return qHashMulti(0, length, firstSet, lastSet, qHash(oldText));
}

void ChangeSpans::placeInIndex(quint32 kind)
{
    // The index size is a power of two, so the mask wraps probes; a slot holds kind + 1, leaving 0
    // for empty.
    const size_t mask = m_kindIndex.size() - 1;
    const Kind& placed = m_kinds[kind];
    size_t slot = hashOf(placed.length, oldBytesOf(kind), placed.firstSet, placed.lastSet) & mask;
    while (m_kindIndex[slot] != 0)
        slot = (slot + 1) & mask;
    m_kindIndex[slot] = kind + 1;
}

void ChangeSpans::finish()
{
    // With the index gone, a later append rebuilds it from every kind, because an empty index
    // fails kindOf's size check.
    m_kindIndex = {};
    m_spans.shrink_to_fit();
    m_kinds.shrink_to_fit();
    m_highs.shrink_to_fit();
    m_oldTexts.squeeze();
}

QByteArrayView ChangeMap::oldBytes(const ChangeSpan& span) const
{
    const qint64 size = unitSize(encoding);
    return QByteArrayView(spans.oldTexts())
        .sliced(span.oldBegin * size, (span.oldEnd - span.oldBegin) * size);
}

QString ChangeMap::oldText(const ChangeSpan& span) const
{
    return decode(oldBytes(span), encoding);
}

quint32 ChangeSpans::kindOf(qint64 length, QByteArrayView oldText, quint32 firstSet,
                            quint32 lastSet)
{
    // The index stays at most half full: 16 slots take up to eight kinds; a call with eight in
    // place grows it to 32 and places all eight again.
    if (m_kindIndex.size() < 2 * (m_kinds.size() + 1)) {
        size_t wanted = std::max<size_t>(16, m_kindIndex.size());
        while (wanted < 2 * (m_kinds.size() + 1))
            wanted *= 2;
        m_kindIndex.assign(wanted, 0);
        for (quint32 kind = 0; kind < quint32(m_kinds.size()); ++kind)
            placeInIndex(kind);
    }
    const size_t mask = m_kindIndex.size() - 1;
    size_t slot = hashOf(length, oldText, firstSet, lastSet) & mask;
    // Probing compares all four fields; the empty slot where the probe stops is where a new kind
    // goes.
    for (; m_kindIndex[slot] != 0; slot = (slot + 1) & mask) {
        const quint32 found = m_kindIndex[slot] - 1;
        const Kind& kind = m_kinds[found];
        if (kind.length == length && kind.firstSet == firstSet && kind.lastSet == lastSet &&
            oldBytesOf(found) == oldText)
            return found;
    }
    const qint64 oldBegin = m_oldTexts.size() / m_unitSize;
    m_oldTexts.append(oldText);
    m_kinds.push_back({length, oldBegin, firstSet, lastSet});
    m_kindIndex[slot] = quint32(m_kinds.size());
    return quint32(m_kinds.size() - 1);
}

namespace
{

// What a span replaced, in the text's encoding. A run that worked in UTF-16 because a set put
// in characters the file's encoding cannot hold keeps its old texts in UTF-16; they came from
// the file, so its encoding holds them.
QByteArray oldBytesIn(const ChangeMap& changes, const ChangeSpan& span, Encoding encoding)
{
    if (changes.encoding != encoding)
        return encode(changes.oldText(span), encoding).value_or(QByteArray());
    return changes.oldBytes(span).toByteArray();
}

} // namespace

EncodedText leaveOutChanges(const EncodedText& text, const ChangeMap& changes,
                            const std::vector<char>& leftOut, ChangeMap& shown)
{
    const qint64 size = unitSize(text.encoding());
    const QByteArray& bytes = text.bytes();
    shown = ChangeMap{{}, changes.encoding};
    QByteArray out;
    out.reserve(bytes.size());
    qint64 copied = 0; // in units of the new text
    // Spans are taken in order; copied is where the previous one ended in the input, begin where
    // this one starts in the output.
    for (size_t i = 0; i < changes.spans.size(); ++i) {
        const ChangeSpan span = changes.spans[i];
        out.append(bytes.constData() + copied * size, (span.begin - copied) * size);
        const qint64 begin = out.size() / size;
        // A span past the end of leftOut is kept as changed.
        const bool leavesOut = i < leftOut.size() && leftOut[i];
        if (leavesOut)
            out.append(oldBytesIn(changes, span, text.encoding()));
        else
            out.append(bytes.constData() + span.begin * size, (span.end - span.begin) * size);
        // With "a-b", a span over "-" whose old text is "+", when left out, gives "a+b", and its
        // shown span is [1, 2) with leftOut set.
        shown.spans.append(begin, out.size() / size, changes.oldBytes(span),
                           unitSize(changes.encoding), span.firstSet, span.lastSet, leavesOut);
        copied = span.end;
    }
    out.append(bytes.constData() + copied * size, bytes.size() - copied * size);
    shown.spans.finish();
    return EncodedText(std::move(out), text.encoding());
}

namespace
{

bool changesNothing(const EncodedText& text, const ChangeMap& changes, const ChangeSpan& span)
{
    const QByteArrayView old = changes.oldBytes(span);
    const qint64 size = unitSize(text.encoding());
    // Different encodings are compared as decoded text; equal ones byte for byte, with the lengths
    // checked first.
    if (changes.encoding != text.encoding())
        return decodedUnits(text, span.begin, span.end) == changes.oldText(span);
    return (span.end - span.begin) * size == old.size() &&
           QByteArrayView(text.bytes()).sliced(span.begin * size, old.size()) == old;
}

} // namespace

qsizetype dropSpansThatChangeNothing(const EncodedText& text, ChangeMap& changes)
{
    // Spans are copied only from the first that changed nothing on: most texts have none.
    const auto first =
        std::find_if(changes.spans.begin(), changes.spans.end(),
                     [&](const ChangeSpan& span) { return changesNothing(text, changes, span); });
    if (first == changes.spans.end())
        return 0;
    ChangeSpans kept;
    qsizetype dropped = 0;
    for (auto it = changes.spans.begin(); it != changes.spans.end(); ++it) {
        const ChangeSpan span = *it;
        // Spans before first are known to change something and are not tested again.
        if (it >= first && changesNothing(text, changes, span)) {
            ++dropped;
            continue;
        }
        kept.append(span.begin, span.end, changes.oldBytes(span), unitSize(changes.encoding),
                    span.firstSet, span.lastSet, span.leftOut);
    }
    kept.finish();
    changes.spans = std::move(kept);
    return dropped;
}

size_t ChangeMap::firstEndingAfter(qint64 unit) const
{
    const auto found =
        std::partition_point(spans.begin(), spans.end(), [&](const ChangeSpan& span) {
            // The result is the first span that ends after unit, or an empty one at unit: with
            // spans [0, 3), [3, 3) and [5, 8), unit 3 gives 1 and unit 4 gives 2.
            return span.end < unit || (span.end == unit && span.begin < unit);
        });
    return size_t(found - spans.begin());
}
