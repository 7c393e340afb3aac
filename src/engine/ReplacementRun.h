#pragma once

#include "FileResult.h"
#include "FindReplaceSet.h"

#include <QStringList>
#include <functional>
#include <optional>

class Platform;
class ResultsWindow;
class Statements;
struct ReplaceContext;

// What a run does to the windows: the main window's busy pointer, the results window's
// list and preview, and the swap from the main window to the results window.
class RunWindows
{
public:
    virtual ~RunWindows() = default;
    virtual void setBusy(bool busy) = 0;
    // The results window, created the first time a run needs it.
    virtual ResultsWindow& resultsWindow() = 0;
    virtual void clearResultRows() = 0;
    virtual void setTotalTextboxes(qsizetype highestHolder) = 0;
    virtual void previewFirstResult() = 0;
    virtual void showResultsWindow() = 0;
    virtual void hideMainWindow() = 0;
    // Before each listed file: `done` files of `total` are behind. False stops the run.
    virtual bool keepGoing(qsizetype done, qsizetype total, const QString& path) = 0;
    // The user stopped the run: drop what it made so far.
    virtual void runCancelled() = 0;
};

// The lists as they stood when the run started: the run works on this copy, so changes
// made to the lists while it yields do not reach it.
struct RunRequest {
    QStringList files;
    FindReplaceSets sets;
    qsizetype findTexts = 0;    // items of List1
    qsizetype replaceTexts = 0; // items of List2
};

// "Start Replacing": checks that there is work, then processes every listed file whose
// size is above zero (others are skipped silently), numbering the processed ones from 1,
// and swaps the main window for the results window. Writes no processed file.
void StartReplacing(Platform& platform, const RunRequest& request, ResultTexts& resultTexts,
                    RunWindows& windows, const std::function<qint64(const QString&)>& fileSize);

// The heart of a run, shared by the windows and the batch command: every file whose size
// is above zero goes through ReplaceTextInFile2, numbered from 1 among the processed files;
// the others are skipped silently. `beforeFile` runs before each listed file with the
// number of files already looked at, and stops the loop by returning false. Failures of
// these steps go to `s`. Returns how many files got a result, or nothing when stopped.
std::optional<qsizetype>
replaceInFiles(const QStringList& files, ReplaceContext& context,
               const std::function<qint64(const QString&)>& fileSize,
               const std::function<bool(qsizetype done, const QString& path)>& beforeFile,
               Statements& s);

// The message shown when the two set lists differ in length.
QString countMismatchMessage(qsizetype findTexts, qsizetype replaceTexts);
