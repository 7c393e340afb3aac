/*
 * Runs a replacement over a list of files in list order. Before each file the sink is asked
 * whether to go on. Files whose size is not above zero are skipped, and the others go through
 * replaceInFile, whose results go to the sink. Two error traps, one around the run's own steps and
 * one handed to replaceInFile, both send their failures to the sink's report.
 */
#include "engine/ReplacementRun.h"

#include "support/ErrorTrap.h"

RunOutcome replaceInFiles(const QStringList& files, const PreparedSets& sets,
                          const RunSettings& settings,
                          const std::function<qint64(const QString&)>& fileSize, RunSink& sink)
{
    using Site = ErrorSites::StartReplacing;
    const ErrorReporter reporter = [&sink](const QString& location, int statement,
                                           const QString& description) {
        sink.report(location, statement, description);
    };
    ErrorTrap runTrap(reporter, Site::site);
    ErrorTrap fileTrap(reporter, ErrorSites::ReplaceInFile::site);
    RunOutcome outcome;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // A stop returns at once: `processed` counts only the files finished before it, and the
        // lost log lines gathered so far go back with it.
        if (!sink.fileStarted(i, files.size(), path)) {
            outcome.stopped = true;
            return outcome;
        }
        if (!runTrap.test(Site::CheckFileSize, [&] { return fileSize(path) > 0; }))
            continue;
        std::optional<FileResult> result;
        runTrap.run(Site::ReplaceInFile, [&] {
            result = replaceInFile(path, sets, settings, outcome.lostLogLines, fileTrap);
        });
        // No result means the file gave nothing to count, so neither the count nor the sink hears
        // of it.
        if (result) {
            ++outcome.processed;
            sink.fileDone(std::move(*result));
        }
    }
    return outcome;
}
