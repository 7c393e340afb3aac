#pragma once

#include "BackupsLog.h"
#include "FileResult.h"
#include "FindReplaceSet.h"
#include "Replacement.h"
#include "Statements.h"

// Where a run records what the results window shows: one row per result and the text
// holders, holder 0 existing from the start and holder k created for result k + 1.
class ResultsWindow
{
public:
    virtual ~ResultsWindow() = default;
    // A binary file's row says that the run left it alone.
    virtual void addResultRow(const QString& path, bool binary) = 0;
    virtual void createTextHolder(qsizetype holder) = 0;
    virtual void setTextHolder(qsizetype holder, const EncodedText& text) = 0;
};

// A results window that shows nothing, for runs without windows.
class NoResultsWindow : public ResultsWindow
{
public:
    void addResultRow(const QString&, bool) override {}
    void createTextHolder(qsizetype) override {}
    void setTextHolder(qsizetype, const EncodedText&) override {}
};

struct ReplaceContext {
    Platform& platform; // shows failures with the error report, unless `reporter` is given
    const PreparedSets& sets;
    ResultsWindow& window;
    ResultTexts& resultTexts;
    bool writeBackupsLog = true;
    ErrorReporter reporter = {};
    // Binary files are left alone unless asked for.
    bool includeBinary = false;
    // The log lines that could not be written, for one report when the run ends.
    LostLogLines lostLogLines = {};
};

// Applies every set to one file's text, appends one backups-log line per set and records the
// result as number `index` (counted from 1). Never writes the file. Failures are reported
// with their statement numbers and never passed on, except that of the backups log, which
// is added to `context.lostLogLines`. A file that cannot be read (or does not fit in
// memory), or that is missing or empty by now, gets no log lines and no result (so nothing
// can overwrite it). A binary file gets a result that says so, and no log lines. Returns
// whether a result was recorded.
bool ReplaceTextInFile2(const QString& path, qsizetype index, ReplaceContext& context);
