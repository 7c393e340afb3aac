#include "saving/SaveHistory.h"

#include "platform/Platform.h"
#include "saving/AtomicWrite.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <xxhash.h>

namespace
{

const char ManifestName[] = "manifest";
const char NewManifestName[] = "manifest.new";
const char BackupsName[] = "backups";
const char LockName[] = ".lock";
const char TrashPrefix[] = ".trash-";
const QByteArray HeaderStart = "tallowmere-save\t";
constexpr int ManifestVersion = 2;
// Larger sizes and offsets are damage: no file system holds such a file.
constexpr qint64 LargestSize = qint64(1) << 60;
// Another process makes or removes a save in moments; one that holds the history longer
// is stuck, and no save waits for it for ever.
constexpr int HistoryLockWaitMs = 10'000;

QByteArray encodedName(const QString& path)
{
    return encodePath(path).toPercentEncoding("/");
}

QByteArray identityText(const std::optional<FileIdentity>& identity)
{
    if (!identity)
        return "-";
    return QByteArray::number(quint64(identity->device)) + ':' +
           QByteArray::number(quint64(identity->inode));
}

QByteArray fileLine(const SavedFile& file)
{
    const QByteArray where = file.backupFile.isEmpty() ? QByteArray::number(file.backupOffset)
                                                       : '=' + file.backupFile.toUtf8();
    return "file\t" + where + '\t' + QByteArray::number(file.oldSize) + '\t' + file.oldHash + '\t' +
           QByteArray::number(file.newSize) + '\t' + file.newHash + '\t' +
           identityText(file.written) + '\t' + encodedName(file.path) + '\n';
}

QByteArray manifestHead(const SaveRecord& record)
{
    QByteArray text = HeaderStart + QByteArray::number(ManifestVersion) + '\n';
    text += "sequence\t" + QByteArray::number(record.sequence) + '\n';
    text += "time\t" + record.time.toString(Qt::ISODateWithMs).toUtf8() + '\n';
    if (!record.undoes.isEmpty())
        text += "undoes\t" + record.undoes.toUtf8() + '\n';
    return text;
}

QByteArray finishedManifest(const SaveRecord& record)
{
    QByteArray text = manifestHead(record);
    for (const SavedFile& file : record.files)
        text += fileLine(file);
    return text + "end\n";
}

bool isHash(QByteArrayView text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<qint64> sizeField(const QByteArray& field)
{
    bool read = false;
    const qint64 value = field.toLongLong(&read);
    if (!read || value < 0 || value > LargestSize)
        return std::nullopt;
    return value;
}

std::optional<std::optional<FileIdentity>> identityField(const QByteArray& field)
{
    if (field == "-")
        return std::optional<FileIdentity>();
    const QList<QByteArray> parts = field.split(':');
    bool device = false;
    bool inode = false;
    if (parts.size() != 2)
        return std::nullopt;
    const FileIdentity identity{dev_t(parts[0].toULongLong(&device)),
                                ino_t(parts[1].toULongLong(&inode))};
    if (!device || !inode)
        return std::nullopt;
    return std::optional(identity);
}

// A path that names a file exactly: absolute, with no "." or ".." in it.
bool isExactPath(const QString& path)
{
    if (!path.startsWith(u'/'))
        return false;
    const QStringList parts = path.split(u'/');
    return std::none_of(parts.begin() + 1, parts.end(), [](const QString& part) {
        return part.isEmpty() || part == u"." || part == u"..";
    });
}

std::optional<SavedFile> parseFileLine(const QList<QByteArray>& fields, int version)
{
    const qsizetype expectedFields = version == 1 ? 7 : 8;
    if (fields.size() != expectedFields)
        return std::nullopt;
    SavedFile file;
    std::optional<qint64> offset = 0;
    if (fields[1].startsWith('=')) {
        // A kept file of its own: a plain name in the save's folder.
        file.backupFile = QString::fromUtf8(fields[1].sliced(1));
        if (file.backupFile.isEmpty() || file.backupFile.contains(u'/') ||
            file.backupFile.startsWith(u'.'))
            return std::nullopt;
    } else {
        offset = sizeField(fields[1]);
    }
    const std::optional<qint64> oldSize = sizeField(fields[2]);
    const std::optional<qint64> newSize = sizeField(fields[4]);
    if (!offset || !oldSize || !newSize || !isHash(fields[3]) || !isHash(fields[5]))
        return std::nullopt;
    file.backupOffset = *offset;
    file.oldSize = *oldSize;
    file.oldHash = fields[3];
    file.newSize = *newSize;
    file.newHash = fields[5];
    if (version > 1) {
        const auto identity = identityField(fields[6]);
        if (!identity)
            return std::nullopt;
        file.written = *identity;
    }
    file.path = decodePath(QByteArray::fromPercentEncoding(fields.last()));
    if (!isExactPath(file.path))
        return std::nullopt;
    return file;
}

// What a manifest says; nothing when it is not one this version can read. Whole lines that
// name a file but cannot be read are damage (a crash can only cut the last line short, and
// that one has no line feed).
struct ParsedManifest {
    SaveRecord record;
};

std::optional<int> manifestVersion(const QByteArray& text)
{
    const qsizetype end = text.indexOf('\n');
    if (!text.startsWith(HeaderStart) || end < 0)
        return std::nullopt;
    bool read = false;
    const int version = text.mid(HeaderStart.size(), end - HeaderStart.size()).toInt(&read);
    if (!read || version < 1 || version > ManifestVersion)
        return std::nullopt;
    return version;
}

std::optional<ParsedManifest> parseManifest(const QString& id, const QByteArray& text)
{
    const std::optional<int> version = manifestVersion(text);
    if (!version)
        return std::nullopt;
    ParsedManifest parsed;
    SaveRecord& record = parsed.record;
    record.id = id;
    record.finished = *version == 1; // the first version did not say
    QList<QByteArray> lines = text.split('\n');
    lines.removeFirst();
    lines.removeLast(); // what follows the last line feed: nothing, or a line cut short
    for (const QByteArray& line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields[0] == "time" && fields.size() == 2) {
            record.time = QDateTime::fromString(QString::fromUtf8(fields[1]), Qt::ISODateWithMs);
        } else if (fields[0] == "sequence" && fields.size() == 2) {
            record.sequence = sizeField(fields[1]).value_or(0);
        } else if (fields[0] == "undoes" && fields.size() == 2) {
            record.undoes = QString::fromUtf8(fields[1]);
        } else if (fields[0] == "end") {
            record.finished = true;
        } else if (fields[0] == "file") {
            if (const std::optional<SavedFile> file = parseFileLine(fields, *version))
                record.files << *file;
            else
                ++record.damagedEntries;
        }
    }
    if (!record.time.isValid())
        return std::nullopt;
    return parsed;
}

// The sequence number of a save, from the first lines of its manifest only.
qint64 sequenceOf(int saveFolder)
{
    const FileDescriptor manifest(
        openat(saveFolder, ManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!manifest.isOpen())
        return 0;
    QByteArray head(4096, Qt::Uninitialized);
    head.truncate(std::max<qint64>(readFully(manifest.get(), head.data(), head.size()), 0));
    const qsizetype at = head.indexOf("\nsequence\t");
    if (at < 0)
        return 0;
    const qsizetype end = head.indexOf('\n', at + 1);
    return sizeField(head.mid(at + 10, end - at - 10)).value_or(0);
}

// Calls visit(name) for each entry of an open folder but "." and "..".
template <typename Visit> void forEachName(int folder, Visit&& visit)
{
    DIR* listing = fdopendir(dup(folder));
    if (!listing)
        return;
    rewinddir(listing); // a duplicate shares its place in the folder with the original
    QList<QByteArray> names;
    while (const dirent* entry = readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    closedir(listing);
    for (const QByteArray& name : std::as_const(names))
        visit(name);
}

FileDescriptor openSaveFolder(int history, const QByteArray& name)
{
    return FileDescriptor(
        openat(history, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes what a save's folder holds (never a link's target: only names are removed), then
// the folder.
void removeFolder(int history, const QByteArray& name, int folder)
{
    forEachName(folder, [&](const QByteArray& entry) {
        if (unlinkat(folder, entry.constData(), 0) != 0 && errno == EISDIR)
            unlinkat(folder, entry.constData(), AT_REMOVEDIR);
    });
    unlinkat(history, name.constData(), AT_REMOVEDIR);
}

// Out of sight first, so that a save half removed is no longer listed, and a crash leaves
// it where the next pruning finds it.
void removeSave(int history, const QByteArray& id, int folder)
{
    const QByteArray trash = TrashPrefix + id;
    if (renameat(history, id.constData(), history, trash.constData()) != 0)
        return;
    removeFolder(history, trash, folder);
}

QString privateFolderFailure(const QString& folder, const QString& reason)
{
    return QStringLiteral("The history of saves \"%1\" is not yours alone: %2. It was not "
                          "used, and no file was written. Make it yours alone (yours, mode "
                          "0700), or set XDG_STATE_HOME to a folder of your own.")
        .arg(displayPath(folder), reason);
}

// The history's own lock, held while a save is made or saves are removed.
FileDescriptor lockHistory(int history)
{
    FileDescriptor lock(
        openat(history, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!lock.isOpen() || !lockWithin(lock.get(), LOCK_EX, HistoryLockWaitMs))
        return {};
    return lock;
}

bool syncFolder(int folder)
{
    return fsync(folder) == 0;
}

// XXH3, 128 bits, of bytes seen a block at a time.
class StreamedHash
{
public:
    StreamedHash() : m_state(XXH3_createState()) { XXH3_128bits_reset(m_state); }
    ~StreamedHash() { XXH3_freeState(m_state); }
    StreamedHash(const StreamedHash&) = delete;
    StreamedHash& operator=(const StreamedHash&) = delete;
    void add(QByteArrayView bytes)
    {
        XXH3_128bits_update(m_state, bytes.data(), size_t(bytes.size()));
    }
    QByteArray hex() const
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state));
        return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest)
            .toHex();
    }

private:
    XXH3_state_t* m_state;
};

} // namespace

qint64 SaveRecord::backupBytes() const
{
    qint64 total = 0;
    for (const SavedFile& file : files)
        total += file.oldSize;
    return total;
}

QString SaveRecord::timeText() const
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace
{

// A whole number, at least 0; else the limit stays, nothing is pruned and the problem is told.
void readLimit(Platform& platform, const char* key, const char* unit, qint64 largest, qint64& limit,
               HistoryLimits& limits)
{
    const QString text =
        platform.readSetting(programSetting(QString::fromLatin1(key)), QString()).trimmed();
    if (text.isEmpty())
        return;
    bool read = false;
    const qint64 value = text.toLongLong(&read);
    if (read && value >= 0) {
        limit = std::min(value, largest);
        return;
    }
    limits.prune = false;
    limits.problems << QStringLiteral("%1 in the settings file is \"%2\", which is not a whole "
                                      "number of %3 (0 or more), so no save was removed from the "
                                      "history of saves. Correct it in the settings file.")
                           .arg(QString::fromLatin1(key), text, QString::fromLatin1(unit));
}

} // namespace

HistoryLimits historyLimits(Platform& platform)
{
    HistoryLimits limits;
    qint64 saves = limits.saves;
    qint64 mebibytes = limits.bytes >> 20;
    readLimit(platform, "KeepSaves", "saves", 1'000'000, saves, limits);
    readLimit(platform, "KeepSavesMiB", "MiB", qint64(1) << 40, mebibytes, limits);
    limits.saves = int(saves);
    limits.bytes = mebibytes << 20;
    return limits;
}

QByteArray contentHash(QByteArrayView bytes)
{
    StreamedHash hash;
    hash.add(bytes);
    return hash.hex();
}

FileHashes hashesOfDescriptor(int descriptor)
{
    StreamedHash hash;
    FileHashes hashes;
    hashes.fingerprint =
        FileFingerprint::ofDescriptor(descriptor, [&](QByteArrayView block) { hash.add(block); });
    hashes.hash = hash.hex();
    return hashes;
}

QString defaultSaveHistoryFolder()
{
    return userStateFolder() + QStringLiteral("/saves");
}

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
    if (const QString reason = whyNotPrivate(status); !reason.isEmpty())
        throw Failure(privateFolderFailure(m_folder, reason));
    return folder;
}

FileDescriptor SaveHistory::lockSave(int history, const QString& id, int operation) const
{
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
std::optional<ParsedManifest> readSave(int history, const QByteArray& name, const QString& path,
                                       QStringList& problems)
{
    const FileDescriptor folder = openSaveFolder(history, name);
    struct stat status {
    };
    if (!folder.isOpen() || fstat(folder.get(), &status) != 0) {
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
    QString reason = S_ISREG(status.st_mode) ? whyNotPrivate(status)
                                             : QStringLiteral("its manifest is not a file");
    const std::optional<QByteArray> text =
        reason.isEmpty() ? readToEnd(manifest.get()) : std::nullopt;
    std::optional<ParsedManifest> parsed =
        text ? parseManifest(decodePath(name), *text) : std::nullopt;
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

QList<SaveRecord> SaveHistory::saves(QStringList* problems) const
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
        std::optional<ParsedManifest> save = readSave(history.get(), name, path, found);
        // A save that recorded no file yet is not a save (cut short, or under way).
        if (save && (!save->record.files.isEmpty() || save->record.damagedEntries > 0))
            records << std::move(save->record);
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
    QList<SaveRecord> records = saves();
    if (records.isEmpty())
        return std::nullopt;
    LastSave last{records.takeLast(), std::nullopt};
    const FileDescriptor history = open(false);
    if (history.isOpen() && !lockSave(history.get(), last.save.id, LOCK_SH).isOpen() &&
        errno == EWOULDBLOCK)
        throw Failure(QStringLiteral("The last save, \"%1\", is still under way; try again when "
                                     "it is done.")
                          .arg(last.save.id));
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

QString SaveHistory::backupsPath(const SaveRecord& save) const
{
    return joinPath(joinPath(m_folder, save.id), QString::fromLatin1(BackupsName));
}

std::optional<QByteArray> SaveHistory::backupOf(const SaveRecord& save, const SavedFile& file) const
{
    const FileDescriptor history = open(false);
    if (!history.isOpen())
        return std::nullopt;
    const FileDescriptor folder = openSaveFolder(history.get(), encodePath(save.id));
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
    if (file.backupOffset > size || file.oldSize > size - file.backupOffset)
        return std::nullopt;
    QByteArray bytes(qsizetype(file.oldSize), Qt::Uninitialized);
    if (readFullyAt(backups.get(), bytes.data(), file.oldSize, file.backupOffset) != file.oldSize)
        return std::nullopt;
    return bytes;
}

namespace
{

// What crashes leave: saves half removed, and saves that recorded no file and are no longer
// under way (a save under way holds its folder's lock). Only with the history's lock held.
void sweep(int history)
{
    forEachName(history, [&](const QByteArray& name) {
        if (name.startsWith(TrashPrefix)) {
            if (const FileDescriptor folder = openSaveFolder(history, name); folder.isOpen())
                removeFolder(history, name, folder.get());
            return;
        }
        if (name.startsWith('.'))
            return;
        const FileDescriptor folder = openSaveFolder(history, name);
        struct stat status {
        };
        if (!folder.isOpen() || fstat(folder.get(), &status) != 0 ||
            !whyNotPrivate(status).isEmpty() || flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            return;
        const FileDescriptor manifest(
            openat(folder.get(), ManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!manifest.isOpen() && errno == ENOENT) {
            removeSave(history, name, folder.get());
            return;
        }
        const std::optional<QByteArray> text =
            manifest.isOpen() ? readToEnd(manifest.get()) : std::nullopt;
        const std::optional<ParsedManifest> parsed =
            text ? parseManifest(decodePath(name), *text) : std::nullopt;
        if (parsed && parsed->record.files.isEmpty() && parsed->record.damagedEntries == 0)
            removeSave(history, name, folder.get());
    });
}

} // namespace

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
    sweep(history.get());
    if (!limits.prune)
        return;
    QList<SaveRecord> records = saves();
    qint64 total = 0;
    for (const SaveRecord& record : std::as_const(records))
        total += record.backupBytes();
    qsizetype count = records.size();
    for (const SaveRecord& oldest : std::as_const(records)) {
        if (count <= limits.saves && total <= limits.bytes)
            break;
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

namespace
{

Failure noBackupsFailure(const QString& folder, int error)
{
    return Failure(QStringLiteral("No backups could be kept in \"%1\": %2. No file was written; "
                                  "make room there and save again.")
                       .arg(displayPath(folder), systemErrorText(error)));
}

} // namespace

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

// The save's folder and the manifest's first lines, made under the history's lock, so that
// its place in the order is after every save there.
void SaveRecorder::open()
{
    const FileDescriptor history = m_history.open(true);
    const FileDescriptor lock = lockHistory(history.get());
    if (!lock.isOpen())
        throw Failure(QStringLiteral("No backups could be kept in \"%1\": another Tallowmere has "
                                     "held the history of saves for %2 seconds. No file was "
                                     "written; try again when it is done.")
                          .arg(displayPath(m_history.folder()))
                          .arg(HistoryLockWaitMs / 1000));
    qint64 last = 0;
    forEachName(history.get(), [&](const QByteArray& name) {
        if (const FileDescriptor folder = openSaveFolder(history.get(), name); folder.isOpen())
            last = std::max(last, sequenceOf(folder.get()));
    });
    m_record.sequence = last + 1;
    m_record.time = QDateTime::currentDateTimeUtc();
    const QString stem = m_record.time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1;; ++attempt) {
        m_record.id = attempt == 1 ? stem : stem + u'-' + QString::number(attempt);
        if (mkdirat(history.get(), encodePath(m_record.id).constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt == 1000)
            throw noBackupsFailure(m_history.folder(), errno);
    }
    m_saveFolderPath = joinPath(m_history.folder(), m_record.id);
    m_saveFolder = m_history.lockSave(history.get(), m_record.id, LOCK_EX);
    try {
        if (!m_saveFolder.isOpen())
            throw noBackupsFailure(m_history.folder(), errno);
        openFiles(O_CREAT | O_EXCL);
        if (!writeFully(m_manifest.get(), manifestHead(m_record)))
            throw noBackupsFailure(m_history.folder(), errno);
    } catch (const Failure&) {
        closeFiles();
        if (const FileDescriptor folder = openSaveFolder(history.get(), encodePath(m_record.id));
            folder.isOpen())
            removeSave(history.get(), encodePath(m_record.id), folder.get());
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
    m_saveFolderPath = joinPath(m_history.folder(), interrupted.id);
    m_record = interrupted;
    m_record.files.clear();
    // A file it listed but never replaced (the crash came first) is listed again if it is
    // restored now; not twice.
    for (const SavedFile& file : interrupted.files) {
        Entry entry{file, true, true, false};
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
void SaveRecorder::copyFailed(const QString&, int)
{
    if (ftruncate(m_backups.get(), m_backupsSize) != 0 ||
        lseek(m_backups.get(), m_backupsSize, SEEK_SET) != m_backupsSize)
        m_broken =
            QStringLiteral("its backups could not be cut back (%1)").arg(systemErrorText(errno));
}

std::optional<qsizetype> SaveRecorder::keep(const QString& path, const FileFingerprint& expected,
                                            const FileFingerprint& newFingerprint,
                                            QByteArrayView newBytes)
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

    Entry entry;
    if (file.status.st_nlink == 1)
        entry.file.backupFile = linkKept(file.descriptor.get()).value_or(QString());
    const bool copied = entry.file.backupFile.isEmpty();
    // One reading of the old bytes fingerprints them, hashes them and, when they could not
    // be linked, copies them.
    StreamedHash oldHash;
    int copyError = 0;
    const FileFingerprint found =
        FileFingerprint::ofDescriptor(file.descriptor.get(), [&](QByteArrayView block) {
            oldHash.add(block);
            if (copied && copyError == 0 && !writeFully(m_backups.get(), block))
                copyError = errno;
        });
    const int readError = found.size < 0 ? errno : 0;
    const auto undoKeeping = [&] {
        if (copied)
            copyFailed(path, copyError);
        else
            unlinkat(m_saveFolder.get(), encodePath(entry.file.backupFile).constData(), 0);
    };
    if (readError != 0 || copyError != 0) {
        undoKeeping();
        throw backupFailure(path, systemErrorText(readError != 0 ? readError : copyError));
    }
    if (found == newFingerprint || found != expected) {
        undoKeeping();
        if (found == newFingerprint)
            return std::nullopt; // nothing to replace: the file holds the new bytes already
        throw changedFailure(path);
    }
    entry.file.oldSize = found.size;
    entry.file.oldHash = oldHash.hex();
    entry.file.newSize = newBytes.size();
    entry.file.newHash = contentHash(newBytes);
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
