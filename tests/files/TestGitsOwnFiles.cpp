#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "files/GitsOwnFiles.h"
#include "files_ui/AddFiles.h"
#include "support/Paths.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

namespace
{

QSet<QString> relativeSet(const QStringList& paths, const QString& root)
{
    QSet<QString> found;
    for (const QString& path : paths)
        found << path.mid(root.size() + 1);
    return found;
}

} // namespace

// Git's own files are never taken as input: a walk never enters a Git folder, whatever name
// or link leads there, and never takes a `.git` pointer; a dialog, a drop or an operand that
// names one is refused and told why.
class TestGitsOwnFiles : public TestWithFolder
{
    Q_OBJECT

private:
    void commitAll(const QString& root)
    {
        git(root, {"add", "-A"});
        git(root, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "all"});
    }

    // A working tree that a hostile clone could bring: links into its Git folder under
    // ordinary names, a bare repository and a separate Git folder under ordinary names, a
    // submodule's and a worktree's pointer files. Its own text files are a.txt,
    // lib/lib.txt and work/w.txt.
    QString hostileTree(const QString& name)
    {
        const QString root = path(name);
        QDir().mkpath(root);
        git(root, {"init", "-q"});
        writeBytes(root + "/a.txt", "master\n");
        writeBytes(root + "/lib/lib.txt", "master\n");
        writeBytes(root + "/lib/.git", "gitdir: ../.git/modules/lib\n");
        commitAll(root);
        QFile::link(".git", root + "/docs");
        QFile::link(".git/logs", root + "/logs");
        QFile::link(".git/HEAD", root + "/head.txt");
        QFile::link("lib/.git", root + "/pointer.txt");
        git(root, {"clone", "-q", "--bare", root, root + "/mirror"});
        git(m_dir.path(), {"init", "-q", "--separate-git-dir=" + root + "/store", root + "/work"});
        writeBytes(root + "/work/w.txt", "master\n");
        return root;
    }

private Q_SLOTS:
    void init() { qputenv("TEMP", m_dir.path().toUtf8()); }

    void aWalkNeverEntersAGitFolderWhateverLeadsThere()
    {
        const QString root = hostileTree("walked");
        QVERIFY(QFileInfo::exists(root + "/mirror/HEAD") &&
                QFileInfo::exists(root + "/store/HEAD"));
        const QSet<QString> expected = {"a.txt", "lib/lib.txt", "work/w.txt"};
        const FolderContents walked = walkFolder(root);
        QCOMPARE(relativeSet(walked.paths(), root), expected);
        QVERIFY(walked.problems.isEmpty());

        // A drop of the tree walks it the same way; one of its Git folders is refused.
        FakePlatform platform;
        FileList list;
        platform.expectMessage();
        addDroppedPaths({root, root + "/docs", root + "/mirror", root + "/logs"}, platform, list);
        QCOMPARE(relativeSet(list.entries(), root), expected);
        QCOMPARE(list.count(), 3);
        QCOMPARE(platform.messages().size(), 1);
        const QString told = platform.messages().last().text;
        QVERIFY2(told.contains("\"" + root + "/docs\" leads to Git's own folder \"" + root +
                               "/.git\", which is never processed"),
                 qPrintable(told));
        QVERIFY(told.contains("\"" + root + "/mirror\" is Git's own folder"));
        QVERIFY(
            told.contains("\"" + root + "/logs\" is in Git's own folder \"" + root + "/.git\""));
        QCOMPARE(platform.messages().last().icon, MessageIcon::None);

        // So is the folder chosen in the dialog, and a walk of it finds nothing.
        list.clear();
        platform.expectBrowseFolder(root + "/docs");
        platform.expectMessage();
        addFolderFiles(platform, list, [](bool) {});
        QCOMPARE(list.count(), 0);
        QVERIFY(platform.messages().last().text.contains("leads to Git's own folder"));
        QVERIFY(walkFolder(root + "/docs").files.isEmpty());
        QVERIFY(walkFolder(root + "/.git/refs").files.isEmpty());
    }

    // Hidden folders are passed over and named, or walked when asked for; Git's own never.
    void hiddenFoldersAreNamedAndWalkedWhenAsked()
    {
        const QString root = hostileTree("hidden");
        for (const char* name :
             {".github/ci.yml", ".circleci/config.yml", "src/.cache/x", ".vscode/s.json"})
            writeBytes(root + "/" + name, "master\n");
        FolderContents walked = walkFolder(root);
        QStringList hidden = walked.hiddenFolders;
        hidden.sort();
        QCOMPARE(hidden, QStringList({".circleci", ".github", ".vscode", "src/.cache"}));
        QCOMPARE(hiddenFoldersText({".github", ".circleci", ".vscode", "src/.cache"}),
                 QStringLiteral(".github, .circleci and 2 more hidden folders were not walked"));
        QCOMPARE(hiddenFoldersText({".github"}),
                 QStringLiteral(".github, a hidden folder, was not walked"));
        walked = walkFolder(root, {}, {}, true);
        QCOMPARE(relativeSet(walked.paths(), root),
                 QSet<QString>({"a.txt", "lib/lib.txt", "work/w.txt", ".github/ci.yml",
                                ".circleci/config.yml", "src/.cache/x", ".vscode/s.json"}));
        QVERIFY(walked.hiddenFolders.isEmpty());

        // In the windows, adding the folder says what it did not walk.
        FakePlatform platform;
        FileList list;
        platform.expectBrowseFolder(root);
        platform.expectMessage();
        addFolderFiles(platform, list, [](bool) {});
        QCOMPARE(list.count(), 3);
        QVERIFY2(
            platform.messages().last().text.startsWith("3 files added from \"" + root + "\"; "),
            qPrintable(platform.messages().last().text));
        QVERIFY(platform.messages().last().text.endsWith(
            " and 2 more hidden folders were not walked."));
    }

    // A file of Git's own chosen in the dialog, or dropped, is not added; the others are.
    void gitsOwnFilesNamedOneByOneAreRefused()
    {
        const QString root = hostileTree("named");
        FakePlatform platform;
        FileList list;
        platform.expectOpenFiles(
            {root, {".git/config", "docs/HEAD", "lib/.git", "pointer.txt", "a.txt"}});
        platform.expectMessage();
        addChosenFiles(platform, list);
        QCOMPARE(list.entries(), QStringList{root + "/a.txt"});
        QCOMPARE(platform.messages().size(), 1);
        const QStringList told = platform.messages().last().text.split(u'\n');
        QCOMPARE(told.size(), 4);
        QVERIFY(told[0].startsWith("\"" + root + "/.git/config\" is in Git's own folder"));
        QVERIFY(told[1].startsWith("\"" + root + "/docs/HEAD\" is in Git's own folder"));
        QVERIFY(told[2].startsWith("\"" + root + "/lib/.git\" is Git's own file that points"));
        QVERIFY(told[3].startsWith("\"" + root + "/pointer.txt\" is Git's own file"));

        // Not even as a name typed for a file that is not there yet.
        platform.expectOpenFiles({"", {root + "/docs/new.txt"}});
        platform.expectMessage();
        addChosenFiles(platform, list);
        QCOMPARE(list.count(), 1);
    }

    // A Git folder is told by what Git itself looks for, so that no folder of the user's is
    // taken for one by a name or a lone HEAD.
    void aGitFolderIsJudgedByWhatItHolds()
    {
        const QString root = hostileTree("judged");
        git(root, {"worktree", "add", "-q", path("linked")});
        const auto judged = [](const QString& folder) { return isGitFolder(encodePath(folder)); };
        QVERIFY(judged(root + "/.git"));
        QVERIFY(judged(root + "/mirror"));
        QVERIFY(judged(root + "/store"));
        QVERIFY(judged(root + "/.git/worktrees/linked")); // its objects are in the common one
        QVERIFY(judged(root + "/docs"));
        QVERIFY(!judged(root));
        QVERIFY(!judged(root + "/lib")); // holds a pointer, is no Git folder
        QVERIFY(!judged(root + "/lib/.git"));

        const QString lookalike = path("lookalike");
        writeBytes(lookalike + "/HEAD", "the head of the document\n");
        QDir().mkpath(lookalike + "/objects");
        QDir().mkpath(lookalike + "/refs");
        writeBytes(lookalike + "/notes.txt", "x");
        QVERIFY(!judged(lookalike));
        writeBytes(path("headless/HEAD"), "ref: refs/heads/main\n");
        QVERIFY(!judged(path("headless"))); // no objects, no refs
        QCOMPARE(relativeSet(walkFolder(lookalike).paths(), lookalike),
                 QSet<QString>({"HEAD", "notes.txt"}));
        writeBytes(lookalike + "/HEAD", QByteArray(40, 'a') + "\n");
        QVERIFY(judged(lookalike)); // a detached HEAD, objects and refs: Git takes it
        QVERIFY(walkFolder(lookalike).files.isEmpty());
    }
};

QTEST_MAIN(TestGitsOwnFiles)
#include "TestGitsOwnFiles.moc"
