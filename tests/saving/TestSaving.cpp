/*
 * Checks that an atomic save keeps a file's owner, mode, ACL and extended attributes, follows
 * symlinks, refuses to overwrite a file that changed or vanished since it was read, and waits for
 * another saver's lock before checking again. Low-level tests call writeFileAtomically directly on
 * files in the test folder and inspect them with POSIX calls. Fault and memory tests run the batch
 * command as a child process, under an injected fault or an address-space limit, and check its
 * exit status, its error text and the files left behind. Every save must leave no dot-prefixed
 * temporary file in its folder.
 */
#include "saving/AtomicWrite.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace
{

QByteArray name(const QString& path)
{
    // The POSIX calls below take byte paths, so every QString path goes through encodePath first.
    return encodePath(path);
}

struct stat linkStatus(const QString& path)
{
    struct stat status {
    };
    // lstat rather than stat, so a symlink reports itself and not its target. The return value is
    // ignored: for a missing path the status stays zero-initialised.
    lstat(name(path).constData(), &status);
    return status;
}

// A POSIX access ACL as the kernel stores it: owner rw, user 4242 r, group r, mask r,
// others nothing.
QByteArray accessAcl()
{
    QByteArray acl;
    // Values are appended in host byte order, straight from memory.
    const auto add32 = [&](quint32 v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&permissions), 2);
        add32(id);
    };
    add32(2);
    entry(0x01, 6, quint32(-1));
    entry(0x02, 4, 4242);
    entry(0x04, 4, quint32(-1));
    entry(0x10, 4, quint32(-1));
    entry(0x20, 0, quint32(-1));
    return acl;
}

QByteArray attribute(const QString& path, const char* attributeName)
{
    QByteArray value(4096, 0);
    const ssize_t size = getxattr(name(path).constData(), attributeName, value.data(), 4096);
    return size < 0 ? QByteArray("<none>") : value.left(size);
}

QStringList leftovers(const QString& folder)
{
    // The temporary names start with a dot, so QDir::Hidden is needed for them to be listed at
    // all.
    return QDir(folder).entryList({".tallowmere-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// path() and m_dir come from TestWithFolder; every path built here lies inside that per-test
// folder.
class TestSaving : public TestWithFolder
{
    Q_OBJECT

private Q_SLOTS:
    // Saved by root, a file of another user stays theirs, read-only stays read-only, and
    // its ACL and extended attributes stay on it.
    void aSaveKeepsOwnerModeAclAndAttributes()
    {
        const QString file = path("theirs.txt");
        writeBytes(file, "old");
        QCOMPARE(setxattr(name(file).constData(), "user.note", "kept", 4, 0), 0);
        const QByteArray acl = accessAcl();
        QCOMPARE(setxattr(name(file).constData(), "system.posix_acl_access", acl.constData(),
                          size_t(acl.size()), 0),
                 0);
        // Giving the file to another uid and gid needs root. The save must then restore ownership
        // on a file it creates as root.
        QCOMPARE(chown(name(file).constData(), 4242, 4343), 0);
        QCOMPARE(chmod(name(file).constData(), 0444), 0);
        const struct stat before = linkStatus(file);
        // The ACL is read back rather than taken from accessAcl(), so the later comparison is
        // against what the kernel actually holds for the file.
        const QByteArray aclBefore = attribute(file, "system.posix_acl_access"); // after chmod
        QVERIFY(aclBefore.contains(QByteArray::fromHex("020004009210")));

        QCOMPARE(writeFileAtomically(file, "new"), WriteOutcome::Written);

        const struct stat after = linkStatus(file);
        QCOMPARE(readBytes(file), QByteArray("new"));
        // A new inode shows the text was not written in place, so owner, mode, ACL and the user
        // attribute all had to be carried over to the replacement.
        QVERIFY(after.st_ino != before.st_ino); // a new file, renamed into place
        QCOMPARE(after.st_uid, uid_t(4242));
        QCOMPARE(after.st_gid, gid_t(4343));
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
        QCOMPARE(attribute(file, "user.note"), QByteArray("kept"));
        QCOMPARE(attribute(file, "system.posix_acl_access"), aclBefore);
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    // A folder's default ACL must not land on a file that had none.
    void aSaveAddsNoAttributeTheFileDidNotHave()
    {
        QDir().mkpath(path("inherit"));
        const QByteArray acl = accessAcl();
        // A default ACL on the folder is inherited by any file created in it, including a save's
        // temporary file.
        QCOMPARE(setxattr(name(path("inherit")).constData(), "system.posix_acl_default",
                          acl.constData(), size_t(acl.size()), 0),
                 0);
        const QString file = path("inherit/plain.txt");
        writeBytes(file, "old");
        // plain.txt inherited the default ACL when it was created; removing it gives a file with
        // no access ACL in a folder that would hand one out.
        removexattr(name(file).constData(), "system.posix_acl_access");
        QCOMPARE(chmod(name(file).constData(), 0640), 0);
        writeFileAtomically(file, "new");
        QCOMPARE(attribute(file, "system.posix_acl_access"), QByteArray("<none>"));
        // The mode must also stay 0640, not the one the inherited ACL would have produced.
        QCOMPARE(linkStatus(file).st_mode & 07777, mode_t(0640));
    }

    void linksAreWrittenThroughAndNewFilesGetTheUsualMode()
    {
        writeBytes(path("target.txt"), "old");
        QCOMPARE(symlink("target.txt", name(path("link.txt")).constData()), 0);
        writeFileAtomically(path("link.txt"), "through the link");
        // The link itself must survive as a link: the new text goes to its target, and the link is
        // not replaced by a regular file.
        QVERIFY(S_ISLNK(linkStatus(path("link.txt")).st_mode));
        QCOMPARE(readBytes(path("target.txt")), QByteArray("through the link"));

        // With umask 022 a new file gets 0666 & ~022 = 0644. The old mask is restored at once so
        // that later tests see the usual one.
        const mode_t mask = umask(022);
        writeFileAtomically(path("brand-new.txt"), "new");
        umask(mask);
        QCOMPARE(linkStatus(path("brand-new.txt")).st_mode & 07777, mode_t(0644));
    }

    void theLongestNameTheSystemAllowsSaves()
    {
        // 255 characters is the longest file name the usual Linux file systems allow, so any
        // temporary name in the same folder has to be built without making it longer.
        const QString file = path(QString(255, u'n'));
        writeBytes(file, "old");
        writeFileAtomically(file, "new");
        QCOMPARE(readBytes(file), QByteArray("new"));
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    void aChangedOrDeletedFileIsNeverOverwritten()
    {
        const QString file = path("checked.txt");
        writeBytes(file, "as read");
        // The fingerprint stands for the text the caller last read; the file is then changed
        // behind its back.
        const FileFingerprint read = FileFingerprint::of("as read");
        writeBytes(file, "changed by someone else");
        QVERIFY_THROWS_EXCEPTION(Failure, writeFileAtomically(file, "ours", &read));
        // The refused save must leave the other writer's text untouched.
        QCOMPARE(readBytes(file), QByteArray("changed by someone else"));

        QFile::remove(file);
        try {
            writeFileAtomically(file, "ours", &read);
            QFAIL("a deleted file was written");
        } catch (const Failure& failure) {
            QVERIFY(failure.description().contains("was deleted"));
            QVERIFY(failure.description().contains(file));
        }
        // Refusing a deleted file must not recreate it.
        QVERIFY(!QFile::exists(file));

        writeBytes(file, "ours");
        // The fingerprint is still of "as read", yet the result is AlreadyHeld: finding the new
        // text already on disk is checked before the mismatch that would otherwise refuse the
        // save.
        QCOMPARE(writeFileAtomically(file, "ours", &read), WriteOutcome::AlreadyHeld);
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    // Another saver holds the lock, replaces the file and lets go: the waiting save sees the
    // new file, not the one it opened, and leaves it alone.
    void aSaveWaitsForTheLockAndThenChecksTheFileThatIsThere()
    {
        const QString file = path("contended.txt");
        writeBytes(file, "original");
        const FileFingerprint read = FileFingerprint::of("original");
        const int held = open(name(file).constData(), O_RDONLY);
        // The exclusive flock sits on the original inode. The saver thread blocks on it until the
        // replacement below has happened.
        QCOMPARE(flock(held, LOCK_EX), 0);

        QString failure;
        // failure is written only inside the thread and read only after join(), so no lock is
        // needed around it.
        std::thread saver([&] {
            try {
                writeFileAtomically(file, "from the waiting save", &read);
            } catch (const Failure& f) {
                failure = f.description();
            }
        });
        // The test relies on 300 ms being enough for the saver to reach the lock; if it arrived
        // later, it would simply see the replaced file from the start.
        QTest::qWait(300); // the saver now waits for the lock
        writeBytes(path("other.tmp"), "from the first save");
        // rename swaps a different inode into the path while the lock on the old one is still
        // held.
        QCOMPARE(rename(name(path("other.tmp")).constData(), name(file).constData()), 0);
        flock(held, LOCK_UN);
        close(held);
        saver.join();

        // The waiting save must compare the file now at the path against its fingerprint, not the
        // inode it first opened; otherwise it would overwrite the first saver's text.
        QVERIFY2(failure.contains("changed on disk"), qPrintable(failure));
        QCOMPARE(readBytes(file), QByteArray("from the first save"));
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    // Faults the disk cannot be made to show, through a preloaded shim in the batch command.
    void aFailedSyncOrAFullDiskIsAFailedSave_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("sync") << QByteArray("fsync") << "Input/output error";
        QTest::newRow("full disk") << QByteArray("enospc") << "No space left on device";
    }

    void aFailedSyncOrAFullDiskIsAFailedSave()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, cause);
        // Each row saves into its own file under disk/, and the last check expects no temporary
        // file left in that folder.
        const QString file = path("disk/" + fault + ".txt");
        writeBytes(file, "old text");
        const QProcessEnvironment environment = withFault(fault);
        const BatchProcess batch = runBatch(
            {"--find", "old", "--replace", "new", "--write", "--no-log", file}, environment);
        // Exit status 1 marks a failed run. The error must carry the system's text for the
        // injected error and the file's path.
        QCOMPARE(batch.status, 1);
        const QString errors = QString::fromUtf8(batch.errors);
        QVERIFY2(errors.contains(cause) && errors.contains(file), qPrintable(errors));
        // No "changed:" line may be printed for a file whose save failed.
        QVERIFY(!batch.out.contains("changed:"));
        QCOMPARE(readBytes(file), QByteArray("old text"));
        QVERIFY(leftovers(path("disk")).isEmpty());
    }

    // One file too big for the memory the process may have is named; the others are saved.
    void runningOutOfMemoryForOneFileSparesTheOthers()
    {
        writeBytes(path("memory/a-small.txt"), "old");
        // The small files sort before and after big.txt, so a save after the failed one is checked
        // as well as a save before it.
        writeBytes(path("memory/z-small.txt"), "old");
        QFile big(path("memory/big.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 400 × 1024 lines of 1024 bytes each make 419,430,400 bytes (400 MiB).
        const QByteArray line = QByteArray(1023, 'o') + '\n';
        for (int i = 0; i < 400 * 1024; ++i)
            big.write(line);
        big.close();
        // 400 MB of file in a process allowed 900 MB of address space in all: reading it
        // fits, a second copy for the new text does not.
        const BatchProcess batch =
            runBatch({"--find", "o", "--replace", "0", "--find", "0", "--replace", "oo", "--write",
                      "--no-log", path("memory")},
                     {}, "ulimit -v 900000;");
        const QString errors = QString::fromUtf8(batch.errors);
        QCOMPARE(batch.status, 1);
        QVERIFY2(errors.contains("not enough memory") && errors.contains("big.txt"),
                 qPrintable(errors));
        QCOMPARE(readBytes(path("memory/a-small.txt")), QByteArray("oold"));
        QCOMPARE(readBytes(path("memory/z-small.txt")), QByteArray("oold"));
        // The failed file keeps its old text, checked here by its first line.
        QVERIFY(readBytes(path("memory/big.txt")).startsWith(line));
    }

    // However little memory is left, whichever step runs out of it names its file; and a
    // save reads the old file without holding a second copy of it, so where the run fits,
    // so does the save.
    void everyStepThatRunsOutOfMemoryNamesItsFile_data()
    {
        QTest::addColumn<int>("kilobytes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("400 MB") << 400'000 << false;
        QTest::newRow("500 MB") << 500'000 << false;
        // Only the 750,000 KB row must succeed. The other rows may fail at any step, as long as
        // each failure names big.txt.
        QTest::newRow("750 MB") << 750'000 << true;
    }

    void everyStepThatRunsOutOfMemoryNamesItsFile()
    {
        QFETCH(int, kilobytes);
        QFETCH(bool, saved);
        // A folder per row keeps the rows from seeing each other's files.
        const QString folder = path(QString("low-memory-%1").arg(kilobytes));
        writeBytes(folder + "/small.txt", "old");
        QFile big(folder + "/big.txt");
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray(1023, 'o') + '\n';
        // 350 × 1024 lines of 1024 bytes make 350 MiB. At 750,000 KB (about 732 MiB) the old and
        // new texts fit together only if the save holds no second copy of the old file.
        for (int i = 0; i < 350 * 1024; ++i)
            big.write(line);
        big.close();
        QProcessEnvironment environment;
        // The program's state goes to a folder inside the test folder, not to the user's real
        // state folder.
        environment.insert("XDG_STATE_HOME", path("low-memory-state"));
        const BatchProcess batch =
            runBatch({"--find", "o", "--replace", "0", "--write", "--no-log", folder}, environment,
                     QString("ulimit -v %1;").arg(kilobytes));
        // Every error line, whatever step produced it, must be a memory failure naming big.txt.
        for (const QByteArray& error : batch.errors.split('\n')) {
            if (!error.isEmpty())
                QVERIFY2(error.contains("not enough memory") && error.contains("/big.txt"),
                         error.constData());
        }
        // small.txt must be saved in every row, however little memory is left.
        QCOMPARE(readBytes(folder + "/small.txt"), QByteArray("0ld"));
        if (saved) {
            QCOMPARE(batch.status, 0);
            QVERIFY(readBytes(folder + "/big.txt").startsWith(QByteArray(1023, '0')));
        }
        // Each row removes its 350 MiB file so that the rows do not pile up on disk.
        QFile::remove(folder + "/big.txt");
    }

    // Where no thread can be made at all, the work is still done, one file after another.
    void noThreadsLeftStillSavesEveryFile()
    {
        const QString folder = path("no-threads");
        writeBytes(folder + "/small.txt", "old");
        QFile big(folder + "/big.txt");
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 40 << 20 is 41,943,040 bytes.
        big.write(QByteArray(40 << 20, 'o')); // read in two halves, where threads can be made
        big.close();
        QProcessEnvironment environment = withFault("no-threads");
        environment.insert("XDG_STATE_HOME", path("no-threads-state"));
        const BatchProcess batch =
            runBatch({"--find", "o", "--replace", "0", "--write", "--no-log", folder}, environment);
        // Without threads the run must be silent and succeed, with both files fully replaced.
        QCOMPARE(batch.errors, QByteArray());
        QCOMPARE(batch.status, 0);
        QCOMPARE(readBytes(folder + "/small.txt"), QByteArray("0ld"));
        QCOMPARE(readBytes(folder + "/big.txt"), QByteArray(40 << 20, '0'));
    }
};

// No QApplication with widgets is needed, so the GUI-less main is used.
QTEST_GUILESS_MAIN(TestSaving)
#include "TestSaving.moc"
