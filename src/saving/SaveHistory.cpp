/*
 * Reads, makes and removes saves in the history folder, each save being a private subfolder with a
 * manifest and backups. Records are sorted by sequence, then time and id, and that order decides
 * the last save, which saves are in effect, and what can be undone or redone. Processes coordinate
 * through flock: the history's lock file serializes making and pruning, and a lock on a save's own
 * folder marks it as under way, which lastOf and prune test.
 */
#include "saving/SaveHistory.h"

#include "saving/HistoryFolder.h"
#include "support/Failure.h"
#include "support/Paths.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <tuple>

QString defaultSaveHistoryFolder()
{
    return userStateFolder() + QStringLiteral("/saves");
}

SaveHistory::SaveHistory(QString folder) : m_folder(std::move(folder)) {}

FileDescriptor SaveHistory::open(bool make) const
{
    if (make) {
        const QString refused = makePrivateFolder(m_folder);
        if (!refused.isEmpty())
            throw Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was "
                                         "written.")
                              .arg(displayPath(m_folder), refused));
    }
    FileDescriptor folder(
        ::open(encodePath(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        // Only a save makes the folder; reading calls get an empty descriptor when it does not
        // exist, so a missing history reads as an empty one.
        if (errno == ENOENT && !make)
            return {};
        if (errno == ELOOP)
            throw Failure(privateFolderFailure(m_folder, QStringLiteral("it is a symbolic link")));
        throw Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was "
                                     "written; check that you may write there.")
                          .arg(displayPath(m_folder), systemErrorText(errno)));
    }
    struct stat status {
    };
    if (fstat(folder.get(), &status) != 0)
        throw Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was "
                                     "written.")
                          .arg(displayPath(m_folder), systemErrorText(errno)));
    // Checked on the opened descriptor, so the folder tested is the one that is used.
    if (const QString reason = whyNotPrivate(status); !reason.isEmpty())
        throw Failure(privateFolderFailure(m_folder, reason));
    return folder;
}

FileDescriptor SaveHistory::lockSave(int history, const QString& id, int operation) const
{
    // An empty result leaves errno saying why: EWOULDBLOCK when another process holds the lock,
    // EPERM for a folder that is not private, and ENOENT when the folder has gone.
    FileDescriptor folder = openSaveFolder(history, encodePath(id));
    struct stat status {
    };
    if (!folder.isOpen() || fstat(folder.get(), &status) != 0)
        return {};
    if (!whyNotPrivate(status).isEmpty()) {
        errno = EPERM;
        return {};
    }
    if (flock(folder.get(), operation | LOCK_NB) != 0)
        return {};
    // Still there under its name: not removed while the lock was taken.
    struct stat named {
    };
    // Comparing identities catches a folder renamed to trash between the open and the lock.
    if (fstatat(history, encodePath(id).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(named) != identityOf(status)) {
        errno = ENOENT;
        return {};
    }
    return folder;
}

namespace
{

QString leftOut(const QString& folder, const QString& reason)
{
    return QStringLiteral("\"%1\" was left out of the history of saves: %2.")
        .arg(displayPath(folder), reason);
}

// The manifest of a save folder, when it is a save of the user's own.
std::optional<SaveRecord> readSave(int history, const QByteArray& name, const QString& path,
                                   QStringList& problems)
{
    const FileDescriptor folder = openSaveFolder(history, name);
    struct stat status {
    };
    if (!folder.isOpen() || fstat(folder.get(), &status) != 0) {
        // ELOOP or ENOTDIR mean the name is a link or a file; other errors are passed over in
        // silence.
        if (errno == ELOOP || errno == ENOTDIR)
            problems << leftOut(path, QStringLiteral("it is a symbolic link, or not a folder"));
        return std::nullopt;
    }
    if (const QString reason = whyNotPrivate(status); !reason.isEmpty()) {
        problems << leftOut(path, reason);
        return std::nullopt;
    }
    const FileDescriptor manifest(
        openat(folder.get(), ManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!manifest.isOpen() || fstat(manifest.get(), &status) != 0) {
        if (errno != ENOENT) // a save being removed, or made
            problems << leftOut(
                path,
                QStringLiteral("its manifest cannot be read (%1)").arg(systemErrorText(errno)));
        return std::nullopt;
    }
    // The manifest must be a regular file and private before it is read; the first problem found
    // becomes the reason.
    QString reason = S_ISREG(status.st_mode) ? whyNotPrivate(status)
                                             : QStringLiteral("its manifest is not a file");
    const std::optional<QByteArray> text =
        reason.isEmpty() ? readToEnd(manifest.get()) : std::nullopt;
    std::optional<SaveRecord> parsed = text ? parseManifest(decodePath(name), *text) : std::nullopt;
    if (reason.isEmpty() && !parsed)
        reason = QStringLiteral("its manifest is damaged, or from a later version");
    if (!reason.isEmpty()) {
        problems << leftOut(path, reason);
        return std::nullopt;
    }
    return parsed;
}

bool ordered(const SaveRecord& a, const SaveRecord& b)
{
    return std::tie(a.sequence, a.time, a.id) < std::tie(b.sequence, b.time, b.id);
}

} // namespace

QList<SaveRecord> SaveHistory::saves(QStringList* problems, Files files) const
{
    QStringList found;
    QList<SaveRecord> records;
    const FileDescriptor history = open(false);
    if (!history.isOpen())
        return records;
    forEachName(history.get(), [&](const QByteArray& name) {
        if (name.startsWith('.'))
            return;
        const QString path = joinPath(m_folder, decodePath(name));
        // Problems collect in a local list and are handed over at the end, so readSave can report
        // even when `problems` is null.
        std::optional<SaveRecord> save = readSave(history.get(), name, path, found);
        // A save that recorded no file yet is not a save (cut short, or under way).
        if (!save || (save->files.isEmpty() && save->damagedEntries == 0))
            return;
        if (files == Files::CountOnly) {
            // The size goes to unlistedBytes before the file list is dropped, so pruning still
            // knows how much each save holds.
            save->unlistedBytes = save->backupBytes();
            save->files = {};
        }
        records << std::move(*save);
    });
    std::sort(records.begin(), records.end(), ordered);
    if (problems)
        *problems << found;
    return records;
}

std::optional<SaveRecord> SaveHistory::find(const QString& id, QStringList* problems) const
{
    for (SaveRecord& record : saves(problems)) {
        if (record.id == id)
            return std::move(record);
    }
    return std::nullopt;
}

std::optional<SaveHistory::LastSave> SaveHistory::lastSave() const
{
    return lastOf(saves());
}

std::optional<SaveHistory::LastSave> SaveHistory::lastOf(QList<SaveRecord> records) const
{
    if (records.isEmpty())
        return std::nullopt;
    LastSave last{records.takeLast(), std::nullopt};
    const FileDescriptor history = open(false);
    // Only EWOULDBLOCK, meaning the save's maker still holds its lock, stops here; a missing or
    // non-private folder is passed over.
    if (history.isOpen() && !lockSave(history.get(), last.save.id, LOCK_SH).isOpen() &&
        errno == EWOULDBLOCK)
        throw Failure(QStringLiteral("The last save, \"%1\", is still under way; try again when "
                                     "it is done.")
                          .arg(last.save.id));
    // An undo cut short is returned with the save it was undoing as the last save; if that save is
    // no longer listed, the undo itself stays as the last save.
    if (!last.save.finished && !last.save.undoes.isEmpty()) {
        for (SaveRecord& record : records) {
            if (record.id == last.save.undoes) {
                last.interruptedUndo = std::move(last.save);
                last.save = std::move(record);
                break;
            }
        }
    }
    return last;
}

namespace
{

// The ids of the saves in effect: from the newest back, a save is in effect unless an undo in
// effect took it back. An undo cut short took nothing back.
QSet<QString> savesInEffect(const QList<SaveRecord>& records)
{
    QSet<QString> undone;
    QSet<QString> inEffect;
    // Example, oldest to newest: A, B, U1 undoing B, U2 undoing U1, both finished. U2 is in effect
    // and marks U1; U1 is skipped, so B is never marked; B and A are in effect.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (undone.contains(record->id))
            continue;
        inEffect.insert(record->id);
        if (!record->undoes.isEmpty() && record->finished)
            undone.insert(record->undoes);
    }
    return inEffect;
}

} // namespace

std::optional<SaveHistory::LastSave>
SaveHistory::saveToUndo(const std::function<bool(const SaveRecord&)>& concerns) const
{
    const QList<SaveRecord> records = saves();
    std::optional<LastSave> last = lastOf(records);
    // An undo cut short is returned as it is, ahead of any other save to undo.
    if (!last || last->interruptedUndo)
        return last;
    const QSet<QString> inEffect = savesInEffect(records);
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (inEffect.contains(record->id) && record->undoes.isEmpty() &&
            (!concerns || concerns(*record)))
            return LastSave{*record, std::nullopt};
    }
    return std::nullopt;
}

std::optional<SaveRecord> SaveHistory::undoToRedo() const
{
    const QList<SaveRecord> records = saves();
    const QSet<QString> inEffect = savesInEffect(records);
    QSet<QString> undos;
    for (const SaveRecord& record : records) {
        if (!record.undoes.isEmpty())
            undos.insert(record.id);
    }
    // Example: A, B, U undoing B, R undoing U. R undoes an undo, so it is skipped as a redo; U is
    // not in effect; B is a plain save, so there is nothing to redo. Without R, U would be
    // returned.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!inEffect.contains(record->id) || undos.contains(record->undoes))
            continue; // taken back, or a redo
        if (record->undoes.isEmpty())
            return std::nullopt; // a save came after the undos: there is nothing to redo
        return *record;
    }
    return std::nullopt;
}

QString SaveHistory::backupsPath(const SaveRecord& save) const
{
    return joinPath(joinPath(m_folder, save.id), QString::fromLatin1(BackupsName));
}

std::optional<QByteArray> SaveHistory::backupOf(const SaveRecord& save, const SavedFile& file) const
{
    const FileDescriptor history = open(false);
    if (!history.isOpen())
        return std::nullopt;
    // If the folder failed to open, the openat below fails too, and nothing is returned.
    const FileDescriptor folder = openSaveFolder(history.get(), encodePath(save.id));
    // An empty backupFile means the bytes lie in the save's shared backups file; otherwise they
    // are in the file it names, at backupOffset.
    const QByteArray name =
        file.backupFile.isEmpty() ? QByteArray(BackupsName) : encodePath(file.backupFile);
    const FileDescriptor backups(
        openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {
    };
    if (!backups.isOpen() || fstat(backups.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The old files kept by a second name are the user's files as they were; the backups
    // file is ours, and private.
    if (file.backupFile.isEmpty() && !whyNotPrivate(status).isEmpty())
        return std::nullopt;
    const qint64 size = status.st_size;
    // Offset 100 and size 50 need a file of at least 150 bytes; a subtraction is used so a huge
    // oldSize cannot wrap a sum.
    if (file.backupOffset > size || file.oldSize > size - file.backupOffset)
        return std::nullopt;
    QByteArray bytes(qsizetype(file.oldSize), Qt::Uninitialized);
    // A short read, from a file cut since fstat, gives nothing rather than partial bytes.
    if (readFullyAt(backups.get(), bytes.data(), file.oldSize, file.backupOffset) != file.oldSize)
        return std::nullopt;
    return bytes;
}

void SaveHistory::prune(const HistoryLimits& limits, const QString& keep) const
{
    FileDescriptor history;
    try {
        history = open(false);
    } catch (const Failure&) {
        return;
    }
    const FileDescriptor lock = history.isOpen() ? lockHistory(history.get()) : FileDescriptor();
    if (!lock.isOpen())
        return; // another process prunes, or is stuck: the next save prunes
    // Sweeping runs even with pruning off, because it only removes what crashes left.
    sweep(history.get());
    if (!limits.prune)
        return;
    QList<SaveRecord> records = saves(nullptr, Files::CountOnly);
    qint64 total = 0;
    for (const SaveRecord& record : std::as_const(records))
        total += record.backupBytes();
    qsizetype count = records.size();
    // Oldest first, until both limits hold. With 20 saves and 1 GiB allowed, 22 saves of 100 MiB
    // (2200 MiB) lose the oldest 12, which leaves 10 saves and 1000 MiB. Saves that are skipped
    // still count, so more may go.
    for (const SaveRecord& oldest : std::as_const(records)) {
        if (count <= limits.saves && total <= limits.bytes)
            break;
        // `keep` is passed over but still counts toward both totals.
        if (oldest.id == keep)
            continue;
        // Under way, or being undone: it stays, and still counts.
        const FileDescriptor folder = lockSave(history.get(), oldest.id, LOCK_EX);
        if (!folder.isOpen())
            continue;
        removeSave(history.get(), encodePath(oldest.id), folder.get());
        total -= oldest.backupBytes();
        --count;
    }
}

namespace
{

// The history's lock file also keeps the last sequence number given to a save, so that no
// number is given twice, even when the saves that had them are gone.
qint64 lastSequenceGiven(int lock)
{
    char text[32] = {};
    const ssize_t size = pread(lock, text, sizeof text - 1, 0);
    // A missing, empty or unreadable number reads as 0, and a negative one is raised to 0.
    return size > 0 ? std::max<qint64>(0, QByteArray(text, size).trimmed().toLongLong()) : 0;
}

void rememberSequenceGiven(int lock, qint64 sequence)
{
    const QByteArray text = QByteArray::number(sequence) + '\n';
    // The file is cut to the new text's length only when all of the text was written.
    if (pwrite(lock, text.constData(), size_t(text.size()), 0) == text.size())
        ftruncate(lock, text.size());
}

} // namespace

// Made under the history's lock, so that its place in the order is after every save there.
SaveHistory::NewSave SaveHistory::makeSave() const
{
    const FileDescriptor history = open(true);
    const FileDescriptor lock = lockHistory(history.get());
    if (!lock.isOpen())
        throw Failure(QStringLiteral("No backups could be kept in \"%1\": another Tallowmere has "
                                     "held the history of saves for %2 seconds. No file was "
                                     "written; try again when it is done.")
                          .arg(displayPath(m_folder))
                          .arg(HistoryLockWaitMs / 1000));
    NewSave save;
    // One more than the largest of the remembered number and the numbers of the save folders
    // present. For example, a lock file holding 41 with folders up to 37 gives 42, so the number
    // of a pruned save is not reused.
    qint64 last = lastSequenceGiven(lock.get());
    forEachName(history.get(), [&](const QByteArray& name) {
        if (const FileDescriptor folder = openSaveFolder(history.get(), name); folder.isOpen())
            last = std::max(last, sequenceOf(folder.get()));
    });
    save.record.sequence = last + 1;
    rememberSequenceGiven(lock.get(), save.record.sequence);
    save.record.time = QDateTime::currentDateTimeUtc();
    // The sequence makes the id one no other save ever had, also once saves are pruned or
    // the clock goes back: an id from an old listing never names another save.
    const QString stem = save.record.time.toString(QStringLiteral("yyyyMMdd-HHmmss-")) +
                         QString::number(save.record.sequence);
    for (int attempt = 1;; ++attempt) {
        save.record.id = attempt == 1 ? stem : stem + u'-' + QString::number(attempt);
        // Only EEXIST, a name already taken, tries the next suffix (-2, -3 and so on, up to 1000
        // tries); mode 0700 keeps the folder private.
        if (mkdirat(history.get(), encodePath(save.record.id).constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt == 1000)
            throw noBackupsFailure(m_folder, errno);
    }
    // The folder is locked before the history's lock is released on return, so sweep and prune see
    // it as under way and leave it alone.
    save.folder = lockSave(history.get(), save.record.id, LOCK_EX);
    if (!save.folder.isOpen()) {
        // errno is kept before the removal can change it.
        const int error = errno;
        if (const FileDescriptor folder = openSaveFolder(history.get(), encodePath(save.record.id));
            folder.isOpen())
            removeSave(history.get(), encodePath(save.record.id), folder.get());
        throw noBackupsFailure(m_folder, error);
    }
    return save;
}

void SaveHistory::discard(const QString& id, int folder) const
{
    const FileDescriptor history = open(false);
    if (!history.isOpen())
        return;
    // Taken when it can be got within HistoryLockWaitMs, so the removal does not overlap another
    // process's sweep or prune; the removal goes ahead either way.
    const FileDescriptor lock = lockHistory(history.get());
    removeSave(history.get(), encodePath(id), folder);
}
