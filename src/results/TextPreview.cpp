#include "results/TextPreview.h"

#include "results/TextPreviewAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtEndian>
#include <cstring>

namespace
{

qsizetype rowsOf(qsizetype units)
{
    return units == 0 ? 1 : (units + TextPreview::RowUnits - 1) / TextPreview::RowUnits;
}

} // namespace

TextPreview::TextPreview(QWidget* parent) : QAbstractScrollArea(parent)
{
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

void TextPreview::setText(const EncodedText& text)
{
    m_text = text;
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

// The first CR or LF at or after `from`; the text's length when there is none.
qsizetype TextPreview::nextLineBreak(qsizetype from)
{
    if (unitSize(m_text.encoding()) == 2) {
        while (from < m_units && unitAt(from) != '\n' && unitAt(from) != '\r')
            ++from;
        return from;
    }
    // Two fast searches, whose answers are kept while they lie ahead.
    const char* data = m_text.bytes().constData();
    const auto find = [&](char unit, qsizetype& found) {
        if (found >= from)
            return;
        const void* at = std::memchr(data + from, unit, size_t(m_units - from));
        found = at ? static_cast<const char*>(at) - data : m_units;
    };
    find('\n', m_nextLineFeed);
    find('\r', m_nextCarriageReturn);
    return std::min(m_nextLineFeed, m_nextCarriageReturn);
}

void TextPreview::indexLines()
{
    m_lineStarts.assign(1, 0);
    m_firstRows.assign(1, 0);
    m_nextLineFeed = m_nextCarriageReturn = -1;
    m_longestRow = 0;
    const auto addLineEndingAt = [&](qsizetype next) {
        const qsizetype length = next - m_lineStarts.back();
        m_longestRow = std::max(m_longestRow, std::min(length, RowUnits));
        m_firstRows.push_back(m_firstRows.back() + rowsOf(length));
        m_lineStarts.push_back(next);
    };
    // CR LF, a lone CR (old Macs) and a lone LF each end a line.
    for (qsizetype at = nextLineBreak(0); at < m_units; at = nextLineBreak(at)) {
        at += unitAt(at) == '\r' && at + 1 < m_units && unitAt(at + 1) == '\n' ? 2 : 1;
        addLineEndingAt(at);
    }
    // The last line, when the text does not end with a line feed, or is empty.
    if (m_lineStarts.back() < m_units || m_lineStarts.size() == 1)
        addLineEndingAt(m_units);
}

qsizetype TextPreview::rowCount() const
{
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
    const auto line = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row) - 1;
    const qsizetype lineIndex = line - m_firstRows.begin();
    const qsizetype lineStart = m_lineStarts[size_t(lineIndex)];
    const qsizetype lineEnd = m_lineStarts[size_t(lineIndex) + 1];
    const qsizetype part = row - *line;
    const qsizetype begin = part == 0 ? lineStart : characterStart(lineStart + part * RowUnits);
    const qsizetype end = std::min(lineEnd, characterStart(lineStart + (part + 1) * RowUnits));
    return {begin, std::max(begin, end)};
}

QString TextPreview::rowText(qsizetype row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Span span = rowSpan(row);
    const int size = unitSize(m_text.encoding());
    QString text = decode(
        QByteArrayView(m_text.bytes()).sliced(span.begin * size, (span.end - span.begin) * size),
        m_text.encoding());
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text.replace(u'\t', QStringLiteral("    "));
}

void TextPreview::updateScrollBars()
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int visibleRows = std::max(1, viewport()->height() / lineHeight);
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, rowCount() - visibleRows)));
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
    const int x = 4 - horizontalScrollBar()->value();
    for (int y = 0; y < viewport()->height() && first + y / lineHeight < rowCount();
         y += lineHeight)
        painter.drawText(x, y + metrics.ascent() + 2, rowText(first + y / lineHeight));
}

void TextPreview::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* rows = verticalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Home:
        (control ? rows : horizontalScrollBar())->setValue(0);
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
