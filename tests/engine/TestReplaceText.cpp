/*
 * Tests for the text replacement and its backups log: `ReplaceTextInFile2` runs against a
 * `FakePlatform`, a `RecordingWindow` and a `ResultTexts`, and the checks compare what it appended
 * to `backups.log`, the window calls in order and the results kept per file. `init` points `TEMP`
 * at a fresh log folder and deletes any earlier log, so each test starts with no log and
 * `logLines` sees only that test's lines. The free functions `backupsLogTimestamp`,
 * `backupsLogPath`, `backupsLogFolder` and `backupsLogLine` are also checked on their own, with
 * fixed inputs.
 */
#include "BackupsLog.h"
#include "FakePlatform.h"
#include "ReplaceText.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace
{

// Records what a run shows, as the results window would.
struct RecordingWindow : ResultsWindow {
    // Each override appends one string here, and tests compare the whole list, so both order and
    // exact wording matter.
    QStringList calls;
    void addResultRow(const QString& path, bool binary) override
    {
        calls << (binary ? "binary row " : "row ") + path;
    }
    void createTextHolder(qsizetype holder) override
    {
        calls << "create " + QString::number(holder);
    }
    void setTextHolder(qsizetype holder, const EncodedText& text) override
    {
        calls << "holder " + QString::number(holder) + " " + text.toString();
    }
};

} // namespace

class TestReplaceText : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_logFolder;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Returns no lines when the log is missing; the text is split on CRLF and the empty piece
    // after the final line ending is dropped, so "earlier line\r\nX\r\n" gives two lines.
    QStringList logLines() const
    {
        if (!QFile::exists(m_logFolder + "/backups.log"))
            return {};
        const QString text = QString::fromUtf8(readBytes(m_logFolder + "/backups.log"));
        QStringList lines = text.split("\r\n");
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The line without its timestamp, which is checked on its own.
    static QString withoutTimestamp(const QString& line)
    {
        // Keeps what follows the first " - ", so "[T - /d/f.txt] - a was replace to b" becomes
        // "[/d/f.txt] - a was replace to b".
        return "[" + line.mid(line.indexOf(" - ") + 3);
    }

private Q_SLOTS:
    void init()
    {
        m_logFolder = path("log");
        QDir().mkpath(m_logFolder);
        QFile::remove(m_logFolder + "/backups.log");
        // The log path is taken from `TEMP` first, so this sends every log of the test into the
        // fresh folder.
        qputenv("TEMP", m_logFolder.toUtf8());
    }

    void timestampFollowsTheLocale()
    {
        const QDateTime evening(QDate(2026, 12, 7), QTime(19, 53, 8));
        QCOMPARE(backupsLogTimestamp(evening, QLocale("en_US")),
                 QStringLiteral("12/7/2026 7:53:08 PM"));
        QCOMPARE(backupsLogTimestamp(evening, QLocale("de_DE")),
                 QStringLiteral("07.12.2026 19:53:08"));
        QCOMPARE(backupsLogTimestamp(evening, QLocale("en_GB")),
                 QStringLiteral("07/12/2026 19:53:08"));
        const QDateTime midnight(QDate(2026, 12, 7), QTime(0, 0));
        // At midnight only the date is expected, with no time part.
        QCOMPARE(backupsLogTimestamp(midnight, QLocale("en_US")), QStringLiteral("12/7/2026"));
    }

    void logFolderFallsBackFromTempToTmpdir()
    {
        qputenv("TEMP", "/from/temp");
        qputenv("TMPDIR", "/from/tmpdir");
        QCOMPARE(backupsLogPath(), QStringLiteral("/from/temp/backups.log"));
        // A `TEMP` that is set but empty is passed over for `TMPDIR`.
        qputenv("TEMP", "");
        QCOMPARE(backupsLogPath(), QStringLiteral("/from/tmpdir/backups.log"));
        qunsetenv("TEMP");
        qunsetenv("TMPDIR");
        // Not the shared temporary folder: the user's own state folder.
        qputenv("XDG_STATE_HOME", "/home/ann/state");
        QCOMPARE(backupsLogFolder(), QStringLiteral("/home/ann/state/tallowmere"));
        qunsetenv("XDG_STATE_HOME");
        // With neither variable set, the folder falls back to `.local/state/tallowmere` under the
        // home folder.
        QCOMPARE(backupsLogFolder(), QDir::homePath() + "/.local/state/tallowmere");
    }

    void logLinesAreExact()
    {
        QCOMPARE(backupsLogLine("T", "/d/f.txt", {"a", "b"}, true),
                 QStringLiteral("[T - /d/f.txt] - a was replace to b"));
        QCOMPARE(backupsLogLine("T", "/d/f.txt", {"Cat", ""}, false),
                 QStringLiteral("[T - /d/f.txt] - No match found for Cat to "));
    }

    void twoSetsOverThreeFilesLogSixLinesGroupedByFile()
    {
        writeBytes(m_logFolder + "/backups.log", "earlier line\r\n");
        FakePlatform platform;
        RecordingWindow window;
        ResultTexts results;
        const PreparedSets sets(FindReplaceSets{{"a", "b"}, {"\u00E9", "e"}});
        ReplaceContext context{platform, sets, window, results};
        const QStringList files = {path("1.txt"), path("2.txt"), path("3.txt")};
        writeBytes(files[0], "aaa");
        // These are the UTF-8 bytes of "céf", so the second set matches only in this file.
        writeBytes(files[1], "c\xC3\xA9"
                             "f");
        writeBytes(files[2], "xyz");
        for (int i = 0; i < 3; ++i)
            QVERIFY(ReplaceTextInFile2(files[i], i + 1, context));

        const QStringList lines = logLines();
        // One earlier line plus 3 files × 2 sets gives 7; the new lines follow the old one,
        // grouped by file and then by set order.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("earlier line"));
        const QStringList expected = {"[" + files[0] + "] - a was replace to b",
                                      "[" + files[0] + "] - No match found for \u00E9 to e",
                                      "[" + files[1] + "] - No match found for a to b",
                                      "[" + files[1] + "] - \u00E9 was replace to e",
                                      "[" + files[2] + "] - No match found for a to b",
                                      "[" + files[2] + "] - No match found for \u00E9 to e"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(withoutTimestamp(lines[i + 1]), expected[i]);
        // Only the start of the current timestamp is compared, because the exact time of the write
        // is not known.
        QVERIFY(
            lines[1].startsWith("[" + backupsLogTimestamp(QDateTime::currentDateTime()).left(6)));

        // The first file's holder 0 is set without a create call, and each later file gets
        // "create" before its holder; the holder number is the file number given minus one.
        QCOMPARE(window.calls,
                 QStringList({"row " + files[0], "holder 0 bbb", "row " + files[1], "create 1",
                              "holder 1 cef", "row " + files[2], "create 2", "holder 2 xyz"}));
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[1].newText.bytes(), QByteArray("cef"));
        QVERIFY(!results[1].unchanged);
        // "xyz" matches neither set, so its result is marked unchanged.
        QVERIFY(results[2].unchanged);
        // The run never writes the files.
        QCOMPARE(readBytes(files[0]), QByteArray("aaa"));
        QCOMPARE(readBytes(files[1]), QByteArray("c\xC3\xA9"
                                                 "f"));
    }

    // Kept for one report at the end of the run, not one per set per file.
    void unwritableLogIsCountedAndTheTextStillChanges()
    {
        // This folder does not exist, so every log write fails.
        qputenv("TEMP", path("no-such-folder").toUtf8());
        FakePlatform platform;
        RecordingWindow window;
        ResultTexts results;
        const PreparedSets sets(FindReplaceSets{{"x", "y"}, {"a", "b"}});
        ReplaceContext context{platform, sets, window, results};
        writeBytes(path("f.txt"), "abc");
        writeBytes(path("g.txt"), "xa");
        QVERIFY(ReplaceTextInFile2(path("f.txt"), 1, context));
        QVERIFY(ReplaceTextInFile2(path("g.txt"), 2, context));
        QVERIFY(platform.messages().isEmpty());
        // 2 files × 2 sets give 4 lost lines; they are counted for a single report, not shown
        // through the platform.
        QCOMPARE(context.lostLogLines.count, 4);
        QCOMPARE(context.lostLogLines.firstStatement, 112);
        QVERIFY(context.lostLogLines.description().startsWith(
            "4 lines of the backups log were not written: Cannot write the backups log"));
        QVERIFY(context.lostLogLines.description().contains("No such file or directory"));
        QCOMPARE(results.value(0).newText.bytes(), QByteArray("bbc"));
        // The sets apply in order: "xa" becomes "ya" through x→y, then "yb" through a→b.
        QCOMPARE(results.value(1).newText.bytes(), QByteArray("yb"));
    }

    void unreadableMissingOrEmptyFilesGetNoResult()
    {
        FakePlatform platform;
        platform.expectMessage();
        RecordingWindow window;
        ResultTexts results;
        const PreparedSets sets(FindReplaceSets{{"a", "b"}});
        ReplaceContext context{platform, sets, window, results};
        QDir().mkpath(path("a-folder"));
        writeBytes(path("empty.txt"), "");
        // The folder's failure shows the one expected message; the missing file and the empty file
        // then return false as well.
        QVERIFY(!ReplaceTextInFile2(path("a-folder"), 1, context));
        QVERIFY(platform.messages()[0].text.contains("at line 100\r\r"));
        QVERIFY(!ReplaceTextInFile2(path("missing.txt"), 1, context));
        QVERIFY(!ReplaceTextInFile2(path("empty.txt"), 1, context));
        // None of the three files reached the window, the results or the log.
        QVERIFY(window.calls.isEmpty());
        QVERIFY(results.isEmpty());
        QVERIFY(logLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReplaceText)
#include "TestReplaceText.moc"
