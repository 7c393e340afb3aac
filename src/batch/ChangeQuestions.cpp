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

qint64 lineFeedsBefore(const EncodedText& text, qint64 from, qint64 to)
{
    const int size = unitSize(text.encoding());
    return decode(QByteArrayView(text.bytes()).sliced(from * size, (to - from) * size),
                  text.encoding())
        .count(u'\n');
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

void ChangeQuestions::show(const FileResult& result, const ChangeSpan& span, qint64 line)
{
    const EncodedText& text = result.newText;
    const int size = unitSize(text.encoding());
    const QString before =
        decode(QByteArrayView(text.bytes()).first(span.begin * size), text.encoding());
    const QString after =
        decode(QByteArrayView(text.bytes()).sliced(span.end * size), text.encoding());
    const QString newText = decode(
        QByteArrayView(text.bytes()).sliced(span.begin * size, (span.end - span.begin) * size),
        text.encoding());
    const QString lineStart = before.mid(before.lastIndexOf(u'\n') + 1);
    const qsizetype lineEnd = after.indexOf(u'\n');
    m_prompts << quotedName(result.path) << ":" << line << ": "
              << oneLine(lineStart + newText + after.left(lineEnd < 0 ? after.size() : lineEnd))
              << "\n  \"" << oneLine(result.changes->oldText(span)) << "\" -> \""
              << oneLine(newText) << "\"  Make this change [y,n,a,d,q]? ";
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
