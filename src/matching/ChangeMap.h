#pragma once

#include "matching/MatchingLimits.h"
#include "text/EncodedText.h"
#include "text/Encoding.h"

#include <QByteArray>
#include <QString>
#include <compare>
#include <iterator>
#include <utility>
#include <vector>

// Where a run's sets changed a text: each span of the new text that sets put in, with the
// text it stands for and the sets that made it. Replacements that overlap (a later set
// changing what an earlier one put in) are one span; replacements that only touch are two.
// A deletion is a span of no length. Changes too many to follow leave no spans.
struct ChangeSpan {
    // In code units of the new text.
    qint64 begin = 0;
    qint64 end = 0;
    // What it replaced, in code units of ChangeSpans::oldTexts.
    qint64 oldBegin = 0;
    qint64 oldEnd = 0;
    // The sets that made it, by index: the first and the last.
    quint32 firstSet = 0;
    quint32 lastSet = 0;
    // Left out by the user: the text holds what it replaced, at begin..end.
    bool leftOut = false;
};

// The spans of a ChangeMap, kept small: a file's changes are mostly a few kinds, each many
// times over (the same old text, put in at the same length by the same sets), so a span is
// its begin and the index of its kind, eight bytes. Spans are read by value.
class ChangeSpans
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChangeSpan;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ChangeSpan;

        Iterator() = default;
        Iterator(const ChangeSpans* spans, size_t index) : m_spans(spans), m_index(index) {}
        ChangeSpan operator*() const { return (*m_spans)[m_index]; }
        ChangeSpan operator[](difference_type n) const { return (*m_spans)[m_index + n]; }
        Iterator& operator++() { return *this += 1; }
        Iterator operator++(int) { return std::exchange(*this, *this + 1); }
        Iterator& operator--() { return *this -= 1; }
        Iterator operator--(int) { return std::exchange(*this, *this - 1); }
        Iterator& operator+=(difference_type n) { return m_index += size_t(n), *this; }
        Iterator& operator-=(difference_type n) { return m_index -= size_t(n), *this; }
        Iterator operator+(difference_type n) const { return Iterator(*this) += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        Iterator operator-(difference_type n) const { return Iterator(*this) -= n; }
        difference_type operator-(Iterator other) const
        {
            return difference_type(m_index) - difference_type(other.m_index);
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        auto operator<=>(const Iterator& other) const { return m_index <=> other.m_index; }

    private:
        const ChangeSpans* m_spans = nullptr;
        size_t m_index = 0;
    };

    size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    ChangeSpan operator[](size_t index) const;
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // After the last span; `oldText` is what it replaced, in units `unitSize` bytes long.
    void append(qint64 begin, qint64 end, QByteArrayView oldText, qint64 unitSize, quint32 firstSet,
                quint32 lastSet, bool leftOut = false);
    // Done appending: the index of kinds goes, and the room spare in the rest.
    void finish();
    // The replaced texts, one after another; a kind's old text is kept once.
    const QByteArray& oldTexts() const { return m_oldTexts; }

private:
    // Each kind's old text follows the one before's in m_oldTexts, so it ends where the next
    // begins.
    struct Kind {
        qint64 length;
        qint64 oldBegin;
        quint32 firstSet;
        quint32 lastSet;
    };
    struct Packed {
        quint32 beginLow;
        quint32 kindAndLeftOut;
    };
    static constexpr quint32 LeftOutBit = 0x8000'0000u;

    quint32 kindOf(qint64 length, QByteArrayView oldText, quint32 firstSet, quint32 lastSet);
    qint64 oldEndOf(size_t kind) const;
    QByteArrayView oldBytesOf(size_t kind) const;
    static size_t hashOf(qint64 length, QByteArrayView oldText, quint32 firstSet, quint32 lastSet);
    void placeInIndex(quint32 kind);
    quint64 highOfBegin(size_t index) const;

    std::vector<Packed> m_spans;
    std::vector<Kind> m_kinds;
    // Where the high 32 bits of the begins change (texts of 4 Gi units and more): from
    // that span on, and what they become.
    std::vector<std::pair<size_t, quint32>> m_highs;
    QByteArray m_oldTexts;
    qint64 m_unitSize = 1;
    // While appending: open addressing over m_kinds, each slot a kind's index plus one.
    std::vector<quint32> m_kindIndex;
};

struct ChangeMap {
    // In the order of the text.
    ChangeSpans spans;
    Encoding encoding = Encoding::Utf8;

    // What the span replaced: its units, in `encoding`, and as text.
    QByteArrayView oldBytes(const ChangeSpan& span) const;
    QString oldText(const ChangeSpan& span) const;
    // The index of the first span that ends after `unit` (or is a deletion at it); the
    // number of spans when there is none.
    size_t firstEndingAfter(qint64 unit) const;
};

// The new text with the changes marked in `leftOut` (by index, one entry per span) undone:
// each holds again exactly the code units it replaced, and the rest of the text is as it
// was (an odd last byte of a UTF-16 text stays last). `shown` gets the changes as they
// stand in that text: the same spans in the same order, a left-out one marked and covering
// the old text.
EncodedText leaveOutChanges(const EncodedText& text, const ChangeMap& changes,
                            const std::vector<char>& leftOut, ChangeMap& shown);

// Drops the spans whose text in `text` is what they replaced: a replacement that put in
// exactly what was there (`foo -> Foo` ignoring case, over "Foo") changed nothing, so it is
// no change to show, ask about or count. How many were dropped.
qsizetype dropSpansThatChangeNothing(const EncodedText& text, ChangeMap& changes);
