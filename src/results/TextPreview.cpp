/*
 * Draws a text's visible rows, highlights its changes and lets the keyboard, the mouse and screen
 * readers move between them. setText rebuilds the row index (the first screen at once, the rest on
 * an idle timer), the scroll bars and the marked change. paintEvent asks changesOnRow for the
 * pieces of each visible row, then fills them, draws the row's text and strikes through the
 * left-out ones. stepChange and showChange choose a change, and bringIntoView marks it, scrolls to
 * it and reports it as the accessible selection. The vertical scroll bar counts rows, so its value
 * is the top row, and m_currentChange is shared by painting, keys, clicks and the accessible
 * description.
 */
#include "results/TextPreview.h"

#include "results/TextPreviewAccessible.h"
#include "shell/FocusRingStyle.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QToolTip>

namespace
{

// Translucent amber: it reads on a light base and on a dark one, under text of either.
const QColor ChangeColour(255, 176, 0, 96);
// More opaque than the plain amber, so the marked change stands out among the others.
const QColor MarkedChangeColour(255, 128, 0, 176);
// A change left out shows the old text on grey, struck through.
const QColor LeftOutColour(128, 128, 128, 72);
// More opaque grey for a left-out change that is also marked.
const QColor MarkedLeftOutColour(128, 128, 128, 150);
// How much of a text is indexed before its first screen shows (enough for any screen of
// short lines).
constexpr qsizetype FirstScreenUnits = qsizetype(1) << 18;
// Where the text starts, and how wide a deletion shows.
constexpr int Margin = 4;
// A deletion covers no units, so changesOnRow centres a bar this wide on its point: with 2, one
// pixel on each side.
constexpr int DeletionWidth = 2;

} // namespace

TextPreview::TextPreview(QWidget* parent)
    : QAbstractScrollArea(parent), m_indexing(new QTimer(this))
{
    // The rest of a big text's lines are indexed a piece at a time between events.
    m_indexing->setInterval(0);
    connect(m_indexing, &QTimer::timeout, this, &TextPreview::indexNextPiece);
    // Screen readers read the text through an interface of its own.
    static const bool accessible = [] {
        // The function-local static runs this once per process, on the first preview built; later
        // previews do not install the factory again.
        QAccessible::installFactory(&TextPreviewAccessible::create);
        return true;
    }();
    // The flag exists only so that its initialiser runs.
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Starts from an empty text, so the index, the scroll bars and the marked change are set
    // before the first paint.
    clear();
}

void TextPreview::setText(const EncodedText& text, std::shared_ptr<const ChangeMap> changes)
{
    m_text = text;
    // An empty map is kept as null, so later code can test m_changes alone before it indexes
    // spans.
    m_changes = changes && !changes->spans.empty() ? std::move(changes) : nullptr;
    m_currentChange = -1;
    // No change is marked in a new text: a screen reader hears no old one.
    describeCurrentChange();
    // Must come before updateScrollBars, which takes its ranges from the row index.
    indexLines();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    // The event is built only while an accessibility client is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TextPreview::replaceText(const EncodedText& text, std::shared_ptr<const ChangeMap> changes)
{
    // setText resets both scroll bars and the marked change, so they are saved first.
    const int down = verticalScrollBar()->value();
    const int across = horizontalScrollBar()->value();
    const qsizetype marked = m_currentChange;
    setText(text, std::move(changes));
    // Restored after setText, once the ranges fit the new text; a value outside its range is
    // clamped by QScrollBar.
    verticalScrollBar()->setValue(down);
    horizontalScrollBar()->setValue(across);
    // The mark is kept only while the new map has that many spans; a saved -1 stays -1, and with
    // no map nothing is marked.
    if (m_changes && marked < qsizetype(m_changes->spans.size()))
        m_currentChange = marked;
    // Left out or taken back: what it says now.
    describeCurrentChange();
}

void TextPreview::describeCurrentChange()
{
    // A description needs a map, a marked change and a describeChange callback; without any of
    // them it is empty.
    const bool marked = m_changes && m_currentChange >= 0 && describeChange;
    // describeChange gives rich text for the tooltip; the fragment turns it into the plain words a
    // screen reader reads.
    const QString description =
        marked ? QTextDocumentFragment::fromHtml(
                     describeChange(*m_changes, m_changes->spans[size_t(m_currentChange)]))
                     .toPlainText()
               : QString();
    // An unchanged description is not set again.
    if (description == accessibleDescription())
        return;
    setAccessibleDescription(description);
}

void TextPreview::indexLines()
{
    // At most FirstScreenUnits units are indexed at once; the timer does the rest.
    m_rows.reset(m_text, FirstScreenUnits);
    // When the whole text fits, any timer still running for the previous text is stopped.
    if (!m_rows.indexed())
        m_indexing->start();
    else
        m_indexing->stop();
}

void TextPreview::indexNextPiece()
{
    m_rows.indexNextPiece();
    if (m_rows.indexed())
        m_indexing->stop();
    // The row count is an estimate until indexing ends, so the scroll range is updated after each
    // piece.
    updateScrollBars();
}

qsizetype TextPreview::rowCount() const
{
    return m_rows.rowCount();
}

// Units as they are drawn: a tab as four blanks, without a line end.
QString TextPreview::shownText(qsizetype begin, qsizetype end) const
{
    // begin and end count code units; the slice counts bytes. For example, with two-byte units,
    // units 10 to 15 are bytes 20 to 30.
    const int size = unitSize(m_text.encoding());
    QString text = decode(QByteArrayView(m_text.bytes()).sliced(begin * size, (end - begin) * size),
                          m_text.encoding());
    // Strips every trailing CR and LF, so "\r\n" goes as a whole.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    // Each tab becomes four blanks, whatever its column; xOf and changesOnRow measure through this
    // same function, so highlights line up with the drawn text.
    return text.replace(u'\t', QStringLiteral("    "));
}

QString TextPreview::rowText(qsizetype row) const
{
    // A row past the index gives an empty string.
    if (!m_rows.rowExists(row))
        return {};
    const PreviewRows::Span span = m_rows.rowSpan(row);
    return shownText(span.begin, span.end);
}

qsizetype TextPreview::firstVisibleRow() const
{
    // The vertical single step is one row, so the value is the index of the top row.
    return verticalScrollBar()->value();
}

int TextPreview::xOf(qsizetype row, qsizetype unit) const
{
    const PreviewRows::Span span = m_rows.rowSpan(row);
    // The unit is clamped to the row, so a unit past its end gives the row's right edge; x is in
    // viewport coordinates, after the margin and the horizontal scroll.
    return Margin - horizontalScrollBar()->value() +
           fontMetrics().horizontalAdvance(
               shownText(span.begin, std::clamp(unit, span.begin, span.end)));
}

// Measured piece by piece, from one edge to the next: a row may hold a thousand changes.
std::vector<TextPreview::ShownChange> TextPreview::changesOnRow(qsizetype row) const
{
    std::vector<ShownChange> shown;
    if (!m_changes || !m_rows.rowExists(row))
        return shown;
    const PreviewRows::Span span = m_rows.rowSpan(row);
    const bool lastRow = !m_rows.rowExists(row + 1);
    const QFontMetrics metrics = fontMetrics();
    // edge only measures forward from the last unit it measured, so with spans in order the row's
    // text is measured once, not once per change.
    qsizetype measuredTo = span.begin;
    int x = Margin - horizontalScrollBar()->value();
    const auto edge = [&](qsizetype unit) {
        unit = std::clamp(unit, span.begin, span.end);
        if (unit > measuredTo) {
            x += metrics.horizontalAdvance(shownText(measuredTo, unit));
            measuredTo = unit;
        }
        return x;
    };
    const ChangeSpans& spans = m_changes->spans;
    // Starts from the index firstEndingAfter gives for the row's first unit and walks forward
    // until a change lies beyond the row.
    for (size_t i = m_changes->firstEndingAfter(span.begin); i < spans.size(); ++i) {
        const ChangeSpan change = spans[i];
        const bool deletion = change.begin == change.end;
        // A change starting exactly at the row's end belongs to the next row. The exception is a
        // deletion at the end of the last row, which has no next row to show it.
        if (change.begin > span.end || (change.begin == span.end && !(deletion && lastRow)))
            break;
        // A change that began on an earlier row is clamped to the row's start, so a change over
        // several rows shows as one piece on each.
        const int left = edge(change.begin) - (deletion ? DeletionWidth / 2 : 0);
        const int right = deletion ? left + DeletionWidth : edge(change.end);
        shown.push_back({qsizetype(i), left, right});
    }
    return shown;
}

std::optional<QRect> TextPreview::changeRect(qsizetype change) const
{
    if (!m_changes || change < 0 || change >= qsizetype(m_changes->spans.size()))
        return std::nullopt;
    const qsizetype row = m_rows.rowOfUnit(m_changes->spans[size_t(change)].begin);
    const int lineHeight = fontMetrics().lineSpacing();
    // Counts at least one row even when the viewport is shorter than a line.
    const qsizetype visibleRows = std::max(1, viewport()->height() / lineHeight);
    if (row < firstVisibleRow() || row >= firstVisibleRow() + visibleRows)
        return std::nullopt;
    for (const ShownChange& shown : changesOnRow(row)) {
        if (shown.index == change)
            return QRect(shown.left, int(row - firstVisibleRow()) * lineHeight + 1,
                         std::max(1, shown.right - shown.left), lineHeight);
    }
    return std::nullopt;
}

bool TextPreview::visibleRowsHoldChange(qsizetype change) const
{
    // Also false for -1, which stepChange relies on when nothing is marked.
    if (!m_changes || change < 0 || change >= qsizetype(m_changes->spans.size()))
        return false;
    const qsizetype row = m_rows.rowOfUnit(m_changes->spans[size_t(change)].begin);
    const qsizetype visibleRows = std::max(1, viewport()->height() / fontMetrics().lineSpacing());
    return row >= firstVisibleRow() && row < firstVisibleRow() + visibleRows;
}

std::pair<qsizetype, qsizetype> TextPreview::changeCharacters(qsizetype change) const
{
    // Expects a map and a valid index; bringIntoView and the accessible interface are reached only
    // when both hold.
    const ChangeSpan& span = m_changes->spans[size_t(change)];
    // Characters from the text's start up to the change give its start; adding the characters
    // inside it gives its end.
    const qsizetype begin = m_rows.charactersIn(0, span.begin);
    return {begin, begin + m_rows.charactersIn(span.begin, span.end)};
}

std::optional<qsizetype> TextPreview::changeAtCharacter(qsizetype character) const
{
    if (!m_changes)
        return std::nullopt;
    const qsizetype unit = m_rows.unitOfCharacter(character);
    const size_t change = m_changes->firstEndingAfter(unit);
    // The found span must hold the unit (begin <= unit < end), so an empty span, a deletion, never
    // matches.
    if (change == m_changes->spans.size() || m_changes->spans[change].begin > unit ||
        unit >= m_changes->spans[change].end)
        return std::nullopt;
    return qsizetype(change);
}

void TextPreview::bringIntoView(qsizetype change)
{
    // Marked first, because describeCurrentChange reads m_currentChange.
    m_currentChange = change;
    // A screen reader reads the marked change as the selection, and hears what it replaced.
    // (The description is the tooltip's rich text; a screen reader gets its words.)
    describeCurrentChange();
    if (QAccessible::isActive()) {
        const auto [begin, end] = changeCharacters(change);
        QAccessibleTextSelectionEvent selected(this, int(begin), int(end));
        QAccessible::updateAccessibility(&selected);
    }
    const ChangeSpan& span = m_changes->spans[size_t(change)];
    // Scrolls only when asked for every change or when the row is off screen. With 30 visible
    // rows, a change on row 100 puts row 90 at the top; a negative value clamps to 0.
    if (placesEveryChange || !visibleRowsHoldChange(change)) {
        const int visibleRows = std::max(1, viewport()->height() / fontMetrics().lineSpacing());
        verticalScrollBar()->setValue(int(m_rows.rowOfUnit(span.begin)) - visibleRows / 3);
    }
    const qsizetype row = m_rows.rowOfUnit(span.begin);
    QScrollBar* across = horizontalScrollBar();
    // xOf subtracts the scroll; adding it back gives content coordinates, which compare with the
    // scroll value.
    const int left = xOf(row, span.begin) + across->value();
    const int right = xOf(row, span.end) + across->value();
    const int width = viewport()->width();
    // When either edge is out of view, the change's left goes a third of the way across: with a
    // width of 600 and left at 1000, the value becomes 800.
    if (left - Margin < across->value() || right > across->value() + width)
        across->setValue(std::max(0, left - width / 3));
    viewport()->update();
}

void TextPreview::showChange(qsizetype change)
{
    if (!m_changes || m_changes->spans.empty())
        return;
    const qsizetype count = qsizetype(m_changes->spans.size());
    // Any negative index means the last change; an index past the end is ignored.
    if (change < 0)
        change = count - 1;
    if (change < count)
        bringIntoView(change);
}

bool TextPreview::showNextChange()
{
    return stepChange(1);
}

bool TextPreview::showPreviousChange()
{
    return stepChange(-1);
}

// From the marked change when it is in view, else from the first change at or after the
// top of the view (forward) or the last one before it (back); round past either end.
bool TextPreview::stepChange(int step)
{
    // With no changes, the step can only go on elsewhere: true when passedEnd exists and takes it.
    if (!m_changes || m_changes->spans.empty())
        return passedEnd && passedEnd(step);
    const qsizetype count = qsizetype(m_changes->spans.size());
    qsizetype target = 0;
    if (visibleRowsHoldChange(m_currentChange)) {
        target = m_currentChange + step;
    } else {
        // The first unit of the top row; it is the reference when the mark is out of view.
        const qsizetype top = m_rows.rowSpan(firstVisibleRow()).begin;
        // The first span beginning at or after the top. With spans beginning at 5, 40 and 90 and
        // the top at 40, this is 1: forward marks 1, back marks 0.
        const qsizetype atOrAfterTop =
            std::partition_point(m_changes->spans.begin(), m_changes->spans.end(),
                                 [&](const ChangeSpan& span) { return span.begin < top; }) -
            m_changes->spans.begin();
        target = step > 0 ? atOrAfterTop : atOrAfterTop - 1;
    }
    // When passedEnd takes a step past either end, nothing here is marked.
    if ((target < 0 || target >= count) && passedEnd && passedEnd(step))
        return true;
    // Goes round: with 3 changes, -1 becomes 2 and 3 becomes 0.
    bringIntoView((target % count + count) % count);
    return true;
}

bool TextPreview::viewportEvent(QEvent* event)
{
    // Tooltips reach the viewport; returning true keeps Qt's default tooltip from showing.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showChangeTip(help->pos(), help->globalPos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

std::optional<std::pair<qsizetype, QRect>> TextPreview::changeAt(const QPoint& position) const
{
    const int lineHeight = fontMetrics().lineSpacing();
    // The row under the point, counted from the top row.
    const qsizetype row = firstVisibleRow() + position.y() / lineHeight;
    for (const ShownChange& shown : changesOnRow(row)) {
        // A little slack around narrow ones, so that a deletion's mark can be hit.
        if (position.x() >= shown.left - 2 && position.x() < shown.right + 2)
            return std::pair(shown.index,
                             QRect(shown.left, int(row - firstVisibleRow()) * lineHeight,
                                   shown.right - shown.left, lineHeight));
    }
    return std::nullopt;
}

void TextPreview::showChangeTip(const QPoint& position, const QPoint& globalPosition)
{
    const auto change = changeAt(position);
    if (!change || !describeChange) {
        // Hidden when nothing is under the pointer, so an earlier tip does not stay.
        QToolTip::hideText();
        return;
    }
    // Passing the change's rectangle hides the tip once the pointer leaves it.
    QToolTip::showText(globalPosition,
                       describeChange(*m_changes, m_changes->spans[size_t(change->first)]),
                       viewport(), change->second);
}

void TextPreview::mousePressEvent(QMouseEvent* event)
{
    // Only a left click on a change marks it and asks to toggle it.
    const auto change = event->button() == Qt::LeftButton
                            ? changeAt(event->position().toPoint()) // viewport coordinates
                            : std::nullopt;
    if (change) {
        m_currentChange = change->first;
        viewport()->update();
        Q_EMIT changeToggled(change->first);
    }
    // The base class still gets every press, also one that toggled a change.
    QAbstractScrollArea::mousePressEvent(event);
}

void TextPreview::updateScrollBars()
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int visibleRows = std::max(1, viewport()->height() / lineHeight);
    // The range ends at the row count less a screen, so the last row rests at the bottom rather
    // than the top.
    verticalScrollBar()->setRange(
        0, int(std::max<qsizetype>(0, m_rows.estimatedRowCount() - visibleRows)));
    verticalScrollBar()->setPageStep(visibleRows);
    verticalScrollBar()->setSingleStep(1);
    // An estimate from the longest row's length and the average character width (plus 8), so that
    // no row is laid out to size the bar: 120 units at 7 pixels give 848.
    const int widest = int(m_rows.longestRow()) * fontMetrics().averageCharWidth() + 8;
    horizontalScrollBar()->setRange(0, std::max(0, widest - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
}

void TextPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes how many rows fit and how wide the view is, and with them both ranges.
    updateScrollBars();
}

void TextPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.lineSpacing();
    const qsizetype first = verticalScrollBar()->value();
    const int x = Margin - horizontalScrollBar()->value();
    // Stops at the viewport's bottom or at the first row not in the index.
    for (int y = 0; y < viewport()->height() && m_rows.rowExists(first + y / lineHeight);
         y += lineHeight) {
        const qsizetype row = first + y / lineHeight;
        // Computed once per row and shared by the fills and the strike-through.
        const std::vector<ShownChange> changes = changesOnRow(row);
        for (const ShownChange& change : changes) {
            const bool marked = change.index == m_currentChange;
            const bool leftOut = m_changes->spans[size_t(change.index)].leftOut;
            painter.fillRect(
                QRect(change.left, y + 1, std::max(1, change.right - change.left), lineHeight),
                leftOut ? (marked ? MarkedLeftOutColour : LeftOutColour)
                        : (marked ? MarkedChangeColour : ChangeColour));
        }
        // Drawn after the fills, so the highlights lie under the text; the baseline is two pixels
        // below the row's ascent.
        painter.drawText(x, y + metrics.ascent() + 2, rowText(row));
        // Strikes after the text, so the line lies over it.
        strikeLeftOut(painter, changes, y);
    }
    // The keyboard's place shows plainly: a frame in the highlight colour, inside the edge.
    if (hasFocus())
        drawFocusRing(painter, viewport()->rect(), palette());
}

void TextPreview::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the focus ring appears; focusOutEvent repaints so it goes.
    viewport()->update();
}

void TextPreview::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TextPreview::strikeLeftOut(QPainter& painter, const std::vector<ShownChange>& changes,
                                int y) const
{
    // Half the x-height above the baseline paintEvent uses, so the line crosses the middle of
    // lowercase letters.
    const int middle = y + 2 + fontMetrics().ascent() - fontMetrics().xHeight() / 2;
    for (const ShownChange& change : changes) {
        // Only pieces with a width are struck.
        if (m_changes->spans[size_t(change.index)].leftOut && change.right > change.left)
            painter.drawLine(change.left, middle, change.right - 1, middle);
    }
}

void TextPreview::contextMenuEvent(QContextMenuEvent* event)
{
    // With no actions, no menu opens.
    if (actions().isEmpty())
        return;
    // QMenu::exec blocks until the menu closes, so states must be set before it.
    Q_EMIT menuAboutToOpen();
    QMenu::exec(actions(), event->globalPos(), nullptr, this);
}

void TextPreview::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* rows = verticalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    // Home goes to the left edge; with Ctrl it goes to the first row.
    case Qt::Key_Home:
        (control ? rows : horizontalScrollBar())->setValue(0);
        break;
    case Qt::Key_Space:
        // With no change marked, Space goes to the base class as any other key does.
        if (m_currentChange < 0) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        Q_EMIT changeToggled(m_currentChange);
        break;
    case Qt::Key_End:
        if (control)
            rows->setValue(rows->maximum());
        else
            horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
        break;
    default:
        // Keys not handled here return without being accepted, and the base class decides what
        // they do.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
