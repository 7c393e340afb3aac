/*
 * Tests for the batch command. Most run it in-process through BatchCommand with buffered outputs;
 * the races on disk run it as a separate process, with fault environments that edit or swap files
 * at a chosen moment. Each test lays out the Tree files in a fresh subfolder of one temporary
 * directory. It checks exit codes, report lines, the summary split off standard error, the bytes
 * on disk, the backup log, and the history of saves used by undo and redo. It also checks that the
 * diffs apply with patch and git apply, and that results match a save made through the main
 * window.
 */
#include "app/MainWindow.h"
#include "batch/BatchArguments.h"
#include "batch/BatchCommand.h"
#include "batch/Output.h"
#include "batch/UnifiedDiff.h"
#include "files/FileList.h"
#include "results/ResultsWindow.h"
#include "sets/SetList.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"
#include "testsupport/RenameTree.h"

#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace
{

// One file per encoding the program keeps, all with something to replace.
const QMap<QString, QByteArray> Tree = {
    {"plain.txt", "the colour of the sea\nsecond line\n"},
    {"bom.txt", "\xEF\xBB\xBF"
                "colour\r\n"},
    {"sub/cp1252.txt", "caf\xE9 colour\r\n"},
    {"sub/le.txt", QByteArray("\xFF\xFE"
                              "c\0o\0l\0o\0u\0r\0",
                              14)},
    {"sub/deeper/be.txt", QByteArray("\xFE\xFF\0c\0o\0l\0o\0u\0r", 14)},
    {"untouched.txt", "nothing here\n"},
    {"~skipped.txt", "colour\n"},
};

// One in-process run's results.
struct Outcome {
    // As the tests expect it: 0 for a successful run, 1 when a file fails, 2 for a usage error.
    int status;
    QString out;
    // Standard error with the summary taken off its end.
    QString errors;
    QByteArray outBytes; // a diff holds each file's own bytes
    QString summary;     // the end of standard error, which sums the run up
};

// Log lines without their timestamps.
QStringList logLines(const QString& path, const QString& root)
{
    QStringList lines;
    // The log's lines end in CRLF; each keeps the text after its first " - ", and the tree's root
    // is removed from it, so runs in different folders compare equal.
    for (const QString& line : QString::fromUtf8(readBytes(path)).split("\r\n", Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf(" - ") + 3).remove(root);
    return lines;
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes every Tree entry under a new subfolder and returns that subfolder's path.
    QString tree(const QString& name)
    {
        const QString root = m_dir.filePath(name);
        for (auto it = Tree.begin(); it != Tree.end(); ++it)
            writeBytes(root + "/" + it.key(), it.value());
        return root;
    }

    // argv[0] is added in front, as a shell would pass it.
    Outcome batch(const QStringList& arguments)
    {
        BufferOutput out;
        BufferOutput errors;
        BatchCommand command(out, errors);
        const int status = command.run(QStringList{"tallowmere-batch"} + arguments);
        QString problems = errors.text();
        // takeSummary cuts the summary out of problems, leaving only warnings and errors in
        // Outcome::errors.
        const QString summary = takeSummary(problems);
        return {status, out.text(), problems, out.bytes(), summary};
    }

private Q_SLOTS:
    void init()
    {
        // Points TEMP at the temporary directory, where the tests below look for backups.log;
        // removing the log makes each test see only its own entries.
        qputenv("TEMP", m_dir.path().toUtf8());
        QFile::remove(m_dir.filePath("backups.log"));
    }

    void dryRunReportsAndWritesNothing()
    {
        const QString root = tree("dry");
        // Without --write, the run only reports.
        const Outcome outcome = batch({"--find", "colour", "--replace", "color", "--no-log", root});
        QCOMPARE(outcome.status, 0);
        // Sorting makes the check independent of walk order. "~skipped.txt" gives no line, so
        // seven files make six lines, with "unchanged" sorting before "would change" and bom.txt
        // first among the changes.
        QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], "unchanged: " + root + "/untouched.txt (0 of 1 sets matched)");
        QCOMPARE(lines[1], "would change: " + root + "/bom.txt (1 of 1 sets matched)");
        // A dry run leaves every file's bytes as they were.
        for (auto it = Tree.begin(); it != Tree.end(); ++it)
            QCOMPARE(readBytes(root + "/" + it.key()), it.value());
        QVERIFY(!QFile::exists(m_dir.filePath("backups.log")));
    }

    // Every run ends with its totals on standard error: what changed (or would), what did not
    // and why, and the sets that matched nothing. --quiet prints only the files that change
    // and the problems.
    void theRunIsSummedUpUnlessQuiet()
    {
        const QString root = tree("summed");
        // The NUL byte makes this file count as binary. With the six reported Tree files, that is
        // 7 files: 5 hold one "colour" each, untouched.txt has none, and this one is binary.
        writeBytes(root + "/data.bin", QByteArray("colour\0", 7));
        const QStringList sets = {"--find", "colour",    "--replace", "color",   "--find",
                                  "absent", "--replace", "x",         "--no-log"};
        Outcome outcome = batch(sets + QStringList{root});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.summary,
                 QStringLiteral("5 of 7 files would change: 5 replacements by 1 of 2 sets\n"
                                "not changed: 1 unchanged, 1 binary\n"
                                "set 2 (absent to x) matched nothing\n"));
        QVERIFY(outcome.out.contains("unchanged: "));

        // --quiet drops both the summary and the "unchanged" lines, leaving the 5 changes.
        outcome = batch(sets + QStringList{"--quiet", root});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.summary, QString());
        QCOMPARE(outcome.errors, QString());
        const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith("would change: "), qPrintable(line));

        // Only plain.txt of the two operands has a match, so 1 of 2 files changes.
        outcome =
            batch(sets + QStringList{"--write", root + "/plain.txt", root + "/untouched.txt"});
        QCOMPARE(outcome.summary,
                 QStringLiteral("1 of 2 files changed: 1 replacement by 1 of 2 sets\n"
                                "not changed: 1 unchanged\n"
                                "set 2 (absent to x) matched nothing\n"));
    }

    void writeSavesWhatTheWindowsSaveAndLogsTheSameLines()
    {
        const QString viaWindows = tree("windows");
        const QString viaBatch = tree("batch");
        // Three sets are saved through the main window; the batch run below gets the same sets
        // from three sources, in the same order.
        const FindReplaceSets sets = {{"colour", "color"}, {"o", "\u00F6"}, {"sea", "ocean"}};
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        form.setList().appendSets(sets);
        form.fileList().appendFileEntries(
            {viaWindows + "/plain.txt", viaWindows + "/bom.txt", viaWindows + "/sub/cp1252.txt",
             viaWindows + "/sub/le.txt", viaWindows + "/sub/deeper/be.txt",
             viaWindows + "/untouched.txt"});
        control<QPushButton>(form, "startButton")->click();
        // The save shows a message box, which the fake platform must expect first.
        platform.expectMessage();
        control<QPushButton>(*form.results(), "saveButton")->click();
        const QStringList windowsLog = logLines(m_dir.filePath("backups.log"), viaWindows);
        // The window's log is read and removed, so the batch run writes a fresh one.
        QFile::remove(m_dir.filePath("backups.log"));

        // The sets file holds "o" and a UTF-8 ö, split by the separator passed below.
        writeBytes(m_dir.filePath("sets.txt"), "o;\xC3\xB6\r\n");
        const Outcome outcome = batch({"--find", "colour", "--replace", "color", "--separator", ";",
                                       "--sets", m_dir.filePath("sets.txt"), "--find=sea",
                                       "--replace=ocean", "--write", viaBatch});
        QCOMPARE(outcome.status, 0);
        // "o" finds what "colour" put in, and stands in "colour": a chain, told as a warning.
        QCOMPARE(outcome.errors, QStringLiteral("warning: set 2 changes what set 1 put in\n"
                                                "warning: set 2's find text overlaps set 1's\n"));
        for (auto it = Tree.begin(); it != Tree.end(); ++it)
            QCOMPARE(readBytes(viaBatch + "/" + it.key()), readBytes(viaWindows + "/" + it.key()));
        // UTF-16LE "colour" becomes "cölör": a 2-byte BOM plus 5 characters of 2 bytes, 12 bytes
        // in all.
        QCOMPARE(readBytes(viaBatch + "/sub/le.txt"), QByteArray("\xFF\xFE"
                                                                 "c\0\xF6\0l\0\xF6\0r\0",
                                                                 12));

        QStringList batchLog = logLines(m_dir.filePath("backups.log"), viaBatch);
        QStringList sortedWindowsLog = windowsLog;
        // Both logs are sorted, because the two runs need not reach the files in the same order.
        batchLog.sort();
        sortedWindowsLog.sort();
        QCOMPARE(batchLog, sortedWindowsLog);
    }

    // A diff is a patch and nothing else, which both patch -p1 and git apply take: names
    // with git's a/ and b/, without "./"; what is not part of it goes to standard error.
    // 20,000 sets of one find text, each putting in what all the later ones find: every
    // pair is counted (nearly 200 million), only the first hundred named.
    void aListWhoseSetsAllMeetIsToldAtOnce()
    {
        QByteArray sets;
        // Set i replaces "a" with "ba" plus i, so what it puts in holds the "a" every later set
        // finds.
        for (int i = 0; i < 20'000; ++i)
            sets += "a,ba" + QByteArray::number(i) + "\r\n";
        writeBytes(m_dir.filePath("many.txt"), sets);
        writeBytes(m_dir.filePath("text.txt"), "a\n");
        const Outcome outcome =
            batch({"--sets", m_dir.filePath("many.txt"), "--no-log", m_dir.filePath("text.txt")});
        const QStringList warnings = outcome.errors.split(u'\n', Qt::SkipEmptyParts);
        // 100 named pairs plus one line that counts the rest.
        QCOMPARE(warnings.size(), 101);
        QCOMPARE(warnings.front(), "warning: set 2 changes what set 1 put in");
        // Pairs (later, earlier) in order: set 2 has one, set 3 two, ...: up to set 14, 91;
        // set 15 gives the last 9 of the hundred.
        QCOMPARE(warnings[99], "warning: set 15 changes what set 9 put in");
        // 20,000×19,999/2 is 199,990,000 pairs; naming 100 leaves 199,989,900.
        QCOMPARE(warnings.back(), "warning: and 199,989,900 more pairs of sets act on one another");
    }

    void diffAppliesWithPatchAndGitApply()
    {
        tree("diff");
        // A PNG signature followed by NULs, so the file is skipped as binary.
        writeBytes(m_dir.filePath("diff/picture.png"), QByteArray("\x89PNG\r\n\x1A\n\0\0", 10));
        // A second copy gets the same sets with --write below, and gives the bytes the patched
        // copies must reach.
        const QString expected = tree("expected");
        // Operands are relative to the current folder, so the diff's names start at "diff/".
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const QStringList arguments = {"--find",    "colour", "--replace",
                                       "color",     "--find", "second line\n",
                                       "--replace", "",       "--no-log"};
        // The doubled slash and the "./" parts must not appear in the names the diff writes.
        const Outcome diff = batch(arguments + QStringList{"--diff", ".//diff/./"});
        QCOMPARE(diff.status, 0);
        QVERIFY(diff.out.startsWith("--- a/diff/"));
        // The first line changes and the second is deleted, so two lines become one.
        QVERIFY(diff.out.contains("--- a/diff/plain.txt\n+++ b/diff/plain.txt\n@@ -1,2 +1 @@\n"));
        QVERIFY(!diff.out.contains("picture.png"));
        QVERIFY(diff.errors.contains("skipped (binary): "));
        // The UTF-16 files would change, but they are reported on standard error instead of going
        // into the patch.
        QVERIFY(diff.errors.contains("would change (UTF-16, which a patch cannot hold): "));
        QVERIFY(diff.errors.contains("picture.png"));
        QCOMPARE(batch(arguments + QStringList{"--write", "expected"}).status, 0);

        const QList<std::pair<QString, QStringList>> tools = {{"patch", {"-p1", "--quiet"}},
                                                              {"git", {"apply", "-"}}};
        for (const auto& [tool, toolArguments] : tools) {
            // The original tree goes into "<tool>-applied/diff", and the tool runs in
            // "<tool>-applied", so stripping "a/" leaves paths such as diff/plain.txt.
            const QString patched = tree(tool + "-applied/diff");
            QProcess apply;
            apply.setWorkingDirectory(m_dir.filePath(tool + "-applied"));
            apply.start(tool, toolArguments);
            // The diff's bytes go to the tool's standard input.
            apply.write(diff.outBytes);
            apply.closeWriteChannel();
            QVERIFY(apply.waitForFinished());
            QVERIFY2(apply.exitCode() == 0,
                     apply.readAllStandardError() + apply.readAllStandardOutput());
            // Only files a patch can hold are compared; the UTF-16 ones are not in it.
            for (const char* name : {"plain.txt", "bom.txt", "untouched.txt", "sub/cp1252.txt"})
                QCOMPARE(readBytes(patched + "/" + name), readBytes(expected + "/" + name));
        }
    }

    // The --- side of a diff is the bytes on disk: a file emptied since the run read it is
    // empty, not the reader's marker for an empty file.
    void aDiffStartsFromTheBytesOnDisk()
    {
        const QString file = m_dir.filePath("emptied-later.txt");
        writeBytes(file, "colour\n");
        // This fault empties the file after the command has read it, so the run goes out of
        // process with that environment.
        const QProcessEnvironment environment = withFault("empty-after-read");
        const BatchProcess diff = runBatch(
            {"--find", "colour", "--replace", "color", "--no-log", "--diff", file}, environment);
        QCOMPARE(diff.status, 0);
        QCOMPARE(readBytes(file), QByteArray());
        // The hunk starts from zero lines, because the file on disk is empty.
        QVERIFY2(diff.out.endsWith("@@ -0,0 +1 @@\n+color\n"), diff.out.constData());
    }

    // Random line edits, including lost and gained final line feeds, through GNU patch.
    void diffsOfRandomEditsApply()
    {
        // A fixed seed makes the 60 rounds the same on every run.
        QRandomGenerator random(7);
        const QStringList vocabulary = {"alpha\n", "beta\n", "gamma\n", "delta\n", "\n", "x\r\n"};
        const auto randomText = [&] {
            QString text;
            // Up to 39 pieces, mixing LF, CRLF and empty lines.
            for (int i = random.bounded(40); i > 0; --i)
                text += vocabulary[random.bounded(int(vocabulary.size()))];
            // One text in three ends without a line feed.
            if (random.bounded(3) == 0)
                text += "no line feed";
            return text;
        };
        const QString file = m_dir.filePath("random.txt");
        for (int round = 0; round < 60; ++round) {
            const QString before = randomText();
            QString after = before;
            // One to five edits, each inserting a piece or removing up to 11 characters at a
            // random place, which may be the end.
            for (int edit = random.bounded(1, 6); edit > 0; --edit) {
                const qsizetype at = random.bounded(int(after.size()) + 1);
                if (random.bounded(2))
                    after.insert(at, vocabulary[random.bounded(int(vocabulary.size()))]);
                else
                    after.remove(at, random.bounded(12));
            }
            writeBytes(file, before.toUtf8());
            QProcess patch;
            // --force keeps patch from asking questions, and the file is named so that patch skips
            // its own name lookup.
            patch.start("patch", {"--quiet", "--force", file});
            patch.write(unifiedDiff(before.toUtf8(), after.toUtf8(), "random.txt", "random.txt"));
            patch.closeWriteChannel();
            QVERIFY(patch.waitForFinished());
            QCOMPARE(QString::fromUtf8(readBytes(file)), after);
        }
    }

    // Files of a folder operand are chosen by patterns read from that folder and by Git's
    // ignore rules; a file named as an operand is always processed.
    void includeExcludeAndGitIgnoreChooseTheFilesOfFolders()
    {
        const QString root = tree("chosen");
        // The ignore file excludes sub/deeper, and git init makes the folder a repository, so
        // --git-ignore has rules to read.
        writeBytes(root + "/.gitignore", "sub/deeper/\n");
        QProcess::execute("git", {"init", "-q", root});
        // Keeps the text between ": " and " (" of each report line, removes the root, and sorts:
        // "unchanged: <root>/untouched.txt (…)" gives "untouched.txt".
        const auto processed = [&](const QStringList& options) {
            const Outcome outcome =
                batch(QStringList{"--find", "colour", "--replace", "color", "--no-log"} + options);
            QStringList names;
            for (const QString& line : outcome.out.split('\n', Qt::SkipEmptyParts))
                names << line.section(": ", 1).section(" (", 0, 0).remove(root + "/");
            names.sort();
            return names;
        };
        // "~skipped.txt" matches *.txt but is still left out, and .gitignore is not a .txt file.
        QCOMPARE(processed({"--include", "*.txt", root}),
                 (QStringList{"bom.txt", "plain.txt", "sub/cp1252.txt", "sub/deeper/be.txt",
                              "sub/le.txt", "untouched.txt"}));
        QCOMPARE(processed({"--include", "sub/", "--exclude", "le.txt", root}),
                 (QStringList{"sub/cp1252.txt", "sub/deeper/be.txt"}));
        // A leading slash anchors the pattern to the folder's top, so only top-level .txt files
        // go; the ignore rules drop sub/deeper, and .gitignore itself is processed.
        QCOMPARE(processed({"--exclude", "/*.txt", "--git-ignore", root}),
                 (QStringList{".gitignore", "sub/cp1252.txt", "sub/le.txt"}));
        // Named as an operand, a file is processed whatever the patterns say.
        QCOMPARE(processed({"--exclude", "*.txt", root + "/plain.txt"}), QStringList{"plain.txt"});
        // An include pattern of a single space is a usage error.
        QCOMPARE(batch({"--find", "a", "--replace", "b", "--include", " ", root}).status, 2);
    }

    // --whole-words makes every set one of whole words; a sets file marks sets one by one.
    void wholeWordsFromTheCommandLineAndTheSetsFile()
    {
        const QString file = m_dir.filePath("words/words.txt");
        const QByteArray text = "Python <Python.h> PyObject_GetAttrString PyObject_GetAttr\n";
        writeBytes(file, text);
        const QStringList sets = {"--find", "Python",           "--replace", "Snake",
                                  "--find", "PyObject_GetAttr", "--replace", "get"};
        // With whole words, the longer identifier that starts with the second find text is left,
        // and the first find text is still replaced where it meets "<" and ".".
        QCOMPARE(batch(sets + QStringList{"--whole-words", "--write", "--no-log", file}).status, 0);
        QCOMPARE(readBytes(file), QByteArray("Snake <Snake.h> PyObject_GetAttrString get\n"));
        writeBytes(file, text);
        // Only the first set carries the mark; the second matches the same places either way, so
        // the result is the same as above.
        writeBytes(m_dir.filePath("words.sets"),
                   "PyObject_GetAttr,get,#whole-words\nPython,Snake\n");
        QCOMPARE(
            batch({"--sets", m_dir.filePath("words.sets"), "--write", "--no-log", file}).status, 0);
        QCOMPARE(readBytes(file), QByteArray("Snake <Snake.h> PyObject_GetAttrString get\n"));
    }

    // The other marks, from the command line and from a sets file: every spelling of a name
    // renamed in its own case, each in the file's own encoding.
    void everySpellingFromTheCommandLineAndTheSetsFile()
    {
        const QString utf8 = m_dir.filePath("spellings/code.txt");
        const QString utf16 = m_dir.filePath("spellings/code16.txt");
        const QString text = "Colour colour COLOUR; user_id UserId userId USER_ID user-id "
                             "user_identity\n";
        writeBytes(utf8, text.toUtf8());
        writeBytes(utf16, EncodedText::fromString("\uFEFF" + text, Encoding::Utf16LE)->bytes());
        // Keeping case turns each spelling of "colour" into "color" in that case, in both the
        // UTF-8 and the UTF-16 file.
        QCOMPARE(batch({"--find", "colour", "--replace", "color", "--keep-case", "--write",
                        "--no-log", utf8, utf16})
                     .status,
                 0);
        // Ignoring case lets COLOR match every form the first run left, and whole words keep
        // user_identity from being renamed.
        writeBytes(m_dir.filePath("spellings.sets"),
                   "user_id,account_id,#all-spellings #whole-words\nCOLOR,hue,#ignore-case\n");
        QCOMPARE(
            batch({"--sets", m_dir.filePath("spellings.sets"), "--write", "--no-log", utf8, utf16})
                .status,
            0);
        const QString expected = "hue hue hue; account_id AccountId accountId ACCOUNT_ID "
                                 "account-id user_identity\n";
        QCOMPARE(readBytes(utf8), expected.toUtf8());
        QCOMPARE(readBytes(utf16),
                 EncodedText::fromString("\uFEFF" + expected, Encoding::Utf16LE)->bytes());
    }

    // The renames of a source tree, every spelling of each name, from a sets file: exactly the
    // tree expected.
    void aTreeIsRenamedInEverySpelling()
    {
        // The tree before the renames is written to disk; the sets file then drives one run, and
        // every file must equal the tree after.
        const QMap<QString, QByteArray> before = RenameTree::before();
        for (auto it = before.begin(); it != before.end(); ++it)
            writeBytes(m_dir.filePath("tree/" + it.key()), it.value());
        writeBytes(m_dir.filePath("renames.sets"), RenameTree::setsFile());
        QCOMPARE(batch({"--sets", m_dir.filePath("renames.sets"), "--write", "--no-log",
                        m_dir.filePath("tree")})
                     .status,
                 0);
        const QMap<QString, QByteArray> after = RenameTree::after();
        for (auto it = after.begin(); it != after.end(); ++it)
            QCOMPARE(readBytes(m_dir.filePath("tree/" + it.key())), it.value());
    }

    // Sets of a regular expression from a sets file and the command line; one that does not
    // compile is a usage error; one that backtracks for ever fails its file alone.
    void patternsFromASetsFileAndTheCommandLine()
    {
        const QString code = m_dir.filePath("patterns/code.c");
        const QString notes = m_dir.filePath("patterns/notes.txt");
        writeBytes(code, "get_name(); get_id;\r\nend\r\nbegin\r\n");
        // Four million 'a's make the nested quantifier in the command-line pattern backtrack
        // beyond the step limit in this file only.
        writeBytes(notes, QByteArray(4'000'000, 'a') + "\nok 2026-12-10\n");
        writeBytes(m_dir.filePath("patterns.sets"),
                   "(\\d{4})-(\\d\\d)-(\\d\\d),$3.$2.$1,#regex\nget_(\\w+),fetch_$1,#regex\n");
        const Outcome run =
            batch({"--sets", m_dir.filePath("patterns.sets"), "--find", "end\\r\\nbegin|(a+)+b",
                   "--replace", "end begin", "--regex", "--write", "--no-log", code, notes});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.errors.contains("needed more steps than a match may take on \"" + notes),
                 qPrintable(run.errors));
        QCOMPARE(readBytes(code), "fetch_name(); fetch_id;\r\nend begin\r\n");
        // The failed file keeps all its bytes, even the text the other sets would change.
        QCOMPARE(readBytes(notes), QByteArray(4'000'000, 'a') + "\nok 2026-12-10\n"); // as it was
        // A pattern may put back what it matched: such replacements are told as changing
        // nothing, also in a text other sets change.
        writeBytes(code, "abc abc\n");
        // "abc abc": "a" is replaced twice, and "b" is replaced by itself twice, so 4
        // replacements, 2 of which change nothing.
        const Outcome same = batch(
            {"--find", "a", "--replace", "A", "--find", "b", "--replace", "$0", "--regex", code});
        QVERIFY2(same.summary.contains("4 replacements, 2 of them changed nothing"),
                 qPrintable(same.summary));
        // Here "b" becomes "c" twice and "c" becomes "c" twice, along with the two "a"s: 6
        // replacements, 2 of which change nothing.
        const Outcome constant = batch(
            {"--find", "a", "--replace", "A", "--find", "b|c", "--replace", "c", "--regex", code});
        QVERIFY2(constant.summary.contains("6 replacements, 2 of them changed nothing"),
                 qPrintable(constant.summary));
        // An unclosed group does not compile, which makes it a usage error.
        const Outcome wrong = batch({"--find", "(a", "--replace", "x", "--regex", code});
        QCOMPARE(wrong.status, 2);
        QVERIFY2(wrong.errors.contains("set 1's regular expression \"(a\" cannot be used: "
                                       "missing closing parenthesis at character 3"),
                 qPrintable(wrong.errors));
    }

    // --spellings chooses the spellings of every set; the summary tells each set's spellings
    // found, the most found first.
    void theSpellingsChosenAndFoundAreTold()
    {
        const QString file = m_dir.filePath("chosen/code.c");
        writeBytes(file, "n = user-id; userId userID USER_ID userid userId\n");
        // With snake, camel and pascal chosen, the only matches are camel forms: userId twice and
        // userID once; the screaming snake, kebab and all-lowercase forms are not chosen.
        const Outcome dry = batch({"--find", "user_id", "--replace", "account_id", "--spellings",
                                   "snake,camel,pascal", file});
        QCOMPARE(dry.status, 0);
        QVERIFY2(dry.errors.contains("set 1 (user_id to account_id): userId 2, userID 1\n"),
                 qPrintable(dry.errors));
        QCOMPARE(batch({"--find", "user_id", "--replace", "account_id", "--spellings=camel,snake",
                        "--write", "--no-log", file})
                     .status,
                 0);
        // Only the chosen camel forms change, each kept in its own spelling.
        QCOMPARE(readBytes(file), "n = user-id; accountId accountID USER_ID userid accountId\n");
        // An unknown spelling name is a usage error.
        QCOMPARE(
            batch({"--find", "a", "--replace", "b", "--spellings", "snake,kebob", file}).status, 2);
    }

    // The help and the reading of the arguments come from one table: every option the help
    // names is read, and one it does not name is not.
    void everyOptionTheHelpNamesIsRead()
    {
        QStringList named;
        // Options are the first word of usage lines that start with two spaces and "--".
        for (const QString& line : batchUsage().split(u'\n')) {
            if (line.startsWith("  --"))
                named << line.mid(2).section(u' ', 0, 0);
        }
        // Those made from the table of marks among them.
        QVERIFY(named.contains("--whole-words") && named.contains("--all-spellings"));
        for (const QString& option : named) {
            // Each option gets a value and a complete set; only an "unknown option" error fails,
            // so other complaints about the value are allowed.
            const ParsedArguments parsed = parseBatchArguments(
                {"tallowmere-batch", option, "value", "--find", "a", "--replace", "b", "f.txt"});
            QVERIFY2(!parsed.errors.contains("unknown option"), qPrintable(option));
        }
        QVERIFY(parseBatchArguments({"tallowmere-batch", "--colour"})
                    .errors.contains("unknown option '--colour'"));
    }

    void usageErrorsExitWithTwo()
    {
        const QString root = tree("usage");
        // Each entry lacks something: a find or replace text, an operand, a known option, a
        // readable sets file, or a non-empty separator, find text or save id.
        const QList<QStringList> wrong = {
            {"--find", "a", root},
            {"--replace", "b", root},
            {"--find", "a", "--replace", "b"},
            {root},
            {"--frobnicate", "--find", "a", "--replace", "b", root},
            {"--sets", m_dir.filePath("no-such-sets.txt"), root},
            {"--separator", "", "--find", "a", "--replace", "b", root},
            {"--find", "a", "--replace"},
            {"--find", "", "--replace", "b", root},
            {"--find=", "--replace=b", root},
            {"--undo", ""},
            {"--undo="},
            {"--list-saves=x"}};
        for (const QStringList& arguments : wrong) {
            const Outcome outcome = batch(arguments);
            QCOMPARE(outcome.status, 2);
            // Every usage error starts with the program's name and prints nothing on standard
            // output.
            QVERIFY(outcome.errors.startsWith("tallowmere-batch: "));
            QVERIFY(outcome.out.isEmpty());
        }
        // A line without the separator makes the sets file unusable, and the error names the file.
        writeBytes(m_dir.filePath("bad-sets.txt"), "no separator\n");
        const Outcome badSets = batch({"--sets", m_dir.filePath("bad-sets.txt"), root});
        QCOMPARE(badSets.status, 2);
        QVERIFY(badSets.errors.contains("bad-sets.txt"));
    }

    void fileChangedBeforeWritingIsLeftAloneAndFails()
    {
        // Another program writes to the file while the command is about to save it.
        const QString root = tree("changed");
        const QString changed = root + "/edited-by-another.txt";
        writeBytes(changed, "colour\n");
        // This fault appends to the file between the read and the save, so only a separate process
        // can take it.
        const QProcessEnvironment environment = withFault("edit-before-check");
        const BatchProcess outcome = runBatch(
            {"--find", "colour", "--replace", "color", "--write", "--no-log", root}, environment);
        QCOMPARE(outcome.status, 1);
        // The run fails with 1 and keeps the other program's edit.
        QVERIFY(outcome.errors.contains(changed.toUtf8() + "\" changed on disk"));
        QCOMPARE(readBytes(changed), QByteArray("colour\nedited meanwhile\n"));
        // Kept by a second name before the save went to replace it; not once it was left.
        struct stat status {
        };
        QCOMPARE(::stat(QFile::encodeName(changed).constData(), &status), 0);
        // Only one name links to the file, so the second name was removed after the save left it.
        QCOMPARE(status.st_nlink, nlink_t(1));
        // The other files of the tree are still saved.
        QCOMPARE(readBytes(root + "/bom.txt"), QByteArray("\xEF\xBB\xBF"
                                                          "color\r\n"));

        // A missing operand is a file failure, 1, not a usage error.
        const Outcome missing = batch({"--find", "a", "--replace", "b", root + "/nowhere.txt"});
        QCOMPARE(missing.status, 1);
        QVERIFY(missing.errors.contains("nowhere.txt"));
    }

    // The file a save kept by a second name is the only one it may replace: a copy put in
    // its place, with the very same bytes, is left alone and told of.
    void aFileSwappedForACopyBeforeWritingIsLeftAlone()
    {
        const QString root = tree("swapped");
        const QString swapped = root + "/swapped-by-another.txt";
        writeBytes(swapped, "colour\n");
        QProcessEnvironment environment = withFault("swap-before-check");
        // A state folder of its own holds only this run's save history.
        environment.insert("XDG_STATE_HOME", m_dir.filePath("swap-state"));
        const BatchProcess outcome = runBatch(
            {"--find", "colour", "--replace", "color", "--write", "--no-log", root}, environment);
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.errors.contains(swapped.toUtf8() + "\" changed on disk"));
        // The copy with the same bytes is not replaced, while the rest of the tree is.
        QCOMPARE(readBytes(swapped), QByteArray("colour\n"));
        QCOMPARE(readBytes(root + "/plain.txt"), QByteArray("the color of the sea\nsecond line\n"));
        // The save that replaced the others lists only them.
        const BatchProcess listed = runBatch({"--list-saves"}, environment);
        QVERIFY(!listed.out.contains("swapped-by-another"));
    }

    void undoRestoresTheLastSaveOrAGivenOneAndListsThem()
    {
        const QString state = m_dir.filePath("undo-state");
        QProcessEnvironment environment;
        environment.insert("XDG_STATE_HOME", state);
        const QString root = tree("undo");
        const QStringList replace = {"--find", "colour", "--replace", "color", "--no-log"};
        // The first save changes the five Tree files that hold "colour"; the second changes
        // plain.txt again.
        QCOMPARE(runBatch(replace + QStringList{"--write", root}, environment).status, 0);
        const QByteArray savedBom = readBytes(root + "/bom.txt");
        QCOMPARE(runBatch({"--find", "sea", "--replace", "ocean", "--no-log", "--write",
                           root + "/plain.txt"},
                          environment)
                     .status,
                 0);

        const BatchProcess listed = runBatch({"--list-saves"}, environment);
        QCOMPARE(listed.status, 0);
        // One line per save, oldest first, with tab-separated fields: the id first, the file count
        // third, and the folder with its first three names last.
        const QList<QByteArray> lines = listed.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QList<QByteArray> first = lines[0].split('\t');
        QCOMPARE(first.size(), 5);
        QCOMPARE(first[4],
                 "in " + root.toUtf8() + ": bom.txt, plain.txt, sub/cp1252.txt and 2 more");
        QCOMPARE(first[2], QByteArray("5 files"));
        QCOMPARE(lines[1].split('\t')[2], QByteArray("1 file"));

        // The first save, by its id: the file the second save changed since is left alone.
        writeBytes(root + "/sub/le.txt", "edited");
        // Undoing the first save restores the files that still hold its bytes and fails with 1 for
        // the two that changed since.
        const BatchProcess undone = runBatch({"--undo", QString::fromUtf8(first[0])}, environment);
        QCOMPARE(undone.status, 1);
        QVERIFY(undone.errors.contains(root.toUtf8() + "/plain.txt changed after the save"));
        QVERIFY(undone.errors.contains(root.toUtf8() + "/sub/le.txt changed after the save"));
        QVERIFY(undone.out.contains("restored: " + root.toUtf8() + "/bom.txt"));
        for (const char* name : {"bom.txt", "sub/cp1252.txt", "sub/deeper/be.txt"})
            QCOMPARE(readBytes(root + "/" + name), Tree[name]);
        QCOMPARE(readBytes(root + "/sub/le.txt"), QByteArray("edited"));

        // The undo was a save, which --redo takes back.
        QCOMPARE(runBatch({"--redo"}, environment).status, 0);
        QCOMPARE(readBytes(root + "/bom.txt"), savedBom);
        // An unknown id, an operand to --list-saves, and --undo mixed with sets are all usage
        // errors.
        QCOMPARE(runBatch({"--undo", "no-such-save"}, environment).status, 2);
        QCOMPARE(runBatch({"--list-saves", root}, environment).status, 2);
        QCOMPARE(runBatch({"--undo", "--find", "a", "--replace", "b"}, environment).status, 2);
        // A history that cannot be written: nothing is saved, and that is said once.
        writeBytes(m_dir.filePath("state-file"), "x");
        writeBytes(root + "/fresh.txt", "colour");
        // The state folder names a regular file, so no history can be written; the save is
        // refused, fresh.txt keeps "colour", and the message appears once.
        environment.insert("XDG_STATE_HOME", m_dir.filePath("state-file"));
        const BatchProcess blocked = runBatch(replace + QStringList{"--write", root}, environment);
        QCOMPARE(blocked.status, 1);
        QCOMPARE(blocked.errors.count("No backups could be kept"), 1);
        QCOMPARE(readBytes(root + "/fresh.txt"), QByteArray("colour"));
        // In an empty state folder there is nothing to undo, which is a failure, 1.
        environment.insert("XDG_STATE_HOME", m_dir.filePath("empty-state"));
        const BatchProcess nothing = runBatch({"--undo"}, environment);
        QCOMPARE(nothing.status, 1);
        QVERIFY(nothing.errors.contains("there is no save of a file under"));
    }

    void theCommandItselfAnswersHelpAndVersion()
    {
        // The command built next to the test binary is run as a process, so its own argument
        // handling and exit codes are checked.
        const QString program = QCoreApplication::applicationDirPath() + "/tallowmere-batch";
        QProcess process;
        process.start(program, {"--help"});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains("Example:"));
        process.start(program, {"--version"});
        QVERIFY(process.waitForFinished());
        QVERIFY(process.readAllStandardOutput().startsWith("tallowmere-batch "));
        // The same QProcess is started again, since the previous run has finished.
        process.start(program, {"--nonsense"});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 2);
    }
};

// QTEST_MAIN supplies main, with an application object for the MainWindow test.
QTEST_MAIN(TestBatch)
#include "TestBatch.moc"
