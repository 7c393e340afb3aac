#include "batch/ChangeQuestions.h"

#include "batch/Output.h"
#include "batch/QuotedName.h"
#include "support/Failure.h"
#include "support/Paths.h"

#include <QLocale>

namespace
{

constexpr qsizetype ShownCharacters = 160;
// At most this many units of a line on either side of a change: a text in one line is not
// decoded whole for each of its changes.
constexpr qint64 ContextUnits = 120;

// Line breaks and tabs as signs, so that a text stays on one line of the terminal.
QString oneLine(QString text)
{
    text.replace(u'\r', u'\u240D').replace(u'\n', u'\u240A').replace(u'\t', u'\u2409');
    if (text.size() > ShownCharacters)
        text = text.left(ShownCharacters - 1) + QChar(0x2026);
    return text;
}

// The code unit at `at`, read without decoding the text.
char16_t unitAt(const EncodedText& text, qint64 at)
{
    const auto* bytes = reinterpret_cast<const quint8*>(text.bytes().constData());
    switch (text.encoding()) {
    case Encoding::Utf16LE:
        return char16_t(bytes[2 * at] | bytes[2 * at + 1] << 8);
    case Encoding::Utf16BE:
        return char16_t(bytes[2 * at] << 8 | bytes[2 * at + 1]);
    default:
        return bytes[at];
    }
}

bool breaksLine(char16_t unit)
{
    return unit == u'\n' || unit == u'\r';
}

// Whether a unit continues a character begun before it (a UTF-8 continuation byte, the low
// half of a UTF-16 pair): a line's shown part starts and ends outside such units.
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

QString decodedUnits(const EncodedText& text, qint64 begin, qint64 end)
{
    const int size = unitSize(text.encoding());
    return decode(QByteArrayView(text.bytes()).sliced(begin * size, (end - begin) * size),
                  text.encoding());
}

// The number of the line each unit is on, for units asked for in the order of the text: LF,
// CR LF and a lone CR each end a line.
class LineCounter
{
public:
    explicit LineCounter(const EncodedText& text) : m_text(text) {}

    qint64 lineOf(qint64 unit)
    {
        const qint64 units = m_text.unitCount();
        for (; m_counted < unit; ++m_counted) {
            const char16_t here = unitAt(m_text, m_counted);
            if (here == u'\n' || (here == u'\r' && (m_counted + 1 == units ||
                                                    unitAt(m_text, m_counted + 1) != u'\n')))
                ++m_line;
        }
        return m_line;
    }

private:
    const EncodedText& m_text;
    qint64 m_counted = 0;
    qint64 m_line = 1;
};

// A change in its line: the line as the file holds it is before + old + after, and with the
// change made, before + replacement + after.
struct ChangeInLine {
    QString before;
    QString old;
    QString replacement;
    QString after;
};

// `inFile` is where the change stands in the file's text, `made` where it stands in the new
// text.
ChangeInLine changeInLine(const EncodedText& file, const ChangeSpan& inFile,
                          const EncodedText& newText, const ChangeSpan& made)
{
    const qint64 units = file.unitCount();
    qint64 lineStart = inFile.begin;
    while (lineStart > 0 && inFile.begin - lineStart < ContextUnits &&
           !breaksLine(unitAt(file, lineStart - 1)))
        --lineStart;
    const bool cutBefore = lineStart > 0 && !breaksLine(unitAt(file, lineStart - 1));
    while (lineStart < inFile.begin && continuesCharacter(file, lineStart))
        ++lineStart;
    qint64 lineEnd = inFile.end;
    while (lineEnd < units && lineEnd - inFile.end < ContextUnits &&
           !breaksLine(unitAt(file, lineEnd)))
        ++lineEnd;
    const bool cutAfter = lineEnd < units && !breaksLine(unitAt(file, lineEnd));
    while (lineEnd > inFile.end && lineEnd < units && continuesCharacter(file, lineEnd))
        --lineEnd;
    const QString ellipsis(QChar(0x2026));
    QString before = decodedUnits(file, lineStart, inFile.begin);
    if (lineStart == 0 && before.startsWith(QChar(0xFEFF)))
        before.remove(0, 1); // the byte-order mark: no character of the line
    return {(cutBefore ? ellipsis : QString()) + before,
            decodedUnits(file, inFile.begin, inFile.end),
            decodedUnits(newText, made.begin, made.end),
            decodedUnits(file, inFile.end, lineEnd) + (cutAfter ? ellipsis : QString())};
}

Failure tooManyToAsk(const QString& path)
{
    return Failure(QStringLiteral("cannot ask about the changes of \"%1\" one by one: they are "
                                  "too many to follow (more than %2, or sets that change each "
                                  "other's text many times over). The file was left as it was; "
                                  "run without --ask to make them all, or with fewer sets.")
                       .arg(displayPath(path),
                            QLocale(QLocale::English).toString(qulonglong(MaxChangeSpans))));
}

const char* const Prompt = "Make this change [y,n,a,d,q]? ";

} // namespace

FileResult ChangeQuestions::ask(FileResult result)
{
    if (result.binary || result.unchanged || m_stopped)
        return result;
    if (!result.changes || result.changes->spans.empty())
        throw tooManyToAsk(result.path);
    const ChangeMap& changes = *result.changes;
    const size_t count = changes.spans.size();
    // Everything left out is the file's text as it is, with each change's place in it.
    std::vector<char> leftOut(count, 1);
    ChangeMap inFile;
    const EncodedText fileText = leaveOutChanges(result.newText, changes, leftOut, inFile);
    LineCounter lines(fileText);
    std::optional<bool> rest; // what a or d answered for the rest of the file
    for (size_t i = 0; i < count; ++i) {
        if (rest) {
            leftOut[i] = !*rest;
            continue;
        }
        const ChangeSpan where = inFile.spans[i];
        const ChangeInLine shown = changeInLine(fileText, where, result.newText, changes.spans[i]);
        m_prompts << quotedName(result.path) << ":" << lines.lineOf(where.begin) << ":\n-"
                  << oneLine(shown.before) << "[-" << oneLine(shown.old) << "-]"
                  << oneLine(shown.after) << "\n+" << oneLine(shown.before) << "{+"
                  << oneLine(shown.replacement) << "+}" << oneLine(shown.after) << "\n"
                  << Prompt;
        switch (answer()) {
        case Answer::Make:
            leftOut[i] = 0;
            break;
        case Answer::LeaveOut:
            break;
        case Answer::MakeRest:
            leftOut[i] = 0;
            rest = true;
            break;
        case Answer::LeaveOutRest:
            rest = false;
            break;
        case Answer::Ended:
            m_unanswered = qint64(count - i);
            m_unansweredFile = result.path;
            [[fallthrough]];
        case Answer::Stop:
            m_stopped = true;
            rest = false;
            break;
        }
    }
    if (std::none_of(leftOut.begin(), leftOut.end(), [](char out) { return out; }))
        return result;
    if (std::all_of(leftOut.begin(), leftOut.end(), [](char out) { return out; })) {
        result.newText = fileText;
        result.unchanged = true;
        return result;
    }
    ChangeMap kept;
    result.newText = leaveOutChanges(result.newText, changes, leftOut, kept);
    return result;
}

ChangeQuestions::Answer ChangeQuestions::answer()
{
    for (;;) {
        const std::optional<QByteArray> line = m_readLine();
        if (!line) {
            m_prompts << "\n";
            return Answer::Ended;
        }
        if (m_echoAnswers)
            m_prompts << QString::fromUtf8(line->trimmed()) << "\n";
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
                     "out, save what was answered and stop\n"
                  << Prompt;
    }
}
