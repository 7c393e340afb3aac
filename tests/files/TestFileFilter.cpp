#include "files/FileFilter.h"
#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "testsupport/TestFiles.h"

#include <QProcess>
#include <QSet>
#include <QTest>

namespace
{

// Runs git in `folder` with no configuration but the test's own; its standard output.
QByteArray git(const QString& folder, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("git", arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    return process.readAllStandardOutput();
}

// What `git check-ignore` says of these paths, relative to the working tree `root`;
// `options` go before the command ("-c", "name=value").
QSet<QString> ignoredByGit(const QString& root, const QStringList& relativePaths,
                           const QStringList& options = {})
{
    QSet<QString> ignored;
    const QByteArray out = git(root, options + QStringList{"check-ignore", "--no-index", "--stdin"},
                               relativePaths.join('\n').toUtf8() + '\n');
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty())
            ignored << QString::fromUtf8(line);
    }
    return ignored;
}

} // namespace

class TestFileFilter : public TestWithFolder
{
    Q_OBJECT

private:
    // A working tree with nested .gitignore files, negations, anchored and folder patterns,
    // and .git/info/exclude.
    QStringList makeRepository(const QString& root)
    {
        git(m_dir.path(), {"init", "-q", root});
        writeBytes(root + "/.gitignore", "*.o\nbuild/\n!keep.o\n/top.log\ndocs/**/*.tmp\n");
        writeBytes(root + "/sub/.gitignore", "*.txt\n!important.txt\n/anchored.md\n");
        writeBytes(root + "/.git/info/exclude", "secret*\n");
        const QStringList files = {"a.o",
                                   "keep.o",
                                   "build/log.txt",
                                   "src/build/x.c",
                                   "top.log",
                                   "sub/top.log",
                                   "docs/a/b/c.tmp",
                                   "docs/c.tmp",
                                   "sub/notes.txt",
                                   "sub/important.txt",
                                   "sub/deeper/more.txt",
                                   "sub/anchored.md",
                                   "sub/deeper/anchored.md",
                                   "secret.key",
                                   "src/secret/x.c",
                                   "src/main.c"};
        for (const QString& file : files)
            writeBytes(root + "/" + file, "x\n");
        return files;
    }

private Q_SLOTS:
    // Every file of the tree, as git check-ignore judges it.
    void gitIgnoresWhatGitIgnores()
    {
        const QString root = path("repository");
        QStringList files = makeRepository(root);
        files << ".gitignore"
              << "sub/.gitignore";
        const QSet<QString> expected = ignoredByGit(root, files);
        QVERIFY(expected.contains("build/log.txt") && !expected.contains("keep.o") &&
                expected.contains("secret.key") && !expected.contains("sub/important.txt"));
        GitIgnoreRules rules;
        QSet<QString> found;
        for (const QString& file : files) {
            if (rules.ignores(root + "/" + file))
                found << file;
        }
        QCOMPARE(found, expected);
        QVERIFY(!rules.ignores(path("outside.txt"))); // in no working tree
    }

    // Typed patterns, read as .gitignore lines from the folder a file was added from.
    void patternsFollowGitsRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("names at any depth") << "*.h";
        QTest::newRow("a folder") << "build/";
        QTest::newRow("anchored") << "/top.log; src/*.c";
        QTest::newRow("any depth") << "**/x.c; docs/**";
        QTest::newRow("taken back") << "*.txt; !important.txt";
        QTest::newRow("character classes") << "[a-c].o; ?ecret.*";
    }

    void patternsFollowGitsRules()
    {
        QFETCH(QString, typed);
        const QString root = path("patterns");
        const QStringList files = makeRepository(root) << "x.h"
                                                       << "sub/y.h";
        for (const QString& file : {QString("x.h"), QString("sub/y.h")})
            writeBytes(root + "/" + file, "x\n");
        const QString scratch = path("scratch");
        git(m_dir.path(), {"init", "-q", scratch});
        writeBytes(scratch + "/.gitignore", splitPatterns(typed).join('\n').toUtf8() + '\n');
        const QSet<QString> expected =
            ignoredByGit(scratch, files, {"-c", "core.excludesFile=/dev/null"});
        const PatternRules rules(splitPatterns(typed));
        QSet<QString> found;
        for (const QString& file : files) {
            if (rules.matches(file))
                found << file;
        }
        QCOMPARE(found, expected);
    }

    // A filter keeps the list's order, reads a folder's files from that folder and a single
    // file by its name, and says how many it took out.
    void filtersKeepTheOrderAndReadFromTheFolderAdded()
    {
        const QString root = path("listed");
        for (const char* name : {"a.h", "b.cpp", "build/c.h", "d.h"})
            writeBytes(root + "/" + name, "x\n");
        FileList list;
        list.appendFileEntry(path("single/build/e.h")); // its own folder: "e.h"
        addFolderToList(root, list);
        QCOMPARE(list.count(), 5);
        QCOMPARE(list.baseOf(1), root);
        QCOMPARE(list.baseOf(0), QString());

        QCOMPARE(leaveOutFiles(list, PatternRules({"build/"}), false), 1);
        QVERIFY(!list.entries().contains(root + "/build/c.h"));
        QVERIFY(list.entries().contains(path("single/build/e.h")));
        const QStringList before = list.entries();
        QCOMPARE(leaveOutFiles(list, PatternRules({"*.h"}), true), 1);
        QStringList kept = before;
        kept.removeAll(root + "/b.cpp");
        QCOMPARE(list.entries(), kept);
        QCOMPARE(leaveOutFiles(list, PatternRules({}), false), 0);
    }
};

QTEST_GUILESS_MAIN(TestFileFilter)
#include "TestFileFilter.moc"
