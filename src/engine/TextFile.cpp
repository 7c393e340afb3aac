/*
 * Reads whole files into memory, each with its detected encoding, and writes texts back atomically
 * through QSaveFile. Reading goes through readFileBytes, which accepts only regular files, refuses
 * a size that would crowd the memory left, and copes with a file that shrinks or grows while it is
 * read. ReadTextFile then sorts the result into missing, zero-length or text. Writing converts the
 * text first, so a text the encoding cannot hold fails before any file is opened. It then resolves
 * a symbolic link, so the file it points at is replaced rather than the link.
 */
#include "TextFile.h"

#include "Failure.h"
#include "LargeBuffer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{

Failure readFailure(const QString& path, const QString& reason)
{
    return Failure(QStringLiteral("Cannot read the file \"%1\": %2. Check that it exists and "
                                  "that you are allowed to read it.")
                       .arg(path, reason));
}

Failure writeFailure(const QString& path, const QString& reason)
{
    return Failure(QStringLiteral("Cannot write the file \"%1\": %2. The file was left as it "
                                  "was; check that its folder exists, that you may write "
                                  "there and that the disk is not full.")
                       .arg(path, reason));
}

// Writing through a link replaces the file it points at, not the link itself.
QString writeTarget(const QString& path)
{
    // canonicalFilePath resolves every link in a chain but is empty when the final target does not
    // exist; the link's own target is then used, so the write creates the file the link names.
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

Failure unrepresentableFailure(const QString& path, Encoding fileEncoding)
{
    return Failure(QStringLiteral("Cannot save the file \"%1\": its new text has characters "
                                  "that %2 cannot represent. The file was left as it was; use "
                                  "sets whose texts the file's encoding can hold.")
                       .arg(path, encodingName(fileEncoding)));
}

// An empty path counts as missing without asking the file system.
bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString TextFileContent::toString() const
{
    switch (kind) {
    case Kind::Missing:
        return QString();
    case Kind::ZeroLength:
        return QStringLiteral("empty file");
    case Kind::Text:
        return text.toString();
    }
    // Reached only when kind holds a value outside the enum.
    return QString();
}

namespace
{

// MemAvailable of /proc/meminfo, or -1 where the system does not say.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // readLine keeps each line's newline, so only the end of the file or an error gives an empty
    // line and ends the loop.
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A file is held whole, and its new text beside it: refuse one that would not fit, rather
// than let the system end the program.
void ensureMemoryFor(const QString& path, qint64 size)
{
    const qint64 available = availableMemory();
    // Refuses only above a third: with 3 GiB available, a 1 GiB file passes and one byte more
    // fails. When the amount is unknown (-1), nothing is refused.
    if (available < 0 || size <= available / 3)
        return;
    throw Failure(QStringLiteral("The file \"%1\" (%2 MB) is too large for the memory that is "
                                 "left (%3 MB available), so it was not read. Close other "
                                 "programs, or process the file on its own.")
                      .arg(path)
                      .arg(size >> 20)
                      .arg(available >> 20));
}

// The whole content of an existing file. Throws Failure.
QByteArray readFileBytes(const QString& path, const QFileInfo& info)
{
    // Folders are checked first so they get their own reason; isFile is also false for devices,
    // sockets and pipes.
    if (info.isDir())
        throw readFailure(path, QStringLiteral("it is a folder"));
    if (!info.isFile())
        throw readFailure(path, QStringLiteral("it is not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw readFailure(path, file.errorString());
    // The size used is the one at open, checked before the buffer is made.
    ensureMemoryFor(path, file.size());
    QByteArray bytes = uninitializedBytes(file.size());
    qsizetype filled = 0;
    // An unbuffered read may return less than asked, so it repeats until the buffer is full or a
    // read returns 0 at the end of the file.
    while (filled < bytes.size()) {
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            throw readFailure(path, file.errorString());
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);                  // a file that shrank meanwhile
    const QByteArray grown = file.readAll(); // or grew
    if (file.error() != QFileDevice::NoError)
        throw readFailure(path, file.errorString());
    // Skips the concatenation, and its copy, when nothing was appended.
    return grown.isEmpty() ? bytes : bytes + grown;
}

} // namespace

TextFileContent ReadTextFile(const QString& path)
{
    const QFileInfo info(path);
    // A missing path is not an error: it gives the default Missing content.
    if (path.isEmpty() || !info.exists())
        return {};
    QByteArray bytes = readFileBytes(path, info);
    // Zero bytes skip encoding detection.
    if (bytes.isEmpty())
        return {TextFileContent::Kind::ZeroLength, {}};
    const Encoding encoding = detectEncoding(bytes);
    return {TextFileContent::Kind::Text, EncodedText(std::move(bytes), encoding)};
}

void WriteTextFile(const QString& path, const EncodedText& text, Encoding fileEncoding)
{
    // Converted before anything is opened, so an unrepresentable text leaves no temporary file
    // behind.
    const std::optional<EncodedText> converted = text.convertedTo(fileEncoding);
    if (!converted)
        throw unrepresentableFailure(path, fileEncoding);
    QSaveFile file(writeTarget(path));
    // Unbuffered: a buffered write fails only when commit() flushes, and commit() would
    // then rename a truncated file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw writeFailure(path, file.errorString());
    const QByteArray& bytes = converted->bytes();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The reason is taken before cancelWriting, so the message reports the write's own error.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw writeFailure(path, reason);
    }
    // commit renames the temporary file over the target; when it fails, the temporary file is
    // discarded.
    if (!file.commit())
        throw writeFailure(path, file.errorString());
}

void WriteTextFile(const QString& path, const EncodedText& text)
{
    // The text's own encoding, so convertedTo is asked for the encoding it already has.
    WriteTextFile(path, text, text.encoding());
}
