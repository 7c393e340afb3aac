#include "batch/ChangeQuestions.h"

#include "batch/Output.h"
#include "batch/QuotedName.h"

namespace
{

constexpr qsizetype ShownCharacters = 160;

// Line breaks and tabs as signs, so that a text stays on one line of the terminal.
QString oneLine(QString text)
{
    text.replace(u'\r', u'\u240D').replace(u'\n', u'\u240A').replace(u'\t', u'\u2409');
    if (text.size() > ShownCharacters)
        text = text.left(ShownCharacters - 1) + QChar(0x2026);
    return text;
}

// Whether the unit at `at` of a text is a line feed, read without decoding the text.
bool isLineFeed(const EncodedText& text, qint64 at)
{
    const char* bytes = text.bytes().constData();
    switch (text.encoding()) {
    case Encoding::Utf16LE:
        return bytes[2 * at] == '\n' && bytes[2 * at + 1] == 0;
    case Encoding::Utf16BE:
        return bytes[2 * at] == 0 && bytes[2 * at + 1] == '\n';
    default:
        return bytes[at] == '\n';
    }
}

qint64 lineFeedsBefore(const EncodedText& text, qint64 from, qint64 to)
{
    qint64 count = 0;
    for (qint64 unit = from; unit < to; ++unit)
        count += isLineFeed(text, unit);
    return count;
}

// At most this many units of context on either side of a change: a text in one line is not
// decoded whole for each of its changes.
constexpr qint64 ContextUnits = 120;

// Whether a unit continues a character begun before it (a UTF-8 continuation byte, the low
// half of a UTF-16 pair): context starts after such units.
bool continuesCharacter(const EncodedText& text, qint64 at)
{
    const char* bytes = text.bytes().constData();
    switch (text.encoding()) {
    case Encoding::Utf8:
        return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
    case Encoding::Utf16LE:
        return QChar::isLowSurrogate(
            char16_t(quint8(bytes[2 * at]) | quint8(bytes[2 * at + 1]) << 8));
    case Encoding::Utf16BE:
        return QChar::isLowSurrogate(
            char16_t(quint8(bytes[2 * at]) << 8 | quint8(bytes[2 * at + 1])));
    default:
        return false;
    }
}

QString decodedUnits(const EncodedText& text, qint64 begin, qint64 end)
{
    const int size = unitSize(text.encoding());
    return decode(QByteArrayView(text.bytes()).sliced(begin * size, (end - begin) * size),
                  text.encoding());
}

} // namespace

FileResult ChangeQuestions::ask(FileResult result)
{
    if (!result.changes || result.changes->spans.empty() || m_stopped)
        return result;
    const ChangeMap& changes = *result.changes;
    std::vector<char> leftOut(changes.spans.size(), 0);
    std::optional<bool> rest; // what a or d answered for the rest of the file
    qint64 line = 1;
    qint64 counted = 0;
    for (size_t i = 0; i < changes.spans.size(); ++i) {
        if (rest) {
            leftOut[i] = !*rest;
            continue;
        }
        line += lineFeedsBefore(result.newText, counted, changes.spans[i].begin);
        counted = changes.spans[i].begin;
        show(result, changes.spans[i], line);
        switch (answer()) {
        case Answer::Make:
            break;
        case Answer::LeaveOut:
            leftOut[i] = 1;
            break;
        case Answer::MakeRest:
            rest = true;
            break;
        case Answer::Stop:
            m_stopped = true;
            [[fallthrough]];
        case Answer::LeaveOutRest:
            rest = false;
            leftOut[i] = 1;
            break;
        }
    }
    if (std::none_of(leftOut.begin(), leftOut.end(), [](char out) { return out; }))
        return result;
    ChangeMap shown;
    result.newText = leaveOutChanges(result.newText, changes, leftOut, shown);
    result.unchanged = std::all_of(leftOut.begin(), leftOut.end(), [](char out) { return out; });
    return result;
}

// The line of the change (or as much of it as ContextUnits allows), as it would be.
void ChangeQuestions::show(const FileResult& result, const ChangeSpan& span, qint64 line)
{
    const EncodedText& text = result.newText;
    const qint64 units = text.unitCount();
    qint64 lineStart = span.begin;
    while (lineStart > 0 && span.begin - lineStart < ContextUnits &&
           !isLineFeed(text, lineStart - 1))
        --lineStart;
    while (lineStart < span.begin && continuesCharacter(text, lineStart))
        ++lineStart;
    qint64 lineEnd = span.end;
    while (lineEnd < units && lineEnd - span.end < ContextUnits && !isLineFeed(text, lineEnd))
        ++lineEnd;
    while (lineEnd > span.end && lineEnd < units && continuesCharacter(text, lineEnd))
        --lineEnd;
    const QString newText = decodedUnits(text, span.begin, span.end);
    m_prompts << quotedName(result.path) << ":" << line << ": "
              << oneLine(decodedUnits(text, lineStart, lineEnd)) << "\n  \""
              << oneLine(result.changes->oldText(span)) << "\" -> \"" << oneLine(newText)
              << "\"  Make this change [y,n,a,d,q]? ";
}

ChangeQuestions::Answer ChangeQuestions::answer()
{
    for (;;) {
        const std::optional<QByteArray> line = m_readLine();
        if (!line) {
            m_prompts << "\n";
            return Answer::Stop;
        }
        const QByteArray word = line->trimmed().toLower();
        if (word == "y")
            return Answer::Make;
        if (word == "n")
            return Answer::LeaveOut;
        if (word == "a")
            return Answer::MakeRest;
        if (word == "d")
            return Answer::LeaveOutRest;
        if (word == "q")
            return Answer::Stop;
        m_prompts << "y: make this change, n: leave it out, a: make it and the rest in this "
                     "file, d: leave it and the rest in this file out, q: leave it and the rest "
                     "out, save what was answered and stop\n  Make this change [y,n,a,d,q]? ";
    }
}
