#include "files/FileFilter.h"
#include "files/FileList.h"
#include "files_ui/FilterFiles.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Git's ignore rules as Git applies them, and read with care: a file Git tracks is never
// left out, rules files that could block or mislead are passed over and named, and a
// repository that cannot be read is named, never taken for no repository.
class TestGitIgnoreSafety : public TestWithFolder
{
    Q_OBJECT

private:
    QString repository(const QString& name)
    {
        const QString root = path(name);
        QDir().mkpath(root);
        git(root, {"init", "-q"});
        return root;
    }

    void commit(const QString& root, const QStringList& files)
    {
        git(root, QStringList{"add", "-f", "--"} + files);
        git(root, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "files"});
    }

    // What `git ls-files --cached --others --exclude-standard` lists of these files.
    static QSet<QString> listedByGit(const QString& root, const QStringList& files)
    {
        QSet<QString> listed;
        const QByteArray out =
            git(root, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
        for (const QByteArray& name : out.split('\0')) {
            if (files.contains(QString::fromUtf8(name)))
                listed << QString::fromUtf8(name);
        }
        return listed;
    }

    static QSet<QString> keptBy(GitIgnoreRules& rules, const QString& root,
                                const QStringList& files)
    {
        QSet<QString> kept;
        for (const QString& file : files) {
            if (!rules.ignores(root + "/" + file))
                kept << file;
        }
        return kept;
    }

    static QString failureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Failure& failure) {
            return failure.description();
        }
        return {};
    }

private Q_SLOTS:
    // Ignore rules apply to files Git does not track: a committed file under "*.log", or in a
    // folder left out, stays, as `git ls-files -co --exclude-standard` lists it.
    void trackedFilesAreNeverIgnored()
    {
        const QString root = repository("tracked");
        writeBytes(root + "/.gitignore", "*.log\nbuild/\n");
        const QStringList files = {".gitignore",     "tracked.log",   "untracked.log",
                                   "build/kept.txt", "build/new.txt", "a.txt"};
        for (const QString& file : files.mid(1))
            writeBytes(root + "/" + file, "x\n");
        commit(root, {"tracked.log", "build/kept.txt"});
        GitIgnoreRules rules;
        const QSet<QString> listed = listedByGit(root, files);
        QVERIFY(listed.contains("tracked.log") && !listed.contains("untracked.log"));
        QCOMPARE(keptBy(rules, root, files), listed);
        QVERIFY(!rules.ignoresFolder(root + "/build")); // it holds a tracked file
    }

    // A repository nested in a folder the outer one ignores is ignored with it, when the
    // folder chosen holds it; one in a folder it does not ignore follows its own rules; and a
    // folder chosen inside the nested repository is the user's choice of it.
    void aRepositoryInAnIgnoredFolderIsIgnoredWithIt()
    {
        const QString outer = repository("outer");
        writeBytes(outer + "/.gitignore", "vendor/\n");
        const QString ignored = repository("outer/vendor/inner");
        writeBytes(ignored + "/a.txt", "x\n");
        const QString kept = repository("outer/lib/inner");
        writeBytes(kept + "/.gitignore", "*.tmp\n");
        writeBytes(kept + "/b.txt", "x\n");
        writeBytes(kept + "/c.tmp", "x\n");
        GitIgnoreRules rules;
        QVERIFY(rules.ignores(ignored + "/a.txt", outer));
        QVERIFY(rules.ignoresFolder(ignored, outer));
        QVERIFY(rules.ignoresFolder(outer + "/vendor", outer));
        QVERIFY(!rules.ignores(kept + "/b.txt", outer));
        QVERIFY(rules.ignores(kept + "/c.tmp", outer));
        QVERIFY(!rules.ignoresFolder(kept, outer));
        QVERIFY(!rules.ignores(ignored + "/a.txt", ignored));
        QVERIFY(!rules.ignores(ignored + "/a.txt"));
        QVERIFY(!rules.ignoresFolder(ignored, ignored));
    }

    // A .gitignore that is a symbolic link is not followed, as Git does not follow it; a
    // rules file that is a FIFO never blocks. Each is named.
    void rulesFilesThatAreNoFilesArePassedOverAndNamed()
    {
        const QString root = repository("odd");
        writeBytes(path("elsewhere.ignore"), "*.log\n");
        QVERIFY(QFile::link(path("elsewhere.ignore"), root + "/.gitignore"));
        writeBytes(root + "/a.log", "x\n");
        writeBytes(root + "/sub/b.txt", "x\n");
        QCOMPARE(mkfifo(encodePath(root + "/sub/.gitignore").constData(), 0644), 0);
        QFile::remove(root + "/.git/info/exclude");
        QCOMPARE(mkfifo(encodePath(root + "/.git/info/exclude").constData(), 0644), 0);
        QCOMPARE(mkfifo(encodePath(path("excludes")).constData(), 0644), 0);
        git(root, {"config", "core.excludesFile", path("excludes")});
        GitIgnoreRules rules;
        QVERIFY(!rules.ignores(root + "/a.log"));
        QVERIFY(!rules.ignores(root + "/sub/b.txt"));
        const QStringList named = rules.passedOver();
        QCOMPARE(named.size(), 4);
        QVERIFY(named[0].contains(root + "/.git/info/exclude\" was passed over: it is a FIFO"));
        QVERIFY(named[1].contains(path("excludes") + "\" was passed over: it is a FIFO"));
        QVERIFY(named[2].contains(root + "/.gitignore\" was passed over: it is a symbolic link"));
        QVERIFY(named[3].contains(root + "/sub/.gitignore\" was passed over: it is a FIFO"));
    }

    // A repository Git refuses, or cannot read, is named with what to do.
    void repositoriesGitWouldNotReadAreNamed()
    {
        const QString theirs = repository("theirs");
        writeBytes(theirs + "/a.txt", "x\n");
        QCOMPARE(system(qPrintable("chown -R 65534:65534 '" + theirs + "'")), 0);
        GitIgnoreRules rules;
        QString told = failureOf([&] { rules.ignores(theirs + "/a.txt"); });
        QVERIFY2(told.contains("Git does not trust the repository \"" + theirs + "\""),
                 qPrintable(told));
        QVERIFY(told.contains("safe.directory"));

        const QString broken = repository("broken");
        writeBytes(broken + "/a.txt", "x\n");
        writeBytes(broken + "/.git/config", "[core\nbroken = \n");
        told = failureOf([&] { GitIgnoreRules().ignores(broken + "/a.txt"); });
        QVERIFY2(told.startsWith("The Git repository that holds \"" + broken +
                                 "\" could not be "
                                 "read"),
                 qPrintable(told));

        // In the windows, the list stays as it was, and the report says so.
        FakePlatform platform;
        FileList list;
        list.appendFileEntries({broken + "/a.txt", path("outside.txt")});
        platform.expectMessage(); // the error report
        platform.expectMessage(); // how many were left out
        leaveOutFilesGitIgnores(platform, list);
        QCOMPARE(list.count(), 2);
        QVERIFY(platform.messages().first().text.contains("No file was left out."));
    }

    // Indexes Git writes but libgit2 cannot read (split, sparse) and a damaged one: the
    // repository is named with what to do, and asked again it is named again, never freed
    // twice nor waited on for ever. In the windows no file is left out.
    void indexesThatCannotBeReadAreNamed_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("told");
        QTest::newRow("split") << QStringList{"update-index", "--split-index"}
                               << "(a split index; `git update-index --no-split-index` turns it";
        QTest::newRow("sparse") << QStringList{"sparse-checkout", "set", "--cone", "--sparse-index",
                                               "in"}
                                << "(a sparse index; `git sparse-checkout set --no-sparse-index`";
        QTest::newRow("damaged") << QStringList() << "could not be read: invalid data in index";
    }

    void indexesThatCannotBeReadAreNamed()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, told);
        const QString root = repository(QTest::currentDataTag());
        writeBytes(root + "/a.txt", "x\n");
        writeBytes(root + "/in/b.txt", "x\n");
        writeBytes(root + "/out/c.txt", "x\n");
        commit(root, {"a.txt", "in/b.txt", "out/c.txt"});
        if (command.isEmpty())
            writeBytes(root + "/.git/index", readBytes(root + "/.git/index").first(60));
        else
            git(root, command);
        GitIgnoreRules rules;
        for (int time = 0; time < 2; ++time) {
            const QString failure = failureOf([&] { rules.ignores(root + "/a.txt"); });
            QVERIFY2(failure.startsWith("The Git repository that holds \"" + root +
                                        "\" could not be read"),
                     qPrintable(failure));
            QVERIFY2(failure.contains(told), qPrintable(failure));
        }
        QVERIFY(!failureOf([&] { rules.ignoresFolder(root + "/in"); }).isEmpty());

        FakePlatform platform;
        FileList list;
        list.appendFileEntries({root + "/a.txt", root + "/in/b.txt"}, root);
        platform.expectMessage(); // the error report
        platform.expectMessage(); // how many were left out
        leaveOutFilesGitIgnores(platform, list);
        QCOMPARE(list.count(), 2);
        QVERIFY(platform.messages().first().text.contains(told));
        QVERIFY(platform.messages().first().text.contains("No file was left out."));
    }

    // The count a filter tells is written as every count is, its thousands grouped.
    void aFilterTellsItsCountWithThousandsGrouped()
    {
        FakePlatform platform;
        FileList list;
        QStringList files;
        for (int i = 0; i < 1200; ++i)
            files << path(QStringLiteral("many/%1.log").arg(i));
        list.appendFileEntries(files, path("many"));
        platform.expectInput("*.log");
        platform.expectMessage();
        leaveOutFilesMatching(platform, list);
        QCOMPARE(platform.messages().last().text, QStringLiteral("1,200 files left out."));
    }

    // A .gitignore of a million lines, half of them taking back the line before, and a
    // pattern of 100,000 characters, are done in time linear in their size: ten times the
    // rules take about ten times as long as a tenth of them in the same run (read one line
    // after another, each rule against every other, they would take a hundred times as long,
    // and hours in all).
    void hugeRulesAreDoneInLinearTime()
    {
        const auto rulesOf = [&](int pairs) {
            const QString root = repository(QStringLiteral("huge-%1").arg(pairs));
            QByteArray lines;
            for (int i = 0; i < pairs; ++i)
                lines += "name" + QByteArray::number(i) + "\n!name" + QByteArray::number(i) + "\n";
            lines += "*.o\nname7\n";
            writeBytes(root + "/.gitignore", lines);
            QElapsedTimer clock;
            clock.start();
            GitIgnoreRules rules;
            QSet<QString> ignored;
            for (int i = 0; i < 200; ++i) {
                for (const QString& file :
                     {"name" + QString::number(i), "f" + QString::number(i) + ".o"}) {
                    if (rules.ignores(root + "/" + file))
                        ignored << file;
                }
            }
            return std::pair(clock.nsecsElapsed(), ignored);
        };
        const auto [tenthTime, tenthIgnored] = rulesOf(50'000);
        const auto [time, ignored] = rulesOf(500'000);
        QCOMPARE(ignored.size(), 201);
        QVERIFY(ignored.contains("name7") && !ignored.contains("name8"));
        QCOMPARE(tenthIgnored, ignored);
        QVERIFY2(time < 30 * tenthTime + 100'000'000,
                 qPrintable(QStringLiteral("%1 ms for all, %2 ms for a tenth")
                                .arg(time / 1'000'000)
                                .arg(tenthTime / 1'000'000)));

        const auto patternsOf = [](int length) {
            QStringList typed = {QString("*a").repeated(length / 2) + "b",
                                 QString(length - 3, u'*') + "end"};
            for (int i = 0; i < length / 4; ++i)
                typed << "x" + QString::number(i) << "!x" + QString::number(i);
            QElapsedTimer clock;
            clock.start();
            const PatternRules patterns(typed);
            // Fewer a's than the pattern's: every way of matching it fails.
            const bool matched = patterns.matches(QString(4000, u'a') + "b") ||
                                 !patterns.matches("sub/the end") || patterns.matches("x7");
            return std::pair(clock.nsecsElapsed(), matched);
        };
        const auto [tenthPatternTime, tenthWrong] = patternsOf(10'000);
        const auto [patternTime, wrong] = patternsOf(100'000);
        QVERIFY(!tenthWrong && !wrong);
        QVERIFY2(patternTime < 30 * tenthPatternTime + 100'000'000,
                 qPrintable(QStringLiteral("%1 ms for all, %2 ms for a tenth")
                                .arg(patternTime / 1'000'000)
                                .arg(tenthPatternTime / 1'000'000)));
    }
};

QTEST_MAIN(TestGitIgnoreSafety)
#include "TestGitIgnoreSafety.moc"
