#pragma once

#include "saving/HistoryLimits.h"
#include "saving/SaveManifest.h"
#include "text/FileSystem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

QString defaultSaveHistoryFolder();

class SaveHistory
{
public:
    explicit SaveHistory(QString folder = defaultSaveHistoryFolder());

    const QString& folder() const { return m_folder; }
    // The saves, oldest first, in the order they were made. Left out: saves that recorded no
    // file (cut short before any, or under way), and what is not a save or not the user's
    // own (each named in `problems`). Throws Failure when the history itself is not the
    // user's own; nothing when there is none yet.
    // With `Files::CountOnly`, each save's files are counted into unlistedBytes and not
    // kept, so that a long history takes little memory.
    enum class Files { Listed, CountOnly };
    QList<SaveRecord> saves(QStringList* problems = nullptr, Files files = Files::Listed) const;
    std::optional<SaveRecord> find(const QString& id, QStringList* problems = nullptr) const;

    // What undoing "the last save" means: the newest save that replaced a file; or, when that
    // is an undo cut short, finishing it (`save` is then the save it undoes). Throws Failure
    // when the newest save is still under way.
    struct LastSave {
        SaveRecord save;
        std::optional<SaveRecord> interruptedUndo;
    };
    std::optional<LastSave> lastSave() const;

    // Undo steps back through the saves as far as the history reaches: what it undoes is the
    // newest save in effect that is no undo, where a save is in effect unless an undo in
    // effect took it back (an undo of an undo, a redo, puts its save back in effect). Only
    // saves `concerns` takes are looked at, when it is given. An undo cut short is finished
    // first, as with lastSave.
    std::optional<LastSave>
    saveToUndo(const std::function<bool(const SaveRecord&)>& concerns = {}) const;
    // What redo takes back: the newest undo in effect, when no save in effect came after it.
    std::optional<SaveRecord> undoToRedo() const;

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
    // A new save: its folder, made under the history's lock with a sequence number that no
    // save ever had (its id holds it), and locked for as long as the save is under way.
    // Throws Failure, naming the history, when none can be made.
    struct NewSave {
        SaveRecord record; // id, sequence, time
        FileDescriptor folder;
    };
    NewSave makeSave() const;
    // Removes a save just made that could not be begun; its folder is the caller's, locked.
    void discard(const QString& id, int folder) const;
    // The folder of a save, locked with `operation` (LOCK_EX or LOCK_SH) without waiting;
    // not open (errno EWOULDBLOCK) when another holds it.
    FileDescriptor lockSave(int history, const QString& id, int operation) const;

private:
    // lastSave of these saves, oldest first.
    std::optional<LastSave> lastOf(QList<SaveRecord> records) const;
    QString m_folder;
};
