#pragma once

#include "text/EncodedText.h"
#include "text/Encoding.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Where a run's sets changed a text: each span of the new text that sets put in, with the
// text it stands for and the sets that made it. Replacements that overlap (a later set
// changing what an earlier one put in) are one span; replacements that only touch are two.
// A deletion is a span of no length. Changes too many to follow leave no spans.
struct ChangeSpan {
    // In code units of the new text.
    qint64 begin = 0;
    qint64 end = 0;
    // What it replaced, in code units of ChangeMap::oldTexts.
    qint64 oldBegin = 0;
    qint64 oldEnd = 0;
    // The sets that made it, by index: the first and the last.
    quint32 firstSet = 0;
    quint32 lastSet = 0;
    // Left out by the user: the text holds what it replaced, at begin..end.
    bool leftOut = false;
};

struct ChangeMap {
    // In the order of the text.
    std::vector<ChangeSpan> spans;
    // The replaced texts, one after another, in `encoding`.
    QByteArray oldTexts;
    Encoding encoding = Encoding::Utf8;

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

// More changes than this in one file are not followed: the spans would take more memory
// than the text.
inline constexpr size_t MaxChangeSpans = 1'000'000;
