/*
 * Builds backups-log lines and appends them to "backups.log". The folder comes from the
 * environment, and the timestamp from the locale's short date with the year widened and its long
 * time with the zone dropped. Each line is formatted from one set's outcome, and all lines of a
 * call are appended in a single unbuffered write.
 */
#include "BackupsLog.h"

#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QString backupsLogFolder()
{
    // TEMP is checked before TMPDIR, and an empty value counts as unset.
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty())
            return folder;
    }
    return QDir::tempPath();
}

QString backupsLogPath()
{
    return QDir(backupsLogFolder()).filePath(QStringLiteral("backups.log"));
}

namespace
{

// Short dates with a two-digit year read badly years later in a log; widen the year.
QString shortDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // This matches "yy" only where it is not part of a longer run of y, so "M/d/yy" becomes
    // "M/d/yyyy" and "yyyy" is left alone.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return format.replace(twoDigitYear, QStringLiteral("yyyy"));
}

QString longTimeWithoutZone(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // This removes "t" runs with the blanks and parentheses around them, so "h:mm:ss AP t" becomes
    // "h:mm:ss AP".
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    return format.remove(zone).trimmed();
}

} // namespace

QString backupsLogTimestamp(const QDateTime& when, const QLocale& locale)
{
    const QString date = locale.toString(when.date(), shortDateFormat(locale));
    // A time of exactly 00:00:00 gives the date alone.
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(when.time(), longTimeWithoutZone(locale));
}

QString backupsLogLine(const QString& timestamp, const QString& path, const FindReplaceSet& set,
                       bool matched)
{
    const QString head = u'[' + timestamp + QStringLiteral(" - ") + path + QStringLiteral("] - ");
    if (matched)
        return head + set.find + QStringLiteral(" was replace to ") + set.replace;
    return head + QStringLiteral("No match found for ") + set.find + QStringLiteral(" to ") +
           set.replace;
}

void AppendToBackupsLog(const QStringList& lines)
{
    QByteArray bytes;
    // Each line is encoded as UTF-8 and ended with CR LF.
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    const QString path = backupsLogPath();
    QFile log(path);
    // One unbuffered write in append mode: lines of other processes never interleave.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        log.write(bytes) != bytes.size()) {
        throw Failure(QStringLiteral("Cannot write the backups log \"%1\": %2. Check that the "
                                     "folder named by TEMP exists and that you may write there.")
                          .arg(path, log.errorString()));
    }
}
