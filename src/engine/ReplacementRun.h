#pragma once

#include "engine/FileResult.h"
#include "engine/ReplaceInFile.h"

#include <QStringList>
#include <functional>

// What a run tells as it goes. The windows show it; the batch command prints or saves each
// file as it comes.
class RunSink
{
public:
    virtual ~RunSink() = default;
    // Before each listed file: `done` of the `total` files are behind. False stops the run.
    virtual bool fileStarted(qsizetype done, qsizetype total, const QString& path) = 0;
    // A file the run processed, its log lines written.
    virtual void fileDone(FileResult result) = 0;
    // A failure: where (a handler's location text), at which statement, what.
    virtual void report(const QString& location, int statement, const QString& description) = 0;
};

struct RunOutcome {
    qsizetype processed = 0;
    bool stopped = false;
    // The backups-log lines that could not be written, for one report.
    LostLogLines lostLogLines;
};

// The run over files: every file whose `fileSize` is above zero goes through replaceInFile,
// in list order; the others are skipped silently. Writes no processed file.
RunOutcome replaceInFiles(const QStringList& files, const PreparedSets& sets,
                          const RunSettings& settings,
                          const std::function<qint64(const QString&)>& fileSize, RunSink& sink);
