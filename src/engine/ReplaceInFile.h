#pragma once

#include "engine/BackupsLog.h"
#include "engine/FileResult.h"
#include "engine/Replacement.h"

#include <optional>
#include <vector>

class ErrorTrap;

// How a run treats the files it meets.
struct RunSettings {
    bool writeBackupsLog = true;
    // Binary files are left alone unless asked for.
    bool includeBinary = false;
};

// One file read and replaced, its log lines not yet written: `matched` tells, per set,
// whether its find text was found. No result for a file that could not be read or is
// missing or empty by now; a binary file has a result that says so, and no `matched`.
struct ProcessedFile {
    std::optional<FileResult> result;
    std::vector<char> matched;
};

// The part of replaceInFile that may run on any thread (the trap's reporter must allow it).
ProcessedFile processFile(const QString& path, const PreparedSets& sets,
                          const RunSettings& settings, ErrorTrap& trap);
// The backups-log lines of a processed file, one per set.
void logProcessedFile(const ProcessedFile& file, const PreparedSets& sets,
                      LostLogLines& lostLogLines);

// Applies every set to one file's text and appends one backups-log line per set. Never
// writes the file. Failures go to `trap` with their statement numbers, except those of the
// backups log, which are added to `lostLogLines` so that a run tells them once. A file that
// cannot be read (or does not fit in memory), or that is missing or empty by now, gets no
// log lines and no result, so nothing can overwrite it. A binary file gets a result that
// says so, and no log lines.
std::optional<FileResult> replaceInFile(const QString& path, const PreparedSets& sets,
                                        const RunSettings& settings, LostLogLines& lostLogLines,
                                        ErrorTrap& trap);
