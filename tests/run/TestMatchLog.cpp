#include "app/MainWindow.h"
#include "files/FileList.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "run/FileRun.h"
#include "run/MatchLog.h"
#include "sets/SetList.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

mode_t modeOf(const QString& path)
{
    struct stat status {
    };
    lstat(encodePath(path).constData(), &status);
    return status.st_mode & 07777;
}

// The failure of one append, or "" when it succeeded.
QString appendFailure(const QStringList& lines)
{
    try {
        appendToMatchLog(lines);
        return {};
    } catch (const Failure& failure) {
        return failure.description();
    }
}

} // namespace

class TestMatchLog : public TestWithFolder
{
    Q_OBJECT

private:
    QString log() const { return path("log/backups.log"); }

private Q_SLOTS:
    void init()
    {
        QDir(path("log")).removeRecursively();
        QDir().mkpath(path("log"));
        qputenv("TEMP", path("log").toUtf8());
    }

    // A log that is not a regular file is refused at once: never waited on, never fed.
    void aLogThatIsNoFileNeverHangs()
    {
        QCOMPARE(mkfifo(encodePath(log()).constData(), 0600), 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(appendFailure({"line"}).contains("it is not a regular file"));
        // With a reader on the pipe, opening succeeds; the line must still not go in.
        const int reader = open(encodePath(log()).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(appendFailure({"line"}).contains("it is not a regular file"));
        char byte;
        QVERIFY(read(reader, &byte, 1) <= 0); // nothing came down the pipe
        close(reader);
        QFile::remove(log());

        QCOMPARE(mknod(encodePath(log()).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        QVERIFY(appendFailure({"line"}).contains("it is not a regular file"));
        QFile::remove(log());

        QDir().mkpath(log());
        QVERIFY(appendFailure({"line"}).contains(log()));
        QVERIFY(clock.elapsed() < 5000);
    }

    // Without TEMP and TMPDIR the log is the user's own, out of a shared folder's reach.
    void theLogIsPrivateToItsUser()
    {
        qunsetenv("TEMP");
        qunsetenv("TMPDIR");
        qputenv("XDG_STATE_HOME", path("state").toUtf8());
        QCOMPARE(appendFailure({"first"}), QString());
        const QString privateLog = path("state/tallowmere/backups.log");
        QCOMPARE(readBytes(privateLog), QByteArray("first\r\n"));
        QCOMPARE(modeOf(privateLog), mode_t(0600));
        QCOMPARE(modeOf(path("state/tallowmere")), mode_t(0700));
        qunsetenv("XDG_STATE_HOME");

        // In a shared folder: a log planted by another user, or a link, is not written to.
        qputenv("TEMP", path("log").toUtf8());
        writeBytes(log(), "theirs\r\n");
        QCOMPARE(chown(encodePath(log()).constData(), 4242, 4242), 0);
        QVERIFY(appendFailure({"ours"}).contains("belongs to another user"));
        QCOMPARE(readBytes(log()), QByteArray("theirs\r\n"));
        QFile::remove(log());
        writeBytes(path("victim.txt"), "keep\n");
        QVERIFY(QFile::link(path("victim.txt"), log()));
        QVERIFY(appendFailure({"ours"}).contains("symbolic link"));
        QCOMPARE(readBytes(path("victim.txt")), QByteArray("keep\n"));

        QFile::remove(log());
        QCOMPARE(appendFailure({"new"}), QString());
        QCOMPARE(modeOf(log()), mode_t(0600));
    }

    void aLineCannotBeForged()
    {
        const QString line = matchLogLine("T", decodePath("/d/evil\n[T - /etc/passwd\xFF.txt"),
                                          {"a\r\n[T - /x] - b", "c\nd"}, true);
        QVERIFY(!line.contains(u'\n') && !line.contains(u'\r'));
        QCOMPARE(line, QStringLiteral("[T - /d/evil\\n[T - /etc/passwd\\xFF.txt] - "
                                      "a\\r\\n[T - /x] - b was replace to c\\nd"));
        QCOMPARE(appendFailure({line}), QString());
        QCOMPARE(readBytes(log()).count("\r\n"), 1);
    }

    // A write that stops half way (a full disk) leaves no half line behind.
    void aFailedAppendIsCutBackToTheLastWholeLine()
    {
        writeBytes(log(), "earlier line\r\n");
        QString failure;
        withFileSizeLimit(40, [&] {
            failure = appendFailure({QString(20, u'x'), QString(20, u'y')});
        });
        QVERIFY(failure.contains("File too large"));
        QCOMPARE(readBytes(log()), QByteArray("earlier line\r\n"));

        // The same through the batch command, with the disk's own words.
        writeBytes(path("file.txt"), "abc");
        const QProcessEnvironment environment = withFault("log-enospc");
        const BatchProcess batch =
            runBatch({"--find", "a", "--replace", "b", path("file.txt")}, environment);
        QCOMPARE(batch.status, 1);
        QVERIFY2(batch.errors.contains("1 line of the backups log was not written") &&
                     batch.errors.contains("No space left on device"),
                 batch.errors.constData());
        QCOMPARE(readBytes(log()), QByteArray("earlier line\r\n"));
    }

    // 3 files with 2 sets: one box for the run, not six, and the results are whole.
    void theWindowsTellOnceARunThatTheLogFailed()
    {
        QDir().mkpath(log()); // a folder where the log should be
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        form.setList().appendSets({{"a", "b"}, {"x", "y"}});
        for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
            writeBytes(path(name), "ax");
            form.fileList().appendFileEntry(path(name));
        }
        platform.expectMessage();
        control<QPushButton>(form, "startButton")->click();
        QCOMPARE(platform.messages().size(), 1);
        const auto box = platform.messages()[0];
        QCOMPARE(box.title, QStringLiteral("Application Error"));
        QVERIFY2(box.text.startsWith("6 lines of the backups log were not written"),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(log()));
        QVERIFY(box.text.contains("ReplaceText.ReplaceTextInFile2 at line 110\r\r"));
        QVERIFY(form.results()->isVisible());
        QCOMPARE(form.resultsModel().count(), 3);
        QCOMPARE(form.resultsModel().at(2).newText.bytes(), QByteArray("by"));
    }
};

QTEST_MAIN(TestMatchLog)
#include "TestMatchLog.moc"
