/*
 * Keeps a history of saves on the disk. Each save is a folder under the history folder, named
 * after the UTC time it was opened. It holds a manifest (a header, the time, an optional `undoes`
 * id, then one tab-separated line per file) and the old contents of the files it replaced. Those
 * contents are either appended to one shared backups file at an offset, or linked in under a
 * numbered name of their own. SaveRecorder builds one save: keep backs up each file, commitGroup
 * makes the lines durable, replaced marks what was really written, and finish rewrites the
 * manifest with only those and prunes the history. SaveHistory lists, reads and prunes the saves.
 */
#include "engine/SaveHistory.h"

#include "engine/AtomicWrite.h"
#include "engine/FileSystem.h"
#include "platform/Platform.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <xxhash.h>

namespace
{

const QByteArray ManifestName = "manifest";
const QByteArray BackupsName = "backups";
// Every manifest starts with this exact line, and parseManifest drops any text that does not.
const QByteArray ManifestHeader = "tallowmere-save\t1\n";

QByteArray encodedName(const QString& path)
{
    // Percent-encodes the path's bytes but keeps '/', so a tab or line feed in a file name cannot
    // split a manifest line; parseFileLine undoes it with fromPercentEncoding.
    return encodePath(path).toPercentEncoding("/");
}

QByteArray fileLine(const SavedFile& file)
{
    // The second field is either the offset in the shared backups file or '=' and a name of its
    // own. A copy at offset 4096 gives "4096", and a file linked as the second entry gives "=2".
    const QByteArray where = file.backupFile.isEmpty() ? QByteArray::number(file.backupOffset)
                                                       : '=' + file.backupFile.toUtf8();
    // Seven fields: "file", where, old size, old hash, new size, new hash, path. parseFileLine
    // rejects any other count.
    return "file\t" + where + '\t' + QByteArray::number(file.oldSize) + '\t' + file.oldHash + '\t' +
           QByteArray::number(file.newSize) + '\t' + file.newHash + '\t' + encodedName(file.path) +
           '\n';
}

QByteArray manifestOf(const SaveRecord& record)
{
    QByteArray text = ManifestHeader;
    // Written with milliseconds and parsed with the same format; a manifest whose time does not
    // parse is not listed at all.
    text += "time\t" + record.time.toString(Qt::ISODateWithMs).toUtf8() + '\n';
    if (!record.undoes.isEmpty())
        text += "undoes\t" + record.undoes.toUtf8() + '\n';
    for (const SavedFile& file : record.files)
        text += fileLine(file);
    return text;
}

bool isHash(QByteArrayView text)
{
    // Exactly the form contentHash produces: a 16-byte digest as 32 lowercase hex digits.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<SavedFile> parseFileLine(const QList<QByteArray>& fields)
{
    if (fields.size() != 7)
        return std::nullopt;
    SavedFile file;
    // The first flag also stands for a valid own-file name, so one check covers either form of the
    // second field.
    bool numbersRead[3] = {};
    if (fields[1].startsWith('=')) {
        // A kept file of its own: a plain name in the save's folder.
        file.backupFile = QString::fromUtf8(fields[1].sliced(1));
        // Without a slash and not "." or "..", the name can only point inside the save's own
        // folder when backupOf joins it there.
        numbersRead[0] = !file.backupFile.isEmpty() && !file.backupFile.contains(u'/') &&
                         file.backupFile != u"." && file.backupFile != u"..";
    } else {
        file.backupOffset = fields[1].toLongLong(&numbersRead[0]);
    }
    file.oldSize = fields[2].toLongLong(&numbersRead[1]);
    file.oldHash = fields[3];
    file.newSize = fields[4].toLongLong(&numbersRead[2]);
    file.newHash = fields[5];
    file.path = decodePath(QByteArray::fromPercentEncoding(fields[6]));
    // Any unread number, a negative size or offset, a malformed hash or a relative path drops the
    // line.
    if (!numbersRead[0] || !numbersRead[1] || !numbersRead[2] || file.backupOffset < 0 ||
        file.oldSize < 0 || file.newSize < 0 || !isHash(file.oldHash) || !isHash(file.newHash) ||
        !file.path.startsWith(u'/'))
        return std::nullopt;
    return file;
}

std::optional<SaveRecord> parseManifest(const QString& id, const QByteArray& text)
{
    if (!text.startsWith(ManifestHeader))
        return std::nullopt;
    SaveRecord record;
    record.id = id;
    // The text ends in a line feed, so the last piece is empty. split always gives at least one
    // field, so fields[0] is safe, and an empty or unknown keyword is ignored.
    for (const QByteArray& line : text.sliced(ManifestHeader.size()).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields[0] == "time" && fields.size() == 2) {
            record.time = QDateTime::fromString(QString::fromUtf8(fields[1]), Qt::ISODateWithMs);
        } else if (fields[0] == "undoes" && fields.size() == 2) {
            record.undoes = QString::fromUtf8(fields[1]);
        } else if (fields[0] == "file") {
            // A line cut short by a crash is the last one; it named no file yet replaced.
            if (const std::optional<SavedFile> file = parseFileLine(fields))
                record.files << *file;
        }
    }
    // Without a valid time there is nothing to sort the save by, so it is treated as no save.
    if (!record.time.isValid())
        return std::nullopt;
    return record;
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    // O_NOFOLLOW refuses a symbolic link at that name, and O_NONBLOCK keeps a FIFO placed there
    // from blocking the open.
    const FileDescriptor file(
        ::open(encodePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return std::nullopt;
    return readToEnd(file.get());
}

QStringList namesIn(const QString& folder)
{
    QStringList names;
    DIR* listing = opendir(encodePath(folder).constData());
    // A folder that cannot be opened, such as a history folder not made yet, lists no names.
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << decodePath(name);
    }
    closedir(listing);
    return names;
}

// The manifest goes first, so that a save half removed is no longer listed.
void removeSave(const QString& folder)
{
    // Failures of unlink and rmdir are ignored. rmdir removes the folder only if every name in it
    // went.
    unlink(encodePath(joinPath(folder, QString::fromLatin1(ManifestName))).constData());
    for (const QString& name : namesIn(folder))
        unlink(encodePath(joinPath(folder, name)).constData());
    rmdir(encodePath(folder).constData());
}

// A relative path would name another file once the working folder is another.
QString absolutePath(const QString& path)
{
    if (path.startsWith(u'/'))
        return path;
    // With a null buffer and zero size, getcwd allocates the text itself, hence the free. If it
    // fails, the root stands in as the working folder.
    char* here = getcwd(nullptr, 0);
    const QString folder = decodePath(here ? QByteArray(here) : QByteArray("/"));
    free(here);
    return joinPath(folder, path);
}

bool syncFolder(const QString& folder)
{
    const FileDescriptor descriptor(
        ::open(encodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // fsync on the folder itself makes its new entries durable, not just the files' data.
    return descriptor.isOpen() && fsync(descriptor.get()) == 0;
}

} // namespace

qint64 SaveRecord::backupBytes() const
{
    // Linked and copied files are counted alike, by their old size; prune weighs this sum against
    // limits.bytes.
    qint64 total = 0;
    for (const SavedFile& file : files)
        total += file.oldSize;
    return total;
}

HistoryLimits historyLimits(Platform& platform)
{
    const auto setting = [&](const char* key, qint64 defaultValue) {
        bool read = false;
        const qint64 value = platform
                                 .readSetting(programSetting(QString::fromLatin1(key)),
                                              QString::number(defaultValue))
                                 .trimmed()
                                 .toLongLong(&read);
        // A missing, non-numeric, zero or negative setting falls back to the default.
        return read && value > 0 ? value : defaultValue;
    };
    HistoryLimits limits;
    // The cap keeps the count within int.
    limits.saves = int(std::min<qint64>(setting("KeepSaves", limits.saves), 1'000'000));
    // The default is given in MiB by shifting bytes down, and the result is shifted back.
    // KeepSavesMiB "500" gives 500 << 20 = 524288000 bytes. The cap of 1 << 40 MiB keeps the shift
    // within qint64.
    limits.bytes = std::min<qint64>(setting("KeepSavesMiB", limits.bytes >> 20), qint64(1) << 40)
                   << 20;
    return limits;
}

QString SaveRecord::timeText() const
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray contentHash(QByteArrayView bytes)
{
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), size_t(bytes.size()));
    XXH128_canonical_t canonical;
    // The canonical form is a fixed big-endian byte order, so the hex text of a given content is
    // the same on any machine.
    XXH128_canonicalFromHash(&canonical, hash);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest)
        .toHex();
}

QString defaultSaveHistoryFolder()
{
    return userStateFolder() + QStringLiteral("/saves");
}

SaveHistory::SaveHistory(QString folder) : m_folder(std::move(folder)) {}

QList<SaveRecord> SaveHistory::saves() const
{
    QList<SaveRecord> records;
    for (const QString& id : namesIn(m_folder)) {
        // Names starting with '.' are skipped; folders with an unreadable or malformed manifest
        // are left out silently.
        if (id.startsWith(u'.'))
            continue;
        if (const std::optional<QByteArray> text = readWholeFile(
                joinPath(joinPath(m_folder, id), QString::fromLatin1(ManifestName)))) {
            if (std::optional<SaveRecord> record = parseManifest(id, *text))
                records << std::move(*record);
        }
    }
    // Oldest first. The id breaks ties between equal times, so latest() takes the last element and
    // prune() the first.
    std::sort(records.begin(), records.end(), [](const SaveRecord& a, const SaveRecord& b) {
        return std::tie(a.time, a.id) < std::tie(b.time, b.id);
    });
    return records;
}

std::optional<SaveRecord> SaveHistory::find(const QString& id) const
{
    // Reads and parses every manifest in the history on each call.
    for (SaveRecord& record : saves()) {
        if (record.id == id)
            return std::move(record);
    }
    return std::nullopt;
}

std::optional<SaveRecord> SaveHistory::latest() const
{
    QList<SaveRecord> records = saves();
    if (records.isEmpty())
        return std::nullopt;
    return records.takeLast();
}

QString SaveHistory::backupsPath(const SaveRecord& save) const
{
    return joinPath(joinPath(m_folder, save.id), QString::fromLatin1(BackupsName));
}

std::optional<QByteArray> SaveHistory::backupOf(const SaveRecord& save, const SavedFile& file) const
{
    // A file with a name of its own is read from offset 0 of that file; the others are read from
    // the shared backups file.
    const QString path = file.backupFile.isEmpty()
                             ? backupsPath(save)
                             : joinPath(joinPath(m_folder, save.id), file.backupFile);
    const FileDescriptor backups(
        ::open(encodePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!backups.isOpen())
        return std::nullopt;
    // The file's size is needed to check the stored range before reading.
    struct stat status {
    };
    // The range must lie inside a regular file. With offset 4096 and old size 100, the file needs
    // at least 4196 bytes.
    if (fstat(backups.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        file.backupOffset + file.oldSize > qint64(status.st_size))
        return std::nullopt;
    QByteArray bytes(qsizetype(file.oldSize), Qt::Uninitialized);
    // A short read counts as no backup, never as a partial one.
    if (readFullyAt(backups.get(), bytes.data(), file.oldSize, file.backupOffset) != file.oldSize)
        return std::nullopt;
    return bytes;
}

void SaveHistory::prune(const HistoryLimits& limits, const QString& keep) const
{
    QList<SaveRecord> records = saves();
    qint64 total = 0;
    for (const SaveRecord& record : records)
        total += record.backupBytes();
    // The oldest saves go first while either limit is exceeded. The loop stops at `keep`, so
    // neither it nor any newer save is removed even when limits stay exceeded. With limits.saves 3
    // and five saves, the two oldest go.
    while (!records.isEmpty() && records.first().id != keep &&
           (records.size() > limits.saves || total > limits.bytes)) {
        const SaveRecord oldest = records.takeFirst();
        total -= oldest.backupBytes();
        removeSave(joinPath(m_folder, oldest.id));
    }
}

SaveRecorder::SaveRecorder(SaveHistory history, HistoryLimits limits, QString undoes)
    : m_history(std::move(history)), m_limits(limits)
{
    // Written to the manifest's "undoes" line when the save is opened.
    m_record.undoes = std::move(undoes);
}

SaveRecorder::~SaveRecorder()
{
    // A destructor must not throw, so failures of finish are swallowed here.
    if (!m_finished) {
        try {
            finish();
        } catch (...) {
            // What is on the disk already lists every file that may have been replaced.
        }
    }
}

Failure SaveRecorder::backupFailure(const QString& path, const QString& reason) const
{
    return Failure(QStringLiteral("No backup of the file \"%1\" could be kept in \"%2\": %3. "
                                  "The file was left as it was; make room there (or keep fewer "
                                  "saves, see KeepSaves in the settings file) and save again.")
                       .arg(displayPath(path), displayPath(m_history.folder()), reason));
}

// The save's folder and the manifest's first lines, made with the first file kept.
void SaveRecorder::open()
{
    // The id is the UTC second. A second save within the same second gets "-2", then "-3", and so
    // on, up to 1000 attempts. Any error other than an existing folder fails at once.
    makePrivateFolder(m_history.folder());
    m_record.time = QDateTime::currentDateTimeUtc();
    const QString stem = m_record.time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1;; ++attempt) {
        m_record.id = attempt == 1 ? stem : stem + u'-' + QString::number(attempt);
        m_saveFolder = joinPath(m_history.folder(), m_record.id);
        if (mkdir(encodePath(m_saveFolder).constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt == 1000)
            throw Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was "
                                         "written; check that you may write there.")
                              .arg(displayPath(m_history.folder()), systemErrorText(errno)));
    }
    // O_EXCL never reuses an existing manifest, and O_APPEND puts each batch of lines from
    // commitGroup at its end, making it a journal.
    m_manifest =
        ::open(encodePath(joinPath(m_saveFolder, QString::fromLatin1(ManifestName))).constData(),
               O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    // The backups file is opened only after the manifest is, so m_backups < 0 below covers the
    // failure of either open.
    if (m_manifest >= 0)
        m_backups =
            ::open(encodePath(joinPath(m_saveFolder, QString::fromLatin1(BackupsName))).constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_backups < 0 || !writeFully(m_manifest, manifestOf(m_record))) {
        // errno is taken before closeFiles and removeSave can change it. The half-made save is
        // removed, and the cleared folder makes finish treat the save as never opened.
        const int error = errno;
        closeFiles();
        removeSave(m_saveFolder);
        m_saveFolder.clear();
        throw Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was "
                                     "written; make room there and save again.")
                          .arg(displayPath(m_history.folder()), systemErrorText(error)));
    }
}

void SaveRecorder::begin()
{
    // Opening here rather than at the first keep makes a folder problem show up early; once open,
    // another call does nothing.
    if (m_backups < 0)
        open();
}

std::optional<qsizetype> SaveRecorder::keep(const QString& path, const FileFingerprint& expected,
                                            QByteArrayView newBytes)
{
    // A file that cannot be found fails as deleted; a file that is found but cannot be opened
    // fails as a backup failure.
    RegularFile file = openRegularFile(path);
    if (!file.descriptor.isOpen()) {
        if (!file.found)
            throw deletedFailure(path);
        throw backupFailure(path, file.problem);
    }
    const std::optional<QByteArray> old = readToEnd(file.descriptor.get());
    if (!old)
        throw backupFailure(path, systemErrorText(errno));
    const FileFingerprint found = FileFingerprint::of(*old);
    // Content matching neither the expected fingerprint nor the new bytes means someone else
    // changed the file. Content already equal to the new bytes needs no backup, so nullopt tells
    // the caller there is nothing to mark as replaced.
    if (found != expected) {
        if (found == FileFingerprint::of(newBytes))
            return std::nullopt;
        throw changedFailure(path);
    }
    // Once the backups file could not be cut back, offsets after its end would be wrong, so every
    // later file is refused.
    if (!m_broken.isEmpty())
        throw backupFailure(path, m_broken);
    // Opened lazily: a run in which no file needs keeping creates no save folder.
    if (m_backups < 0)
        open();

    Entry entry;
    // The backup offset starts as the current end of the shared backups file; a link below resets
    // it to 0.
    entry.file = {
        absolutePath(path), old->size(), contentHash(*old), newBytes.size(), contentHash(newBytes),
        m_backupsSize,      {}};
    // The file about to be replaced is kept as it stands, under a second name: no copy.
    // Not a file with other names, which could still change it.
    if (file.status.st_nlink == 1) {
        // Entry count plus one, so names run "1", "2", "3"; the third entry is named "3".
        const QString name = QString::number(m_entries.size() + 1);
        const QByteArray opened = "/proc/self/fd/" + QByteArray::number(file.descriptor.get());
        // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW names the very file opened and read
        // above, even if the path was swapped since. If the link fails, the content is copied
        // instead.
        if (linkat(AT_FDCWD, opened.constData(), AT_FDCWD,
                   encodePath(joinPath(m_saveFolder, name)).constData(), AT_SYMLINK_FOLLOW) == 0) {
            entry.file.backupOffset = 0;
            entry.file.backupFile = name;
            m_linkedSinceCommit = true;
            m_entries.push_back(std::move(entry));
            return qsizetype(m_entries.size() - 1);
        }
    }
    // The copy goes to the end of the shared backups file, at offset m_backupsSize.
    if (!writeFully(m_backups, *old)) {
        const int error = errno;
        // What part of it was written is cut off again, so the next one starts in place.
        if (ftruncate(m_backups, m_backupsSize) != 0 ||
            lseek(m_backups, m_backupsSize, SEEK_SET) != m_backupsSize)
            m_broken = QStringLiteral("its backups could not be cut back (%1)")
                           .arg(systemErrorText(errno));
        throw backupFailure(path, systemErrorText(error));
    }
    // The next copy's offset.
    m_backupsSize += old->size();
    m_copiedSinceCommit = true;
    m_entries.push_back(std::move(entry));
    return qsizetype(m_entries.size() - 1);
}

// The manifest lines and the backups' names are on the disk before any file they stand
// for is replaced.
void SaveRecorder::commitGroup()
{
    QByteArray lines;
    // Only the lines not yet written are appended, so each entry appears once in the journal.
    for (Entry& entry : m_entries) {
        if (!entry.committed)
            lines += fileLine(entry.file);
    }
    if (lines.isEmpty())
        return;
    // New folders and files (and new names of kept files) are on the disk only once their
    // folders are synced too.
    if ((m_copiedSinceCommit && fdatasync(m_backups) != 0) || !writeFully(m_manifest, lines) ||
        fdatasync(m_manifest) != 0 ||
        ((!m_foldersSynced || m_linkedSinceCommit) && !syncFolder(m_saveFolder)) ||
        (!m_foldersSynced && !syncFolder(m_history.folder())))
        throw Failure(QStringLiteral("The list of backups in \"%1\" could not be written: %2. "
                                     "The files were left as they were; make room there and "
                                     "save again.")
                          .arg(displayPath(m_saveFolder), systemErrorText(errno)));
    m_foldersSynced = true;
    // Until the next keep, a later commit has no new data or names to sync.
    m_copiedSinceCommit = m_linkedSinceCommit = false;
    for (Entry& entry : m_entries)
        entry.committed = true;
}

void SaveRecorder::replaced(qsizetype index)
{
    // `index` is the value keep returned for this file.
    m_entries[size_t(index)].replaced = true;
}

void SaveRecorder::closeFiles()
{
    // Resetting to -1 keeps a second call, from finish or from open's failure path, from closing
    // anything twice.
    if (m_backups >= 0)
        ::close(std::exchange(m_backups, -1));
    if (m_manifest >= 0)
        ::close(std::exchange(m_manifest, -1));
}

// The journal becomes the list of what was replaced: written beside it, on the disk, then
// put in its place.
void SaveRecorder::writeManifest()
{
    // m_record now lists only the replaced files, so the new manifest drops lines for files that
    // were kept but left as they were.
    const QByteArray text = manifestOf(m_record);
    const QString path = joinPath(m_saveFolder, QString::fromLatin1(ManifestName));
    replaceFileContent(path, text);
}

SaveRecord SaveRecorder::finish()
{
    // Set first, so the destructor does not run finish again even if this call throws.
    m_finished = true;
    const bool opened = !m_saveFolder.isEmpty();
    closeFiles();
    // No save was opened, so there is nothing to list or prune and an empty record comes back.
    if (!opened)
        return {};
    // A copied backup of a file not replaced stays in the shared backups file, but no manifest
    // line refers to it any longer.
    for (const Entry& entry : m_entries) {
        if (entry.replaced)
            m_record.files << entry.file;
        else if (!entry.file.backupFile.isEmpty()) // a second name of a file left as it was
            unlink(encodePath(joinPath(m_saveFolder, entry.file.backupFile)).constData());
    }
    if (m_record.files.isEmpty()) {
        // A save that replaced nothing is removed entirely.
        removeSave(m_saveFolder);
        return {};
    }
    try {
        writeManifest();
    } catch (const Failure&) {
        // The journal stays: it lists these files and more, and an undo checks each file.
    }
    // The save just made is passed as `keep`, so pruning never removes it.
    m_history.prune(m_limits, m_record.id);
    return m_record;
}
