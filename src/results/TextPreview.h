#pragma once

#include "engine/EncodedText.h"

#include <QAbstractScrollArea>
#include <vector>

// A read-only view of a text of any size. It shares the text's bytes (no copy), indexes
// where its lines start, and decodes and lays out only the rows on screen. A line longer
// than RowUnits code units is shown as several rows, so a single 50 MB line scrolls like
// a long document.
class TextPreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr qsizetype RowUnits = 1024;

    explicit TextPreview(QWidget* parent = nullptr);

    void setText(const EncodedText& text);
    void clear() { setText({}); }
    const EncodedText& text() const { return m_text; }
    // The whole text, decoded; meant for small texts.
    QString toPlainText() const { return m_text.toString(); }
    qsizetype rowCount() const;
    // Row `row` as shown, without its line end.
    QString rowText(qsizetype row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Span {
        qsizetype begin; // in units
        qsizetype end;
    };

    void indexLines();
    qsizetype nextLineBreak(qsizetype from);
    Span rowSpan(qsizetype row) const;
    qsizetype unitAt(qsizetype index) const;
    qsizetype characterStart(qsizetype index) const;
    void updateScrollBars();

    EncodedText m_text;
    qsizetype m_units = 0;
    // Start of each line in units, and the first row of each line (one more entry each, for
    // the end).
    std::vector<qsizetype> m_lineStarts;
    std::vector<qsizetype> m_firstRows;
    qsizetype m_longestRow = 0;
    // Where the line-break search last found each of LF and CR.
    qsizetype m_nextLineFeed = -1;
    qsizetype m_nextCarriageReturn = -1;
};
