#include "batch/BatchCommand.h"
#include "batch/Output.h"
#include "matching/ChangeMap.h"
#include "support/Paths.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QTest>
#include <sys/stat.h>

namespace
{

struct Outcome {
    int status;
    QString out;
    QString errors;
    QByteArray outBytes; // a diff holds each file's own bytes
    QString summary;
};

} // namespace

// The batch command saves, diffs or tells of only what it was asked to and what was
// answered, and every way of running it tells the same of each file.
class TestConsent : public TestWithFolder
{
    Q_OBJECT

private:
    // A run whose --ask questions are answered from `answers`, a line each; then no more.
    Outcome run(const QStringList& arguments, const QList<QByteArray>& answers = {})
    {
        QList<QByteArray> left = answers;
        BufferOutput out;
        BufferOutput errors;
        BatchCommand command(out, errors);
        command.readAnswer = [&]() -> std::optional<QByteArray> {
            if (left.isEmpty())
                return std::nullopt;
            return left.takeFirst();
        };
        const int status = command.run(QStringList{"tallowmere-batch", "--no-log"} + arguments);
        QString problems = errors.text();
        const QString summary = takeSummary(problems);
        return {status, out.text(), problems, out.bytes(), summary};
    }

private Q_SLOTS:
    // A replacement that puts in what was there is no change: it is not asked about, and the
    // summary tells it apart, the same with and without --ask.
    void aReplacementThatChangesNothingIsNoChange()
    {
        writeBytes(path("same/a.txt"), "Foo foo FOO\n");
        writeBytes(path("same/b.txt"), "q\n");
        const QStringList sets = {"--find", "foo", "--replace", "Foo", "--ignore-case",
                                  "--find", "q",   "--replace", "q"};
        const Outcome dry = run(sets + QStringList{path("same")});
        QCOMPARE(dry.summary, QStringLiteral("1 of 2 files would change: 4 replacements, 2 of "
                                             "them changed nothing, by 2 of 2 sets\n"
                                             "not changed: 1 unchanged\n"));
        const Outcome asked = run(sets + QStringList{"--ask", path("same")}, {"y", "n"});
        QCOMPARE(asked.errors.count("Make this change"), 2);
        QVERIFY(asked.errors.contains("-Foo [-foo-] FOO\n+Foo {+Foo+} FOO\n"));
        QVERIFY(asked.errors.contains("-Foo foo [-FOO-]\n+Foo foo {+Foo+}\n"));
        QCOMPARE(asked.summary, QStringLiteral("1 of 2 files would change: 4 replacements, 2 of "
                                               "them changed nothing, by 2 of 2 sets, 1 left "
                                               "out\nnot changed: 1 unchanged\n"));
        // A plain set that changes every place names no replacement that changed nothing.
        QVERIFY(
            run({"--find", "o", "--replace", "0", path("same")})
                .summary.startsWith("1 of 2 files would change: 4 replacements by 1 of 1 sets\n"));
    }

    // y, n, a, d and q, a line at a time; an answer it does not know is explained and asked
    // again.
    void askTakesAnAnswerForEachChange()
    {
        const QString folder = path("asked");
        writeBytes(folder + "/1.txt", "a a\na a\n");
        writeBytes(folder + "/2.txt", "a a a\n");
        writeBytes(folder + "/3.txt", "a\n");
        writeBytes(folder + "/4.txt", "a a\n");
        writeBytes(folder + "/5.txt", "a\n");
        const QStringList replace = {"--find", "a", "--replace", "b", "--ask", "--write"};
        Outcome asked = run(replace + QStringList{folder + "/1.txt"}, {"y", "what?", "n", "a"});
        QCOMPARE(asked.status, 0);
        QCOMPARE(readBytes(folder + "/1.txt"), QByteArray("b a\nb b\n"));
        QVERIFY(asked.errors.contains("y: make this change, n: leave it out"));
        QVERIFY(asked.errors.contains(folder + "/1.txt:2:\n-[-a-] a\n+{+b+} a\n"));

        asked = run(replace + QStringList{folder + "/2.txt", folder + "/3.txt", folder + "/4.txt",
                                          folder + "/5.txt"},
                    {"d", "y", "q"});
        QCOMPARE(asked.status, 0);
        QCOMPARE(readBytes(folder + "/2.txt"), QByteArray("a a a\n"));
        QVERIFY(asked.out.contains("unchanged: " + folder + "/2.txt"));
        QCOMPARE(readBytes(folder + "/3.txt"), QByteArray("b\n"));
        QCOMPARE(readBytes(folder + "/4.txt"), QByteArray("a a\n"));
        QCOMPARE(readBytes(folder + "/5.txt"), QByteArray("a\n"));
        QVERIFY(!asked.out.contains("5.txt")); // after q, not even read
        // The totals count what was answered: the replacements found, those left out, and
        // the file after q.
        QCOMPARE(asked.summary,
                 QStringLiteral("1 of 4 files changed: 6 replacements by 1 of 1 sets, 5 left out\n"
                                "not changed: 2 unchanged, 1 not processed\n"));
    }

    // A question names the line as the file counts them, shows it as the file holds it and
    // with only this change made, and ends in a line break with its answer.
    void askShowsEachChangeInItsLine()
    {
        const QString file = path("lines.txt");
        writeBytes(file, "x\ry\r\nz\nto a or a\rend a");
        const Outcome asked =
            run({"--find", "a", "--replace", "AA", "--ask", file}, {"y", "n", "n"});
        QCOMPARE(asked.status, 0);
        QVERIFY2(asked.errors.startsWith(file +
                                         ":4:\n-to [-a-] or a\n+to {+AA+} or a\n"
                                         "Make this change [y,n,a,d,q]? y\n" +
                                         file + ":4:\n-to a or [-a-]\n+to a or {+AA+}\n"),
                 qPrintable(asked.errors));
        QVERIFY(asked.errors.contains(file + ":5:\n-end [-a-]\n+end {+AA+}\n"
                                             "Make this change [y,n,a,d,q]? n\n"));
        QVERIFY(asked.errors.endsWith("\n"));
        QVERIFY(asked.out.contains("would change: " + file));

        // A byte-order mark is no character of the first line.
        writeBytes(file, "\xEF\xBB\xBF"
                         "a b\n");
        QVERIFY(run({"--find", "a", "--replace", "b", "--ask", file}, {"n"})
                    .errors.startsWith(file + ":1:\n-[-a-] b\n"));

        // A long line is shown around its change; a character is never cut in two.
        writeBytes(file, QString(300, u'\u00E9').toUtf8() + "a" + QString(300, u'\u00E9').toUtf8());
        const Outcome long_ = run({"--find", "a", "--replace", "b", "--ask", file}, {"n"});
        const QString dots(QChar(0x2026));
        QVERIFY(long_.errors.contains("\n-" + dots + QString(60, u'\u00E9') + "[-a-]" +
                                      QString(60, u'\u00E9') + dots + "\n"));
    }

    // Changes the run could not follow one by one are never made without being asked: the
    // file is named, and left as it is.
    void askRefusesAFileWhoseChangesItCannotShow()
    {
        const QString many = path("many.txt");
        const QByteArray manyBytes = QByteArray("a ").repeated(qsizetype(MaxChangeSpans) + 1);
        writeBytes(many, manyBytes);
        // Each of these sets changes the whole text again: too costly to follow.
        const QString chained = path("chained.txt");
        const QByteArray chainedBytes = QByteArray("c0").repeated(150'000);
        writeBytes(chained, chainedBytes);
        QStringList chain;
        for (int set = 0; set < 81; ++set)
            chain << "--find" << QStringLiteral("c%1").arg(set) << "--replace"
                  << QStringLiteral("c%1").arg(set + 1);
        for (const char* mode : {"--write", "--diff"}) {
            Outcome asked = run({"--find", "a", "--replace", "b", "--ask", mode, many}, {"a"});
            QCOMPARE(asked.status, 1);
            QVERIFY(asked.errors.contains("cannot ask about the changes of \"" + many + "\""));
            QVERIFY(!asked.out.contains("changed"));
            QCOMPARE(readBytes(many), manyBytes);
            asked = run(chain + QStringList{"--ask", mode, chained}, {"a"});
            QCOMPARE(asked.status, 1);
            QVERIFY(asked.errors.contains("cannot ask about the changes of \"" + chained + "\""));
            QCOMPARE(readBytes(chained), chainedBytes);
        }
    }

    // Too few answers (a closed input, a short pipe) leave the rest out, as q does, and the
    // run says how many were left unanswered and fails, so that a script learns of it.
    void answersThatEndTooSoonLeaveTheRestOutAndFail()
    {
        writeBytes(path("first.txt"), "a a a\n");
        writeBytes(path("second.txt"), "a c\n");
        const QStringList arguments = {"--find", "a",       "--replace",       "b",
                                       "--find", "c",       "--replace",       "d",
                                       "--ask",  "--write", path("first.txt"), path("second.txt")};
        Outcome asked = run(arguments, {"y"});
        QCOMPARE(asked.status, 1);
        QCOMPARE(readBytes(path("first.txt")), QByteArray("b a a\n"));
        QCOMPARE(readBytes(path("second.txt")), QByteArray("a c\n"));
        // The file not read may hold what the second set finds.
        QVERIFY2(asked.summary.endsWith("set 2 (c to d) matched nothing in the files that were "
                                        "read and did not fail\n"),
                 qPrintable(asked.summary));
        QVERIFY2(asked.errors.contains("the answers ended before every change was answered: 2 "
                                       "changes of \"" +
                                       path("first.txt") +
                                       "\" were left out, and 1 file after it was not "
                                       "processed."),
                 qPrintable(asked.errors));
        asked = run(arguments, {});
        QCOMPARE(asked.status, 1);
        QCOMPARE(readBytes(path("first.txt")), QByteArray("b a a\n"));
        // Every change answered: all went well, though nothing more could be read.
        asked =
            run({"--find", "a", "--replace", "b", "--ask", "--write", path("second.txt")}, {"y"});
        QCOMPARE(asked.status, 0);
        QVERIFY(!asked.errors.contains("answers ended"));
    }

    // A dry run, a diff and a save tell the same of a file whose new text its encoding
    // cannot hold; with --ask, only the changes made decide it.
    void dryRunDiffAndWriteAgree()
    {
        const QString file = path("cp1252.txt");
        const QByteArray bytes = "caf\xE9 a\n";
        writeBytes(file, bytes);
        const QString refused = "Cannot save the file \"" + file +
                                "\": its new text has "
                                "characters that "
                                "Windows-1252 cannot "
                                "represent.";
        for (const QStringList& mode : QList<QStringList>{{}, {"--diff"}, {"--write"}}) {
            const Outcome outcome =
                run(QStringList{"--find", "a", "--replace", "\u03A9"} + mode + QStringList{file});
            QCOMPARE(outcome.status, 1);
            QCOMPARE(outcome.errors.count(refused), 1);
            QVERIFY(!outcome.out.contains("change"));
            QVERIFY(!outcome.out.contains("+++"));
            QCOMPARE(readBytes(file), bytes);
        }
        const QStringList sets = {"--find", "a", "--replace", "\u03A9",
                                  "--find", "f", "--replace", "F"};
        const QList<QByteArray> onlyTheF = {"n", "y", "n"};
        QVERIFY(
            run(sets + QStringList{"--ask", file}, onlyTheF).out.contains("would change: " + file));
        const Outcome diff = run(sets + QStringList{"--ask", "--diff", file}, onlyTheF);
        QCOMPARE(diff.status, 0);
        QVERIFY(diff.outBytes.contains("-caf\xE9 a\n+caF\xE9 a\n"));
        QCOMPARE(run(sets + QStringList{"--ask", "--write", file}, onlyTheF).status, 0);
        QCOMPARE(readBytes(file), QByteArray("caF\xE9 a\n"));
    }

    // The history of saves and the backups log are never input, though they lie in the
    // folder chosen: a second run leaves the first one's backups, manifest and log lines as
    // they were, and naming one is refused.
    void theHistoryAndTheLogAreNeverInput()
    {
        const QString root = path("own");
        writeBytes(root + "/a.txt", "colour\n");
        QDir().mkpath(root + "/tmp");
        QProcessEnvironment environment;
        environment.insert("XDG_STATE_HOME", root + "/state");
        environment.insert("TEMP", root + "/tmp");
        QCOMPARE(runBatch({"--find", "colour", "--replace", "color", "--write", root}, environment)
                     .status,
                 0);
        const QString saves = root + "/state/tallowmere/saves";
        const QStringList kept = QDir(saves).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(kept.size(), 1);
        const QString save = saves + "/" + kept.first();
        const QMap<QString, QByteArray> before = {
            {save + "/manifest", readBytes(save + "/manifest")},
            {save + "/1", readBytes(save + "/1")},
            {root + "/tmp/backups.log", readBytes(root + "/tmp/backups.log")}};
        QCOMPARE(before[save + "/1"], QByteArray("colour\n"));

        const BatchProcess second = runBatch({"--find", "o", "--replace", "0", "--find", "color",
                                              "--replace", "hue", "--write", root},
                                             environment);
        QCOMPARE(second.status, 0);
        QCOMPARE(second.out,
                 QByteArray("changed: " + root.toUtf8() + "/a.txt (1 of 2 sets matched)\n"));
        QCOMPARE(readBytes(save + "/manifest"), before[save + "/manifest"]);
        QCOMPARE(readBytes(save + "/1"), before[save + "/1"]);
        QVERIFY(readBytes(root + "/tmp/backups.log").startsWith(before[root + "/tmp/backups.log"]));

        for (const QString& named : {root + "/tmp/backups.log", save + "/manifest", saves}) {
            const BatchProcess refused =
                runBatch({"--find", "o", "--replace", "0", "--write", named}, environment);
            QCOMPARE(refused.status, 1);
            QVERIFY2(refused.errors.contains("which is never processed"),
                     refused.errors.constData());
        }
        QCOMPARE(readBytes(save + "/manifest"), before[save + "/manifest"]);
    }

    // The filters choose the same files however the folder is written, walk folders whose
    // names hold wildcard characters like any other, and never take Git's own files.
    void filtersChooseTheSameFilesHoweverTheFolderIsWritten()
    {
        const QString root = path("chosen");
        for (const char* name : {"q?x/a.md", "s*x/a.md", "b[x]/a.md", "bs\\x/a.md", "plain/a.md",
                                 "sub/b.md", "sub/.git", ".git"})
            writeBytes(root + "/" + name, "colour\n");
        const QStringList operands = {root, root + "//", root + "/./", root + "/../chosen"};
        for (const QString& operand : operands) {
            const Outcome outcome =
                run({"--find", "colour", "--replace", "color", "--include", "*.md", "--include",
                     ".git", "--exclude", "/plain/", "--exclude", "/sub/b.md", operand});
            QCOMPARE(outcome.status, 0);
            QCOMPARE(outcome.out.count("would change: "), 4);
            QVERIFY2(!outcome.out.contains(".git") && !outcome.out.contains("plain") &&
                         !outcome.out.contains("b.md"),
                     qPrintable(outcome.out));
            QVERIFY(outcome.out.contains("q?x/a.md") && outcome.out.contains("b[x]/a.md"));
        }
    }

    // A folder the filters leave out is not read, so it is not reported as unreadable.
    void aFolderLeftOutIsNotRead()
    {
        const QString root = path("unread");
        writeBytes(root + "/ok/a.txt", "colour\n");
        writeBytes(root + "/secret/b.txt", "colour\n");
        QVERIFY(QFile::setPermissions(root + "/secret", {}));
        chmod(encodePath(m_dir.path()).constData(), 0755); // for the ordinary user below
        const QString someoneElse = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        const QStringList replace = {"--no-log", "--find", "colour", "--replace", "color"};
        const BatchProcess excluded =
            runBatch(replace + QStringList{"--exclude", "secret/", root}, {}, someoneElse);
        QCOMPARE(excluded.status, 0);
        QCOMPARE(excluded.errors, QByteArray());
        const BatchProcess all = runBatch(replace + QStringList{root}, {}, someoneElse);
        QCOMPARE(all.status, 1);
        QVERIFY(all.errors.contains("cannot read the folder"));
        QVERIFY(QFile::setPermissions(root + "/secret",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Ignore rules that cannot be read stop the run before any file, and it says so; rules
    // files that are no files are passed over and named.
    void gitIgnoreProblemsAreToldAsTheyAre()
    {
        const QStringList replace = {"--no-log", "--find",       "colour", "--replace",
                                     "color",    "--git-ignore", "--write"};
        const QString broken = path("broken");
        QDir().mkpath(broken);
        git(broken, {"init", "-q"});
        writeBytes(broken + "/a.txt", "colour\n");
        writeBytes(broken + "/.git/config", "[core\n");
        Outcome outcome = run(replace + QStringList{broken});
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.errors.contains("could not be read") &&
                     outcome.errors.contains("Nothing was processed."),
                 qPrintable(outcome.errors));
        QCOMPARE(readBytes(broken + "/a.txt"), QByteArray("colour\n"));

        const QString locked = path("locked");
        QDir().mkpath(locked);
        git(locked, {"init", "-q"});
        writeBytes(locked + "/a.txt", "colour\n");
        writeBytes(locked + "/.gitignore", "*.log\n");
        QCOMPARE(system(qPrintable("chown -R 65534:65534 '" + locked + "' && chmod 000 '" + locked +
                                   "/.gitignore'")),
                 0);
        // A dry run, as an ordinary user (for whom permissions hold).
        chmod(encodePath(m_dir.path()).constData(), 0755);
        QProcessEnvironment home;
        home.insert("HOME", locked);
        const BatchProcess unreadable =
            runBatch(replace.mid(0, replace.size() - 1) + QStringList{locked}, home,
                     "setpriv --reuid=65534 --regid=65534 --clear-groups");
        QCOMPARE(unreadable.status, 1);
        QCOMPARE(unreadable.out, QByteArray());
        QVERIFY2(unreadable.errors.contains("The ignore rules in \"" + locked.toUtf8() +
                                            "/.gitignore\" could not be read: Permission denied. "
                                            "Nothing was processed."),
                 unreadable.errors.constData());
        QCOMPARE(readBytes(locked + "/a.txt"), QByteArray("colour\n"));
        // Run by root, the same repository is another user's, which Git does not trust.
        outcome = run(replace + QStringList{locked});
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.errors.contains("Git does not trust the repository"));

        const QString fifo = path("fifo");
        QDir().mkpath(fifo);
        git(fifo, {"init", "-q"});
        writeBytes(fifo + "/a.txt", "colour\n");
        QCOMPARE(mkfifo(encodePath(fifo + "/.gitignore").constData(), 0644), 0);
        outcome = run(replace + QStringList{fifo});
        QCOMPARE(outcome.status, 0);
        QVERIFY(outcome.errors.contains(fifo + "/.gitignore\" was passed over: it is a FIFO"));
        QCOMPARE(readBytes(fifo + "/a.txt"), QByteArray("color\n"));
    }

    // A repository nested in a folder Git ignores is left out of a walk of the outer one,
    // and taken when it is the folder chosen.
    void aNestedRepositoryGoesWithTheFolderAroundIt()
    {
        const QString outer = path("outer");
        QDir().mkpath(outer + "/vendor/inner");
        git(outer, {"init", "-q"});
        git(outer + "/vendor/inner", {"init", "-q"});
        writeBytes(outer + "/.gitignore", "vendor/\n");
        writeBytes(outer + "/a.txt", "colour\n");
        writeBytes(outer + "/vendor/inner/b.txt", "colour\n");
        const QStringList replace = {"--find", "colour", "--replace", "color", "--git-ignore"};
        Outcome outcome = run(replace + QStringList{outer});
        QVERIFY(outcome.out.contains("a.txt") && !outcome.out.contains("b.txt"));
        outcome = run(replace + QStringList{outer + "/vendor/inner"});
        QVERIFY(outcome.out.contains("b.txt"));
    }

    // A sets file line with more pieces than a set takes is named on standard error, once.
    void aSetsFileLineWithPiecesLeftOutIsTold()
    {
        writeBytes(path("cut.sets"), "x,1,000\ny,2\n");
        writeBytes(path("numbers.txt"), "x y\n");
        const Outcome outcome = run({"--sets", path("cut.sets"), "--write", path("numbers.txt")});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(readBytes(path("numbers.txt")), QByteArray("1 2\n"));
        QCOMPARE(outcome.errors.count('\n'), 1);
        QVERIFY(outcome.errors.startsWith("tallowmere-batch: Line 1 of the sets file \"" +
                                          path("cut.sets") + "\" holds more than"));
    }
};

QTEST_MAIN(TestConsent)
#include "TestConsent.moc"
