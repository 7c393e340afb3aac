#include "support/Paths.h"

#include "support/Failure.h"

#include <QFile>
#include <QStringList>
#include <dirent.h>

namespace
{

constexpr char16_t EscapedByteBase = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at `p` and its length, or length 0.
std::pair<char32_t, int> utf8Sequence(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = p[0];
    const qsizetype left = end - p;
    if (lead < 0x80)
        return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && isContinuation(p[1]))
        return {char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F), 2};
    if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] >= 0xA0))
            return {0, 0};
        return {char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F), 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && isContinuation(p[1]) && isContinuation(p[2]) &&
        isContinuation(p[3])) {
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] >= 0x90))
            return {0, 0};
        return {char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                    char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F),
                4};
    }
    return {0, 0};
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// "\xFF"
QString hexEscape(int byte)
{
    return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}

} // namespace

QString decodePath(QByteArrayView bytes)
{
    QString path;
    path.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const auto [codePoint, length] = utf8Sequence(p, end);
        if (length == 0) {
            path += QChar(char16_t(EscapedByteBase + *p));
            ++p;
            continue;
        }
        if (codePoint >= 0x10000) {
            path += QChar(QChar::highSurrogate(codePoint));
            path += QChar(QChar::lowSurrogate(codePoint));
        } else {
            path += QChar(char16_t(codePoint));
        }
        p += length;
    }
    return path;
}

QByteArray encodePath(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        if (isEscapedByte(unit)) {
            bytes += char(unit - EscapedByteBase);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < path.size() &&
                   path[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else {
            // Other lone surrogates come from no file name; they keep their three bytes.
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString displayPath(QStringView path)
{
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path) {
        const char16_t unit = c.unicode();
        if (isEscapedByte(unit))
            shown += hexEscape(unit - EscapedByteBase);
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
    DIR* directory = opendir(encodePath(folder).constData());
    if (!directory)
        return matches;
    while (const dirent* entry = readdir(directory)) {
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
    if (!shown.contains(Replacement))
        return shown;
    const QStringList parts = shown.split(u'/');
    QString exact = parts[0];
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.contains(Replacement)) {
            const QString folder = exact.isEmpty() ? QStringLiteral("/") : exact;
            const QStringList matches = namesShownAs(folder, part);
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
            if (matches.size() == 1)
                part = matches[0];
        }
        exact += u'/' + part;
    }
    return exact;
}
