/*
 * Drives the tallowmere-batch program against real Git repositories made with the git helper, then
 * checks its exit status, its output lines, its summary and the bytes left on disk. Each test
 * builds a fresh repository under its own name in the test folder, commits it with commitAll, and
 * runs the tool one or more times against it. Later runs in a test see the files as earlier runs
 * left them. Git's own state (HEAD, the commit id, a submodule's pointer) is read before and after
 * to show the runs left it alone.
 */
#include "support/Paths.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace
{

// Splits output into lines and drops empty ones, so the trailing newline adds no empty last entry.
QStringList lines(const QByteArray& out)
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

void commitAll(const QString& root)
{
    // Stages every file, new ones included, so the commit holds the whole work tree.
    git(root, {"add", "-A"});
    // Identity is passed with -c so the commit succeeds without any user or global Git
    // configuration.
    git(root, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "all"});
}

} // namespace

// tallowmere-batch in repositories as a clone brings them: Git's own files are never
// touched, indexes it cannot read stop the run before any file, and the summary counts what
// the save did.
class TestBatchGit : public TestWithFolder
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test, so every test starts with TEMP pointing into its own
    // temporary folder and whatever the tool places under TEMP stays there.
    void init() { qputenv("TEMP", m_dir.path().toUtf8()); }

    // A committed link to the repository's Git folder under an ordinary name.
    void aLinkToTheGitFolderLeadsNowhere()
    {
        const QString root = path("linked");
        QDir().mkpath(root);
        git(root, {"init", "-q", "-b", "master"});
        writeBytes(root + "/a.txt", "master\n");
        // docs is a symbolic link to .git, committed like an ordinary file, so a walk could reach
        // Git's folder under a name that is not .git.
        QVERIFY(QFile::link(".git", root + "/docs"));
        commitAll(root);
        const QByteArray head = git(root, {"rev-parse", "HEAD"});
        // Running from the repository makes "." and the relative names below resolve inside it,
        // which is why the expected line reads ./a.txt.
        QVERIFY(QDir::setCurrent(root));

        BatchProcess batch = runBatch({"--find", "master", "--replace", "main", "--write", "."});
        QCOMPARE(batch.status, 0);
        QCOMPARE(lines(batch.out), QStringList{"changed: ./a.txt (1 of 1 sets matched)"});
        // HEAD holds the word master too, so its bytes unchanged show neither .git nor the docs
        // link was walked.
        QCOMPARE(readBytes(root + "/.git/HEAD"), QByteArray("ref: refs/heads/master\n"));
        QCOMPARE(git(root, {"rev-parse", "HEAD"}), head);

        // a.txt now reads main, but --include HEAD admits only files named HEAD, and the only ones
        // are inside Git's folder, so the run finds 0 of 0 files.
        batch = runBatch({"--find", "main", "--replace", "x", "--include", "HEAD", "."});
        QCOMPARE(batch.status, 0);
        QVERIFY(batch.out.isEmpty());
        QVERIFY2(batch.summary.startsWith("0 of 0 files"), batch.summary.constData());

        // Git's folder is named three ways: the link itself, a file through the link, and a file
        // by its own path; a.txt already reads main and adds no error.
        batch = runBatch({"--find", "master", "--replace", "main", "--write", "docs", "docs/HEAD",
                          ".git/config", "a.txt"});
        // Exit status 1 with one error per refused name, while the commit id stays as before.
        QCOMPARE(batch.status, 1);
        QCOMPARE(lines(batch.errors),
                 QStringList({"tallowmere-batch: \"docs\" leads to Git's own folder \"" + root +
                                  "/.git\", which is never processed: a change there could "
                                  "break the repository.",
                              "tallowmere-batch: \"docs/HEAD\" is in Git's own folder \"" + root +
                                  "/.git\", which is never processed: a change there could "
                                  "break the repository.",
                              "tallowmere-batch: \".git/config\" is in Git's own folder \"" + root +
                                  "/.git\", which is never processed: a change there could "
                                  "break the repository."}));
        QCOMPARE(git(root, {"rev-parse", "HEAD"}), head);
    }

    // The hidden folders a walk passed over are told with the summary; --hidden walks them,
    // and Git's own folder still not.
    void hiddenFoldersAreToldAndWalkedWithHidden()
    {
        const QString root = path("hidden");
        QDir().mkpath(root);
        git(root, {"init", "-q", "-b", "master"});
        writeBytes(root + "/a.txt", "master\n");
        writeBytes(root + "/.github/ci.yml", "master\n");
        // --no-log comes in every run, and no --write in the first, which is why its line says
        // would change.
        const QStringList sets = {"--find", "master", "--replace", "main", "--no-log"};
        BatchProcess batch = runBatch(sets + QStringList{root});
        QCOMPARE(lines(batch.out),
                 QStringList{"would change: " + root + "/a.txt (1 of 1 sets matched)"});
        QVERIFY(batch.errors.isEmpty());
        // The note on the hidden folder is the summary's last line, naming the folder relative to
        // the walked root.
        QVERIFY2(batch.summary.endsWith("\n.github, a hidden folder, was not walked (--hidden "
                                        "walks them)\n"),
                 batch.summary.constData());
        batch = runBatch(sets + QStringList{"--hidden", "--write", root});
        QCOMPARE(batch.status, 0);
        // With --hidden both a.txt and .github/ci.yml are reported, yet .git/HEAD still holds
        // master, so --hidden never opens Git's own folder.
        QCOMPARE(lines(batch.out).size(), 2);
        QCOMPARE(readBytes(root + "/.github/ci.yml"), QByteArray("main\n"));
        QCOMPARE(readBytes(root + "/.git/HEAD"), QByteArray("ref: refs/heads/master\n"));
        QVERIFY(batch.errors.isEmpty());
    }

    // A submodule's pointer to its Git folder is Git's own, and a plain walk leaves it.
    void aSubmodulesPointerIsNeverTaken()
    {
        const QString library = path("library");
        QDir().mkpath(library);
        git(library, {"init", "-q"});
        writeBytes(library + "/lib.txt", "lib\n");
        commitAll(library);
        const QString root = path("super");
        QDir().mkpath(root);
        git(root, {"init", "-q"});
        // Git refuses to clone a submodule from a local path under its default protocol policy, so
        // the file protocol is allowed for this one command.
        git(root, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", library, "lib"});
        commitAll(root);
        // In a submodule, lib/.git is a small file starting with gitdir: that names where its Git
        // folder lives, not a folder itself.
        const QByteArray pointer = readBytes(root + "/lib/.git");
        QVERIFY(pointer.startsWith("gitdir: "));

        // The trailing slash walks the submodule's folder itself; lib is the find text, so lib.txt
        // matches.
        const BatchProcess batch =
            runBatch({"--find", "lib", "--replace", "core", "--write", "--no-log", root + "/lib/"});
        QCOMPARE(batch.status, 0);
        QCOMPARE(lines(batch.out),
                 QStringList{"changed: " + root + "/lib/lib.txt (1 of 1 sets matched)"});
        QCOMPARE(readBytes(root + "/lib/.git"), pointer);
        // git status still works in the submodule and sees lib.txt modified, showing the pointer
        // still leads to a working repository.
        QVERIFY(git(root + "/lib", {"status", "--porcelain"}).contains(" M lib.txt"));
    }

    // Split, sparse and damaged indexes stop the run before any file, and never crash it nor
    // hold it for ever.
    void indexesThatCannotBeReadStopTheRun()
    {
        // Each case names a Git command that rewrites the index in a form the tool cannot read; an
        // empty command marks the case whose index is truncated by hand.
        const QList<std::pair<QString, QStringList>> cases = {
            {"split", {"update-index", "--split-index"}},
            {"sparse", {"sparse-checkout", "set", "--cone", "--sparse-index", "in"}},
            {"damaged", {}}};
        for (const auto& [name, command] : cases) {
            const QString root = path(name);
            QDir().mkpath(root);
            git(root, {"init", "-q"});
            writeBytes(root + "/a.txt", "x\n");
            writeBytes(root + "/in/b.txt", "x\n");
            commitAll(root);
            // Keeping only the first 60 bytes leaves an index whose header may look right but
            // whose entries are cut short.
            if (command.isEmpty())
                writeBytes(root + "/.git/index", readBytes(root + "/.git/index").first(60));
            else
                git(root, command);
            // --git-ignore makes the run consult the repository, and so read its index, before any
            // file is processed.
            const BatchProcess batch = runBatch(
                {"--find", "x", "--replace", "y", "--write", "--no-log", "--git-ignore", root});
            QCOMPARE(batch.status, 1);
            QVERIFY2(batch.errors.contains("could not be read") &&
                         batch.errors.contains("Nothing was processed."),
                     batch.errors.constData());
            // a.txt still holding x proves the run stopped before its first file, not part-way
            // through.
            QCOMPARE(readBytes(root + "/a.txt"), QByteArray("x\n"));
        }
    }

    // What a save did, counted: a file saved in UTF-16 or Windows-1252 is changed, and only a
    // file whose new text its encoding cannot hold is refused.
    void theSummaryCountsWhatTheSaveDid()
    {
        const QString folder = path("encodings");
        // Every file holds colour; 5-cp1252.txt holds colours, which the second set will also
        // reach.
        writeBytes(folder + "/1-utf8.txt", "colour\n");
        // The byte 0xE9 is not valid UTF-8 on its own, so the file must be read as a single-byte
        // encoding.
        writeBytes(folder + "/2-cp1252.txt", "colour \xE9\n");
        // The literal is split because c is a hex digit and would otherwise extend the \xFE
        // escape; the length 14 (a 2-byte mark plus 6 two-byte characters) is given because the
        // embedded zeros would end a C string early.
        writeBytes(folder + "/3-utf16le.txt", QByteArray("\xFF\xFE"
                                                         "c\0o\0l\0o\0u\0r\0",
                                                         14));
        writeBytes(folder + "/4-utf16be.txt", QByteArray("\xFE\xFF"
                                                         "\0c\0o\0l\0o\0u\0r",
                                                         14));
        writeBytes(folder + "/5-cp1252.txt", "colours \xE9\n");
        // Sets apply in order: colours becomes colors, then colors becomes hues with U+0101, a
        // character Windows-1252 cannot hold, so only 5-cp1252.txt is refused.
        const QStringList sets = {"--find", "colour",    "--replace",   "color",   "--find",
                                  "colors", "--replace", "hues \u0101", "--no-log"};
        // The preview, --diff and --write all count the same 4 of 5 files, differing only in the
        // verb.
        for (const QStringList& mode :
             {QStringList(), QStringList{"--diff"}, QStringList{"--write"}}) {
            const BatchProcess batch = runBatch(sets + mode + QStringList{folder});
            QCOMPARE(batch.status, 1); // the refused file
            const QByteArray verb = mode == QStringList{"--write"} ? "changed" : "would change";
            QVERIFY2(batch.summary.startsWith("4 of 5 files " + verb + ": ") &&
                         batch.summary.contains("\nnot changed: 1 refused\n"),
                     batch.summary.constData());
        }
        // After the --write pass the Windows-1252 file that could hold its new text is saved in
        // its own encoding, and the refused one keeps its old bytes.
        QCOMPARE(readBytes(folder + "/2-cp1252.txt"), QByteArray("color \xE9\n"));
        QCOMPARE(readBytes(folder + "/5-cp1252.txt"), QByteArray("colours \xE9\n"));
    }
};

QTEST_GUILESS_MAIN(TestBatchGit)
#include "TestBatchGit.moc"
