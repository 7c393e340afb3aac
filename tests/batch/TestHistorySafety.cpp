#include "support/Paths.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The history of saves and its undo as a user meets them through tallowmere-batch, under
// crashes, races and hostile histories, each made to happen at its moment by the fault shim.
class TestHistorySafety : public TestWithFolder
{
    Q_OBJECT

private:
    int m_case = 0;
    QString m_state;  // XDG_STATE_HOME of the current case
    QString m_config; // XDG_CONFIG_HOME of the current case

    QString saves() const { return m_state + "/tallowmere/saves"; }

    QProcessEnvironment environment(const QString& fault = {}, int at = 1) const
    {
        QProcessEnvironment environment =
            fault.isEmpty() ? QProcessEnvironment() : withFault(fault, at);
        environment.insert("XDG_STATE_HOME", m_state);
        environment.insert("XDG_CONFIG_HOME", m_config);
        return environment;
    }

    BatchProcess batch(const QStringList& arguments, const QString& fault = {}, int at = 1,
                       const QString& prefix = {})
    {
        return runBatch(arguments, environment(fault, at), prefix);
    }

    void setting(const QString& key, const QString& value)
    {
        QFile file(m_config + "/Brindlecove/Tallowmere Software.conf");
        QDir().mkpath(m_config + "/Brindlecove");
        QVERIFY(file.open(QIODevice::Append));
        file.write(QString("[General]\n%1=%2\n").arg(key, value).toUtf8());
    }

    // `count` files holding "colour" in a folder of their own.
    QStringList files(const QString& folder, int count)
    {
        QStringList paths;
        for (int i = 1; i <= count; ++i) {
            paths << path(folder + QString("/f%1.txt").arg(i));
            writeBytes(paths.last(), "colour " + QByteArray::number(i) + "\n");
        }
        return paths;
    }

    QStringList saveIds()
    {
        QStringList ids;
        for (const QByteArray& line : batch({"--list-saves"}).out.split('\n')) {
            if (!line.isEmpty())
                ids << QString::fromUtf8(line.split('\t')[0]);
        }
        return ids;
    }

    static QStringList leftovers(const QString& folder)
    {
        return QDir(folder).entryList({".tallowmere-*"}, QDir::Files | QDir::Hidden);
    }

    static const inline QStringList Write = {"--find", "colour",  "--replace",
                                             "color",  "--write", "--no-log"};

private Q_SLOTS:
    void init()
    {
        // --undo without an id undoes a save of a file under the current folder.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        ++m_case;
        m_state = path(QString("state%1").arg(m_case));
        m_config = path(QString("config%1").arg(m_case));
    }

    // The order of saves is the order they were made in, whatever the clock said; a save
    // killed before it recorded a file is no save, and is cleaned up by the next.
    void savesAreOrderedByWhenTheyWereMadeNotByTheClock()
    {
        const QString file = files("clock", 1)[0];
        QCOMPARE(batch(Write + QStringList{file}, "clock-ahead").status, 0);
        QCOMPARE(batch({"--find", "color", "--replace", "hue", "--write", "--no-log", file}).status,
                 0);
        const QStringList ids = saveIds();
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids[0] > ids[1]); // the first save's id is dated 400 days ahead
        QCOMPARE(batch({"--undo"}).status, 0);
        QCOMPARE(readBytes(file), QByteArray("color 1\n"));

        const QString killed = files("killed", 1)[0];
        QCOMPARE(batch(Write + QStringList{killed}, "crash-before-first-entry").status, 137);
        QCOMPARE(QDir(saves()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
        QCOMPARE(saveIds().size(), 3); // the two saves and the undo, not the killed one
        const BatchProcess undo = batch({"--redo"});
        QCOMPARE(undo.status, 0);
        QVERIFY(undo.out.contains("restored: " + file.toUtf8())); // the undo, taken back
        QCOMPARE(readBytes(file), QByteArray("hue 1\n"));
        // The killed save went as the undo ended; the undo is a save of its own.
        QCOMPARE(QDir(saves()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
        QCOMPARE(saveIds().size(), 4);
    }

    // A save under way is never pruned by another that ends meanwhile, however few saves
    // are kept: every file of it can still be restored.
    void aSaveUnderWayIsNeverPruned_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("KeepSaves") << "KeepSaves"
                                   << "1";
        QTest::newRow("KeepSavesMiB") << "KeepSavesMiB"
                                      << "0";
    }

    void aSaveUnderWayIsNeverPruned()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        setting(key, value);
        const QStringList first = files("first-" + key, 3);
        const QString second = files("second-" + key, 1)[0];
        QProcessEnvironment withCommand = environment("command-at-rename");
        const QString program = QCoreApplication::applicationDirPath() + "/tallowmere-batch";
        withCommand.insert("TALLOWMERE_FAULT_COMMAND",
                           QString("env -u LD_PRELOAD '%1' --find colour --replace color "
                                   "--write --no-log '%2' >/dev/null")
                               .arg(program, second));
        const BatchProcess firstSave = runBatch(Write + first, withCommand);
        QCOMPARE(firstSave.status, 0);
        QCOMPARE(readBytes(second), QByteArray("color 1\n")); // saved meanwhile
        QStringList ids = saveIds();
        QCOMPARE(ids.size(), 1); // the first save pruned the second as it ended
        const BatchProcess undo = batch({"--undo", ids[0]});
        QCOMPARE(undo.status, 0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(readBytes(first[i]), "colour " + QByteArray::number(i + 1) + "\n");
    }

    // An undo killed half way is finished by the next --undo, not taken back; the finished
    // undo is one save listing every file it restored.
    void anUndoCutShortIsFinishedFirst()
    {
        const QStringList paths = files("cut-short", 4);
        QCOMPARE(batch(Write + paths).status, 0);
        QCOMPARE(batch({"--undo"}, "crash-at-rename", 3).status, 137);
        int restored = 0;
        for (const QString& file : paths)
            restored += readBytes(file).startsWith("colour");
        // Renames run on several threads: the ones begun before the third may or may not
        // have ended when it was killed.
        QVERIFY(restored < 4);
        QVERIFY(batch({"--list-saves"}).out.contains("cut short"));

        const BatchProcess finished = batch({"--undo"});
        QCOMPARE(finished.status, 0);
        QVERIFY(finished.errors.contains("was cut short; finishing it"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(readBytes(paths[i]), "colour " + QByteArray::number(i + 1) + "\n");
        const QByteArray listed = batch({"--list-saves"}).out;
        QCOMPARE(listed.count('\n'), 2);
        QVERIFY(!listed.contains("cut short"));
        QVERIFY(listed.split('\n')[1].contains("\t4 files\t"));
        // Taken back as a whole by a redo: every file is as the first save left it.
        QCOMPARE(batch({"--redo"}).status, 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(readBytes(paths[i]), "color " + QByteArray::number(i + 1) + "\n");
    }

    // Undo steps back through several saves of one file: after save 2 is undone, the file
    // holds what save 1 wrote, and save 1 can be undone in turn.
    void undoStepsBackThroughSeveralSaves()
    {
        const QString file = files("steps", 1)[0];
        QCOMPARE(batch(Write + QStringList{file}).status, 0);
        QCOMPARE(batch({"--find", "color", "--replace", "hue", "--write", "--no-log", file}).status,
                 0);
        const QStringList ids = saveIds();
        QCOMPARE(ids.size(), 2);
        QCOMPARE(batch({"--undo", ids[1]}).status, 0);
        QCOMPARE(readBytes(file), QByteArray("color 1\n"));
        const BatchProcess first = batch({"--undo", ids[0]});
        QVERIFY2(first.status == 0, first.errors.constData());
        QCOMPARE(readBytes(file), QByteArray("colour 1\n"));
        // A copy with those very bytes put in its place is another file: it is left alone.
        QCOMPARE(batch(Write + QStringList{file}).status, 0);
        QCOMPARE(batch({"--find", "color", "--replace", "hue", "--write", "--no-log", file}).status,
                 0);
        QCOMPARE(batch({"--undo"}).status, 0);
        const QString copy = path("steps/copy");
        QVERIFY(QFile::copy(file, copy));
        QVERIFY(QFile::remove(file) && QFile::rename(copy, file));
        const QStringList all = saveIds(); // ..., save 3, save 4, the undo of save 4
        QCOMPARE(batch({"--undo", all[all.size() - 3]}).status, 1);
        QCOMPARE(readBytes(file), QByteArray("color 1\n"));
    }

    // Without an id, each --undo steps one save further back among the saves of files under
    // the current folder, and --redo takes the undos back, newest first, until a save came
    // after them; --list-saves names where each save's files are.
    void undoStepsBackAndRedoStepsForward()
    {
        const QString file = files("forward", 1)[0];
        const QString elsewhere = files("elsewhere", 1)[0];
        const QStringList words = {"colour", "color", "hue", "tint"};
        for (qsizetype i = 0; i + 1 < words.size(); ++i)
            QCOMPARE(
                batch({"--find", words[i], "--replace", words[i + 1], "--write", "--no-log", file})
                    .status,
                0);
        QCOMPARE(batch(Write + QStringList{elsewhere}).status, 0);
        const QByteArray listed = batch({"--list-saves"}).out;
        QVERIFY2(listed.contains("\t1 file\t") &&
                     listed.contains(" bytes\tin " + path("forward").toUtf8() + ": f1.txt\n"),
                 listed.constData());
        QVERIFY(QDir::setCurrent(path("forward")));
        for (qsizetype i = words.size() - 2; i >= 0; --i) {
            QCOMPARE(batch({"--undo"}).status, 0);
            QCOMPARE(readBytes(file), words[i].toUtf8() + " 1\n");
        }
        const BatchProcess nothing = batch({"--undo"});
        QCOMPARE(nothing.status, 1);
        QVERIFY(nothing.errors.contains("there is no save of a file under"));
        QCOMPARE(readBytes(elsewhere), QByteArray("color 1\n")); // another folder's
        for (qsizetype i = 1; i < words.size(); ++i) {
            QCOMPARE(batch({"--redo"}).status, 0);
            QCOMPARE(readBytes(file), words[i].toUtf8() + " 1\n");
        }
        QCOMPARE(batch({"--redo"}).status, 1);
        QCOMPARE(batch({"--undo"}).status, 0);
        QCOMPARE(readBytes(file), QByteArray("hue 1\n"));
        // A save after an undo: there is nothing to redo.
        QCOMPARE(batch({"--find", "hue", "--replace", "shade", "--write", "--no-log", file}).status,
                 0);
        QCOMPARE(batch({"--redo"}).status, 1);
        QCOMPARE(readBytes(file), QByteArray("shade 1\n"));
    }

    // No two saves ever have the same id: not saves made in the same second, nor a save made
    // after an older one with that id was pruned, so an id from an old listing never undoes
    // another save.
    void aSavesIdIsNeverGivenAgain()
    {
        setting("KeepSaves", "1");
        const QString file = files("ids", 1)[0];
        QStringList seen;
        for (const char* replace : {"color", "hue", "tint", "shade"}) {
            const QString find = QString::fromUtf8(readBytes(file)).section(u' ', 0, 0);
            QCOMPARE(batch({"--find", find, "--replace", replace, "--write", "--no-log", file},
                           "clock-stopped")
                         .status,
                     0);
            const QStringList ids = saveIds();
            QCOMPARE(ids.size(), 1);
            QVERIFY2(!seen.contains(ids[0]), qPrintable(ids[0]));
            seen << ids[0];
        }
        const BatchProcess old = batch({"--undo", seen[0]});
        QCOMPARE(old.status, 2);
        QCOMPARE(readBytes(file), QByteArray("shade 1\n"));
        // Not even when every save is gone from the history.
        QVERIFY(QDir(saves() + "/" + seen.last()).removeRecursively());
        QCOMPARE(batch({"--find", "shade", "--replace", "tone", "--write", "--no-log", file},
                       "clock-stopped")
                     .status,
                 0);
        const QStringList after = saveIds();
        QCOMPARE(after.size(), 1);
        QVERIFY2(!seen.contains(after[0]), qPrintable(after[0]));
    }

    // A save killed while flushing its files leaves no temporary file behind; named ones that
    // an earlier crash left are removed by the next save into their folder, once provably
    // dead; half-removed saves go with the next save too.
    void crashesLeaveNothingBehind()
    {
        const QStringList paths = files("crash", 6);
        QCOMPARE(batch(Write + paths, "crash-in-fsync", 3).status, 137);
        QCOMPARE(leftovers(path("crash")), QStringList());
        // Files are completed on several threads: one may be renamed before another's flush.
        for (int i = 0; i < 6; ++i) {
            const QByteArray number = QByteArray::number(i + 1) + "\n";
            const QByteArray bytes = readBytes(paths[i]);
            QVERIFY2(bytes == "colour " + number || bytes == "color " + number, bytes.constData());
        }

        // Saves killed as they rename leave named temporary files: real leftovers.
        QStringList left;
        for (int crash = 0; crash < 3; ++crash) {
            // The save killed above may have renamed this file already: it must have
            // something to change, or there is no rename to be killed at. A new file, so
            // that a backup linked to the old one stays as it was.
            QFile::remove(paths[crash]);
            writeBytes(paths[crash], "colour " + QByteArray::number(crash + 1) + "\n");
            QCOMPARE(batch(Write + QStringList{paths[crash]}, "crash-at-rename").status, 137);
            const QStringList now = leftovers(path("crash"));
            QCOMPARE(now.size(), crash + 1);
            for (const QString& name : now) {
                if (!left.contains(name))
                    left << name;
            }
        }
        const QString stale = path("crash/") + left[0];
        const QString held = path("crash/") + left[1];
        const QString recent = path("crash/") + left[2];
        // Of the same name form, or a copy of a leftover's bytes: not provably ours.
        const QString notes = path("crash/.tallowmere-notes.txt");
        const QString copy = path("crash/.tallowmere-0123456789abcdef");
        writeBytes(notes, "the user's own notes");
        QVERIFY(QFile::copy(stale, copy));
        for (const QString& name : {stale, held, notes, copy}) {
            const timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
            QCOMPARE(utimes(encodePath(name).constData(), old), 0);
        }
        const int lock = open(encodePath(held).constData(), O_RDONLY);
        QCOMPARE(flock(lock, LOCK_EX), 0);
        QDir().mkpath(saves() + "/.trash-20260101-000000");
        writeBytes(saves() + "/.trash-20260101-000000/backups", "half removed");
        QDir().mkpath(saves() + "/20260101-000001"); // its manifest removed, then a crash
        for (const char* folder : {"/.trash-20260101-000000", "/20260101-000001", ""})
            QFile::setPermissions(saves() + folder,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(batch(Write + paths).status, 0);
        close(lock);
        QStringList kept = {left[1], left[2], ".tallowmere-notes.txt",
                            ".tallowmere-0123456789abcdef"};
        kept.sort();
        QCOMPARE(leftovers(path("crash")), kept);
        QCOMPARE(readBytes(notes), QByteArray("the user's own notes"));
        const QStringList savesKept =
            QDir(saves()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY(!savesKept.contains(".trash-20260101-000000"));
        QVERIFY(!savesKept.contains("20260101-000001"));
        QCOMPARE(readBytes(paths[5]), QByteArray("color 6\n"));
    }

    // A temporary file that a save under way has named for its rename, old as it may look,
    // is never taken for one a crash left: another save into its folder leaves it be.
    void aSavesOwnTemporaryFileIsNeverSwept()
    {
        const QStringList paths = files("live", 2);
        QProcessEnvironment withCommand = environment("command-at-rename");
        const QString program = QCoreApplication::applicationDirPath() + "/tallowmere-batch";
        withCommand.insert("TALLOWMERE_FAULT_COMMAND",
                           QString("touch -d '-2 minutes' '%1'/.tallowmere-*; env -u LD_PRELOAD "
                                   "'%2' --find colour --replace color --write --no-log '%3' "
                                   ">/dev/null")
                               .arg(path("live"), program, paths[1]));
        const BatchProcess save = runBatch(Write + QStringList{paths[0]}, withCommand);
        QCOMPARE(save.status, 0);
        QCOMPARE(readBytes(paths[0]), QByteArray("color 1\n"));
        QCOMPARE(readBytes(paths[1]), QByteArray("color 2\n"));
    }

    // A history another user could have written is never used: not to undo, not to save
    // into. Pruning never follows a save folder that is a link.
    void aHistoryThatIsNotTheUsersOwnIsRefused()
    {
        const QString victim = files("victim", 1)[0];
        const QByteArray planted = "tallowmere-save\t1\ntime\t2026-01-01T00:00:00.000Z\n";
        writeBytes(saves() + "/20260101-000000/manifest", planted);
        QVERIFY(chown(encodePath(saves()).constData(), 65534, 65534) == 0);
        const BatchProcess undo = batch({"--undo"});
        QCOMPARE(undo.status, 1);
        QVERIFY(undo.errors.contains("is not yours alone: it belongs to another user"));
        QVERIFY(undo.errors.contains(saves().toUtf8()));
        const BatchProcess save = batch(Write + QStringList{victim});
        QCOMPARE(save.status, 1);
        QCOMPARE(readBytes(victim), QByteArray("colour 1\n"));

        QVERIFY(chown(encodePath(saves()).constData(), 0, 0) == 0);
        QVERIFY(chmod(encodePath(saves()).constData(), 0777) == 0);
        QVERIFY(batch({"--list-saves"}).errors.contains("its mode being 0777"));
        QVERIFY(chmod(encodePath(saves()).constData(), 0700) == 0);

        // A link among the saves: left out of the list, and its target left alone.
        setting("KeepSaves", "1");
        QVERIFY(QFile::link(path("victim"), saves() + "/20250101-000000"));
        QCOMPARE(batch(Write + QStringList{victim}).status, 0);
        QCOMPARE(
            batch({"--find", "color", "--replace", "hue", "--write", "--no-log", victim}).status,
            0);
        QVERIFY(QFileInfo(saves() + "/20250101-000000").isSymLink());
        QVERIFY(QFileInfo::exists(victim));
        QVERIFY(batch({"--list-saves"})
                    .errors.contains("20250101-000000\" was left out of the history of saves"));
    }

    // Run by root with another user's HOME (as sudo may leave it), nothing is made in that
    // home; the user is told what to set instead.
    void noFolderIsMadeInAHomeOfAnotherUser()
    {
        const QString home = path("their-home");
        QDir().mkpath(home);
        QVERIFY(chown(encodePath(home).constData(), 65534, 65534) == 0);
        const QString file = files("home", 1)[0];
        QProcessEnvironment environment;
        environment.insert("HOME", home);
        environment.insert("XDG_STATE_HOME", "");
        const BatchProcess save = runBatch(Write + QStringList{file}, environment);
        QCOMPARE(save.status, 1);
        QVERIFY(save.errors.contains("belongs to another user"));
        QVERIFY(save.errors.contains("XDG_STATE_HOME"));
        QCOMPARE(QDir(home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QCOMPARE(readBytes(file), QByteArray("colour 1\n"));
    }

    // A file grown since the save is known to have changed by its size: the undo neither
    // reads it nor runs out of memory, and restores the others.
    void anUndoDoesNotReadAFileOfAnotherSize()
    {
        const QStringList paths = files("sparse", 2);
        QCOMPARE(batch(Write + paths).status, 0);
        QCOMPARE(truncate(encodePath(paths[0]).constData(), qint64(100) << 30), 0);
        const BatchProcess undo = batch({"--undo"}, {}, 1, "ulimit -v 400000;");
        QCOMPARE(undo.status, 1);
        QVERIFY(undo.errors.contains(paths[0].toUtf8() + " changed after the save"));
        QCOMPARE(readBytes(paths[1]), QByteArray("colour 2\n"));
        QFile::remove(paths[0]);
    }

    // A manifest whose offsets or sizes overflow is damage, not an order to read 2^63 bytes.
    void overflowingManifestsAreDamaged()
    {
        const QString file = files("overflow", 1)[0];
        QCOMPARE(batch(Write + QStringList{file}).status, 0);
        const QString id = saveIds()[0];
        const QString manifest = saves() + "/" + id + "/manifest";
        QByteArray text = readBytes(manifest);
        const QList<QByteArray> fields = text.split('\n')[3].split('\t');
        QByteArray damaged = "file\t9223372036854775800\t" + fields[2] + '\t' + fields[3] + '\t' +
                             fields[4] + '\t' + fields[5] + '\t' + fields[6] + '\t' + fields[7];
        text.replace(text.split('\n')[3], damaged);
        writeBytes(manifest, text);
        const BatchProcess undo = batch({"--undo", id});
        QCOMPARE(undo.status, 1);
        QVERIFY(undo.errors.contains("has damaged lines (1)"));
        QCOMPARE(readBytes(file), QByteArray("color 1\n"));
    }

    // When the list of backups cannot be put on the disk, no file of the group is written,
    // and the files are named once, with the reason once.
    void filesLeftForWantOfBackupsAreToldOnce()
    {
        const QStringList paths = files("no-room", 5);
        const BatchProcess save = batch(Write + paths, "manifest-nospace");
        QCOMPARE(save.status, 1);
        const QString errors = QString::fromUtf8(save.errors);
        QCOMPARE(errors.count("No space left on device"), 1);
        QVERIFY2(errors.contains("these 5 files were left as they were"), qPrintable(errors));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(errors.count(paths[i]), 1);
            QCOMPARE(readBytes(paths[i]), "colour " + QByteArray::number(i + 1) + "\n");
        }
        QVERIFY(!save.out.contains("changed:"));
    }

    // Another program's lock is waited for a few seconds, not for ever: that file is named
    // and left, the others are saved, and nothing of the save stays beside it.
    void anotherProgramsLockIsWaitedForBoundedly()
    {
        const QStringList paths = files("locked", 3);
        const int lock = open(encodePath(paths[1]).constData(), O_RDONLY);
        QCOMPARE(flock(lock, LOCK_SH), 0);
        const BatchProcess save = batch(Write + paths);
        close(lock);
        QCOMPARE(save.status, 1);
        QVERIFY(save.errors.contains(paths[1].toUtf8() +
                                     "\" was left as it was: another program holds a lock"));
        QCOMPARE(readBytes(paths[0]), QByteArray("color 1\n"));
        QCOMPARE(readBytes(paths[1]), QByteArray("colour 2\n"));
        QCOMPARE(readBytes(paths[2]), QByteArray("color 3\n"));
        QVERIFY(save.out.contains("changed: " + paths[2].toUtf8()));
        QCOMPARE(leftovers(path("locked")), QStringList());
    }

    // KeepSaves=0 turns the history off: a save keeps no old bytes and records nothing.
    void aHistoryTurnedOffRecordsNoSave()
    {
        const QStringList paths = files("off", 1);
        setting("KeepSaves", "0");
        QCOMPARE(batch(Write + paths).status, 0);
        QCOMPARE(readBytes(paths[0]), QByteArray("color 1\n"));
        QVERIFY(saveIds().isEmpty());
    }

    // A limit that is no whole number is told at each save, and then no save is pruned.
    void aLimitThatMakesNoSenseIsToldAndPrunesNothing()
    {
        const QStringList paths = files("nonsense", 1);
        setting("KeepSaves", "2.5");
        for (int round = 0; round < 3; ++round) {
            const QString from = round % 2 ? "color" : "colour";
            const QString to = round % 2 ? "colour" : "color";
            const BatchProcess save =
                batch({"--find", from, "--replace", to, "--write", "--no-log", paths[0]});
            QVERIFY(save.errors.contains("KeepSaves in the settings file is \"2.5\""));
        }
        QCOMPARE(saveIds().size(), 3);
    }

    // A listing writes 64-bit sizes as they are, and an id a terminal could mistake (a line
    // feed in it) quoted.
    void aListingQuotesIdsAndTellsBigSizes()
    {
        const QStringList paths = files("listing", 1);
        QCOMPARE(batch(Write + paths).status, 0);
        const QString id = saveIds()[0];
        const QString manifest = saves() + "/" + id + "/manifest";
        QByteArray text = readBytes(manifest);
        const QByteArray line = text.split('\n')[3];
        QList<QByteArray> fields = line.split('\t');
        fields[2] = "3000000000";
        text.replace(line, fields.join('\t'));
        writeBytes(manifest, text);
        QVERIFY(QDir().rename(saves() + "/" + id, saves() + "/evil\nid"));
        const QByteArray listed = batch({"--list-saves"}).out;
        QVERIFY2(listed.startsWith("\"evil\\nid\"\t"), listed.constData());
        QVERIFY(listed.contains("\t3000000000 bytes"));
    }
};

QTEST_GUILESS_MAIN(TestHistorySafety)
#include "TestHistorySafety.moc"
