#include "run/MatchLog.h"

#include "support/ErrorTrap.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// Short dates with a two-digit year read badly years later in a log; widen the year.
QString shortDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return format.replace(twoDigitYear, QStringLiteral("yyyy"));
}

QString longTimeWithoutZone(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    return format.remove(zone).trimmed();
}

QString withLineBreaksEscaped(QString text)
{
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

Failure logFailure(const QString& path, const QString& reason)
{
    return Failure(QStringLiteral("Cannot write the backups log \"%1\": %2. Check that the "
                                  "folder named by TEMP exists and that you may write there.")
                       .arg(displayPath(path), reason));
}

FileDescriptor openLog(const QString& folder, const QString& path)
{
    const auto openIt = [&] {
        return FileDescriptor(open(
            encodePath(path).constData(),
            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0600));
    };
    FileDescriptor log = openIt();
    // The user's own state folder is made the first time; a folder named by TEMP or TMPDIR
    // is the user's to make.
    if (!log.isOpen() && errno == ENOENT && folder == userStateFolder()) {
        const QString refused = makePrivateFolder(folder);
        if (!refused.isEmpty())
            throw logFailure(path, refused);
        log = openIt();
    }
    if (!log.isOpen()) {
        if (errno == ELOOP)
            throw logFailure(path, QStringLiteral("it is a symbolic link"));
        if (errno == ENXIO || errno == EWOULDBLOCK)
            throw logFailure(path, QStringLiteral("it is not a regular file"));
        throw logFailure(path, systemErrorText(errno));
    }
    struct stat status {
    };
    if (fstat(log.get(), &status) != 0)
        throw logFailure(path, systemErrorText(errno));
    if (!S_ISREG(status.st_mode))
        throw logFailure(path, QStringLiteral("it is not a regular file"));
    if (status.st_uid != geteuid())
        throw logFailure(path, QStringLiteral("it belongs to another user"));
    return log;
}

} // namespace

QString matchLogTimestamp(const QDateTime& when, const QLocale& locale)
{
    const QString date = locale.toString(when.date(), shortDateFormat(locale));
    // Midnight is the whole second 00:00:00: the clock the log was made for had no finer one.
    const QTime time = when.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + u' ' + locale.toString(when.time(), longTimeWithoutZone(locale));
}

QString matchLogLine(const QString& timestamp, const QString& path, const FindReplaceSet& set,
                     bool matched)
{
    const QString head =
        u'[' + timestamp + QStringLiteral(" - ") + displayPath(path) + QStringLiteral("] - ");
    const QString find = withLineBreaksEscaped(set.find);
    const QString replace = withLineBreaksEscaped(set.replace);
    if (matched)
        return head + find + QStringLiteral(" was replace to ") + replace;
    return head + QStringLiteral("No match found for ") + find + QStringLiteral(" to ") + replace;
}

namespace
{

QByteArray logBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

void appendBytes(const QByteArray& bytes)
{
    const QString folder = matchLogFolder();
    const QString path = matchLogPath();
    const FileDescriptor log = openLog(folder, path);
    // Locked, so that the length before the write is still the length to cut back to.
    while (flock(log.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw logFailure(path, systemErrorText(errno));
    }
    const off_t before = lseek(log.get(), 0, SEEK_END);
    if (before < 0)
        throw logFailure(path, systemErrorText(errno));
    if (!writeFully(log.get(), bytes)) {
        const int error = errno;
        // Back to the last whole line; should even that fail, the write's cause is the news.
        [[maybe_unused]] const int cut = ftruncate(log.get(), before);
        throw logFailure(path, systemErrorText(error));
    }
}

// Lines gathered are written once this many bytes are waiting, or this long after the first.
constexpr qsizetype GatheredBytes = 64 << 10;
constexpr qint64 GatheredMilliseconds = 1000;

} // namespace

void appendToMatchLog(const QStringList& lines)
{
    appendBytes(logBytes(lines));
}

MatchLogWriter::~MatchLogWriter()
{
    LostLogLines ignored;
    flush(ignored);
}

QString MatchLogWriter::timestampNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 second = now.toSecsSinceEpoch();
    if (second != m_timestampSecond || m_timestamp.isEmpty()) {
        m_timestampSecond = second;
        m_timestamp = matchLogTimestamp(now.toLocalTime());
    }
    return m_timestamp;
}

void MatchLogWriter::add(const QStringList& lines, int statement, LostLogLines& lost)
{
    if (m_lines == 0) {
        m_statement = statement;
        m_since.start();
    }
    m_gathered += logBytes(lines);
    m_lines += lines.size();
    if (m_gathered.size() >= GatheredBytes || m_since.elapsed() >= GatheredMilliseconds)
        flush(lost);
}

void MatchLogWriter::flush(LostLogLines& lost)
{
    if (m_lines == 0)
        return;
    try {
        appendBytes(m_gathered);
    } catch (...) {
        // Told once for the whole run, at the statement that would have written the first.
        lost.add(m_lines, m_statement, describeCurrentException());
    }
    m_gathered.clear();
    m_lines = 0;
}

void LostLogLines::add(qsizetype lines, int statement, const QString& reason)
{
    if (count == 0) {
        firstStatement = statement;
        firstReason = reason;
    }
    count += lines;
}

QString LostLogLines::description() const
{
    return QStringLiteral("%1 %2 of the backups log %3 not written: %4")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
             count == 1 ? QStringLiteral("was") : QStringLiteral("were"), firstReason);
}
