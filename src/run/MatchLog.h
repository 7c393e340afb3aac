#pragma once

#include "matching/FindReplaceSet.h"
#include "text/FileSystem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QStringList>

// The backups log: "backups.log", one line per set per processed file saying whether the
// set's find text occurred. Only ever appended to, in UTF-8, each line ending in CR LF.

// Where it is: matchLogPath (text/FileSystem.h).

// The locale's short date (with a four-digit year), a blank and its long time without a
// time zone, as "12/7/2026 7:53:08 PM" under en_US; at exactly midnight only the date.
QString matchLogTimestamp(const QDateTime& when, const QLocale& locale = QLocale());

// "[timestamp - path] - find was replace to replace", or "... - No match found for find to
// replace" when the find text did not occur. A CR or LF in the path or the texts is
// written as \r or \n, so that every line is one record, and the bytes of a file name that
// are not text as \xFF.
QString matchLogLine(const QString& timestamp, const QString& path, const FindReplaceSet& set,
                     bool matched);

// Appends the lines in one write, under an exclusive lock, to a log that is a regular file
// of the user's own (created with mode 0600); a log that cannot take them all is cut back
// to its last whole line. Never waits on a pipe or a device. Throws Failure, naming the log
// and the cause, when the lines cannot be written.
void appendToMatchLog(const QStringList& lines);

// The log lines a run could not write, told once when the run ends.
struct LostLogLines {
    qsizetype count = 0;
    int firstStatement = 0;
    QString firstReason;

    void add(qsizetype lines, int statement, const QString& reason);
    bool isEmpty() const { return count == 0; }
    // "12 lines of the backups log were not written: <reason>"
    QString description() const;
};

// A run's lines, written in few appends: gathered, and appended (as appendToMatchLog does)
// once 64 KB wait or a second has passed since the first of them, and when flushed or
// dropped. Lines that cannot be written are added to `lost`, at `statement` of the first.
class MatchLogWriter
{
public:
    MatchLogWriter() = default;
    ~MatchLogWriter();
    MatchLogWriter(const MatchLogWriter&) = delete;
    MatchLogWriter& operator=(const MatchLogWriter&) = delete;

    // The log's timestamp of this second (made once a second, not once a line).
    QString timestampNow();
    void add(const QStringList& lines, int statement, LostLogLines& lost);
    void flush(LostLogLines& lost);

private:
    QByteArray m_gathered;
    qsizetype m_lines = 0;
    int m_statement = 0;
    QElapsedTimer m_since;
    qint64 m_timestampSecond = 0;
    QString m_timestamp;
};
