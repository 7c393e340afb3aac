/*
 * Drives runOverFiles with a small recording sink and checks the backups log it appends to, the
 * timestamps and folder that log uses, and how lost log lines, unreadable files and a stop request
 * are handled. init gives each test an empty log folder and points TEMP at it, and logLines reads
 * the file back split on its CRLF line ends. Each test compares the sink's calls, the RunOutcome
 * counts and the log lines with exact expected values.
 */
#include "run/FileRun.h"
#include "run/MatchLog.h"
#include "testsupport/FileHelpers.h"

#include <QTemporaryDir>
#include <QTest>

namespace
{

// Records what a run tells, as the windows or the batch command would hear it.
struct RecordingSink : RunSink {
    // Every start, done and report in the order heard, each as one string, so a whole run compares
    // against one QStringList.
    QStringList calls;
    QList<FileResult> results;
    // Index of the start to refuse; -1 matches no index, so by default the run is never stopped.
    int stopAfter = -1;

    bool fileStarted(qsizetype done, qsizetype total, const QString& path) override
    {
        calls << QStringLiteral("start %1/%2 %3").arg(done).arg(total).arg(path);
        // Returning false asks the run to stop before reading this file; with stopAfter 3 that is
        // the fourth start, "start 3/4".
        return done != stopAfter;
    }
    void fileDone(FileResult result) override
    {
        // The new text goes into the string, so the expected calls check each file's result along
        // with the order.
        calls << "done " + result.path + " " + result.newText.toString();
        results << result;
    }
    void report(const QString& location, int statement, const QString& description) override
    {
        calls << QStringLiteral("report %1at line %2: %3")
                     .arg(location)
                     .arg(statement)
                     .arg(description);
    }
};

// Every file is taken for one of some length, so that the run reads it.
FileProbe anySize(const QString&)
{
    return {1, {}};
}

} // namespace

class TestProcessFile : public TestWithFolder
{
    Q_OBJECT

private:
    QString m_logFolder;

    QStringList logLines() const
    {
        // No log file reads as no lines, which the unreadable-files test relies on.
        if (!QFile::exists(m_logFolder + "/backups.log"))
            return {};
        const QString text = QString::fromUtf8(readBytes(m_logFolder + "/backups.log"));
        QStringList lines = text.split("\r\n");
        // Each line ends in CRLF, so the split leaves one empty piece after the last line, dropped
        // here.
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The line without its timestamp, which is checked on its own.
    static QString withoutTimestamp(const QString& line)
    {
        // Cuts at the first " - ": "[T - /d/f.txt] - a was replace to b" becomes "[/d/f.txt] - a
        // was replace to b".
        return "[" + line.mid(line.indexOf(" - ") + 3);
    }

private Q_SLOTS:
    void init()
    {
        m_logFolder = path("log");
        QDir().mkpath(m_logFolder);
        // Removing an old log keeps lines of earlier tests out of the counts below.
        QFile::remove(m_logFolder + "/backups.log");
        qputenv("TEMP", m_logFolder.toUtf8());
    }

    void timestampFollowsTheLocale()
    {
        // The same evening time in three locales: en_US gives a 12-hour clock with PM, de_DE and
        // en_GB a 24-hour clock, each with its own date order and separators.
        const QDateTime evening(QDate(2026, 12, 7), QTime(19, 53, 8));
        QCOMPARE(matchLogTimestamp(evening, QLocale("en_US")),
                 QStringLiteral("12/7/2026 7:53:08 PM"));
        QCOMPARE(matchLogTimestamp(evening, QLocale("de_DE")),
                 QStringLiteral("07.12.2026 19:53:08"));
        QCOMPARE(matchLogTimestamp(evening, QLocale("en_GB")),
                 QStringLiteral("07/12/2026 19:53:08"));
        // Exactly midnight, whatever the milliseconds, gives the date alone; one second past it
        // brings the full time back, so milliseconds never count.
        for (int milliseconds : {0, 1, 999}) {
            const QDateTime midnight(QDate(2026, 12, 7), QTime(0, 0, 0, milliseconds));
            QCOMPARE(matchLogTimestamp(midnight, QLocale("en_US")), QStringLiteral("12/7/2026"));
        }
        const QDateTime second(QDate(2026, 12, 7), QTime(0, 0, 1));
        QCOMPARE(matchLogTimestamp(second, QLocale("en_US")),
                 QStringLiteral("12/7/2026 12:00:01 AM"));
    }

    void logFolderFallsBackFromTempToTmpdir()
    {
        qputenv("TEMP", "/from/temp");
        qputenv("TMPDIR", "/from/tmpdir");
        QCOMPARE(matchLogPath(), QStringLiteral("/from/temp/backups.log"));
        // TEMP wins over TMPDIR, and an empty TEMP counts as unset.
        qputenv("TEMP", "");
        QCOMPARE(matchLogPath(), QStringLiteral("/from/tmpdir/backups.log"));
        qunsetenv("TEMP");
        qunsetenv("TMPDIR");
        // Not the shared temporary folder: the user's own state folder.
        qputenv("XDG_STATE_HOME", "/home/ann/state");
        QCOMPARE(matchLogFolder(), QStringLiteral("/home/ann/state/tallowmere"));
        qunsetenv("XDG_STATE_HOME");
        // Without XDG_STATE_HOME the folder falls under .local/state in the home directory.
        QCOMPARE(matchLogFolder(), QDir::homePath() + "/.local/state/tallowmere");
    }

    void logLinesAreExact()
    {
        // A set that matched reads "was replace to"; one that did not reads "No match found for"
        // and keeps the empty replacement after "to ".
        QCOMPARE(matchLogLine("T", "/d/f.txt", {"a", "b"}, true),
                 QStringLiteral("[T - /d/f.txt] - a was replace to b"));
        QCOMPARE(matchLogLine("T", "/d/f.txt", {"Cat", ""}, false),
                 QStringLiteral("[T - /d/f.txt] - No match found for Cat to "));
    }

    void twoSetsOverThreeFilesLogSixLinesGroupedByFile()
    {
        // This line must survive: the run appends to the log rather than rewriting it.
        writeBytes(m_logFolder + "/backups.log", "earlier line\r\n");
        const PreparedSets sets(FindReplaceSets{{"a", "b"}, {"\u00E9", "e"}});
        const QStringList files = {path("1.txt"), path("2.txt"), path("3.txt")};
        writeBytes(files[0], "aaa");
        // é in UTF-8, so only the second set matches in this file.
        writeBytes(files[1], "c\xC3\xA9"
                             "f");
        writeBytes(files[2], "xyz");
        RecordingSink sink;
        const RunOutcome outcome = runOverFiles(files, sets, {}, anySize, sink);

        const QStringList lines = logLines();
        // One earlier line plus two sets times three files: 1 + 2 × 3 = 7.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("earlier line"));
        // Grouped by file in list order, with the sets in their given order inside each file and a
        // no-match line for every set that found nothing.
        const QStringList expected = {"[" + files[0] + "] - a was replace to b",
                                      "[" + files[0] + "] - No match found for \u00E9 to e",
                                      "[" + files[1] + "] - No match found for a to b",
                                      "[" + files[1] + "] - \u00E9 was replace to e",
                                      "[" + files[2] + "] - No match found for a to b",
                                      "[" + files[2] + "] - No match found for \u00E9 to e"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(withoutTimestamp(lines[i + 1]), expected[i]);
        // Only the first six characters of a timestamp taken now are compared, so the seconds
        // between writing and checking do not matter.
        QVERIFY(lines[1].startsWith("[" + matchLogTimestamp(QDateTime::currentDateTime()).left(6)));

        // Each start counts the files done before it out of the total, and each done carries the
        // new text: aaa becomes bbb, c é f becomes cef, xyz stays.
        QCOMPARE(sink.calls, QStringList({"start 0/3 " + files[0], "done " + files[0] + " bbb",
                                          "start 1/3 " + files[1], "done " + files[1] + " cef",
                                          "start 2/3 " + files[2], "done " + files[2] + " xyz"}));
        QCOMPARE(outcome.processed, 3);
        QVERIFY(!outcome.stopped);
        // The second file changed; the third matched no set, so its result is marked unchanged.
        QVERIFY(!sink.results[1].unchanged);
        QVERIFY(sink.results[2].unchanged);
        // The run never writes the files.
        QCOMPARE(readBytes(files[0]), QByteArray("aaa"));
        QCOMPARE(readBytes(files[1]), QByteArray("c\xC3\xA9"
                                                 "f"));
    }

    // Kept for one report at the end of the run, not one per set per file.
    void unwritableLogIsCountedAndTheTextStillChanges()
    {
        // A folder that does not exist, so every log append fails.
        qputenv("TEMP", path("no-such-folder").toUtf8());
        const PreparedSets sets(FindReplaceSets{{"x", "y"}, {"a", "b"}});
        writeBytes(path("f.txt"), "abc");
        writeBytes(path("g.txt"), "xa");
        RecordingSink sink;
        const RunOutcome outcome =
            runOverFiles({path("f.txt"), path("g.txt")}, sets, {}, anySize, sink);
        // Two sets over two files lose 2 × 2 = 4 lines, gathered into one count and one
        // description instead of a report each.
        QCOMPARE(outcome.lostLogLines.count, 4);
        QCOMPARE(outcome.lostLogLines.firstStatement, 112);
        QVERIFY(outcome.lostLogLines.description().startsWith(
            "4 lines of the backups log were not written: Cannot write the backups log"));
        QVERIFY(outcome.lostLogLines.description().contains("No such file or directory"));
        // Replacing goes on regardless: abc becomes bbc, and xa becomes yb since x to y and a to b
        // both apply.
        QCOMPARE(sink.results.value(0).newText.bytes(), QByteArray("bbc"));
        QCOMPARE(sink.results.value(1).newText.bytes(), QByteArray("yb"));
    }

    // Nothing that could overwrite a file it could not read; the run goes on after it, and
    // stops when asked to, before the next file.
    void unreadableMissingOrEmptyFilesGetNoResult()
    {
        const PreparedSets sets(FindReplaceSets{{"a", "b"}});
        QDir().mkpath(path("a-folder"));
        writeBytes(path("empty.txt"), "");
        writeBytes(path("last.txt"), "a");
        RecordingSink sink;
        // Refuses the start at index 3, the fourth path, before that file is read.
        sink.stopAfter = 3;
        const RunOutcome outcome = runOverFiles(
            {path("a-folder"), path("missing.txt"), path("empty.txt"), path("last.txt")}, sets, {},
            anySize, sink);
        // Five calls: four starts and a single report, which must come second and is for the
        // folder; the missing and empty files are started and then give nothing.
        QCOMPARE(sink.calls.size(), 5);
        QVERIFY(sink.calls[1].startsWith(
            "report in Tallowmere11/7/2013.ReplaceText.ReplaceTextInFile2 at line 100: "
            "Cannot read the file"));
        // Neither the skipped files nor the refused last.txt give a result, so nothing counts as
        // processed and nothing is logged.
        QVERIFY(sink.results.isEmpty());
        QCOMPARE(outcome.processed, 0);
        QVERIFY(outcome.stopped);
        QVERIFY(logLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProcessFile)
#include "TestProcessFile.moc"
