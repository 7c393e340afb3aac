#pragma once

#include "run/FileResult.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class Output;

// --ask: each change of a file is shown and answered before the file is saved, diffed or
// told of. A question shows the file's name and the number of the line the change is on (LF,
// CR LF and a lone CR each end a line, as in the file), then that line as the file holds it
// ("-") and with the change made ("+"), the changed text marked as a word diff marks it
// ("[-old-]", "{+new+}"). The answers: y to make it, n to leave it out, a to make it and the
// rest of the file's, d to leave it and the rest of the file's out, q to leave it and the
// rest out and stop after this file. Answers are read a line at a time; when they end, the
// rest is left out as with q, and counted as unanswered.
class ChangeQuestions
{
public:
    using ReadLine = std::function<std::optional<QByteArray>()>;

    // With `echoAnswers`, each answer is written after its question, so that what was asked
    // and answered reads as lines where no terminal echoes the answers (a script's pipe).
    ChangeQuestions(Output& prompts, ReadLine readLine, bool echoAnswers)
        : m_prompts(prompts), m_readLine(std::move(readLine)), m_echoAnswers(echoAnswers)
    {
    }

    // The result with the changes answered n left out; unchanged when every change is.
    // Throws Failure, before any question, for a changed file whose changes the run could
    // not follow one by one: none of them could be asked about.
    FileResult ask(FileResult result);
    // How many changes of the file asked about last were left out.
    qint64 leftOutOfLast() const { return m_leftOutOfLast; }
    // Whether q was answered, or the answers ended: the files after this one are left alone.
    bool stopped() const { return m_stopped; }
    // The changes left out because the answers ended before them, and their file.
    qint64 unanswered() const { return m_unanswered; }
    const QString& unansweredFile() const { return m_unansweredFile; }

private:
    enum class Answer { Make, LeaveOut, MakeRest, LeaveOutRest, Stop, Ended };
    Answer answer();

    Output& m_prompts;
    ReadLine m_readLine;
    bool m_echoAnswers;
    bool m_stopped = false;
    qint64 m_unanswered = 0;
    qint64 m_leftOutOfLast = 0;
    QString m_unansweredFile;
};
