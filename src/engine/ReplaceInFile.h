#pragma once

#include "engine/BackupsLog.h"
#include "engine/FileResult.h"
#include "engine/Replacement.h"

#include <optional>

class ErrorTrap;

// How a run treats the files it meets.
struct RunSettings {
    bool writeBackupsLog = true;
    // Binary files are left alone unless asked for.
    bool includeBinary = false;
};

// Applies every set to one file's text and appends one backups-log line per set. Never
// writes the file. Failures go to `trap` with their statement numbers, except those of the
// backups log, which are added to `lostLogLines` so that a run tells them once. A file that
// cannot be read (or does not fit in memory), or that is missing or empty by now, gets no
// log lines and no result, so nothing can overwrite it. A binary file gets a result that
// says so, and no log lines.
std::optional<FileResult> replaceInFile(const QString& path, const PreparedSets& sets,
                                        const RunSettings& settings, LostLogLines& lostLogLines,
                                        ErrorTrap& trap);
