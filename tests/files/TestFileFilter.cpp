/*
 * Checks that the program's reading of ignore patterns agrees with Git itself. Each case builds
 * files or a scratch repository, asks `git check-ignore` which paths it ignores, and compares that
 * set with what GitIgnoreRules, PatternRules or a PatternList decides for the same paths. The two
 * helpers in the anonymous namespace give the two sides of that comparison: ignoredByGit runs git
 * and parses its NUL-divided output, and ignoredBy replays one PatternList over a path and the
 * folders above it. makeRepository builds the tree shared by the first two cases. The last case
 * drives leaveOutFiles on a FileList, checking its counts and the order of what it keeps.
 */
#include "files/FileFilter.h"
#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "testsupport/FileHelpers.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace
{

// What `git check-ignore` says of these paths, relative to the working tree `root`;
// `options` go before the command ("-c", "name=value").
QSet<QString> ignoredByGit(const QString& root, const QStringList& relativePaths,
                           const QStringList& options = {})
{
    // Holds only the paths git printed, so it is empty when git ignores none of them.
    QSet<QString> ignored;
    // Divided by NULs: no name is quoted, whatever it holds.
    const QByteArray out =
        git(root, options + QStringList{"check-ignore", "--no-index", "--stdin", "-z"},
            relativePaths.join(QChar(0)).toUtf8() + '\0');
    // Splitting on NUL leaves an empty piece after the last terminator, which the check below
    // skips.
    for (const QByteArray& line : out.split('\0')) {
        if (!line.isEmpty())
            ignored << QString::fromUtf8(line);
    }
    return ignored;
}

// What one .gitignore's patterns do to a file, as Git reads them: the last pattern that
// matches it, or a folder above it, decides.
bool ignoredBy(const PatternList& list, const QString& path)
{
    // The lambda judges one part of the path at a time: the file, or a folder above it, with
    // `folder` saying which, so folder-only patterns such as "build/" can take effect.
    return leftOutWithItsFolders(path.toUtf8(), false, [&](const QByteArray& part, bool folder) {
        // A null result means no pattern matched, and that part is not ignored.
        const GitPattern* match = list.lastMatch(part, folder);
        return match && !match->negative;
    });
}

} // namespace

// Each private slot is a Qt Test case. path() and m_dir come from TestWithFolder.
class TestFileFilter : public TestWithFolder
{
    Q_OBJECT

private:
    // A working tree with nested .gitignore files, negations, anchored and folder patterns,
    // and .git/info/exclude.
    QStringList makeRepository(const QString& root)
    {
        // The folder must be a working tree before its .gitignore files are written, or git would
        // not read them as such.
        git(m_dir.path(), {"init", "-q", root});
        writeBytes(root + "/.gitignore", "*.o\nbuild/\n!keep.o\n/top.log\ndocs/**/*.tmp\n");
        // These patterns apply from sub: sub/notes.txt and sub/deeper/more.txt go,
        // sub/important.txt stays, and "/anchored.md" matches sub/anchored.md but not
        // sub/deeper/anchored.md.
        writeBytes(root + "/sub/.gitignore", "*.txt\n!important.txt\n/anchored.md\n");
        // "secret*" takes secret.key and also the folder src/secret, and with it src/secret/x.c.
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
        // The rules files are judged as well; no pattern above names them.
        files << ".gitignore"
              << "sub/.gitignore";
        const QSet<QString> expected = ignoredByGit(root, files);
        // Confirms that git itself gave the verdicts this tree is built to show, before it is used
        // as the standard.
        QVERIFY(expected.contains("build/log.txt") && !expected.contains("keep.o") &&
                expected.contains("secret.key") && !expected.contains("sub/important.txt"));
        // Given full paths, rules finds the working tree on its own.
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
        // Patterns in a row are typed as the user types them, divided by "; ", and splitPatterns
        // divides them.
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
        // x.h and sub/y.h are added so "*.h" has files at two depths. They are written just below.
        const QStringList files = makeRepository(root) << "x.h"
                                                       << "sub/y.h";
        for (const QString& file : {QString("x.h"), QString("sub/y.h")})
            writeBytes(root + "/" + file, "x\n");
        const QString scratch = path("scratch");
        git(m_dir.path(), {"init", "-q", scratch});
        // This repository holds only the typed patterns, so git judges the shared file names by
        // those patterns alone.
        writeBytes(scratch + "/.gitignore", splitPatterns(typed).join('\n').toUtf8() + '\n');
        const QSet<QString> expected =
            ignoredByGit(scratch, files, {"-c", "core.excludesFile=/dev/null"});
        // Judged on the same paths, relative to the folder the files were added from.
        const PatternRules rules(splitPatterns(typed));
        QSet<QString> found;
        for (const QString& file : files) {
            if (rules.matches(file))
                found << file;
        }
        QCOMPARE(found, expected);
    }

    // The places where Git's reading is easy to get wrong, each judged by git itself.
    void trickyPatternsAgreeWithGit_data()
    {
        QTest::addColumn<QByteArray>("lines");
        // "?", "*" and a class never match "/", so "x/a?b" does not take x/a/b.
        QTest::addRow("no wildcard crosses a slash") << QByteArray("x/a?b\nx/a*c\nx/a[/]d\n");
        QTest::addRow("two stars") << QByteArray("x**/b\n**/c\nd/**\ne/**/f\ng**h\n?x**/i\n");
        QTest::addRow("one folder at least") << QByteArray("?/**\n");
        QTest::addRow("an escaped slash after two stars") << QByteArray("?/**\\/j\n");
        QTest::addRow("escapes") << QByteArray("a\\*b\n\\#x\n\\!y\nfoo\\ \n\\[z]\n");
        // Unescaped trailing spaces are dropped, while an escaped space keeps the spaces up to it.
        QTest::addRow("trailing spaces") << QByteArray("foo   \nbar \\  \n");
        // POSIX classes inside brackets, "-" and "]" where they are literal, an unknown class
        // name, and brackets never closed.
        QTest::addRow("classes") << QByteArray(
            "[[:digit:]x]\n[a-]\n[!]a]\n[]-]q\n[[:nope:]]\n[[:x\nz[[[:digit:]]\n");
        // The lines begin with a UTF-8 byte-order mark and end in CR LF, and the list must read
        // them as git does.
        QTest::addRow("CR LF and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF*.log\r\n!keep.log\r\nb/\r\n");
        // Git cannot take back a file whose folder is already left out, so a/b/e and f/g stay
        // ignored despite their negations.
        QTest::addRow("folders") << QByteArray("/a/b/\nc/d\n!a/b/e\nf/\n!f/g\n");
    }

    void trickyPatternsAgreeWithGit()
    {
        QFETCH(QByteArray, lines);
        const QString scratch = path("tricky");
        git(m_dir.path(), {"init", "-q", scratch});
        writeBytes(scratch + "/.gitignore", lines);
        // Names with spaces, stars, "#", "!" and brackets are literal file names, judged the same
        // way by both sides.
        const QStringList paths = {
            "x/a/b",   "x/axb", "x/a/c",   "x/ac",  "x/a/d",    "xy/b",   "x/b",   "xa/c/b",
            "b",       "a/b",   "a/c",     "c",     "q/c",      "d",      "d/e",   "d/e/f",
            "e/f",     "e/x/f", "e/x/y/f", "gh",    "g/h",      "gxh",    "a*b",   "axb",
            "#x",      "!y",    "y",       "foo ",  "foo",      "foo   ", "bar  ", "bar ",
            "[z]",     "z",     "1",       "x",     "a",        "-",      "]",     "]q",
            "-q",      "[",     "n",       "a.log", "keep.log", "b/c",    "a/b/c", "a/b/e",
            "x/a/b/c", "c/d",   "c/d/e",   "x/c/d", "f/g",      "f/h",    "f",     "ax/y/i",
            "axy/i",   "z[",    "z1",      "za",    "a/j",      "a/x/j"};
        const QSet<QString> expected =
            ignoredByGit(scratch, paths, {"-c", "core.excludesFile=/dev/null"});
        // One list, filled from the very bytes git reads.
        PatternList list;
        list.addLines(lines);
        QSet<QString> found;
        for (const QString& path : paths) {
            if (ignoredBy(list, path))
                found << path;
        }
        QCOMPARE(found, expected);
    }

    // Random patterns and names, of the kinds Git treats apart (wildcards, classes, escapes,
    // "**", anchors, folder-only, negation, trailing spaces), judged exactly as
    // `git check-ignore` judges them, folders above a file included; and with
    // core.ignoreCase, where Git folds some parts of a pattern and not others.
    void randomPatternsAgreeWithGit_data()
    {
        QTest::addColumn<bool>("ignoreCase");
        QTest::newRow("case as it is") << false;
        QTest::newRow("core.ignoreCase") << true;
    }

    void randomPatternsAgreeWithGit()
    {
        QFETCH(bool, ignoreCase);
        const QString scratch = path("random");
        git(m_dir.path(), {"init", "-q", scratch});
        // A fixed seed draws the same patterns and names on every run, so any disagreement comes
        // back each time.
        QRandomGenerator random(20261208);
        QList<QByteArray> patternParts = {
            "a",    "b",     "ab",   "*",           "**",          "?",   "/",  "[ab]", "[!a]",
            "[^b]", "[a-c]", "[]a]", "[[:alpha:]]", "[[:digit:]]", "\\*", "\\", ".",    "-",
            " ",    "\\ ",   "[",    "]",           "!",           "#",   "x"};
        QList<QByteArray> nameParts = {"a", "b", "ab", "ba", "x", "1", ".", "-",
                                       "*", "[", "]",  "?",  " ", "!", "\\"};
        // Upper-case parts are added only when case is folded, where they change the outcome.
        if (ignoreCase) {
            patternParts << "A"
                         << "Ab"
                         << "[A-C]"
                         << "[B]"
                         << "[[:upper:]]"
                         << "[[:lower:]]"
                         << "\\A"
                         << "*B"
                         << "X/";
            nameParts << "A"
                      << "B"
                      << "AB"
                      << "aB"
                      << "X";
        }
        const QStringList options = {"-c", "core.excludesFile=/dev/null", "-c",
                                     ignoreCase ? "core.ignoreCase=true" : "core.ignoreCase=false"};
        // bounded(most) gives 0 to most-1, so a pick joins 1 to most parts; with 5 that is one to
        // five parts.
        const auto pick = [&](const QList<QByteArray>& parts, int most) {
            QByteArray text;
            const int count = 1 + int(random.bounded(most));
            for (int i = 0; i < count; ++i)
                text += parts[random.bounded(int(parts.size()))];
            return text;
        };
        int disagreements = 0;
        for (int round = 0; round < 150; ++round) {
            QByteArray lines;
            // Each round writes one to four pattern lines.
            for (int i = 0, count = 1 + int(random.bounded(4)); i < count; ++i)
                lines += (random.bounded(5) == 0 ? "!" : "") + pick(patternParts, 5) + '\n';
            writeBytes(scratch + "/.gitignore", lines);
            QStringList paths;
            for (int i = 0; i < 40; ++i) {
                QByteArray path = pick(nameParts, 3);
                // Zero to two more parts, so each path has one to three parts.
                for (int depth = int(random.bounded(3)); depth > 0; --depth)
                    path += '/' + pick(nameParts, 3);
                // "." and ".." name no file of their own.
                const QList<QByteArray> parts = path.split('/');
                // Paths with such a part are dropped, so a round may judge fewer than 40.
                if (!parts.contains(".") && !parts.contains(".."))
                    paths << QString::fromUtf8(path);
            }
            const QSet<QString> expected = ignoredByGit(scratch, paths, options);
            // The list folds case exactly when git is told core.ignoreCase=true.
            PatternList list({}, ignoreCase);
            list.addLines(lines);
            for (const QString& path : paths) {
                const bool ignored = ignoredBy(list, path);
                // Every mismatch is counted and printed with its patterns, rather than stopping at
                // the first, so one run shows them all.
                if (ignored != expected.contains(path)) {
                    ++disagreements;
                    qWarning("%s: git %d, here %d; patterns:\n%s", qPrintable(path),
                             int(expected.contains(path)), int(ignored), lines.constData());
                }
            }
        }
        QCOMPARE(disagreements, 0);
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
        // The four walked files follow the single entry: five in all.
        addFolderToList(root, list);
        QCOMPARE(list.count(), 5);
        QCOMPARE(list.baseOf(1), root);
        // The lone file has no base folder, so patterns see only its name. That is why "build/"
        // below spares single/build/e.h.
        QCOMPARE(list.baseOf(0), QString());

        // With false, matching files are left out; only build/c.h matches, so the count is 1.
        QCOMPARE(leaveOutFiles(list, PatternRules({"build/"}), false), 1);
        QVERIFY(!list.entries().contains(root + "/build/c.h"));
        QVERIFY(list.entries().contains(path("single/build/e.h")));
        const QStringList before = list.entries();
        // With true, only matches are kept; b.cpp alone fails "*.h", and the rest keep their
        // order.
        QCOMPARE(leaveOutFiles(list, PatternRules({"*.h"}), true), 1);
        QStringList keptInOrder = before;
        keptInOrder.removeAll(root + "/b.cpp");
        QCOMPARE(list.entries(), keptInOrder);
        // No patterns leave out nothing and return 0.
        QCOMPARE(leaveOutFiles(list, PatternRules({}), false), 0);

        // Keeping only what patterns take never keeps Git's own files, however they came to
        // be listed: a pointer in the folder added, one on its own, a file of a Git folder
        // added as a folder.
        writeBytes(root + "/sub/.git", "gitdir: ../.git/modules/sub\n");
        // A nested repository with a real .git folder, whose files are added by the lines below.
        git(root, {"init", "-q", "repository"});
        FileList withGit;
        addFolderToList(root, withGit);
        withGit.appendFileEntries({root + "/sub/.git"}, root);
        withGit.appendFileEntry(root + "/sub/.git");
        withGit.appendFileEntries({root + "/repository/.git/config"}, root + "/repository/.git");
        withGit.appendFileEntry(root + "/repository/.git/HEAD");
        // Each pattern would match one of Git's files by name, yet all four additions must still
        // go.
        QCOMPARE(leaveOutFiles(withGit, PatternRules({"*", ".git", "config", "HEAD"}), true), 4);
        QStringList kept = withGit.entries();
        kept.sort();
        QCOMPARE(kept,
                 QStringList({root + "/a.h", root + "/b.cpp", root + "/build/c.h", root + "/d.h"}));
    }
};

QTEST_GUILESS_MAIN(TestFileFilter)
#include "TestFileFilter.moc"
