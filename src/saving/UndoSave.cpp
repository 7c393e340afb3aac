#include "saving/UndoSave.h"

#include "saving/GroupedSaves.h"
#include "support/Paths.h"
#include "text/FileSystem.h"
#include "text/TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace
{

enum class Found { Missing, AsBefore, AsSaved, Changed };

struct CurrentFile {
    Found found = Found::Missing;
    FileFingerprint fingerprint;
    // The file found, when the save recorded which file it put there.
    std::optional<FileIdentity> identity;
};

Failure unreadable(const SavedFile& file, const QString& reason)
{
    return Failure(QStringLiteral("Cannot read the file \"%1\": %2. It was not restored.")
                       .arg(displayPath(file.path), reason));
}

// What is at the path the save wrote, reached without following a link; its size settles
// most cases without reading it, and it is read a block at a time, never whole. Only the
// file the save put there (when the save recorded which) counts as holding what it wrote,
// or the file that the last later save to write that path put there with those very bytes
// (the undo of a later save, say): so undo steps back through several saves of one file.
CurrentFile lookAt(const SavedFile& file, const SavedFile* laterWrite)
{
    const ExactLocation location = locateWithoutLinks(file.path);
    if (!location.folder.isOpen())
        return {errno == ENOENT ? Found::Missing : Found::Changed, {}};
    const FileDescriptor opened(openat(location.folder.get(), location.name.constData(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.isOpen()) {
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP || errno == ENXIO)
            return {Found::Changed, {}}; // a link, or a pipe, in its place
        throw unreadable(file, systemErrorText(errno));
    }
    struct stat status {
    };
    if (fstat(opened.get(), &status) != 0)
        throw unreadable(file, systemErrorText(errno));
    const qint64 size = status.st_size;
    if (!S_ISREG(status.st_mode) || (size != file.oldSize && size != file.newSize))
        return {Found::Changed, {}};
    const FileFingerprint fingerprint = FileFingerprint::ofDescriptor(opened.get());
    if (fingerprint.size < 0)
        throw unreadable(file, systemErrorText(errno));
    const QByteArray hash = fingerprint.hex();
    if (fingerprint.size == file.oldSize && hash == file.oldHash)
        return {Found::AsBefore, {}};
    const bool wroteThese =
        laterWrite && laterWrite->written && laterWrite->newSize == file.newSize &&
        laterWrite->newHash == file.newHash && *laterWrite->written == identityOf(status);
    const bool sameFile = !file.written || *file.written == identityOf(status) || wroteThese;
    if (fingerprint.size == file.newSize && hash == file.newHash && sameFile)
        return {Found::AsSaved, fingerprint,
                file.written ? std::optional(identityOf(status)) : std::nullopt};
    return {Found::Changed, {}};
}

QByteArray backupOf(const SaveHistory& history, const SaveRecord& save, const SavedFile& file)
{
    const QString path = file.backupFile.isEmpty()
                             ? history.backupsPath(save)
                             : joinPath(joinPath(history.folder(), save.id), file.backupFile);
    std::optional<QByteArray> bytes = history.backupOf(save, file);
    if (!bytes || bytes->size() != file.oldSize ||
        FileFingerprint::of(*bytes).hex() != file.oldHash)
        throw Failure(QStringLiteral("The backup of the file \"%1\" (\"%2\") is missing or "
                                     "damaged, so the file was not restored and was left as "
                                     "it is.")
                          .arg(displayPath(file.path), displayPath(path)));
    return std::move(*bytes);
}

// The save being undone, held so that no pruning removes it meanwhile; Failure when it is
// still under way.
FileDescriptor holdSave(const SaveHistory& history, const SaveRecord& save)
{
    const FileDescriptor folder = history.open(false);
    FileDescriptor held =
        folder.isOpen() ? history.lockSave(folder.get(), save.id, LOCK_SH) : FileDescriptor();
    if (!held.isOpen() && errno == EWOULDBLOCK)
        throw Failure(QStringLiteral("The save \"%1\" is still under way; try again when it is "
                                     "done. No file was restored.")
                          .arg(save.id));
    return held;
}

// For each path that saves after `save` wrote, what the last of them wrote there.
QHash<QString, SavedFile> laterWrites(const SaveHistory& history, const SaveRecord& save)
{
    QHash<QString, SavedFile> latest;
    QList<SaveRecord> saves;
    try {
        saves = history.saves();
    } catch (const Failure&) {
        return {}; // then only the files the save itself put there are restored
    }
    bool after = false;
    for (const SaveRecord& other : std::as_const(saves)) {
        if (after) {
            for (const SavedFile& file : other.files)
                latest.insert(file.path, file);
        }
        after = after || other.id == save.id;
    }
    return latest;
}

class Undo
{
public:
    Undo(const SaveHistory& history, const SaveRecord& save, UndoReport& report,
         GroupedSaves& saves)
        : m_history(history), m_save(save), m_report(report), m_saves(saves),
          m_laterWrites(laterWrites(history, save))
    {
    }

    void restore(const SavedFile& file)
    {
        const auto later = m_laterWrites.constFind(file.path);
        const CurrentFile current =
            lookAt(file, later == m_laterWrites.constEnd() ? nullptr : &*later);
        if (current.found == Found::AsBefore) {
            m_report.alreadyAsBefore << file.path;
            return;
        }
        if (current.found != Found::AsSaved) {
            m_report.changedSince << file.path;
            return;
        }
        const ExactFile exactFile{current.identity};
        m_saves.save(
            {file.path, backupOf(m_history, m_save, file), current.fingerprint},
            [this, path = file.path](const FileFingerprint&, std::exception_ptr failure) {
                told(path, failure);
            },
            &exactFile);
    }

private:
    void told(const QString& path, const std::exception_ptr& failure)
    {
        if (!failure) {
            m_report.restored << path;
            return;
        }
        if (const QString described = GroupedSaves::description(failure); !described.isEmpty())
            m_report.failures << described;
    }

    const SaveHistory& m_history;
    const SaveRecord& m_save;
    UndoReport& m_report;
    GroupedSaves& m_saves;
    const QHash<QString, SavedFile> m_laterWrites;
};

} // namespace

UndoReport undoSave(const SaveHistory& history, const SaveRecord& save, const HistoryLimits& limits,
                    const SaveRecord* interruptedUndo)
{
    UndoReport report;
    report.undone = save;
    const FileDescriptor held = holdSave(history, save);
    SaveRecorder recorder(history, limits, save.id);
    if (interruptedUndo && recorder.enabled())
        recorder.resume(*interruptedUndo);
    if (save.damagedEntries > 0)
        report.failures << QStringLiteral("The manifest of the save \"%1\" has damaged lines "
                                          "(%2), so the files they name (if any) were not "
                                          "restored.")
                               .arg(save.id)
                               .arg(save.damagedEntries);
    {
        GroupedSaves saves(&recorder);
        Undo undo(history, save, report, saves);
        for (const SavedFile& file : save.files) {
            try {
                undo.restore(file);
            } catch (const Failure& failure) {
                report.failures << failure.description();
            } catch (const std::bad_alloc&) {
                report.failures << outOfMemoryFailure(file.path).description();
            }
        }
        saves.finish();
    }
    report.undo = recorder.finish();
    return report;
}
