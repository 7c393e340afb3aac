#pragma once

#include "matching/ChangeMap.h"
#include "results/PreviewRows.h"
#include "text/EncodedText.h"

#include <QAbstractScrollArea>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A read-only view of a text of any size. It shares the text's bytes (no copy), indexes
// where its lines start (the first screen's at once, the rest a piece at a time while the
// window waits for input, or as far as a jump needs), and decodes and lays out only the
// rows on screen. A line longer
// than RowUnits code units is shown as several rows, so a single 50 MB line scrolls like
// a long document. Where a text's changes are given, they are highlighted; resting the mouse
// on one shows what describeChange says of it, and showNextChange/showPreviousChange bring
// the next or previous one into view and mark it.
class TextPreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr qsizetype RowUnits = PreviewRows::RowUnits;

    explicit TextPreview(QWidget* parent = nullptr);

    void setText(const EncodedText& text, std::shared_ptr<const ChangeMap> changes = {});
    // The same text with some changes left out or taken back in: the view stays where it is,
    // and the marked change stays marked.
    void replaceText(const EncodedText& text, std::shared_ptr<const ChangeMap> changes);
    void clear() { setText({}); }
    std::function<QString(const ChangeMap&, const ChangeSpan&)> describeChange;
    const EncodedText& text() const { return m_text; }
    // The whole text, decoded; meant for small texts.
    QString toPlainText() const { return m_text.toString(); }
    // Every row's, which finishes the index of lines first.
    qsizetype rowCount() const;
    // Row `row` as shown, without its line end.
    QString rowText(qsizetype row) const;
    qsizetype firstVisibleRow() const;

    // The marked change (an index into the spans), or -1.
    qsizetype currentChange() const { return m_currentChange; }
    // From the marked change, or from the top of the view when none is marked or it is out
    // of view; past the last one, the first again, unless `passedEnd` takes the step on (to
    // another text). False when there are no changes.
    bool showNextChange();
    bool showPreviousChange();
    // Brings a change into view and marks it; -1 for the last.
    void showChange(qsizetype change);
    // Asked when a step goes past the last change (1) or before the first (-1); true when it
    // went on elsewhere, and the preview does not go round.
    std::function<bool(int step)> passedEnd;
    // A change brought into view goes a third of the way down, with the lines above it, even
    // when it was in view already (a pane that shows a change in its context).
    bool placesEveryChange = false;
    // Where a change stands in the text as characters (UTF-16 code units of the decoded
    // text, as screen readers count).
    std::pair<qsizetype, qsizetype> changeCharacters(qsizetype change) const;
    // The change at a character, if any.
    std::optional<qsizetype> changeAtCharacter(qsizetype character) const;
    const ChangeMap* changes() const { return m_changes.get(); }
    // A change's rectangle in the viewport, when its row is on screen.
    std::optional<QRect> changeRect(qsizetype change) const;

Q_SIGNALS:
    // Space on the marked change, or a click on a change, asks to leave it out or take it
    // back in.
    void changeToggled(qsizetype change);
    // Just before the context menu (the widget's actions) opens, to set their states.
    void menuAboutToOpen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void indexLines();
    void indexNextPiece();
    void updateScrollBars();
    QString shownText(qsizetype begin, qsizetype end) const;
    int xOf(qsizetype row, qsizetype unit) const;
    // The changes on a row, as the index of each with its left and right edge.
    struct ShownChange {
        qsizetype index;
        int left;
        int right;
    };
    std::vector<ShownChange> changesOnRow(qsizetype row) const;
    bool visibleRowsHoldChange(qsizetype change) const;
    void bringIntoView(qsizetype change);
    bool stepChange(int step);
    void describeCurrentChange();
    void showChangeTip(const QPoint& position, const QPoint& globalPosition);
    // The change under a point of the viewport, with its area, if any.
    std::optional<std::pair<qsizetype, QRect>> changeAt(const QPoint& position) const;
    void strikeLeftOut(QPainter& painter, const std::vector<ShownChange>& changes, int y) const;

    EncodedText m_text;
    // Filled in as rows are asked for, also by what only reads the view.
    mutable PreviewRows m_rows;
    QTimer* m_indexing;
    std::shared_ptr<const ChangeMap> m_changes;
    qsizetype m_currentChange = -1;
};
