#include "saving/SaveRecorder.h"

#include "saving/AtomicWrite.h"
#include "saving/HistoryFolder.h"
#include "support/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <utility>

BackupFailure::BackupFailure(const QString& path, const QString& folder, const QString& reason)
    : Failure(backupFailures({path}, folder, reason)), m_path(path), m_folder(folder),
      m_reason(reason)
{
}

QString backupFailures(const QStringList& paths, const QString& folder, const QString& reason)
{
    const QString advice =
        QStringLiteral("Make room there (or keep fewer saves, see KeepSaves in the settings "
                       "file) and save again.");
    if (paths.size() == 1)
        return QStringLiteral("No backup of the file \"%1\" could be kept in \"%2\": %3. The "
                              "file was left as it was. %4")
            .arg(displayPath(paths[0]), displayPath(folder), reason, advice);
    QStringList names;
    for (const QString& path : paths)
        names << displayPath(path);
    return QStringLiteral("No backups could be kept in \"%1\": %2. So these %3 files were left "
                          "as they were:\n%4\n%5")
        .arg(displayPath(folder), reason)
        .arg(paths.size())
        .arg(names.join(u'\n'), advice);
}

namespace
{

// Whether the file a save recorded is where it put it: then the save did replace it.
bool wasReplaced(const SavedFile& file)
{
    if (!file.written)
        return true; // not known: an undo checks every file anyway
    const ExactLocation location = locateWithoutLinks(file.path);
    struct stat status {
    };
    return location.folder.isOpen() &&
           fstatat(location.folder.get(), location.name.constData(), &status,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
           identityOf(status) == *file.written;
}

} // namespace

SaveRecorder::SaveRecorder(SaveHistory history, HistoryLimits limits, QString undoes)
    : m_history(std::move(history)), m_limits(std::move(limits))
{
    m_record.undoes = std::move(undoes);
}

SaveRecorder::~SaveRecorder()
{
    if (!m_finished) {
        try {
            finish();
        } catch (...) {
            // What is on the disk already lists every file that may have been replaced.
        }
    }
}

BackupFailure SaveRecorder::backupFailure(const QString& path, const QString& reason) const
{
    return BackupFailure(path, m_history.folder(), reason);
}

void SaveRecorder::openFiles(int manifestFlags)
{
    m_manifest =
        FileDescriptor(openat(m_saveFolder.get(), ManifestName,
                              O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | manifestFlags, 0600));
    if (m_manifest.isOpen())
        m_backups = FileDescriptor(openat(m_saveFolder.get(), BackupsName,
                                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {
    };
    if (!m_backups.isOpen() || fstat(m_backups.get(), &status) != 0)
        throw noBackupsFailure(m_history.folder(), errno);
    m_backupsSize = status.st_size;
    if (lseek(m_backups.get(), m_backupsSize, SEEK_SET) != m_backupsSize)
        throw noBackupsFailure(m_history.folder(), errno);
}

// The save's folder comes from the history, its manifest's first lines from here; a save
// that cannot be begun is removed again.
void SaveRecorder::open()
{
    SaveHistory::NewSave save = m_history.makeSave();
    m_record.id = save.record.id;
    m_record.sequence = save.record.sequence;
    m_record.time = save.record.time;
    m_saveFolder = std::move(save.folder);
    try {
        openFiles(O_CREAT | O_EXCL);
        if (!writeFully(m_manifest.get(), manifestHead(m_record)))
            throw noBackupsFailure(m_history.folder(), errno);
    } catch (const Failure&) {
        closeFiles();
        m_history.discard(m_record.id, m_saveFolder.get());
        m_saveFolder.reset();
        throw;
    }
}

void SaveRecorder::begin()
{
    if (enabled() && !m_saveFolder.isOpen())
        open();
}

void SaveRecorder::resume(const SaveRecord& interrupted)
{
    const FileDescriptor history = m_history.open(false);
    if (history.isOpen())
        m_saveFolder = m_history.lockSave(history.get(), interrupted.id, LOCK_EX);
    if (!m_saveFolder.isOpen())
        throw Failure(QStringLiteral("The undo \"%1\" cannot be finished now: %2. No file was "
                                     "written; try again when it is done.")
                          .arg(interrupted.id, errno == EWOULDBLOCK
                                                   ? QStringLiteral("it is still under way")
                                                   : systemErrorText(errno)));
    m_record = interrupted;
    m_record.files.clear();
    // A file it listed but never replaced (the crash came first) is listed again if it is
    // restored now; not twice.
    for (const SavedFile& file : interrupted.files) {
        Entry entry{file, std::nullopt, true, true, false};
        if (wasReplaced(file))
            m_entries.push_back(std::move(entry));
        else
            removeKept(entry);
    }
    try {
        openFiles(0);
    } catch (const Failure&) {
        closeFiles();
        m_saveFolder.reset();
        throw;
    }
    // A last line cut short by the crash is ended, so that the next ones stay whole.
    struct stat status {
    };
    char last = '\n';
    if (fstat(m_manifest.get(), &status) == 0 && status.st_size > 0) {
        const FileDescriptor reading(
            openat(m_saveFolder.get(), ManifestName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (reading.isOpen())
            readFullyAt(reading.get(), &last, 1, status.st_size - 1);
    }
    if (last != '\n')
        writeFully(m_manifest.get(), "\n");
    m_foldersSynced = true;
}

// The file about to be replaced is kept as it stands, under a second name: no copy. Not a
// file with other names, which could still change it. The name, or nothing.
std::optional<QString> SaveRecorder::linkKept(int file)
{
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(file);
    for (;; ++m_nextLinkName) {
        const QByteArray name = QByteArray::number(m_nextLinkName);
        if (linkat(AT_FDCWD, opened.constData(), m_saveFolder.get(), name.constData(),
                   AT_SYMLINK_FOLLOW) == 0) {
            ++m_nextLinkName;
            return QString::fromLatin1(name);
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
}

// What part of a copy was written is cut off again, so the next one starts in place.
void SaveRecorder::cutBackupsBack()
{
    if (ftruncate(m_backups.get(), m_backupsSize) != 0 ||
        lseek(m_backups.get(), m_backupsSize, SEEK_SET) != m_backupsSize)
        m_broken =
            QStringLiteral("its backups could not be cut back (%1)").arg(systemErrorText(errno));
}

// The file to keep, opened; Failure when it is gone, cannot be read, or no more backups can
// be kept.
RegularFile SaveRecorder::openToKeep(const QString& path)
{
    RegularFile file = openRegularFile(path);
    if (!file.descriptor.isOpen()) {
        if (!file.found)
            throw deletedFailure(path);
        throw backupFailure(path, file.problem);
    }
    if (!m_broken.isEmpty())
        throw backupFailure(path, m_broken);
    if (!m_saveFolder.isOpen())
        open();
    return file;
}

// What was kept of a file that will not be replaced after all is taken back.
void SaveRecorder::undoKeeping(const Entry& entry)
{
    if (entry.file.backupFile.isEmpty())
        cutBackupsBack();
    else
        unlinkat(m_saveFolder.get(), encodePath(entry.file.backupFile).constData(), 0);
}

// Reads the file once, a block at a time: its fingerprint, and, when it could not be kept by
// a second name, its copy at the end of the backups.
FileFingerprint SaveRecorder::fingerprintAndCopy(const QString& path, int file, const Entry& entry)
{
    const bool copying = entry.file.backupFile.isEmpty();
    int copyError = 0;
    const FileFingerprint found = FileFingerprint::ofDescriptor(file, [&](QByteArrayView block) {
        if (copying && copyError == 0 && !writeFully(m_backups.get(), block))
            copyError = errno;
    });
    const int readError = found.size < 0 ? errno : 0;
    if (readError != 0 || copyError != 0) {
        undoKeeping(entry);
        throw backupFailure(path, systemErrorText(readError != 0 ? readError : copyError));
    }
    return found;
}

std::optional<qsizetype> SaveRecorder::keep(const QString& path, const FileFingerprint& expected,
                                            const FileFingerprint& newFingerprint)
{
    const RegularFile file = openToKeep(path);
    Entry entry;
    if (file.status.st_nlink == 1)
        entry.file.backupFile = linkKept(file.descriptor.get()).value_or(QString());
    const bool copied = entry.file.backupFile.isEmpty();
    if (!copied)
        entry.linked = identityOf(file.status);
    // A file kept by a second name and untouched since the run read it is not read again
    // here: under the lock, before it is replaced, it must still be that file and hold those
    // bytes. Any other is read once, and must hold what the run read.
    FileFingerprint found = expected;
    if (copied || !expected.stamp || *expected.stamp != FileStamp::of(file.status)) {
        found = fingerprintAndCopy(path, file.descriptor.get(), entry);
        if (found == newFingerprint || found != expected) {
            undoKeeping(entry);
            if (found == newFingerprint)
                return std::nullopt; // nothing to replace: the file holds the new bytes already
            throw changedFailure(path);
        }
    }
    entry.file.oldSize = found.size;
    entry.file.oldHash = found.hex();
    entry.file.newSize = newFingerprint.size;
    entry.file.newHash = newFingerprint.hex();
    entry.file.backupOffset = copied ? m_backupsSize : 0;
    if (copied) {
        m_backupsSize += found.size;
        m_copiedSinceCommit = true;
    } else {
        m_linkedSinceCommit = true;
    }
    m_entries.push_back(std::move(entry));
    return qsizetype(m_entries.size() - 1);
}

std::optional<FileIdentity> SaveRecorder::linkedFile(qsizetype index) const
{
    return m_entries[size_t(index)].linked;
}

void SaveRecorder::placed(qsizetype index, const QString& realPath, const FileIdentity& identity)
{
    Entry& entry = m_entries[size_t(index)];
    entry.file.path = realPath;
    entry.file.written = identity;
}

void SaveRecorder::removeKept(const Entry& entry)
{
    if (!entry.file.backupFile.isEmpty() && m_saveFolder.isOpen())
        unlinkat(m_saveFolder.get(), encodePath(entry.file.backupFile).constData(), 0);
}

void SaveRecorder::forget(qsizetype index)
{
    Entry& entry = m_entries[size_t(index)];
    if (!entry.committed) {
        removeKept(entry);
        entry.forgotten = true;
    }
}

// The manifest lines and the backups' names are on the disk before any file they stand
// for is replaced.
void SaveRecorder::commitGroup()
{
    QByteArray lines;
    for (const Entry& entry : m_entries) {
        if (!entry.committed && !entry.forgotten && entry.file.written)
            lines += fileLine(entry.file);
    }
    if (lines.isEmpty())
        return;
    if (!m_broken.isEmpty())
        throw BackupFailure({}, m_history.folder(), m_broken);
    // New folders and files (and new names of kept files) are on the disk only once their
    // folders are synced too.
    FileDescriptor history;
    try {
        if (!m_foldersSynced)
            history = m_history.open(false);
    } catch (const Failure&) {
        // not synced, and so told below
    }
    if ((m_copiedSinceCommit && fdatasync(m_backups.get()) != 0) ||
        !writeFully(m_manifest.get(), lines) || fdatasync(m_manifest.get()) != 0 ||
        ((!m_foldersSynced || m_linkedSinceCommit) && !syncFolder(m_saveFolder.get())) ||
        (!m_foldersSynced && (!history.isOpen() || !syncFolder(history.get())))) {
        // A line written in part would spoil the next: no more are written.
        m_broken = QStringLiteral("the list of backups could not be written (%1)")
                       .arg(systemErrorText(errno));
        throw BackupFailure({}, m_history.folder(), m_broken);
    }
    m_foldersSynced = true;
    m_copiedSinceCommit = m_linkedSinceCommit = false;
    for (Entry& entry : m_entries) {
        if (!entry.forgotten && entry.file.written)
            entry.committed = true;
    }
}

void SaveRecorder::replaced(qsizetype index)
{
    m_entries[size_t(index)].replaced = true;
}

void SaveRecorder::closeFiles()
{
    m_backups.reset();
    m_manifest.reset();
}

// The manifest of what was replaced, written beside the one kept while saving, on the
// disk, and then put in its place.
void SaveRecorder::writeManifest()
{
    const int folder = m_saveFolder.get();
    FileDescriptor manifest(openat(folder, NewManifestName,
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!manifest.isOpen() || !writeFully(manifest.get(), finishedManifest(m_record)) ||
        fdatasync(manifest.get()) != 0 || !manifest.close() ||
        renameat(folder, NewManifestName, folder, ManifestName) != 0) {
        // The one kept while saving stays: it lists these files and more, and an undo
        // checks each file.
        unlinkat(folder, NewManifestName, 0);
        return;
    }
    syncFolder(folder);
}

SaveRecord SaveRecorder::finish()
{
    m_finished = true;
    closeFiles();
    if (!m_saveFolder.isOpen())
        return {};
    for (const Entry& entry : m_entries) {
        if (entry.replaced)
            m_record.files << entry.file;
        else if (!entry.forgotten) // a second name of a file left as it was
            removeKept(entry);
    }
    if (m_record.files.isEmpty()) {
        const FileDescriptor history = m_history.open(false);
        if (history.isOpen())
            removeSave(history.get(), encodePath(m_record.id), m_saveFolder.get());
        m_saveFolder.reset();
        return {};
    }
    m_record.finished = true;
    writeManifest();
    m_saveFolder.reset();
    m_history.prune(m_limits, m_record.id);
    return m_record;
}
