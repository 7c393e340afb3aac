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
#include <QtEndian>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{

// Translucent amber: it reads on a light base and on a dark one, under text of either.
const QColor ChangeColour(255, 176, 0, 96);
const QColor MarkedChangeColour(255, 128, 0, 176);
// A change left out shows the old text on grey, struck through.
const QColor LeftOutColour(128, 128, 128, 72);
const QColor MarkedLeftOutColour(128, 128, 128, 150);
// How much of a text is indexed before its first screen shows (enough for any screen of
// short lines), and at a time after that.
constexpr qsizetype FirstScreenUnits = qsizetype(1) << 18;
constexpr qsizetype IndexPieceUnits = qsizetype(8) << 20;
// Where the text starts, and how wide a deletion shows.
constexpr int Margin = 4;
constexpr int DeletionWidth = 2;

// Calls `found` with the position of every CR and LF, in order, looking at 64 bytes at a
// time in one pass (the first screen of a big text waits for this pass over all of it, and
// it goes at the speed of memory).
template <typename Found> void forEachLineBreakByte(const char* data, qsizetype size, Found found)
{
    qsizetype at = 0;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const auto breaksIn = [&](qsizetype from) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        return _mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn));
    };
    const auto maskOf = [](__m128i breaks) { return quint64(quint16(_mm_movemask_epi8(breaks))); };
    for (; at + 64 <= size; at += 64) {
        const __m128i first = breaksIn(at);
        const __m128i second = breaksIn(at + 16);
        const __m128i third = breaksIn(at + 32);
        const __m128i fourth = breaksIn(at + 48);
        // Most blocks of a long line hold no break at all.
        if (_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth))) == 0)
            continue;
        quint64 mask =
            maskOf(first) | maskOf(second) << 16 | maskOf(third) << 32 | maskOf(fourth) << 48;
        for (; mask != 0; mask &= mask - 1)
            found(at + std::countr_zero(mask));
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '\n' || data[at] == '\r')
            found(at);
    }
}

qsizetype rowsOf(qsizetype units)
{
    return units == 0 ? 1 : (units + TextPreview::RowUnits - 1) / TextPreview::RowUnits;
}

// The characters (UTF-16 code units) a UTF-8 byte starts: a lead byte starts one, and one
// of four bytes starts two.
qsizetype charactersStartedBy(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return qsizetype((value & 0xC0) != 0x80) + qsizetype(value >= 0xF0);
}

} // namespace

TextPreview::TextPreview(QWidget* parent)
    : QAbstractScrollArea(parent), m_indexing(new QTimer(this))
{
    // The rest of a big text's lines are indexed a piece at a time between events.
    m_indexing->setInterval(0);
    connect(m_indexing, &QTimer::timeout, this, &TextPreview::indexNextPiece);
    // Screen readers read the text through an interface of its own.
    static const bool accessible = [] {
        QAccessible::installFactory(&TextPreviewAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    clear();
}

void TextPreview::setText(const EncodedText& text, std::shared_ptr<const ChangeMap> changes)
{
    m_text = text;
    m_changes = changes && !changes->spans.empty() ? std::move(changes) : nullptr;
    m_currentChange = -1;
    m_units = text.unitCount();
    indexLines();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TextPreview::replaceText(const EncodedText& text, std::shared_ptr<const ChangeMap> changes)
{
    const int down = verticalScrollBar()->value();
    const int across = horizontalScrollBar()->value();
    const qsizetype marked = m_currentChange;
    setText(text, std::move(changes));
    verticalScrollBar()->setValue(down);
    horizontalScrollBar()->setValue(across);
    if (m_changes && marked < qsizetype(m_changes->spans.size()))
        m_currentChange = marked;
}

qsizetype TextPreview::unitAt(qsizetype index) const
{
    const char* data = m_text.bytes().constData();
    switch (m_text.encoding()) {
    case Encoding::Utf16LE:
        return qFromLittleEndian<quint16>(data + 2 * index);
    case Encoding::Utf16BE:
        return qFromBigEndian<quint16>(data + 2 * index);
    default:
        return static_cast<unsigned char>(data[index]);
    }
}

// The first CR or LF at or after `from` in a 16-bit text; `limit` when there is none before.
qsizetype TextPreview::nextLineBreak(qsizetype from, qsizetype limit) const
{
    while (from < limit && unitAt(from) != '\n' && unitAt(from) != '\r')
        ++from;
    return from;
}

void TextPreview::indexLines()
{
    m_lineStarts.assign(1, 0);
    m_firstRows.assign(1, 0);
    m_longestRow = 0;
    m_indexedTo = 0;
    m_indexed = false;
    indexUpTo(FirstScreenUnits);
    if (!m_indexed)
        m_indexing->start();
    else
        m_indexing->stop();
}

void TextPreview::indexNextPiece()
{
    indexUpTo(m_indexedTo + IndexPieceUnits);
    if (m_indexed)
        m_indexing->stop();
    updateScrollBars();
}

void TextPreview::indexUpTo(qsizetype unit) const
{
    const qsizetype end = unit < 0 ? m_units : std::min(unit, m_units);
    if (m_indexed || end < m_indexedTo)
        return;
    const auto addLineEndingAt = [&](qsizetype next) {
        const qsizetype length = next - m_lineStarts.back();
        m_longestRow = std::max(m_longestRow, std::min(length, RowUnits));
        m_firstRows.push_back(m_firstRows.back() + rowsOf(length));
        m_lineStarts.push_back(next);
    };
    // CR LF, a lone CR (old Macs) and a lone LF each end a line. The line feed of a CR LF
    // is part of the line its CR ended (it may lie just beyond `end`).
    const auto lineEndAt = [&](qsizetype at, bool crlf) {
        if (at >= m_lineStarts.back())
            addLineEndingAt(at + (crlf ? 2 : 1));
    };
    if (unitSize(m_text.encoding()) == 1) {
        const char* data = m_text.bytes().constData();
        forEachLineBreakByte(data + m_indexedTo, end - m_indexedTo, [&](qsizetype found) {
            const qsizetype at = m_indexedTo + found;
            lineEndAt(at, data[at] == '\r' && at + 1 < m_units && data[at + 1] == '\n');
        });
    } else {
        for (qsizetype at = nextLineBreak(m_indexedTo, end); at < end;
             at = nextLineBreak(at + 1, end))
            lineEndAt(at, unitAt(at) == '\r' && at + 1 < m_units && unitAt(at + 1) == '\n');
    }
    m_indexedTo = end;
    if (end < m_units)
        return;
    // The last line, when the text does not end with a line feed, or is empty.
    if (m_lineStarts.back() < m_units || m_lineStarts.size() == 1)
        addLineEndingAt(m_units);
    m_indexed = true;
}

void TextPreview::indexRowsUpTo(qsizetype row) const
{
    while (m_firstRows.back() <= row && !m_indexed)
        indexUpTo(m_indexedTo + IndexPieceUnits);
}

bool TextPreview::rowExists(qsizetype row) const
{
    if (row < 0)
        return false;
    indexRowsUpTo(row);
    return row < m_firstRows.back();
}

qsizetype TextPreview::estimatedRowCount() const
{
    const qsizetype known = m_firstRows.back();
    const qsizetype lines = qsizetype(m_lineStarts.size()) - 1;
    if (m_indexed || lines == 0)
        return std::max<qsizetype>(known, rowsOf(m_units));
    const qsizetype rest = m_units - m_lineStarts.back();
    const double unitsPerRow = std::max(1.0, double(m_lineStarts.back()) / double(known));
    return known + qsizetype(double(rest) / unitsPerRow) + 1;
}

qsizetype TextPreview::rowCount() const
{
    indexUpTo();
    return m_firstRows.back();
}

// A row boundary moved back so that it does not split a character.
qsizetype TextPreview::characterStart(qsizetype index) const
{
    if (index >= m_units)
        return m_units;
    switch (m_text.encoding()) {
    case Encoding::Utf8:
        while (index > 0 && (unitAt(index) & 0xC0) == 0x80)
            --index;
        return index;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return index > 0 && QChar::isLowSurrogate(char16_t(unitAt(index))) ? index - 1 : index;
    case Encoding::Windows1252:
        break;
    }
    return index;
}

TextPreview::Span TextPreview::rowSpan(qsizetype row) const
{
    indexRowsUpTo(row);
    const auto line = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row) - 1;
    const qsizetype lineIndex = line - m_firstRows.begin();
    const qsizetype lineStart = m_lineStarts[size_t(lineIndex)];
    const qsizetype lineEnd = m_lineStarts[size_t(lineIndex) + 1];
    const qsizetype part = row - *line;
    const qsizetype begin = part == 0 ? lineStart : characterStart(lineStart + part * RowUnits);
    const qsizetype end = std::min(lineEnd, characterStart(lineStart + (part + 1) * RowUnits));
    return {begin, std::max(begin, end)};
}

// Units as they are drawn: a tab as four blanks, without a line end.
QString TextPreview::shownText(qsizetype begin, qsizetype end) const
{
    const int size = unitSize(m_text.encoding());
    QString text = decode(QByteArrayView(m_text.bytes()).sliced(begin * size, (end - begin) * size),
                          m_text.encoding());
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text.replace(u'\t', QStringLiteral("    "));
}

QString TextPreview::rowText(qsizetype row) const
{
    if (!rowExists(row))
        return {};
    const Span span = rowSpan(row);
    return shownText(span.begin, span.end);
}

qsizetype TextPreview::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

qsizetype TextPreview::rowOfUnit(qsizetype unit) const
{
    indexUpTo(unit + 1);
    const qsizetype lines = qsizetype(m_lineStarts.size()) - 1;
    const qsizetype line = std::clamp<qsizetype>(
        std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), unit) - m_lineStarts.begin() - 1,
        0, lines - 1);
    const qsizetype firstRow = m_firstRows[size_t(line)];
    const qsizetype rows = m_firstRows[size_t(line) + 1] - firstRow;
    qsizetype row = firstRow + std::min((unit - m_lineStarts[size_t(line)]) / RowUnits, rows - 1);
    // A row may begin a few units early, so as not to split a character.
    if (row + 1 < firstRow + rows && unit >= rowSpan(row + 1).begin)
        ++row;
    return row;
}

int TextPreview::xOf(qsizetype row, qsizetype unit) const
{
    const Span span = rowSpan(row);
    return Margin - horizontalScrollBar()->value() +
           fontMetrics().horizontalAdvance(
               shownText(span.begin, std::clamp(unit, span.begin, span.end)));
}

// Measured piece by piece, from one edge to the next: a row may hold a thousand changes.
std::vector<TextPreview::ShownChange> TextPreview::changesOnRow(qsizetype row) const
{
    std::vector<ShownChange> shown;
    if (!m_changes || !rowExists(row))
        return shown;
    const Span span = rowSpan(row);
    const bool lastRow = !rowExists(row + 1);
    const QFontMetrics metrics = fontMetrics();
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
    for (size_t i = m_changes->firstEndingAfter(span.begin); i < spans.size(); ++i) {
        const ChangeSpan change = spans[i];
        const bool deletion = change.begin == change.end;
        if (change.begin > span.end || (change.begin == span.end && !(deletion && lastRow)))
            break;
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
    const qsizetype row = rowOfUnit(m_changes->spans[size_t(change)].begin);
    const int lineHeight = fontMetrics().lineSpacing();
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
    if (!m_changes || change < 0 || change >= qsizetype(m_changes->spans.size()))
        return false;
    const qsizetype row = rowOfUnit(m_changes->spans[size_t(change)].begin);
    const qsizetype visibleRows = std::max(1, viewport()->height() / fontMetrics().lineSpacing());
    return row >= firstVisibleRow() && row < firstVisibleRow() + visibleRows;
}

// The characters that the units from `from` to `to` decode to.
qsizetype TextPreview::charactersIn(qsizetype from, qsizetype to) const
{
    if (m_text.encoding() != Encoding::Utf8)
        return to - from;
    const char* data = m_text.bytes().constData();
    qsizetype characters = 0;
    for (qsizetype at = from; at < to; ++at)
        characters += charactersStartedBy(data[at]);
    return characters;
}

// The unit where the character at `character` starts (or the one holding it).
qsizetype TextPreview::unitOfCharacter(qsizetype character) const
{
    if (m_text.encoding() != Encoding::Utf8)
        return character;
    const char* data = m_text.bytes().constData();
    qsizetype characters = 0;
    for (qsizetype at = 0; at < m_units; ++at) {
        characters += charactersStartedBy(data[at]);
        if (characters > character)
            return at;
    }
    return m_units;
}

std::pair<qsizetype, qsizetype> TextPreview::changeCharacters(qsizetype change) const
{
    const ChangeSpan& span = m_changes->spans[size_t(change)];
    const qsizetype begin = charactersIn(0, span.begin);
    return {begin, begin + charactersIn(span.begin, span.end)};
}

std::optional<qsizetype> TextPreview::changeAtCharacter(qsizetype character) const
{
    if (!m_changes)
        return std::nullopt;
    const qsizetype unit = unitOfCharacter(character);
    const size_t change = m_changes->firstEndingAfter(unit);
    if (change == m_changes->spans.size() || m_changes->spans[change].begin > unit ||
        unit >= m_changes->spans[change].end)
        return std::nullopt;
    return qsizetype(change);
}

void TextPreview::bringIntoView(qsizetype change)
{
    m_currentChange = change;
    // A screen reader reads the marked change as the selection, and hears what it replaced.
    // (The description is the tooltip's rich text; a screen reader gets its words.)
    if (describeChange)
        setAccessibleDescription(QTextDocumentFragment::fromHtml(
                                     describeChange(*m_changes, m_changes->spans[size_t(change)]))
                                     .toPlainText());
    if (QAccessible::isActive()) {
        const auto [begin, end] = changeCharacters(change);
        QAccessibleTextSelectionEvent selected(this, int(begin), int(end));
        QAccessible::updateAccessibility(&selected);
    }
    const ChangeSpan& span = m_changes->spans[size_t(change)];
    if (!visibleRowsHoldChange(change)) {
        const int visibleRows = std::max(1, viewport()->height() / fontMetrics().lineSpacing());
        verticalScrollBar()->setValue(int(rowOfUnit(span.begin)) - visibleRows / 3);
    }
    const qsizetype row = rowOfUnit(span.begin);
    QScrollBar* across = horizontalScrollBar();
    const int left = xOf(row, span.begin) + across->value();
    const int right = xOf(row, span.end) + across->value();
    const int width = viewport()->width();
    if (left - Margin < across->value() || right > across->value() + width)
        across->setValue(std::max(0, left - width / 3));
    viewport()->update();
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
    if (!m_changes)
        return false;
    const qsizetype count = qsizetype(m_changes->spans.size());
    qsizetype target = 0;
    if (visibleRowsHoldChange(m_currentChange)) {
        target = m_currentChange + step;
    } else {
        const qsizetype top = rowSpan(firstVisibleRow()).begin;
        const qsizetype atOrAfterTop =
            std::partition_point(m_changes->spans.begin(), m_changes->spans.end(),
                                 [&](const ChangeSpan& span) { return span.begin < top; }) -
            m_changes->spans.begin();
        target = step > 0 ? atOrAfterTop : atOrAfterTop - 1;
    }
    bringIntoView((target % count + count) % count);
    return true;
}

bool TextPreview::viewportEvent(QEvent* event)
{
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
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(globalPosition,
                       describeChange(*m_changes, m_changes->spans[size_t(change->first)]),
                       viewport(), change->second);
}

void TextPreview::mousePressEvent(QMouseEvent* event)
{
    const auto change = event->button() == Qt::LeftButton
                            ? changeAt(event->position().toPoint()) // viewport coordinates
                            : std::nullopt;
    if (change) {
        m_currentChange = change->first;
        viewport()->update();
        Q_EMIT changeToggled(change->first);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TextPreview::updateScrollBars()
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int visibleRows = std::max(1, viewport()->height() / lineHeight);
    verticalScrollBar()->setRange(0,
                                  int(std::max<qsizetype>(0, estimatedRowCount() - visibleRows)));
    verticalScrollBar()->setPageStep(visibleRows);
    verticalScrollBar()->setSingleStep(1);
    const int widest = int(m_longestRow) * fontMetrics().averageCharWidth() + 8;
    horizontalScrollBar()->setRange(0, std::max(0, widest - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
}

void TextPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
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
    for (int y = 0; y < viewport()->height() && rowExists(first + y / lineHeight);
         y += lineHeight) {
        const qsizetype row = first + y / lineHeight;
        const std::vector<ShownChange> changes = changesOnRow(row);
        for (const ShownChange& change : changes) {
            const bool marked = change.index == m_currentChange;
            const bool leftOut = m_changes->spans[size_t(change.index)].leftOut;
            painter.fillRect(
                QRect(change.left, y + 1, std::max(1, change.right - change.left), lineHeight),
                leftOut ? (marked ? MarkedLeftOutColour : LeftOutColour)
                        : (marked ? MarkedChangeColour : ChangeColour));
        }
        painter.drawText(x, y + metrics.ascent() + 2, rowText(row));
        strikeLeftOut(painter, changes, y);
    }
    // The keyboard's place shows plainly: a frame in the highlight colour, inside the edge.
    if (hasFocus())
        drawFocusRing(painter, viewport()->rect(), palette());
}

void TextPreview::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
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
    const int middle = y + 2 + fontMetrics().ascent() - fontMetrics().xHeight() / 2;
    for (const ShownChange& change : changes) {
        if (m_changes->spans[size_t(change.index)].leftOut && change.right > change.left)
            painter.drawLine(change.left, middle, change.right - 1, middle);
    }
}

void TextPreview::contextMenuEvent(QContextMenuEvent* event)
{
    if (actions().isEmpty())
        return;
    Q_EMIT menuAboutToOpen();
    QMenu::exec(actions(), event->globalPos(), nullptr, this);
}

void TextPreview::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* rows = verticalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Home:
        (control ? rows : horizontalScrollBar())->setValue(0);
        break;
    case Qt::Key_Space:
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
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
