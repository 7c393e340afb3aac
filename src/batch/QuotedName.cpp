/*
 * Quotes a name only when some character needs it, then rebuilds it one character at a time with
 * escapes inside double quotes; patchName normalizes the path before quoting it with spaces.
 */
#include "batch/QuotedName.h"

#include "support/Paths.h"

#include <QStringList>

namespace
{

bool needsQuotes(const QString& path, QuoteSpaces spaces)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        // Control characters, DEL, a quote, a backslash, a non-text byte or, when asked, a space
        // each force quoting of the whole name.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'"' || c == u'\\' ||
            nonTextByte(path, i) || (spaces == QuoteSpaces::Yes && c == u' '))
            return true;
    }
    return false;
}

QString octal(unsigned byte)
{
    // Always three octal digits: 0x1B becomes "\033" and 0x7F becomes "\177".
    return u'\\' + QString::number(byte, 8).rightJustified(3, u'0');
}

QString escaped(const QString& path, qsizetype at)
{
    const QChar c = path[at];
    switch (c.unicode()) {
    case '\a':
        return QStringLiteral("\\a");
    case '\b':
        return QStringLiteral("\\b");
    case '\t':
        return QStringLiteral("\\t");
    case '\n':
        return QStringLiteral("\\n");
    case '\v':
        return QStringLiteral("\\v");
    case '\f':
        return QStringLiteral("\\f");
    case '\r':
        return QStringLiteral("\\r");
    case '"':
        return QStringLiteral("\\\"");
    case '\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    // Named escapes are tried first, then a non-text byte as its own byte value, then other
    // control characters by their code.
    if (const std::optional<unsigned char> byte = nonTextByte(path, at))
        return octal(*byte);
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return octal(c.unicode());
    return c;
}

} // namespace

QString quotedName(const QString& path, QuoteSpaces spaces)
{
    if (!needsQuotes(path, spaces))
        return path;
    QString quoted(u'"');
    for (qsizetype i = 0; i < path.size(); ++i)
        quoted += escaped(path, i);
    return quoted + u'"';
}

QString patchName(const QString& path, const QString& prefix)
{
    // SkipEmptyParts drops leading and doubled slashes, and removeAll drops "." parts; ".." parts
    // stay.
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return quotedName(prefix + parts.join(u'/'), QuoteSpaces::Yes);
}
