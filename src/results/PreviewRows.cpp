#include "results/PreviewRows.h"

#include "text/LineBreaks.h"

#include <QChar>
#include <QtEndian>
#include <algorithm>

namespace
{

qsizetype rowsOf(qsizetype units)
{
    return units == 0 ? 1 : (units + PreviewRows::RowUnits - 1) / PreviewRows::RowUnits;
}

// The characters (UTF-16 code units) a UTF-8 byte starts: a lead byte starts one, and one
// of four bytes starts two.
qsizetype charactersStartedBy(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return qsizetype((value & 0xC0) != 0x80) + qsizetype(value >= 0xF0);
}

} // namespace

void PreviewRows::reset(const EncodedText& text, qsizetype firstUnits)
{
    m_text = text;
    m_units = text.unitCount();
    m_lineStarts.assign(1, 0);
    m_firstRows.assign(1, 0);
    m_longestRow = 0;
    m_indexedTo = 0;
    m_indexed = false;
    indexUpTo(firstUnits);
}

qsizetype PreviewRows::unitAt(qsizetype index) const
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
qsizetype PreviewRows::nextLineBreak(qsizetype from, qsizetype limit) const
{
    while (from < limit && unitAt(from) != '\n' && unitAt(from) != '\r')
        ++from;
    return from;
}

void PreviewRows::addLineEndingAt(qsizetype next)
{
    const qsizetype length = next - m_lineStarts.back();
    m_longestRow = std::max(m_longestRow, std::min(length, RowUnits));
    m_firstRows.push_back(m_firstRows.back() + rowsOf(length));
    m_lineStarts.push_back(next);
}

void PreviewRows::indexUpTo(qsizetype unit)
{
    const qsizetype end = unit < 0 ? m_units : std::min(unit, m_units);
    if (m_indexed || end < m_indexedTo)
        return;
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

void PreviewRows::indexRowsUpTo(qsizetype row)
{
    while (m_firstRows.back() <= row && !m_indexed)
        indexNextPiece();
}

bool PreviewRows::rowExists(qsizetype row)
{
    if (row < 0)
        return false;
    indexRowsUpTo(row);
    return row < m_firstRows.back();
}

qsizetype PreviewRows::estimatedRowCount() const
{
    const qsizetype known = m_firstRows.back();
    const qsizetype lines = qsizetype(m_lineStarts.size()) - 1;
    if (m_indexed || lines == 0)
        return std::max<qsizetype>(known, rowsOf(m_units));
    const qsizetype rest = m_units - m_lineStarts.back();
    const double unitsPerRow = std::max(1.0, double(m_lineStarts.back()) / double(known));
    return known + qsizetype(double(rest) / unitsPerRow) + 1;
}

qsizetype PreviewRows::rowCount()
{
    indexUpTo();
    return m_firstRows.back();
}

// A row boundary moved back so that it does not split a character.
qsizetype PreviewRows::characterStart(qsizetype index) const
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

PreviewRows::Span PreviewRows::rowSpan(qsizetype row)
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

qsizetype PreviewRows::lineOfUnit(qsizetype unit)
{
    indexUpTo(unit + 1);
    while (!m_indexed && m_lineStarts.back() <= unit)
        indexNextPiece();
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), unit);
    return std::max<qsizetype>(1, after - m_lineStarts.begin());
}

qsizetype PreviewRows::rowOfUnit(qsizetype unit)
{
    // Up to the end of the unit's line: its rows are known only then.
    indexUpTo(unit + 1);
    while (!m_indexed && m_lineStarts.back() <= unit)
        indexNextPiece();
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

qsizetype PreviewRows::charactersIn(qsizetype from, qsizetype to) const
{
    if (m_text.encoding() != Encoding::Utf8)
        return to - from;
    const char* data = m_text.bytes().constData();
    qsizetype characters = 0;
    for (qsizetype at = from; at < to; ++at)
        characters += charactersStartedBy(data[at]);
    return characters;
}

qsizetype PreviewRows::unitOfCharacter(qsizetype character) const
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
