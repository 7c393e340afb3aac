#pragma once

#include "engine/FileFingerprint.h"
#include "support/Failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

// The saves kept so that they can be undone. Every save that replaced a file has a folder
// of its own under the history folder (by default ~/.local/state/tallowmere/saves/ID),
// private to the user, holding the old bytes of each file it replaced and a manifest: the
// save's time and, for each file, its path, old and new size and a hash of each (XXH3,
// 128 bits, as `xxhsum -H2` prints it). The manifest is one record per line, so a save cut
// short by a crash still lists every file it may have replaced.

struct SavedFile {
    QString path;
    qint64 oldSize = 0;
    QByteArray oldHash;
    qint64 newSize = 0;
    QByteArray newHash;
    // The file holding the old bytes, in the save's folder.
    QString backupName;
};

struct SaveRecord {
    QString id;
    QDateTime time;
    // The save that this one undid, when it is an undo.
    QString undoes;
    QList<SavedFile> files;

    // The old bytes kept.
    qint64 backupBytes() const;
    // "2026-12-08 03:46:23", in local time.
    QString timeText() const;
};

// How much history is kept: the last `saves` saves, or fewer when they take more than
// `bytes` of backups. The newest save is always kept, however large.
struct HistoryLimits {
    int saves = 20;
    qint64 bytes = qint64(1) << 30;
};

class Platform;

// The limits the settings file sets (KeepSaves, a number of saves, and KeepSavesMiB, the
// backups' size in MiB); the defaults where they are missing or not positive numbers.
HistoryLimits historyLimits(Platform& platform);

// The hash the manifest keeps of a file's bytes, in hexadecimal.
QByteArray contentHash(QByteArrayView bytes);

QString defaultSaveHistoryFolder();

class SaveHistory
{
public:
    explicit SaveHistory(QString folder = defaultSaveHistoryFolder());

    const QString& folder() const { return m_folder; }
    // Oldest first; a save whose manifest cannot be read is left out.
    QList<SaveRecord> saves() const;
    std::optional<SaveRecord> find(const QString& id) const;
    std::optional<SaveRecord> latest() const;
    QString backupPath(const SaveRecord& save, const SavedFile& file) const;
    // Removes the oldest saves beyond the limits, never `keep`.
    void prune(const HistoryLimits& limits, const QString& keep) const;

private:
    QString m_folder;
};

// One save on its way into the history. Before a file is replaced, keep() copies its old
// bytes into the save's folder; commitGroup() puts the manifest lines of what was kept on
// the disk; syncBackup() does the same for one backup (from any thread), and only then may
// the file be replaced; replaced() says it was. finish() writes the manifest of the files
// replaced, drops the other backups and prunes the history.
class SaveRecorder
{
public:
    explicit SaveRecorder(SaveHistory history = SaveHistory(), HistoryLimits limits = {},
                          QString undoes = {});
    ~SaveRecorder();
    SaveRecorder(const SaveRecorder&) = delete;
    SaveRecorder& operator=(const SaveRecorder&) = delete;

    // Keeps the file's bytes, which must be those fingerprinted by `expected` (else Failure:
    // the file changed since the run). Nothing is kept, and nothing returned, when the file
    // holds `newBytes` already. Throws Failure, naming the file, when the backup cannot be
    // written: the file must then be left as it is.
    std::optional<qsizetype> keep(const QString& path, const FileFingerprint& expected,
                                  QByteArrayView newBytes);
    void commitGroup();
    void syncBackup(qsizetype entry);
    void replaced(qsizetype entry);
    // The save as the history now holds it: no id when no file was replaced.
    SaveRecord finish();

private:
    struct Entry {
        SavedFile file;
        int descriptor = -1; // of the backup, until it is on the disk
        bool committed = false;
        bool replaced = false;
    };

    void open();
    Failure backupFailure(const QString& path, const QString& reason) const;
    void writeManifest();
    void closeBackups();

    SaveHistory m_history;
    HistoryLimits m_limits;
    SaveRecord m_record;
    QString m_saveFolder;
    int m_manifest = -1;
    std::vector<Entry> m_entries;
    bool m_finished = false;
};
