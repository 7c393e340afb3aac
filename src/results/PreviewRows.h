#pragma once

#include "text/EncodedText.h"

#include <QtGlobal>
#include <vector>

// Where the lines and rows of a text are, for showing it: CR LF, a lone CR and a lone LF each
// end a line, and a line longer than RowUnits code units is shown as several rows (never
// splitting a character), so that a single 50 MB line scrolls like a long document. Lines
// are indexed as they are needed (up to a unit, up to a row, or a piece at a time), so that
// the first rows of a big text are known at once. Holds no widget; shares the text's bytes.
class PreviewRows
{
public:
    static constexpr qsizetype RowUnits = 1024;
    // How much is indexed at a time after the first screen.
    static constexpr qsizetype PieceUnits = qsizetype(8) << 20;

    struct Span {
        qsizetype begin; // in units
        qsizetype end;
    };

    // A text to index afresh, up to `firstUnits` at once.
    void reset(const EncodedText& text, qsizetype firstUnits);
    const EncodedText& text() const { return m_text; }
    qsizetype units() const { return m_units; }

    // Whether every line is indexed; indexes the next piece otherwise.
    bool indexed() const { return m_indexed; }
    void indexNextPiece() { indexUpTo(m_indexedTo + PieceUnits); }
    // Goes on indexing lines up to `unit` (up to the end with none given).
    void indexUpTo(qsizetype unit = -1);

    bool rowExists(qsizetype row);
    // Every row's, which finishes the index first.
    qsizetype rowCount();
    // The rows known so far, and an estimate of the rest from the lines known so far.
    qsizetype estimatedRowCount() const;
    // The longest row known so far, in units.
    qsizetype longestRow() const { return m_longestRow; }
    Span rowSpan(qsizetype row);
    qsizetype rowOfUnit(qsizetype unit);
    // The number of the line (from 1) the unit is on.
    qsizetype lineOfUnit(qsizetype unit);

    // The characters (UTF-16 code units, as screen readers count) that the units from `from`
    // to `to` decode to; and the unit where the character at `character` starts.
    qsizetype charactersIn(qsizetype from, qsizetype to) const;
    qsizetype unitOfCharacter(qsizetype character) const;

private:
    qsizetype unitAt(qsizetype index) const;
    qsizetype nextLineBreak(qsizetype from, qsizetype limit) const;
    qsizetype characterStart(qsizetype index) const;
    void indexRowsUpTo(qsizetype row);
    void addLineEndingAt(qsizetype next);

    EncodedText m_text;
    qsizetype m_units = 0;
    // Start of each line in units, and the first row of each line (one more entry each, for
    // the end of the last line indexed), up to m_indexedTo.
    std::vector<qsizetype> m_lineStarts{0};
    std::vector<qsizetype> m_firstRows{0};
    qsizetype m_longestRow = 0;
    qsizetype m_indexedTo = 0;
    bool m_indexed = false;
};
