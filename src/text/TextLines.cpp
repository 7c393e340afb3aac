/*
 * Reads code units straight from an EncodedText's bytes, two per unit for UTF-16 in either byte
 * order and one for any other encoding, so that the line around a change can be widened, kept to
 * whole characters, and decoded alone; line numbers are counted forward as units are asked for.
 */
#include "text/TextLines.h"

namespace
{

bool breaksLine(char16_t unit)
{
    return unit == u'\n' || unit == u'\r';
}

// Whether a unit continues a character begun before it (a UTF-8 continuation byte, the low
// half of a UTF-16 pair).
bool continuesCharacter(const EncodedText& text, qint64 at)
{
    const char16_t unit = unitAt(text, at);
    switch (text.encoding()) {
    case Encoding::Utf8:
        return (unit & 0xC0) == 0x80;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return QChar::isLowSurrogate(unit);
    default:
        return false;
    }
}

} // namespace

char16_t unitAt(const EncodedText& text, qint64 at)
{
    const auto* bytes = reinterpret_cast<const quint8*>(text.bytes().constData());
    switch (text.encoding()) {
    case Encoding::Utf16LE:
        // Bytes 0x41 0x00 give 'A' here; in big-endian 0x00 0x41 do.
        return char16_t(bytes[2 * at] | bytes[2 * at + 1] << 8);
    case Encoding::Utf16BE:
        return char16_t(bytes[2 * at] << 8 | bytes[2 * at + 1]);
    default:
        return bytes[at];
    }
}

QString decodedUnits(const EncodedText& text, qint64 begin, qint64 end)
{
    const int size = unitSize(text.encoding());
    return decode(QByteArrayView(text.bytes()).sliced(begin * size, (end - begin) * size),
                  text.encoding());
}

LineAround lineAround(const EncodedText& text, qint64 begin, qint64 end, qint64 reach)
{
    const qint64 units = text.unitCount();
    LineAround line{begin, end};
    // Widens until a line break or `reach` units; cutBefore then says whether it stopped short of
    // the line's start.
    while (line.begin > 0 && begin - line.begin < reach &&
           !breaksLine(unitAt(text, line.begin - 1)))
        --line.begin;
    line.cutBefore = line.begin > 0 && !breaksLine(unitAt(text, line.begin - 1));
    // Moving past continuation units keeps the start on a character, never past the change.
    while (line.begin < begin && continuesCharacter(text, line.begin))
        ++line.begin;
    while (line.end < units && line.end - end < reach && !breaksLine(unitAt(text, line.end)))
        ++line.end;
    line.cutAfter = line.end < units && !breaksLine(unitAt(text, line.end));
    // Backs off so the window ends before a split character, never inside the change.
    while (line.end > end && line.end < units && continuesCharacter(text, line.end))
        --line.end;
    return line;
}

ChangeInLine changeInLine(const EncodedText& text, const LineAround& line, qint64 begin, qint64 end,
                          const QString& other, bool textHoldsOld)
{
    const QString ellipsis(QChar(0x2026));
    QString before = decodedUnits(text, line.begin, begin);
    // Only at the text's first unit can U+FEFF be a byte-order mark.
    if (line.begin == 0 && before.startsWith(QChar(0xFEFF)))
        before.remove(0, 1); // the byte-order mark: no character of the line
    const QString inText = decodedUnits(text, begin, end);
    return {(line.cutBefore ? ellipsis : QString()) + before, textHoldsOld ? inText : other,
            textHoldsOld ? other : inText,
            decodedUnits(text, end, line.end) + (line.cutAfter ? ellipsis : QString())};
}

qint64 LineCounter::lineOf(qint64 unit)
{
    const qint64 units = m_text.unitCount();
    // Resumes from m_counted, so units asked for in order cost one pass; an earlier unit gets the
    // line already reached.
    for (; m_counted < unit; ++m_counted) {
        const char16_t here = unitAt(m_text, m_counted);
        // CR LF counts once, at its LF: for "a\r\nb", lineOf(3) skips the CR, counts the LF and
        // gives 2.
        if (here == u'\n' ||
            (here == u'\r' && (m_counted + 1 == units || unitAt(m_text, m_counted + 1) != u'\n')))
            ++m_line;
    }
    return m_line;
}
