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
// private to the user, holding the old bytes of the files it replaced and a manifest: the
// save's time and, for each file, its path, where its old bytes are, its old and new size
// and a hash of each (XXH3, 128 bits, as `xxhsum -H2` prints it). A replaced file on the
// same file system is kept by a second name (a hard link made before the rename, so
// nothing is copied); others are copied one after another into "backups", one file, so
// that a save of many small files waits for the disk once per group, not once per file. The
// manifest is one record per line, so a save cut short by a crash still lists every file it may
// have replaced.

struct SavedFile {
    QString path;
    qint64 oldSize = 0;
    QByteArray oldHash;
    qint64 newSize = 0;
    QByteArray newHash;
    // Where the old bytes start in the save's backups; or, when it is not empty, the name of
    // the file that holds them in the save's folder (the old file itself, linked there).
    qint64 backupOffset = 0;
    QString backupFile;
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
    QString backupsPath(const SaveRecord& save) const;
    // The old bytes kept of a file, as they are stored (not checked); nothing when they
    // cannot be read.
    std::optional<QByteArray> backupOf(const SaveRecord& save, const SavedFile& file) const;
    // Removes the oldest saves beyond the limits, never `keep`.
    void prune(const HistoryLimits& limits, const QString& keep) const;

private:
    QString m_folder;
};

// One save on its way into the history. Before a file is replaced, keep() copies its old
// bytes into the save's backups; commitGroup() puts them and their manifest lines on the
// disk, and only then may the files kept so far be replaced; replaced() says one was.
// finish() writes the manifest of the files replaced and prunes the history.
class SaveRecorder
{
public:
    explicit SaveRecorder(SaveHistory history = SaveHistory(), HistoryLimits limits = {},
                          QString undoes = {});
    ~SaveRecorder();
    SaveRecorder(const SaveRecorder&) = delete;
    SaveRecorder& operator=(const SaveRecorder&) = delete;

    // Makes the save's folder now, so that a history that cannot be written is told once,
    // before any file; throws Failure. (A save that replaces nothing leaves no folder.)
    void begin();
    // Keeps the file's bytes, which must be those fingerprinted by `expected` (else Failure:
    // the file changed since the run). Nothing is kept, and nothing returned, when the file
    // holds `newBytes` already. Throws Failure, naming the file, when the backup cannot be
    // written: the file must then be left as it is.
    std::optional<qsizetype> keep(const QString& path, const FileFingerprint& expected,
                                  QByteArrayView newBytes);
    void commitGroup();
    void replaced(qsizetype entry);
    // The save as the history now holds it: no id when no file was replaced.
    SaveRecord finish();

private:
    struct Entry {
        SavedFile file;
        bool committed = false;
        bool replaced = false;
    };

    void open();
    Failure backupFailure(const QString& path, const QString& reason) const;
    void writeManifest();
    void closeFiles();

    SaveHistory m_history;
    HistoryLimits m_limits;
    SaveRecord m_record;
    QString m_saveFolder;
    int m_manifest = -1;
    int m_backups = -1;
    qint64 m_backupsSize = 0;
    bool m_foldersSynced = false;
    bool m_copiedSinceCommit = false;
    bool m_linkedSinceCommit = false;
    // Why no more backups can be kept in this save, once that is so.
    QString m_broken;
    std::vector<Entry> m_entries;
    bool m_finished = false;
};
