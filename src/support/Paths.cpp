/*
 * Carries file names that are not valid UTF-8 through QString without loss. decodePath maps each
 * byte outside a valid sequence to a lone low surrogate; encodePath turns such surrogates back
 * into the same bytes; displayPath shows them as \x escapes. exactPathOfShownPath takes a path Qt
 * has decoded with U+FFFD replacements and finds the real entry for each such part. commonFolder
 * gives the longest shared folder prefix of a list of paths.
 */
#include "support/Paths.h"

#include "support/Failure.h"
#include "support/Utf8.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <dirent.h>

namespace
{

// nonTextByte and encodePath treat only units 0xDC80 to 0xDCFF as escaped bytes, which covers
// bytes 0x80 to 0xFF.
constexpr char16_t EscapedByteBase = 0xDC00;

// "\xFF"
QString hexEscape(int byte)
{
    // Byte 7 gives "\x07": two upper-case hex digits, zero-padded.
    return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}

} // namespace

std::optional<unsigned char> nonTextByte(QStringView path, qsizetype at)
{
    const char16_t unit = path[at].unicode();
    // A unit in the range that follows a high surrogate is the second half of a real surrogate
    // pair, not an escaped byte.
    if (unit < 0xDC80 || unit > 0xDCFF || (at > 0 && path[at - 1].isHighSurrogate()))
        return std::nullopt;
    // Example: 0xDCFF minus 0xDC00 gives byte 0xFF.
    return static_cast<unsigned char>(unit - EscapedByteBase);
}

QString decodePath(QByteArrayView bytes)
{
    // Most names are ASCII, which needs none of what follows.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QString path;
    path.reserve(bytes.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    const auto* run = begin; // the start of the valid UTF-8 not yet taken
    // A leading U+FEFF is part of the name too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // Each valid stretch is decoded in one call. Every run ends on a sequence boundary, so the
    // decoder never holds a partial sequence between calls.
    const auto takeRun = [&](const unsigned char* upTo) {
        path += utf8(QByteArrayView(run, upTo - run));
    };
    for (const unsigned char* p = begin; p < end;) {
        // A positive length keeps the bytes in the current run; anything else ends the run at this
        // byte.
        const int length = utf8SequenceLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        takeRun(p);
        // Example: bytes 61 FF 62 give "a", U+DCFF, "b".
        path += QChar(char16_t(EscapedByteBase + *p));
        run = ++p;
    }
    takeRun(end);
    return path;
}

QByteArray encodePath(QStringView path)
{
    // A path with no unit in the escape range holds no escaped bytes and converts directly.
    if (std::none_of(path.begin(), path.end(),
                     [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype run = 0; // the start of the text not yet taken
    for (qsizetype i = 0; i < path.size(); ++i) {
        const std::optional<unsigned char> byte = nonTextByte(path, i);
        if (!byte)
            continue;
        // The text before the escape is converted in one piece. A real surrogate pair inside it
        // survives, because nonTextByte skipped its low half.
        bytes += path.sliced(run, i - run).toUtf8();
        bytes += char(*byte);
        run = i + 1;
    }
    // The tail after the last escape, possibly empty.
    return bytes + path.sliced(run).toUtf8();
}

QString displayPath(QStringView path)
{
    QString shown;
    shown.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        const char16_t unit = c.unicode();
        // Escaped bytes show as \xHH, the usual control characters as C escapes, and other C0
        // controls and DEL as hex, so each one is visible in a message.
        if (const std::optional<unsigned char> byte = nonTextByte(path, i))
            shown += hexEscape(*byte);
        else if (unit == u'\n')
            shown += QStringLiteral("\\n");
        else if (unit == u'\r')
            shown += QStringLiteral("\\r");
        else if (unit == u'\t')
            shown += QStringLiteral("\\t");
        else if (unit < 0x20 || unit == 0x7F)
            shown += hexEscape(unit);
        else
            shown += c;
    }
    return shown;
}

namespace
{

// Quotes each path, shows it with escapes, and separates them with commas.
QString displayPaths(const QStringList& paths)
{
    QStringList shown;
    for (const QString& path : paths)
        shown << u'"' + displayPath(path) + u'"';
    return shown.join(QStringLiteral(", "));
}

// The exact names in `folder` that Qt would show as `shown`.
QStringList namesShownAs(const QString& folder, const QString& shown)
{
    QStringList matches;
    // The folder goes to the system as its exact bytes, so a folder whose name holds escaped bytes
    // can still be opened; one that cannot be opened yields no matches.
    DIR* directory = opendir(encodePath(folder).constData());
    if (!directory)
        return matches;
    while (const dirent* entry = readdir(directory)) {
        // Each entry is compared the way Qt decodes names, but kept in decodePath's
        // byte-preserving form so it can be opened later.
        if (QFile::decodeName(entry->d_name) == shown)
            matches << decodePath(entry->d_name);
    }
    closedir(directory);
    return matches;
}

} // namespace

QString exactPathOfShownPath(const QString& shown)
{
    constexpr QChar Replacement(0xFFFD);
    // U+FFFD marks where Qt replaced bytes it could not decode; a path without it is returned as
    // it stands.
    if (!shown.contains(Replacement))
        return shown;
    // An absolute path splits with an empty first part, so `exact` starts empty and the root is
    // searched as "/".
    const QStringList parts = shown.split(u'/');
    QString exact = parts[0];
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.contains(Replacement)) {
            const QString folder = exact.isEmpty() ? QStringLiteral("/") : exact;
            const QStringList matches = namesShownAs(folder, part);
            // Two or more entries that Qt shows alike cannot be told apart, so the path is refused
            // rather than guessed.
            if (matches.size() > 1) {
                throw Failure(
                    QStringLiteral("The name \"%1\" in the folder \"%2\" stands for %3 files whose "
                                   "names differ only in bytes that are not text (%4), so which "
                                   "one was chosen cannot be told and none was taken. Rename "
                                   "them, or add their whole folder instead.")
                        .arg(part, displayPath(folder))
                        .arg(matches.size())
                        .arg(displayPaths(matches)));
            }
            // With no match, the shown part is kept unchanged and later parts are looked up under
            // it.
            if (matches.size() == 1)
                part = matches[0];
        }
        exact += u'/' + part;
    }
    return exact;
}

QString commonFolder(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    // Starts from the first path's folder, trailing slash included; a path with no slash starts
    // from an empty prefix.
    QString common = paths.first().left(paths.first().lastIndexOf(u'/') + 1);
    for (const QString& path : paths) {
        while (!common.isEmpty() && !path.startsWith(common))
            common = common.left(common.lastIndexOf(u'/', common.size() - 2) + 1);
    }
    return common;
}
