#include "batch/ChangeQuestions.h"

#include "batch/Output.h"
#include "batch/QuotedName.h"
#include "support/Counted.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/TextLines.h"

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

Failure tooManyToAsk(const QString& path)
{
    return Failure(QStringLiteral("cannot ask about the changes of \"%1\" one by one: they are "
                                  "too many to follow (more than %2, or sets that change each "
                                  "other's text many times over). The file was left as it was; "
                                  "run without --ask to make them all, or with fewer sets.")
                       .arg(displayPath(path), grouped(qint64(MaxChangeSpans))));
}

const char* const Prompt = "Make this change [y,n,a,d,q]? ";

} // namespace

FileResult ChangeQuestions::ask(FileResult result)
{
    m_leftOutOfLast = 0;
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
        const ChangeSpan made = changes.spans[i];
        const ChangeInLine shown = changeInLine(
            fileText, lineAround(fileText, where.begin, where.end, ContextUnits), where.begin,
            where.end, decodedUnits(result.newText, made.begin, made.end), true);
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
    m_leftOutOfLast = std::count(leftOut.begin(), leftOut.end(), 1);
    if (m_leftOutOfLast == 0)
        return result;
    if (m_leftOutOfLast == qint64(count)) {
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
        // The question is out before the answer is waited for, also where standard error
        // is a pipe that a program reads before it answers.
        m_prompts.flush();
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
