#pragma once

#include "batch/BatchArguments.h"
#include "batch/ChangeQuestions.h"
#include "run/FileRun.h"
#include "run/ResultSaving.h"
#include "run/RunTotals.h"
#include "text/FileSystem.h"

#include <QElapsedTimer>
#include <QSet>

class Output;

// `tallowmere-batch`: the run of the windows, from a script. Files and folders are the
// operands, folders walked like "Add All Text File(s) In Folder"; each real file is
// processed once, however many names lead to it. A dry run says what would change, --diff
// shows how, --write saves like "Save Results". Each file is printed, diffed or saved as
// soon as the engine has finished it, and its text is dropped then, so memory is bounded
// by the largest file, not by the tree.
class BatchCommand : private RunSink
{
public:
    enum ExitStatus { Success = 0, FileFailed = 1, UsageError = UsageErrorStatus };

    BatchCommand(Output& out, Output& errors) : m_out(out), m_errors(errors) {}

    // The arguments as the command got them, the program's name first.
    int run(const QStringList& arguments);
    int process(const BatchOptions& options, const FindReplaceSets& sets);

    // Whether a progress line may be shown on standard error (a terminal).
    bool showProgress = false;
    // Where --ask reads its answers, a line at a time (standard input), and whether it
    // writes each answer after its question (no terminal echoes it).
    ChangeQuestions::ReadLine readAnswer;
    bool echoAnswers = true;

private:
    void reportFailure(const QString& description);
    void showDiff(const FileResult& result);
    void tell(const FileResult& result, const ResultSaving::Outcome& outcome);
    bool askAndCheck(FileResult& result);
    void tellUnanswered();
    void tellTotals();

    bool fileStarted(qsizetype done, qsizetype total, const QString& path) override;
    void fileDone(FileResult result) override;
    void fileUnreadable(const QString& path, const QString& problem) override;
    void report(const QString& location, int statement, const QString& description) override;

    Output& m_out;
    Output& m_errors;
    const BatchOptions* m_options = nullptr;
    ResultSaving* m_saving = nullptr; // with --write
    bool m_failed = false;
    qsizetype m_setCount = 0;
    std::unique_ptr<ChangeQuestions> m_questions;
    QElapsedTimer m_clock;
    bool m_progressShown = false;
    // Files not processed because --ask was stopped (q, or the answers ended).
    qsizetype m_filesLeftAlone = 0;
    QStringList m_hiddenFolders; // passed over by the walks of the folder operands
    std::optional<RunTotals> m_totals;
};
