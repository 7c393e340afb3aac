#pragma once

#include "saving/SaveHistory.h"
#include "support/Failure.h"
#include "text/FileFingerprint.h"
#include "text/FileSystem.h"

#include <optional>
#include <vector>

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
    // the file must then be left as it is. A file kept by a second name may not have been
    // read: it must be checked under the lock (see linkedFile).
    std::optional<qsizetype> keep(const QString& path, const FileFingerprint& expected,
                                  const FileFingerprint& newFingerprint);
    // The file kept by a second name, when it was: only that very file may be replaced.
    std::optional<FileIdentity> linkedFile(qsizetype index) const;
    // Where the kept file's new bytes go: its real path, and the file that will be there.
    // (`index`, here and below, is what keep() returned.)
    void placed(qsizetype index, const QString& realPath, const FileIdentity& identity);
    // A kept file that will not be written after all.
    void forget(qsizetype index);
    // Throws BackupFailure (with no path) when the backups cannot be put on the disk.
    void commitGroup();
    void replaced(qsizetype index);
    // The save as the history now holds it: no id when no file was replaced.
    SaveRecord finish();

private:
    struct Entry {
        SavedFile file;
        std::optional<FileIdentity> linked;
        bool committed = false;
        bool replaced = false;
        bool forgotten = false;
    };

    void open();
    void openFiles(int manifestFlags);
    void writeManifestHead();
    BackupFailure backupFailure(const QString& path, const QString& reason) const;
    std::optional<QString> linkKept(int file);
    RegularFile openToKeep(const QString& path);
    FileFingerprint fingerprintAndCopy(const QString& path, int file, const Entry& entry);
    void undoKeeping(const Entry& entry);
    void cutBackupsBack();
    void removeKept(const Entry& entry);
    void writeManifest();
    void closeFiles();

    SaveHistory m_history;
    HistoryLimits m_limits;
    SaveRecord m_record;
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
