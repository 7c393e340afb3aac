#pragma once

#include "FindReplaceSet.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

// The backups log: "backups.log" in the temporary folder, one line per set per processed
// file saying whether the set's find text occurred. Only ever appended to, in UTF-8, each
// line ending in CR LF.

// The folder named by TEMP; when that is unset or empty, by TMPDIR; else the system's.
QString backupsLogFolder();
QString backupsLogPath();

// The locale's short date (with a four-digit year), a blank and its long time without a
// time zone, as "12/7/2026 7:53:08 PM" under en_US; at exactly midnight only the date.
QString backupsLogTimestamp(const QDateTime& when, const QLocale& locale = QLocale());

// "[timestamp - path] - find was replace to replace", or "... - No match found for find to
// replace" when the find text did not occur.
QString backupsLogLine(const QString& timestamp, const QString& path, const FindReplaceSet& set,
                       bool matched);

// Appends the lines in one write. Throws Failure when the log cannot be written.
void AppendToBackupsLog(const QStringList& lines);
