#pragma once

#include "matching/PreparedSets.h"
#include "run/FileResult.h"
#include "run/MatchLog.h"
#include "text/FileSystem.h"

#include <optional>
#include <vector>

class ErrorTrap;

// How a run treats the files it meets.
struct RunSettings {
    bool writeMatchLog = true;
    // Binary files are left alone unless asked for.
    bool includeBinary = false;
    // Whether each result says where its text changed (for showing them).
    bool traceChanges = false;
    // Whether results may be saved: only then is each file's hash taken, which the save
    // checks the file against. A result saved without one finds the file changed.
    bool mayBeSaved = true;
};

// One file read and replaced, its log lines not yet written: `matched` tells, per set,
// whether its find text was found. No result for a file that could not be read or is
// missing or empty by now; a binary file has a result that says so, and no `matched`.
struct ProcessedFile {
    std::optional<FileResult> result;
    std::vector<char> matched;
};

// Applies every set to one file's text. Never writes the file. Failures go to `trap` with
// their statement numbers. A file that cannot be read (or does not fit in memory), or that
// is missing or empty by now, gets no result, so nothing can overwrite it. Safe on any
// thread, if the trap's reporter is.
// `opened`, when given, is the file opened already (see FileProbe).
ProcessedFile processFile(const QString& path, const PreparedSets& sets,
                          const RunSettings& settings, ErrorTrap& trap,
                          RegularFile* opened = nullptr);
// The backups-log lines of a processed file, one per set (none for a binary file or one
// without a result). Failures are added to `lostLogLines`, so that a run tells them once.
void logProcessedFile(const ProcessedFile& file, const PreparedSets& sets, MatchLogWriter& log,
                      LostLogLines& lostLogLines);
