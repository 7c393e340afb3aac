#pragma once

#include "run/FileResult.h"
#include "run/ProcessFile.h"
#include "text/FileSystem.h"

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
    // A file the look before reading found unreadable; the run passes it over.
    virtual void fileUnreadable(const QString& /*path*/, const QString& /*problem*/) {}
    // A failure: where (a handler's location text), at which statement, what.
    virtual void report(const QString& location, int statement, const QString& description) = 0;
};

struct RunOutcome {
    qsizetype processed = 0;
    bool stopped = false;
    // The backups-log lines that could not be written, for one report.
    LostLogLines lostLogLines;
};

// Looks at a file before the run reads it; called on worker threads, so it must not touch
// anything the sink's thread uses.
using FileProber = std::function<FileProbe(const QString&)>;

// The run over files: every file whose look finds a size above zero goes through
// processFile; the others are passed over (told to the sink when the look found a
// problem). Files are read and replaced on worker threads, several at once, while the sink
// hears of them on the calling thread in list order, exactly as if one were done after the
// other: fileStarted, then its failures and fileDone. A file is logged when the sink hears
// of it, so a run stopped by fileStarted logs only the files before. Writes no file.
RunOutcome runOverFiles(const QStringList& files, const PreparedSets& sets,
                        const RunSettings& settings, const FileProber& look, RunSink& sink);
