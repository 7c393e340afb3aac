#pragma once

#include "run/FileResult.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class Output;

// --ask: each change of a file is shown (the file's name, the line's number, the line as it
// would be, the old and the new text) and answered: y to make it, n to leave it out, a to
// make it and the rest of the file's, d to leave it and the rest of the file's out, q to
// leave it and the rest out and stop after this file. Answers are read a line at a time;
// no more lines is q.
class ChangeQuestions
{
public:
    using ReadLine = std::function<std::optional<QByteArray>()>;

    ChangeQuestions(Output& prompts, ReadLine readLine)
        : m_prompts(prompts), m_readLine(std::move(readLine))
    {
    }

    // The result with the changes answered n left out; unchanged when every change is.
    FileResult ask(FileResult result);
    // Whether q was answered: the files after this one are left alone.
    bool stopped() const { return m_stopped; }

private:
    enum class Answer { Make, LeaveOut, MakeRest, LeaveOutRest, Stop };
    Answer answer();
    void show(const FileResult& result, const ChangeSpan& span, qint64 line);

    Output& m_prompts;
    ReadLine m_readLine;
    bool m_stopped = false;
};
