/*
 * Checks that tallowmere-batch stays correct at the edges: hostile file names in diffs, several
 * names for one file, a closed output pipe, exact set texts, no-op rewrites, binary files,
 * unreadable inputs, interactive questions over pipes, and two runs racing on the same files. Most
 * tests run the tool through runBatch and check exit status, output lines and file bytes; some
 * drive it through QProcess, bash or patch directly. The helpers inodeOf and entryCount ask the
 * system, not Qt, so that file identity and raw names are seen as stored.
 */
#include "support/Paths.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// A failed stat leaves the zero-initialised struct, so the result is then 0.
ino_t inodeOf(const QString& path)
{
    struct stat status {
    };
    stat(encodePath(path).constData(), &status);
    return status.st_ino;
}

// Counted by the system: Qt's own listing turns names that are not UTF-8 into others.
qsizetype entryCount(const QString& folder)
{
    DIR* directory = opendir(encodePath(folder).constData());
    qsizetype count = 0;
    while (const dirent* entry = readdir(directory))
        count += entry->d_name[0] != '.';
    closedir(directory);
    return count;
}

// Same splitting as in the Git tests: empty lines, including the one after the last newline, are
// dropped.
QStringList lines(const QByteArray& out)
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestBatchSafety : public TestWithFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv("TEMP", m_dir.path().toUtf8()); }

    // A name cannot forge a header that patch would apply to another file.
    void diffQuotesNamesSoPatchPatchesTheRightFiles()
    {
        // Each name tries a different way to break a diff header: a space, a tab, a byte that is
        // not UTF-8, and a newline followed by a forged header naming victim.txt, which also
        // exists as a real file.
        const QList<QByteArray> names = {"a b.txt", "tab\there.txt", "odd\xFF.txt",
                                         "x.txt\n+++ victim.txt", "victim.txt"};
        // Two identical trees: patched gets the tool's diff applied by patch, expected gets a
        // direct --write.
        for (const char* tree : {"patched", "expected"}) {
            for (const QByteArray& name : names)
                writeBytes(pathWithBytes(path(tree), name), "fox\n");
        }
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const QStringList sets = {"--find", "fox", "--replace", "cat", "--no-log"};
        const BatchProcess diff = runBatch(sets + QStringList{"--diff", "patched"});
        QCOMPARE(diff.status, 0);
        // Names needing quoting are written in double quotes with C-style escapes, so the newline
        // appears as \n inside one header line.
        QVERIFY(diff.out.contains("--- \"a/patched/x.txt\\n+++ victim.txt\"\n"));
        // The byte 0xFF is written as the octal escape \377.
        QVERIFY(diff.out.contains("--- \"a/patched/odd\\377.txt\"\n"));
        QVERIFY(diff.out.contains("+++ \"b/patched/a b.txt\"\n"));
        QCOMPARE(runBatch(sets + QStringList{"--write", "expected"}).status, 0);

        QProcess patch;
        patch.setWorkingDirectory(m_dir.path());
        // -p1 strips the a/ and b/ prefixes, so the headers resolve to patched/... from the test
        // folder; --batch keeps patch from asking questions.
        patch.start("patch", {"-p1", "--quiet", "--batch"});
        patch.write(diff.out);
        patch.closeWriteChannel();
        QVERIFY(patch.waitForFinished());
        QCOMPARE(patch.exitCode(), 0);
        for (const QByteArray& name : names)
            QCOMPARE(readBytes(pathWithBytes(path("patched"), name)), QByteArray("cat\n"));
        QCOMPARE(entryCount(path("patched")), names.size()); // and no file made by patch
    }

    // However many names lead to a file, it is worked on, listed and saved once.
    void eachRealFileIsProcessedOnce()
    {
        // One real file reached four ways: by name twice, through its folder, and through a
        // symbolic link.
        const QString file = path("once/f.txt");
        writeBytes(file, "fox");
        QVERIFY(QFile::link(file, path("once/link.txt")));
        const BatchProcess batch =
            runBatch({"--find", "fox", "--replace", "cat", "--no-log", "--write", file,
                      path("once"), file, path("once/link.txt")});
        QCOMPARE(batch.status, 0);
        QCOMPARE(lines(batch.out), QStringList({"changed: " + file + " (1 of 1 sets matched)"}));
        QVERIFY(batch.errors.isEmpty());
    }

    // Reading the output's first line only must not stop the saving. (Long names, so that
    // the output is more than what is held back and what the pipe holds.)
    void aClosedStandardOutputDoesNotStopTheSaving()
    {
        // 240-character names over 300 files make the output far larger than any pipe or output
        // buffer, so writing stdout fails long before the work ends.
        const QString stem = "pipe/" + QString(240, u'n');
        for (int i = 0; i < 300; ++i)
            writeBytes(path(stem + QStringLiteral("%1.txt").arg(i, 3, 10, QChar(u'0'))),
                       QByteArray(2000, 'x') + "fox\n");
        QProcess shell;
        // head -c 1 reads one byte and exits, closing the pipe; pipefail makes the shell's exit
        // code the tool's own status rather than head's.
        shell.start("/bin/bash",
                    {"-c", "set -o pipefail; '" + QCoreApplication::applicationDirPath() +
                               "/tallowmere-batch' --write --no-log --find fox --replace cat '" +
                               path("pipe") + "' | head -c 1 >/dev/null"});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), 1);
        // The write failure is reported on standard error, yet every file below still ends with
        // cat.
        QVERIFY2(shell.readAllStandardError().contains("Broken pipe"), "no write error told");
        for (int i = 0; i < 300; ++i)
            QVERIFY(readBytes(path(stem + QStringLiteral("%1.txt").arg(i, 3, 10, QChar(u'0'))))
                        .endsWith("cat\n"));
    }

    // A leading U+FEFF and a non-breaking space reach the engine as they were typed.
    void setTextsReachTheEngineExactly()
    {
        // The file starts with the UTF-8 encoding of U+FEFF, and the find text is that character
        // itself; it must not be taken as a byte order mark and dropped.
        writeBytes(path("bom.txt"), "\xEF\xBB\xBFtext");
        BatchProcess batch = runBatch({"--find", QStringLiteral("\uFEFF"), "--replace", "",
                                       "--write", "--no-log", path("bom.txt")});
        QCOMPARE(batch.status, 0);
        QCOMPARE(readBytes(path("bom.txt")), QByteArray("text"));

        // The literal is split because 0 is a hex digit, and \xA0000 would be read as a single
        // escape.
        writeBytes(path("nbsp.txt"), "1 000 and 1\xC2\xA0"
                                     "000");
        batch = runBatch({"--find", QStringLiteral("\u00A0"), "--replace", "", "--write",
                          "--no-log", path("nbsp.txt")});
        QCOMPARE(batch.status, 0);
        // Only the non-breaking space goes; the ordinary space in 1 000 stays.
        QCOMPARE(readBytes(path("nbsp.txt")), QByteArray("1 000 and 1000"));
    }

    // Sets that undo each other leave the bytes as they were: unchanged, and not rewritten.
    void setsThatUndoEachOtherLeaveTheFileUnchanged()
    {
        // a becomes b, then b becomes a: axc goes to bxc and back to axc, so both sets match and
        // the text ends as it began.
        writeBytes(path("undo.txt"), "axc");
        const ino_t before = inodeOf(path("undo.txt"));
        const BatchProcess batch =
            runBatch({"--find", "a", "--replace", "b", "--find", "b", "--replace", "a", "--write",
                      "--no-log", path("undo.txt")});
        QCOMPARE(lines(batch.out),
                 QStringList({"unchanged: " + path("undo.txt") + " (2 of 2 sets matched)"}));
        // An equal inode shows no new file was put in the old one's place.
        QCOMPARE(inodeOf(path("undo.txt")), before);
    }

    void binaryFilesAreSkippedUnlessAskedFor()
    {
        // A PNG signature followed by two zero bytes; the length 13 is given so the zeros do not
        // end the string.
        const QByteArray png("\x89PNG\r\n\x1A\n\0\0fox", 13);
        writeBytes(path("bin/picture.png"), png);
        writeBytes(path("bin/text.txt"), "fox");
        const QStringList sets = {"--find", "fox", "--replace", "cat", "--write"};
        BatchProcess batch = runBatch(sets + QStringList{path("bin")});
        QCOMPARE(batch.status, 0);
        QVERIFY(lines(batch.out).contains("skipped (binary): " + path("bin/picture.png")));
        QCOMPARE(readBytes(path("bin/picture.png")), png);
        // The run has no --no-log, so it writes a log in the test folder, which must not name the
        // skipped file.
        QVERIFY(!readBytes(path("backups.log")).contains("picture.png"));

        // --binary on the file itself lets the replacement happen inside the binary bytes.
        batch = runBatch(sets + QStringList{"--binary", path("bin/picture.png")});
        QCOMPARE(batch.status, 0);
        QCOMPARE(readBytes(path("bin/picture.png")), QByteArray("\x89PNG\r\n\x1A\n\0\0cat", 13));
    }

    // What cannot be read is named on standard error, with exit status 1, never passed
    // over in silence. Run as an ordinary user, for whom permissions hold.
    void whatCannotBeReadIsAFailure()
    {
        const QString shared = path("shared");
        QDir().mkpath(shared + "/walk/closed");
        writeBytes(shared + "/unreadable.txt", "fox");
        writeBytes(shared + "/walk/closed/hidden-from-us.txt", "fox");
        writeBytes(shared + "/walk/open.txt", "fox");
        QCOMPARE(mkfifo(encodePath(shared + "/pipe").constData(), 0666), 0);
        // The folders are opened to everyone so that user 65534 can reach the files; only the two
        // chmod 0 entries stay closed to it.
        for (const QString& folder : {path(""), shared, shared + "/walk"})
            chmod(encodePath(folder).constData(), 0777);
        chmod(encodePath(shared + "/walk/open.txt").constData(), 0666);
        chmod(encodePath(shared + "/unreadable.txt").constData(), 0);
        chmod(encodePath(shared + "/walk/closed").constData(), 0);
        // A single 300-character name is longer than a name the file system accepts.
        const QString tooLong = shared + "/" + QString(300, u'n');

        QProcessEnvironment environment;
        // TEMP points at a folder the unprivileged user can write to.
        environment.insert("TEMP", shared);
        const BatchProcess batch =
            runBatch({"--find", "fox", "--replace", "cat", "--no-log", shared + "/unreadable.txt",
                      shared + "/pipe", "/dev/null", tooLong, shared + "/walk"},
                     environment, "setpriv --reuid=65534 --regid=65534 --clear-groups");
        const QString errors = QString::fromUtf8(batch.errors);
        QCOMPARE(batch.status, 1);
        QVERIFY2(errors.contains("unreadable.txt\": Permission denied"), qPrintable(errors));
        QVERIFY(errors.contains("pipe\": it is not a regular file"));
        QVERIFY(errors.contains("/dev/null\": it is not a regular file"));
        QVERIFY(errors.contains("File name too long"));
        QVERIFY(errors.contains("closed\": Permission denied"));
        // Without --write the one readable text file is reported as would change; all other inputs
        // appear only as errors.
        QCOMPARE(lines(batch.out),
                 QStringList({"would change: " + shared + "/walk/open.txt (1 of 1 sets matched)"}));
    }

    // A program that reads each question before it answers gets it: the question is out
    // before the answer is waited for, though standard error is a pipe.
    void askTalksToAProgramThroughPipes()
    {
        writeBytes(path("talk.txt"), "a a\n");
        QProcess batch;
        // Questions come on standard error, so that is the channel waited on and read.
        batch.setReadChannel(QProcess::StandardError);
        batch.start(
            QCoreApplication::applicationDirPath() + "/tallowmere-batch",
            {"--find", "a", "--replace", "b", "--ask", "--write", "--no-log", path("talk.txt")});
        QVERIFY(batch.waitForStarted());
        QByteArray told;
        for (const char* answer : {"y\n", "n\n"}) {
            // The loop reads until the prompt's end arrives; if the tool held the question back
            // until it got an answer, the wait would time out.
            while (!told.endsWith("[y,n,a,d,q]? ")) {
                QVERIFY2(batch.waitForReadyRead(5000), "no question came: " + told);
                told += batch.readAllStandardError();
            }
            // told is cleared so the next loop waits for a new question, not the one just
            // answered.
            told.clear();
            batch.write(answer);
        }
        QVERIFY(batch.waitForFinished(10000));
        QCOMPARE(batch.exitCode(), 0);
        // Two matches of a: the first is accepted with y, the second declined with n, giving b a.
        QCOMPARE(readBytes(path("talk.txt")), QByteArray("b a\n"));
    }

    // Two runs started together on the same files: whatever either says it changed, holds
    // its change.
    void twoRunsAtOnceLoseNoUpdate()
    {
        const QString folder = path("race");
        for (int i = 0; i < 200; ++i)
            writeBytes(folder + QStringLiteral("/f%1.txt").arg(i), "the fox and the dog\n");
        // Each save dawdles before its rename, so that the other run is sure to come by.
        const QProcessEnvironment slow = withFault("slow-rename");
        BatchProcess fox;
        BatchProcess dog;
        std::thread first([&] {
            fox = runBatch({"--find", "fox", "--replace", "cat", "--write", "--no-log", folder},
                           slow);
        });
        std::thread second([&] {
            dog = runBatch({"--find", "dog", "--replace", "cow", "--write", "--no-log", folder},
                           slow);
        });
        first.join();
        second.join();
        int changed = 0;
        for (const auto& [run, gone] : {std::pair(&fox, "fox"), std::pair(&dog, "dog")}) {
            for (const QString& line : lines(run->out)) {
                if (!line.startsWith("changed: "))
                    continue;
                ++changed;
                // mid(9) drops the nine characters of changed: and the section before " (" is the
                // path, e.g. changed: /t/race/f1.txt (1 of 1 sets matched) gives /t/race/f1.txt.
                const QString file = line.mid(9).section(" (", 0, 0);
                // A file reported changed must no longer hold that run's word, even if the other
                // run saved the same file later.
                QVERIFY2(!readBytes(file).contains(gone), qPrintable(file + " lost " + gone));
            }
        }
        // Every one of the 200 files is reported changed by at least one run.
        QVERIFY(changed >= 200);
        // Both runs exit 0 exactly when each reports all 200 files changed; a run that changed
        // fewer must say so with a non-zero status.
        QCOMPARE(fox.status == 0 && dog.status == 0, changed == 400);
    }
};

QTEST_GUILESS_MAIN(TestBatchSafety)
#include "TestBatchSafety.moc"
