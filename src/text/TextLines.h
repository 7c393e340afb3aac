#pragma once

#include "text/EncodedText.h"

#include <QString>

// Reading a text's lines where it stands, in its own encoding, without decoding it whole:
// for showing a change in its line (--ask, the review of changes). LF, CR LF and a lone CR
// each end a line.

// The code unit at `at`.
char16_t unitAt(const EncodedText& text, qint64 at);
// The units from `begin` to `end`, decoded.
QString decodedUnits(const EncodedText& text, qint64 begin, qint64 end);

// The part of a line around the units `begin` to `end` that is shown: as far as the line
// goes, but at most `reach` units on either side, and never into a character. `before` and
// `after` say whether the line goes on past it; a byte-order mark at the start is no part.
struct LineAround {
    qint64 begin = 0;
    qint64 end = 0;
    bool cutBefore = false;
    bool cutAfter = false;
};
LineAround lineAround(const EncodedText& text, qint64 begin, qint64 end, qint64 reach);

// A change in its line: the line was before + old + after, and is before + replacement +
// after; "…" where the line goes on past what is shown.
struct ChangeInLine {
    QString before;
    QString old;
    QString replacement;
    QString after;
};
// `line` as lineAround gave it for the change's units in `text`; `inText` is what `text`
// holds there, `other` what the change puts instead (or took out).
ChangeInLine changeInLine(const EncodedText& text, const LineAround& line, qint64 begin, qint64 end,
                          const QString& other, bool textHoldsOld);

// The number of the line each unit is on (from 1), for units asked for in the order of the
// text.
class LineCounter
{
public:
    explicit LineCounter(const EncodedText& text) : m_text(text) {}
    qint64 lineOf(qint64 unit);

private:
    const EncodedText& m_text;
    qint64 m_counted = 0;
    qint64 m_line = 1;
};
