#pragma once

#include "matching/FindReplaceSet.h"
#include "run/FileRun.h"
#include "support/FailureGroups.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Platform;
class QWidget;
class ResultsModel;
class ResultsWindow;
class RunProgress;
class ErrorTrap;
class WindowPointer;

// What "Start Replacing" runs on: the lists as they stood at the click, so that changes
// made to them while the run yields do not reach it.
struct RunRequest {
    QStringList files;
    FindReplaceSets sets;
};

// The first failing check of a run: its statement and message; nothing when there is work.
std::optional<std::pair<int, QString>> refusalOfRun(const RunRequest& request, ErrorTrap& trap);

// "Start Replacing" in the windows: checks that there is work, shows the busy pointer (and,
// after a second, the progress display with Cancel), fills the results file by file, and
// swaps the main window for the results window. Writes no processed file.
class RunController : private RunSink
{
public:
    RunController(Platform& platform, QWidget& mainWindow, WindowPointer& pointer,
                  ResultsModel& results, std::function<ResultsWindow&()> resultsWindow,
                  FileProber look);
    ~RunController() override;

    // A click while a run yields does nothing: it would empty the results under the run.
    void start(const RunRequest& request);
    // The progress display of the run under way, once it has appeared.
    RunProgress* progress() const { return m_progress.get(); }
    // Whether runs find where each change stands, for the preview to mark; a benchmark turns
    // it off to weigh what that costs.
    void followChanges(bool follow) { m_followChanges = follow; }

private:
    void run(const RunRequest& request, ErrorTrap& trap);
    void finish(const RunOutcome& outcome, ErrorTrap& trap);
    bool fileStarted(qsizetype done, qsizetype total, const QString& path) override;
    void fileDone(FileResult result) override;
    void report(const QString& location, int statement, const QString& description) override;

    Platform& m_platform;
    QWidget& m_mainWindow;
    WindowPointer& m_pointer;
    ResultsModel& m_results;
    std::function<ResultsWindow&()> m_resultsWindow;
    FileProber m_probe;
    bool m_running = false;
    bool m_followChanges = true;
    qint64 m_started = 0;
    qint64 m_shown = 0;
    std::unique_ptr<RunProgress> m_progress;
    // The run's failures, told once per reason when it ends; and the file being told of.
    FailureGroups m_failures;
    QString m_currentPath;
};
