#pragma once

#include "support/Failure.h"
#include "text/FileFingerprint.h"
#include "text/FileSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The saves kept so that they can be undone. Every save that replaced a file has a folder
// of its own under the history folder (by default ~/.local/state/tallowmere/saves/ID),
// holding the old bytes of the files it replaced and a manifest: the save's place in the
// order of saves, its time and, for each file, where the save wrote it (its real path, and
// the device and inode of the file it put there), where its old bytes are, and its old and
// new size and a hash of each (XXH3, 128 bits, as `xxhsum -H2` prints it). A replaced file
// on the same file system is kept by a second name (a hard link made before the rename, so
// nothing is copied); others are copied one after another into "backups", one file, so that
// a save of many small files waits for the disk once per group, not once per file. The
// manifest is one record per line, so a save cut short by a crash still lists every file it
// may have replaced; a save that ran to its end says so on its last line.
//
// The history is the user's own: its folders, manifests and backups must belong to the
// user and be private (0700, 0600), or they are not used. A save or undo under way holds a
// lock on its folder, and an undo one on the save it undoes, so that pruning never removes
// either; the history's own lock lets one process at a time make or remove saves.

struct SavedFile {
    QString path; // where the save wrote: the file's real path, no link in it
    qint64 oldSize = 0;
    QByteArray oldHash;
    qint64 newSize = 0;
    QByteArray newHash;
    // Where the old bytes start in the save's backups; or, when it is not empty, the name of
    // the file that holds them in the save's folder (the old file itself, linked there).
    qint64 backupOffset = 0;
    QString backupFile;
    // The file the save put in place; not known for saves recorded before it was kept.
    std::optional<FileIdentity> written;
};

struct SaveRecord {
    QString id;
    // Its place among the saves: larger for every later save, whatever the clock said.
    // 0 for saves recorded before the order was kept.
    qint64 sequence = 0;
    QDateTime time;
    // The save that this one undid, when it is an undo.
    QString undoes;
    QList<SavedFile> files;
    // False for a save cut short (killed, or still under way).
    bool finished = true;
    // Lines of the manifest that name a file but are damaged: those files cannot be restored.
    qsizetype damagedEntries = 0;

    // The old bytes kept.
    qint64 backupBytes() const;
    // "2026-12-08 03:46:23", in local time.
    QString timeText() const;
};

// How much history is kept: the last `saves` saves, or fewer when they take more than
// `bytes` of backups. The newest save is always kept, however large; no save is kept at all
// with `saves` 0. Settings that make no sense keep every save (`prune` false), and say why.
struct HistoryLimits {
    int saves = 20;
    qint64 bytes = qint64(1) << 30;
    bool prune = true;
    QStringList problems;

    bool enabled() const { return saves > 0; }
};

class Platform;

// The limits the settings file sets (KeepSaves, a number of saves, and KeepSavesMiB, the
// backups' size in MiB); the defaults where they are missing.
HistoryLimits historyLimits(Platform& platform);

// The hash the manifest keeps of a file's bytes, in hexadecimal.
QByteArray contentHash(QByteArrayView bytes);
// That hash and the fingerprint of an open file's bytes, from one reading, a block at a time
// (the fingerprint's size is -1, errno set, when they cannot be read).
struct FileHashes {
    FileFingerprint fingerprint;
    QByteArray hash;
};
FileHashes hashesOfDescriptor(int descriptor);

QString defaultSaveHistoryFolder();

// A file left as it was because its old bytes could not be kept. Many of them at once, for
// one reason, are told together (see GroupedSaves).
class BackupFailure : public Failure
{
public:
    BackupFailure(const QString& path, const QString& folder, const QString& reason);
    const QString& path() const { return m_path; }
    const QString& folder() const { return m_folder; }
    const QString& reason() const { return m_reason; }

private:
    QString m_path;
    QString m_folder;
    QString m_reason;
};

// The description of `paths` left as they were, since their backups could not be kept in
// `folder` for `reason`.
QString backupFailures(const QStringList& paths, const QString& folder, const QString& reason);

class SaveHistory
{
public:
    explicit SaveHistory(QString folder = defaultSaveHistoryFolder());

    const QString& folder() const { return m_folder; }
    // The saves, oldest first, in the order they were made. Left out: saves that recorded no
    // file (cut short before any, or under way), and what is not a save or not the user's
    // own (each named in `problems`). Throws Failure when the history itself is not the
    // user's own; nothing when there is none yet.
    QList<SaveRecord> saves(QStringList* problems = nullptr) const;
    std::optional<SaveRecord> find(const QString& id, QStringList* problems = nullptr) const;

    // What undoing "the last save" means: the newest save that replaced a file; or, when that
    // is an undo cut short, finishing it (`save` is then the save it undoes). Throws Failure
    // when the newest save is still under way.
    struct LastSave {
        SaveRecord save;
        std::optional<SaveRecord> interruptedUndo;
    };
    std::optional<LastSave> lastSave() const;

    // The old bytes kept of a file, as they are stored (not checked); nothing when they
    // cannot be read, are not the user's own, or the manifest's offset and size do not fit.
    std::optional<QByteArray> backupOf(const SaveRecord& save, const SavedFile& file) const;
    QString backupsPath(const SaveRecord& save) const;
    // Removes the oldest saves beyond the limits, never `keep` nor a save under way, and what
    // crashes left: saves that recorded no file, and saves half removed.
    void prune(const HistoryLimits& limits, const QString& keep) const;

    // The history folder, opened without following a link and checked to be the user's
    // own; made first (with its parents) when `make` is true. Not open when there is none.
    // Throws Failure, naming the folder, otherwise.
    FileDescriptor open(bool make) const;
    // The folder of a save, locked with `operation` (LOCK_EX or LOCK_SH) without waiting;
    // not open (errno EWOULDBLOCK) when another holds it.
    FileDescriptor lockSave(int history, const QString& id, int operation) const;

private:
    QString m_folder;
};

// One save on its way into the history. Before a file is replaced, keep() keeps its old
// bytes and placed() says where the new ones go; commitGroup() puts the backups and their
// manifest lines on the disk, and only then may the files kept so far be replaced;
// replaced() says one was. finish() writes the manifest of the files replaced and prunes the
// history. With limits that keep no save, it keeps nothing (enabled() is false).
class SaveRecorder
{
public:
    explicit SaveRecorder(SaveHistory history = SaveHistory(), HistoryLimits limits = {},
                          QString undoes = {});
    ~SaveRecorder();
    SaveRecorder(const SaveRecorder&) = delete;
    SaveRecorder& operator=(const SaveRecorder&) = delete;

    bool enabled() const { return m_limits.enabled(); }
    // Makes the save's folder now, so that a history that cannot be written is told once,
    // before any file; throws Failure. (A save that replaces nothing leaves no folder.)
    void begin();
    // Goes on with `interrupted`, an undo cut short, instead of a save of its own: its files
    // stay listed, and those restored now are added. Throws Failure when it is under way.
    void resume(const SaveRecord& interrupted);
    // Keeps the file's bytes, which must be those fingerprinted by `expected` (else Failure:
    // the file changed since the run). Nothing is kept, and nothing returned, when the file
    // holds the new bytes already. Throws BackupFailure when the backup cannot be written:
    // the file must then be left as it is.
    std::optional<qsizetype> keep(const QString& path, const FileFingerprint& expected,
                                  const FileFingerprint& newFingerprint, QByteArrayView newBytes);
    // Where the kept file's new bytes go: its real path, and the file that will be there.
    void placed(qsizetype entry, const QString& realPath, const FileIdentity& identity);
    // A kept file that will not be written after all.
    void forget(qsizetype entry);
    // Throws BackupFailure (with no path) when the backups cannot be put on the disk.
    void commitGroup();
    void replaced(qsizetype entry);
    // The save as the history now holds it: no id when no file was replaced.
    SaveRecord finish();

private:
    struct Entry {
        SavedFile file;
        bool committed = false;
        bool replaced = false;
        bool forgotten = false;
    };

    void open();
    void openFiles(int manifestFlags);
    void writeManifestHead();
    BackupFailure backupFailure(const QString& path, const QString& reason) const;
    std::optional<QString> linkKept(int file);
    void copyFailed(const QString& path, int error);
    void removeKept(const Entry& entry);
    void writeManifest();
    void closeFiles();

    SaveHistory m_history;
    HistoryLimits m_limits;
    SaveRecord m_record;
    QString m_saveFolderPath;
    FileDescriptor m_saveFolder; // locked while the save is under way
    FileDescriptor m_manifest;
    FileDescriptor m_backups;
    qint64 m_backupsSize = 0;
    int m_nextLinkName = 1;
    bool m_foldersSynced = false;
    bool m_copiedSinceCommit = false;
    bool m_linkedSinceCommit = false;
    // Why no more backups can be kept in this save, once that is so.
    QString m_broken;
    std::vector<Entry> m_entries;
    bool m_finished = false;
};
