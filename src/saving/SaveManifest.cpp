/*
 * Writes a save's manifest as tab-separated lines and reads it back into a SaveRecord.
 * manifestHead and fileLine give the text appended while a save runs, and finishedManifest gives
 * the whole text once it ends. parseManifest reads version 1 or 2, skips lines it does not know
 * and counts file lines it cannot read as damage. sequenceOf reads only the opening bytes of a
 * manifest to learn a save's place in the order. Sizes, offsets, hashes and paths are checked on
 * reading, so damaged text never yields a negative or absurd value.
 */
#include "saving/SaveManifest.h"

#include "support/Paths.h"

#include <algorithm>
#include <fcntl.h>

namespace
{

const QByteArray HeaderStart = "tallowmere-save\t";
constexpr int ManifestVersion = 2;
// Larger sizes and offsets are damage: no file system holds such a file.
constexpr qint64 LargestSize = qint64(1) << 60;

QByteArray encodedName(const QString& path)
{
    // Percent-encoding everything but '/' keeps tabs and line feeds in a name from splitting the
    // line; parseFileLine undoes both steps in reverse order.
    return encodePath(path).toPercentEncoding("/");
}

QByteArray identityText(const std::optional<FileIdentity>& identity)
{
    if (!identity)
        return "-";
    return QByteArray::number(quint64(identity->device)) + ':' +
           QByteArray::number(quint64(identity->inode));
}

} // namespace

QByteArray fileLine(const SavedFile& file)
{
    // A copied file records its offset in the backups, a linked one '=' and its name;
    // parseFileLine tells them apart by that sign.
    const QByteArray where = file.backupFile.isEmpty() ? QByteArray::number(file.backupOffset)
                                                       : '=' + file.backupFile.toUtf8();
    // Eight tab-separated fields, the encoded path always last, as parseFileLine expects for
    // version 2.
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

namespace
{

bool isHash(QByteArrayView text)
{
    // Exactly 32 lowercase hex digits, the width of a 128-bit hash in hex.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<qint64> sizeField(const QByteArray& field)
{
    bool read = false;
    const qint64 value = field.toLongLong(&read);
    // Refuses text that is not a number, including an empty field, and values below 0 or above
    // 2^60.
    if (!read || value < 0 || value > LargestSize)
        return std::nullopt;
    return value;
}

// The outer nullopt means the field is damaged; an engaged but empty inner value means "-", no
// identity recorded.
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
    // Starting at begin() + 1 skips the empty part before the leading '/'. Any other empty part
    // comes from "//" or a trailing '/', so "/a//b" and "/" are both refused.
    return std::none_of(parts.begin() + 1, parts.end(), [](const QString& part) {
        return part.isEmpty() || part == u"." || part == u"..";
    });
}

std::optional<SavedFile> parseFileLine(const QList<QByteArray>& fields, int version)
{
    // Version 1 lines have no identity field, so they have one field fewer.
    const qsizetype expectedFields = version == 1 ? 7 : 8;
    if (fields.size() != expectedFields)
        return std::nullopt;
    SavedFile file;
    // Starts at 0 so that a linked entry passes the check below and stores offset 0.
    std::optional<qint64> offset = 0;
    if (fields[1].startsWith('=')) {
        // A kept file of its own: a plain name in the save's folder.
        file.backupFile = QString::fromUtf8(fields[1].sliced(1));
        // Refusing '/' and a leading '.' keeps the name a plain file in the save's folder, never
        // "." or "..".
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

std::optional<int> manifestVersion(const QByteArray& text)
{
    const qsizetype end = text.indexOf('\n');
    if (!text.startsWith(HeaderStart) || end < 0)
        return std::nullopt;
    bool read = false;
    // "tallowmere-save\t2\n" yields 2. A newer version than this code writes is refused as
    // unreadable.
    const int version = text.mid(HeaderStart.size(), end - HeaderStart.size()).toInt(&read);
    if (!read || version < 1 || version > ManifestVersion)
        return std::nullopt;
    return version;
}

} // namespace

std::optional<SaveRecord> parseManifest(const QString& id, const QByteArray& text)
{
    const std::optional<int> version = manifestVersion(text);
    if (!version)
        return std::nullopt;
    SaveRecord record;
    record.id = id;
    record.finished = *version == 1; // the first version did not say
    QList<QByteArray> lines = text.split('\n');
    lines.removeFirst();
    // After the split, the last element is empty when the text ends in a line feed; otherwise it
    // is the line cut short, dropped unread.
    lines.removeLast(); // what follows the last line feed: nothing, or a line cut short
    for (const QByteArray& line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split('\t');
        // Lines with an unknown tag or the wrong field count are ignored.
        if (fields[0] == "time" && fields.size() == 2) {
            record.time = QDateTime::fromString(QString::fromUtf8(fields[1]), Qt::ISODateWithMs);
        } else if (fields[0] == "sequence" && fields.size() == 2) {
            // A damaged sequence reads as 0, the same as a save from before the order was kept.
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
    // Without a valid time, the text is not taken for a manifest.
    if (!record.time.isValid())
        return std::nullopt;
    return record;
}

qint64 sequenceOf(int saveFolder)
{
    const FileDescriptor manifest(
        openat(saveFolder, ManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!manifest.isOpen())
        return 0;
    // The sequence line sits in the header, so 4096 bytes are enough; a failed read leaves this
    // empty.
    QByteArray head(4096, Qt::Uninitialized);
    head.truncate(std::max<qint64>(readFully(manifest.get(), head.data(), head.size()), 0));
    const qsizetype at = head.indexOf("\nsequence\t");
    if (at < 0)
        return 0;
    const qsizetype end = head.indexOf('\n', at + 1);
    // 10 is the length of "\nsequence\t". With no line feed after it, the negative length makes
    // mid take the rest of what was read.
    return sizeField(head.mid(at + 10, end - at - 10)).value_or(0);
}

qint64 SaveRecord::backupBytes() const
{
    // Starts from unlistedBytes so that a save read with Files::CountOnly still reports its full
    // size.
    qint64 total = unlistedBytes;
    for (const SavedFile& file : files)
        total += file.oldSize;
    return total;
}

QString SaveRecord::timeText() const
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
