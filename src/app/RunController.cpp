#include "app/RunController.h"

#include "app/RunProgress.h"
#include "platform/Platform.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorReport.h"
#include "support/ErrorTrap.h"

#include <QScopedValueRollback>
#include <QWidget>

namespace
{

using Site = ErrorSites::StartReplacing;

} // namespace

// The set list holds each find text with its replace text, so that neither list can be empty
// or longer than the other alone: the sets' count stands for both.
std::optional<std::pair<int, QString>> refusalOfRun(const RunRequest& request, ErrorTrap& trap)
{
    if (trap.test(Site::CheckFiles, [&] { return request.files.isEmpty(); }))
        return std::pair(int(Site::SayNoFiles), QStringLiteral("No files added."));
    if (trap.test(Site::CheckFindTexts, [&] { return request.sets.isEmpty(); }))
        return std::pair(int(Site::SayFindTextsEmpty), QStringLiteral("List 1 is empty."));
    return std::nullopt;
}

RunController::RunController(Platform& platform, QWidget& mainWindow, WindowPointer& pointer,
                             ResultsModel& results, std::function<ResultsWindow&()> resultsWindow,
                             FileProber look)
    : m_platform(platform), m_mainWindow(mainWindow), m_pointer(pointer), m_results(results),
      m_resultsWindow(std::move(resultsWindow)), m_probe(std::move(look))
{
}

RunController::~RunController() = default;

void RunController::start(const RunRequest& request)
{
    if (m_running)
        return;
    const QScopedValueRollback running(m_running, true);
    ErrorTrap trap(m_platform, Site::site);
    trap.run(Site::ClearResults, [&] { m_results.clear(); });
    trap.run(Site::ShowBusyPointer, [&] { m_pointer.setBusy(); });
    if (const auto refusal = refusalOfRun(request, trap)) {
        trap.run(refusal->first, [&] {
            m_platform.messageBox({refusal->second, ApplicationTitle});
        });
    } else {
        run(request, trap);
    }
    trap.run(Site::ShowNormalPointer, [&] { m_pointer.setDefault(); });
    m_progress.reset();
}

void RunController::run(const RunRequest& request, ErrorTrap& trap)
{
    trap.run(Site::ClearResultRows, [&] { m_resultsWindow(); });
    m_started = m_platform.monotonicMilliseconds();
    m_shown = 0;
    const PreparedSets sets(request.sets);
    m_results.setSets(request.sets);
    RunSettings settings;
    settings.traceChanges = m_followChanges;
    const RunOutcome outcome = runOverFiles(request.files, sets, settings, m_probe, *this);
    finish(outcome, trap);
}

void RunController::finish(const RunOutcome& outcome, ErrorTrap& trap)
{
    for (const FailureGroups::Told& told : std::exchange(m_failures, {}).told())
        reportError(m_platform, told.location, told.statement, told.description);
    // One report for the whole run, however many files could not be logged.
    if (!outcome.lostLogLines.isEmpty()) {
        reportError(m_platform, ErrorSites::ProcessFile::site.location(),
                    outcome.lostLogLines.firstStatement, outcome.lostLogLines.description());
    }
    if (outcome.stopped) {
        trap.run(Site::Cancel, [&] { m_results.clear(); });
        return;
    }
    trap.run(Site::PreviewFirstResult, [&] { m_resultsWindow().previewFirstResult(); });
    trap.run(Site::ShowResultsWindow, [&] { m_resultsWindow().show(); });
    trap.run(Site::HideMainWindow, [&] { m_mainWindow.hide(); });
}

// Windows repaint and take clicks between files. The progress display appears once the run
// has taken more than a second, and is brought up to date ten times a second: redrawing it
// for every small file would cost more than the files.
bool RunController::fileStarted(qsizetype done, qsizetype total, const QString& path)
{
    m_currentPath = path;
    ErrorTrap trap(m_platform, Site::site);
    trap.run(Site::YieldBeforeFile, [&] { m_platform.processEvents(); });
    trap.run(Site::YieldAfterPath, [&] { m_platform.processEvents(); });
    return trap.value(Site::CheckFileSize, true, [&] {
        const qint64 now = m_platform.monotonicMilliseconds();
        if (!m_progress && now - m_started > 1000) {
            m_progress = std::make_unique<RunProgress>(&m_mainWindow);
            m_progress->show();
        }
        if (!m_progress)
            return true;
        if (now - m_shown >= 100) {
            m_progress->showFile(done, total, path);
            m_shown = now;
        }
        return !m_progress->cancelled();
    });
}

void RunController::fileDone(FileResult result)
{
    ErrorTrap trap(m_platform, ErrorSites::ProcessFile::site);
    trap.run(ErrorSites::ProcessFile::AddResult, [&] { m_results.append(std::move(result)); });
}

// Told when the run ends, with the others of the same kind: many files that cannot be read
// for one reason make one report, not one box each.
void RunController::report(const QString& location, int statement, const QString& description)
{
    m_failures.add(location, statement, m_currentPath, description);
}
