/*
 * Runs find-and-replace sets over files written in several encodings, saves every result through
 * ResultSaving with a SaveHistory, and checks what that history keeps and what undoSave puts back.
 * runAndSave processes the paths one at a time, saves each result and then finishes the save into
 * a SaveRecord, with an optional hook that can change a file between reading and saving. The tests
 * cover undo and redo across encodings, undo refusing paths swapped for links, copies or ".."
 * paths, saves refused when no backup can be kept, pruning by count and size, limits read from
 * settings, and damaged manifests or backups.
 */
#include "run/ProcessFile.h"
#include "run/ResultSaving.h"
#include "saving/UndoSave.h"
#include "support/ErrorTrap.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"
#include "text/FileSystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A file in each encoding the program keeps, each with "colour" in it.
const QList<std::pair<QString, QByteArray>> EncodedFiles = {
    {"utf8.txt", "the colour\n"},
    {"utf8-bom.txt", "\xEF\xBB\xBF"
                     "caf\xC3\xA9 colour\r\n"},
    {"utf16le.txt", QByteArray("\xFF\xFE"
                               "c\0o\0l\0o\0u\0r\0",
                               14)},
    {"utf16be.txt", QByteArray("\xFE\xFF\0c\0o\0l\0o\0u\0r", 14)},
    {"cp1252.txt", "caf\xE9 colour\r\n"},
    {"edited-later.txt", "colour\n"},
};

// What one runAndSave call gives back: the failure texts gathered during it and the record that
// finish returned.
struct SaveOutcome {
    QStringList failures;
    SaveRecord record;
};

// Runs the sets over the files and saves every result, keeping backups in `history`.
SaveOutcome runAndSave(const QStringList& paths, const FindReplaceSets& sets,
                       const SaveHistory& history, const HistoryLimits& limits = {},
                       const std::function<void(const QString&)>& beforeSaving = {})
{
    QStringList problems;
    ErrorTrap trap([&](const QString&, int, const QString& problem) { problems << problem; },
                   ErrorSites::StartReplacing::site);
    const PreparedSets prepared(sets);
    SaveOutcome outcome;
    outcome.failures = problems;
    ResultSaving saving(limits, history);
    for (const QString& path : paths) {
        // Each path is read and replaced on its own, in list order, before its result is saved.
        ProcessedFile processed = processFile(path, prepared, {false, false}, trap);
        if (beforeSaving)
            beforeSaving(path);
        // Dereferences the result without a check, so every path given here must be a readable
        // file that yields one.
        saving.save(std::move(*processed.result),
                    [&](const FileResult&, const ResultSaving::Outcome& saved) {
                        // Only saves that report a non-empty failure text are recorded.
                        if (!saved.failure.isEmpty())
                            outcome.failures << saved.failure;
                    });
    }
    // Called once after every file was saved, it closes the save and returns its record; when
    // every file failed the tests expect its id to be empty.
    outcome.record = saving.finish();
    return outcome;
}

} // namespace

class TestSaveHistory : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QStringList writeEncodedFiles(const QString& folder)
    {
        QStringList paths;
        // Writes the table in order, so paths[i] always pairs with EncodedFiles[i].
        for (const auto& [name, bytes] : EncodedFiles) {
            paths << m_dir.filePath(folder + "/" + name);
            writeBytes(paths.last(), bytes);
        }
        return paths;
    }

private Q_SLOTS:
    void undoRestoresEveryEncodingAndLeavesChangedFilesAlone()
    {
        const SaveHistory history(m_dir.filePath("undo-history"));
        const QStringList paths = writeEncodedFiles("undo");
        // Every file holds "colour", so every saved file differs from its original bytes.
        const SaveOutcome saved =
            runAndSave(paths, {{"colour", "color"}, {"o", "\u00F6"}}, history);
        QVERIFY2(saved.failures.isEmpty(), qPrintable(saved.failures.join('\n')));
        QCOMPARE(saved.record.files.size(), paths.size());
        QList<QByteArray> savedBytes;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            savedBytes << readBytes(paths[i]);
            QVERIFY(savedBytes[i] != EncodedFiles[i].second);
            const SavedFile& file = saved.record.files[i];
            QCOMPARE(file.path, paths[i]);
            // The record fingerprints each file before and after, and the backup read back from
            // the history must equal the original bytes.
            QCOMPARE(file.oldHash, FileFingerprint::of(EncodedFiles[i].second).hex());
            QCOMPARE(file.newHash, FileFingerprint::of(savedBytes[i]).hex());
            QCOMPARE(*history.backupOf(saved.record, file), EncodedFiles[i].second);
        }
        // The save just made is the newest in the history.
        QCOMPARE(history.lastSave()->save.id, saved.record.id);
        // On the same file system, each old file was kept by a second name, not copied.
        for (const SavedFile& file : saved.record.files)
            QVERIFY(!file.backupFile.isEmpty());

        const QString edited = paths.last();
        writeBytes(edited, "edited by hand\n");
        // The last file was edited after the save, so the undo leaves it alone and lists it as
        // changed since, restoring the other five; the report is therefore not complete.
        const UndoReport undone = undoSave(history, saved.record, {});
        QCOMPARE(undone.restored, paths.mid(0, paths.size() - 1));
        QCOMPARE(undone.changedSince, QStringList{edited});
        QVERIFY(undone.failures.isEmpty());
        QVERIFY(!undone.complete());
        for (qsizetype i = 0; i + 1 < paths.size(); ++i)
            QCOMPARE(readBytes(paths[i]), EncodedFiles[i].second);
        QCOMPARE(readBytes(edited), QByteArray("edited by hand\n"));

        // Undone again, nothing is left to do; the undo itself is the newest save.
        const UndoReport again = undoSave(history, saved.record, {});
        // The five restored files already hold their old bytes, and since nothing was written no
        // new undo record is made, so its id is empty.
        QCOMPARE(again.alreadyAsBefore.size(), paths.size() - 1);
        QVERIFY(again.undo.id.isEmpty());
        // The first undo was itself recorded; its undoes field points at the save it reversed, and
        // undoing it writes every saved byte back.
        const std::optional<SaveRecord> undo = history.lastSave()->save;
        QCOMPARE(undo->id, undone.undo.id);
        QCOMPARE(undo->undoes, saved.record.id);
        const UndoReport redone = undoSave(history, *undo, {});
        QVERIFY(redone.complete());
        for (qsizetype i = 0; i + 1 < paths.size(); ++i)
            QCOMPARE(readBytes(paths[i]), savedBytes[i]);
    }

    // An undo writes where the save wrote and nowhere else: not through a folder or a file
    // that became a link since, not over another file that holds the saved bytes, not along
    // a path with ".." in it.
    void anUndoWritesOnlyToTheFileTheSavePutThere()
    {
        const SaveHistory history(m_dir.filePath("exact-history"));
        const QString folder = m_dir.filePath("exact/dir");
        const QString file = folder + "/f.txt";
        const QString other = m_dir.filePath("exact/other");
        // Writes the file and a twin under other that already holds the bytes the save will write,
        // then saves, so each case starts from a fresh save.
        const auto save = [&] {
            writeBytes(file, "colour\n");
            writeBytes(other + "/f.txt", "color\n");
            return runAndSave({file}, {{"colour", "color"}}, history).record;
        };
        // For a path that no longer leads to the saved file, the undo must name it as changed
        // since, restore nothing and leave the twin untouched.
        const auto undoneNowhere = [&](const SaveRecord& record) {
            const UndoReport report = undoSave(history, record, {});
            QCOMPARE(report.changedSince, QStringList{file});
            QVERIFY(report.restored.isEmpty());
            QCOMPARE(readBytes(other + "/f.txt"), QByteArray("color\n"));
        };

        SaveRecord record = save();
        QCOMPARE(record.files.size(), 1);
        // The folder is moved away and a link to other takes its name, so the path now leads to
        // the twin.
        QVERIFY(QDir().rename(folder, folder + ".moved"));
        QVERIFY(QFile::link(other, folder));
        undoneNowhere(record);
        // Removes the link and brings the real folder back for the next case.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + ".moved", folder));

        record = save();
        QVERIFY(QFile::remove(file));
        // The file itself becomes a link to the twin.
        QVERIFY(QFile::link(other + "/f.txt", file));
        undoneNowhere(record);
        QVERIFY(QFile::remove(file));

        // (Moved away, not removed: a removed file's inode number may be given to the copy.)
        record = save();
        // The saved file keeps its inode under a new name while a plain copy with the saved bytes
        // takes its path; matching bytes alone must not let the undo write.
        QVERIFY(QFile::rename(file, file + ".saved"));
        QVERIFY(QFile::copy(other + "/f.txt", file));
        undoneNowhere(record);
        QCOMPARE(readBytes(file), QByteArray("color\n"));

        // Renamed away and back, it is the same file: restored.
        record = save();
        // A rename there and back keeps the same inode, so the undo treats it as the file it
        // saved.
        QVERIFY(QFile::rename(file, file + ".away"));
        QVERIFY(QFile::rename(file + ".away", file));
        QCOMPARE(undoSave(history, record, {}).restored, QStringList{file});
        QCOMPARE(readBytes(file), QByteArray("colour\n"));

        record = save();
        const QString manifest = history.folder() + "/" + record.id + "/manifest";
        QByteArray text = readBytes(manifest);
        // The rewritten path runs through ".." to the same file; find drops that entry and counts
        // it as damaged.
        text.replace(QFile::encodeName(file), QFile::encodeName(other + "/../dir/f.txt"));
        writeBytes(manifest, text);
        const std::optional<SaveRecord> damaged = history.find(record.id);
        QVERIFY(damaged->files.isEmpty());
        QCOMPARE(damaged->damagedEntries, 1);
    }

    void aFileWhoseBackupCannotBeKeptIsNotWritten()
    {
        const QStringList paths = writeEncodedFiles("no-backup");
        // Where the history would go, a file: no folder can be made there.
        writeBytes(m_dir.filePath("blocked"), "not a folder");
        // Making the history folder fails, so every file fails with no backup and keeps its
        // original bytes: six failures for six files.
        const SaveOutcome outcome =
            runAndSave(paths, {{"colour", "color"}}, SaveHistory(m_dir.filePath("blocked/saves")));
        QCOMPARE(outcome.failures.size(), paths.size());
        QVERIFY(outcome.failures[0].contains("No backups could be kept"));
        for (qsizetype i = 0; i < paths.size(); ++i)
            QCOMPARE(readBytes(paths[i]), EncodedFiles[i].second);

        // A full disk while a backup is written: that file is left as it was. (A file with a
        // second name is copied, not linked: the other name could still change it.)
        const QString large = m_dir.filePath("no-backup/large.txt");
        // 200,000 bytes plus "colour", with a second hard link, so its backup must be a copy, and
        // that copy is larger than the 100,000-byte file size limit below.
        writeBytes(large, QByteArray(200'000, 'a') + "colour");
        QCOMPARE(::link(QFile::encodeName(large).constData(),
                        QFile::encodeName(large + ".other-name").constData()),
                 0);
        const SaveHistory history(m_dir.filePath("full-history"));
        QDir().mkpath(history.folder());
        QFile::setPermissions(history.folder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SaveOutcome full;
        withFileSizeLimit(100'000, [&] {
            full = runAndSave({large}, {{"colour", "color"}}, history);
        });
        // The copy stops at the limit, so this file fails and stays untouched, and no save or
        // leftover entry remains in the history folder.
        QCOMPARE(full.failures.size(), 1);
        QVERIFY2(full.failures[0].startsWith("No backup of the file \"" + large + "\""),
                 qPrintable(full.failures[0]));
        QCOMPARE(readBytes(large), QByteArray(200'000, 'a') + "colour");
        QVERIFY(full.record.id.isEmpty());
        QVERIFY(history.saves().isEmpty());
        QCOMPARE(QDir(history.folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());

        // What part of the large one was written is given back: a small file after it is
        // kept whole, where the large one began.
        const QString small = m_dir.filePath("no-backup/small.txt");
        writeBytes(small, "colour");
        QCOMPARE(::link(QFile::encodeName(small).constData(),
                        QFile::encodeName(small + ".other-name").constData()),
                 0);
        withFileSizeLimit(100'000, [&] {
            // The large file fails again while the small one, also hard-linked and so copied, is
            // saved; its backupOffset of 0 shows its copy starts where the large one's partial
            // copy had begun.
            full = runAndSave({large, small}, {{"colour", "color"}}, history);
        });
        QCOMPARE(full.failures.size(), 1);
        QCOMPARE(full.record.files.size(), 1);
        QCOMPARE(full.record.files[0].backupOffset, 0);
        QVERIFY(full.record.files[0].backupFile.isEmpty());
        QCOMPARE(*history.backupOf(full.record, full.record.files[0]), QByteArray("colour"));
        QCOMPARE(readBytes(small), QByteArray("color"));
    }

    // A file that changed after the run is neither replaced nor kept; no second name of it
    // stays in the history.
    void aFileLeftAloneKeepsNoSecondName()
    {
        const SaveHistory history(m_dir.filePath("left-alone-history"));
        const QStringList paths = writeEncodedFiles("left-alone");
        const QString edited = paths[2];
        const SaveOutcome outcome =
            runAndSave(paths, {{"colour", "color"}}, history, {}, [&](const QString& path) {
                if (path == edited)
                    writeBytes(path, "edited meanwhile");
            });
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY(outcome.failures[0].contains("changed on disk"));
        QCOMPARE(outcome.record.files.size(), paths.size() - 1);
        struct stat status {
        };
        QCOMPARE(::stat(QFile::encodeName(edited).constData(), &status), 0);
        // A link count of 1 shows that no hard link to this file was left in the history.
        QCOMPARE(status.st_nlink, nlink_t(1));
        QCOMPARE(readBytes(edited), QByteArray("edited meanwhile"));
    }

    void historyKeepsTheLastSavesWithinTheirSize()
    {
        const SaveHistory history(m_dir.filePath("pruned-history"));
        const QString path = m_dir.filePath("pruned.txt");
        QStringList ids;
        for (int i = 0; i < 6; ++i) {
            writeBytes(path, QByteArray(100, 'a') + QByteArray::number(i));
            const SaveOutcome outcome =
                runAndSave({path}, {{"a", "b"}}, history, {4, qint64(1) << 30});
            QVERIFY(outcome.failures.isEmpty());
            ids << outcome.record.id;
        }
        QStringList kept;
        for (const SaveRecord& save : history.saves())
            kept << save.id;
        // Six saves with a limit of four keep the last four, ids[2] to ids[5], and the folders of
        // the pruned saves are removed.
        QCOMPARE(kept, ids.mid(2));
        QVERIFY(!QFileInfo::exists(history.folder() + "/" + ids[1]));

        // 250 bytes hold two saves of 101; one larger than the limit is kept while newest.
        writeBytes(path, QByteArray(100, 'a') + "x");
        // Each of these saves backs up 101 bytes: two make 202, within 250, while a third would
        // make 303, so two remain.
        runAndSave({path}, {{"a", "b"}}, history, {20, 250});
        QCOMPARE(history.saves().size(), 2);
        writeBytes(path, QByteArray(1000, 'a'));
        // A 1000-byte backup is over 250 on its own, yet as the newest it is kept and every older
        // save is pruned.
        const SaveOutcome large = runAndSave({path}, {{"a", "b"}}, history, {20, 250});
        QCOMPARE(history.saves().size(), 1);
        QCOMPARE(history.lastSave()->save.id, large.record.id);
    }

    void limitsComeFromTheSettings()
    {
        QMap<QString, QString> settings;
        const auto limits = [&] {
            return historyLimits([&](const QString& key) { return settings[key]; });
        };
        // With empty settings the defaults are 20 saves and 1 GiB (1 << 30 bytes).
        QCOMPARE(limits().saves, 20);
        QCOMPARE(limits().bytes, qint64(1) << 30);
        settings["KeepSaves"] = "5";
        settings["KeepSavesMiB"] = "64";
        QCOMPARE(limits().saves, 5);
        // KeepSavesMiB is in mebibytes: 64 << 20 is 67,108,864 bytes.
        QCOMPARE(limits().bytes, qint64(64) << 20);
        QVERIFY(limits().prune);
        // Nonsense is told, and then nothing is pruned; 0 saves is no history at all.
        for (const char* nonsense : {"-3", "2.5", "lots"}) {
            settings["KeepSaves"] = nonsense;
            // Each bad value gives exactly one problem naming it, and pruning is turned off rather
            // than guessed.
            QVERIFY(!limits().prune);
            QCOMPARE(limits().problems.size(), 1);
            QVERIFY(limits().problems[0].contains(
                QString("KeepSaves in the settings file is \"%1\"").arg(nonsense)));
        }
        // Zero saves disables the history and, being a valid value, raises no problem.
        settings["KeepSaves"] = "0";
        QVERIFY(!limits().enabled());
        QVERIFY(limits().problems.isEmpty());
    }

    void damagedManifestsAndBackupsAreNotTrusted()
    {
        const SaveHistory history(m_dir.filePath("damaged-history"));
        const QStringList paths = writeEncodedFiles("damaged");
        const SaveRecord record = runAndSave(paths, {{"colour", "color"}}, history).record;
        const QString manifest = history.folder() + "/" + record.id + "/manifest";
        QByteArray text = readBytes(manifest);

        // A backup changed since: its file is not restored, the others are.
        QVERIFY(!record.files[0].backupFile.isEmpty());
        // Overwrites the first file's backup; the undo must refuse that file with a failure naming
        // it, leave its saved text in place, and still restore the other five.
        writeBytes(history.folder() + "/" + record.id + "/" + record.files[0].backupFile,
                   "tampered");
        const UndoReport report = undoSave(history, record, {});
        QCOMPARE(report.failures.size(), 1);
        QVERIFY(report.failures[0].contains("is missing or damaged"));
        QVERIFY(report.failures[0].contains(paths[0]));
        QCOMPARE(readBytes(paths[0]), QByteArray("the color\n"));
        QCOMPARE(report.restored.size(), paths.size() - 1);

        // A line with a negative offset, or cut short, names no file.
        text += "file\t-5\t1\t" + QByteArray(32, 'a') + "\t1\t" + QByteArray(32, 'b') +
                "\t/etc/passwd\nfile\t9\t12\tab";
        writeBytes(manifest, text);
        // Both appended lines are ignored, so find still returns the six real entries.
        QCOMPARE(history.find(record.id)->files.size(), paths.size());
        // Text that cannot be parsed as a manifest at all makes find return no record.
        writeBytes(manifest, "not a manifest");
        QVERIFY(!history.find(record.id));
    }
};

QTEST_GUILESS_MAIN(TestSaveHistory)
#include "TestSaveHistory.moc"
