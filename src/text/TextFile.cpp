#include "text/TextFile.h"

#include "support/Failure.h"
#include "support/Paths.h"
#include "text/FileSystem.h"
#include "text/LargeBuffer.h"

#include <QFile>
#include <cerrno>
#include <thread>
#include <unistd.h>

namespace
{

Failure readFailure(const QString& path, const QString& reason)
{
    return Failure(QStringLiteral("Cannot read the file \"%1\": %2. Check that it exists and "
                                  "that you are allowed to read it.")
                       .arg(displayPath(path), reason));
}

// MemAvailable of /proc/meminfo, or -1 where the system does not say.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A file is held whole, and its new text beside it: refuse one that would not fit, rather
// than let the system end the program. Small files are not worth a look at the system's
// figures; should even they not fit, the allocation fails and says so.
void ensureMemoryFor(const QString& path, qint64 size)
{
    if (size < (qint64(16) << 20))
        return;
    const qint64 available = availableMemory();
    if (available < 0 || size <= available / 3)
        return;
    throw Failure(QStringLiteral("The file \"%1\" (%2 MB) is too large for the memory that is "
                                 "left (%3 MB available), so it was not read. Close other "
                                 "programs, or process the file on its own.")
                      .arg(displayPath(path))
                      .arg(size >> 20)
                      .arg(available >> 20));
}

// Appends whatever the file holds beyond `bytes` (it may have grown since it was measured).
// Read into a block of its own: growing `bytes` to look would leave it larger than its text
// for as long as it is held.
void readRest(const QString& path, int file, QByteArray& bytes)
{
    char block[1 << 16];
    for (;;) {
        const qint64 got = readFully(file, block, sizeof block);
        if (got < 0)
            throw readFailure(path, systemErrorText(errno));
        bytes.append(block, got);
        if (got < qint64(sizeof block))
            return;
    }
}

// Files up to this size are read whole before their first bytes are looked at.
constexpr qint64 WholeAtOnce = qint64(64) << 10;

// The start of a file, up to the bytes that decide whether it is binary.
QByteArray readStart(const QString& path, int file)
{
    QByteArray start(BinarySampleReach, Qt::Uninitialized);
    const qint64 got = readFully(file, start.data(), start.size());
    if (got < 0)
        throw readFailure(path, systemErrorText(errno));
    start.truncate(got);
    return start;
}

// Reads `size` bytes from the file's offset on, into `into`; a large read is split in two
// halves read at once, since much of its cost is the first touch of the memory it fills,
// which two cores do twice as fast. Leaves the offset after what was read.
constexpr qint64 ReadInHalvesFrom = qint64(32) << 20;

qint64 readLarge(int file, char* into, qint64 size)
{
    if (size < ReadInHalvesFrom)
        return readFully(file, into, size);
    const off_t offset = lseek(file, 0, SEEK_CUR);
    if (offset < 0)
        return readFully(file, into, size);
    const qint64 half = size / 2;
    qint64 secondGot = 0;
    int secondError = 0;
    std::thread second;
    try {
        second = std::thread([&] {
            secondGot = readFullyAt(file, into + half, size - half, offset + half);
            secondError = errno;
        });
    } catch (const std::system_error&) {
        return readFully(file, into, size); // no memory left for a second thread
    }
    const qint64 firstGot = readFullyAt(file, into, half, offset);
    const int firstError = errno;
    second.join();
    if (firstGot < 0 || secondGot < 0) {
        errno = firstGot < 0 ? firstError : secondError;
        return -1;
    }
    // A file that shrank meanwhile ends where the first short read does.
    const qint64 got = firstGot < half ? firstGot : half + secondGot;
    lseek(file, offset + got, SEEK_SET);
    return got;
}

// Reads what follows `from` in `bytes`, sized as the file was measured, and whatever the file
// grew by since.
void readRestMeasured(const QString& path, int file, QByteArray& bytes, qsizetype from)
{
    char beyond[1 << 16];
    const qint64 expected = bytes.size() - from;
    const qint64 got = readMeasured(file, bytes.data() + from, expected, beyond, sizeof beyond);
    if (got < 0)
        throw readFailure(path, systemErrorText(errno));
    if (got <= expected) {
        bytes.truncate(from + got); // the file shrank meanwhile, or ends where measured
        return;
    }
    bytes.append(beyond, got - expected);
    if (got == expected + qint64(sizeof beyond))
        readRest(path, file, bytes);
}

QByteArray readWhole(const QString& path, int file, qint64 size, QByteArray start)
{
    ensureMemoryFor(path, size);
    QByteArray bytes = uninitializedBytes(std::max<qint64>(size, start.size()));
    std::memcpy(bytes.data(), start.constData(), size_t(start.size()));
    if (bytes.size() < ReadInHalvesFrom) {
        readRestMeasured(path, file, bytes, start.size());
        return bytes;
    }
    const qint64 got = readLarge(file, bytes.data() + start.size(), bytes.size() - start.size());
    if (got < 0)
        throw readFailure(path, systemErrorText(errno));
    bytes.truncate(start.size() + got); // a file that shrank meanwhile
    if (bytes.size() == size)
        readRest(path, file, bytes);
    return bytes;
}

bool looksBinaryFromStart(QByteArrayView start, qint64 size)
{
    const qint64 length = std::max<qint64>(size, start.size());
    const Encoding startEncoding = sixteenBitEncoding(start, length).value_or(Encoding::Utf8);
    return looksBinary(start, startEncoding, length);
}

} // namespace

Failure outOfMemoryFailure(const QString& path)
{
    return Failure(QStringLiteral("There is not enough memory to work on the file \"%1\", so it "
                                  "was left as it was. Close other programs, or process the "
                                  "file on its own.")
                       .arg(displayPath(path)));
}

bool fileExists(const QString& path)
{
    return statusOf(path).has_value();
}

QString TextFileContent::toString() const
{
    switch (kind) {
    case Kind::Missing:
    case Kind::Binary:
        return QString();
    case Kind::ZeroLength:
        return QStringLiteral("empty file");
    case Kind::Text:
        return text.toString();
    }
    return QString();
}

TextFileContent readTextFile(const QString& path, BinaryFiles binaryFiles, RegularFile* opened)
{
    const RegularFile file = opened ? std::move(*opened) : openRegularFile(path);
    if (!file.found)
        return {};
    if (!file.descriptor.isOpen())
        throw readFailure(path, file.problem);
    try {
        const qint64 size = file.status.st_size;
        QByteArray bytes;
        if (size <= WholeAtOnce) {
            // Read whole at once: the sample alone would cost a call more.
            bytes = uninitializedBytes(size);
            readRestMeasured(path, file.descriptor.get(), bytes, 0);
            if (bytes.isEmpty())
                return {TextFileContent::Kind::ZeroLength, {}};
            if (binaryFiles == BinaryFiles::Skip &&
                looksBinaryFromStart(
                    QByteArrayView(bytes).first(std::min(bytes.size(), BinarySampleReach)),
                    bytes.size()))
                return {TextFileContent::Kind::Binary, {}};
        } else {
            QByteArray start = readStart(path, file.descriptor.get());
            if (start.isEmpty())
                return {TextFileContent::Kind::ZeroLength, {}};
            if (binaryFiles == BinaryFiles::Skip && looksBinaryFromStart(start, size))
                return {TextFileContent::Kind::Binary, {}};
            bytes = readWhole(path, file.descriptor.get(), size, std::move(start));
        }
        const Encoding encoding = detectEncoding(bytes);
        return {TextFileContent::Kind::Text, EncodedText(std::move(bytes), encoding),
                FileStamp::of(file.status)};
    } catch (const std::bad_alloc&) {
        throw outOfMemoryFailure(path);
    }
}
