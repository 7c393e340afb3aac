#include "batch/QuotedName.h"

#include "support/Paths.h"

namespace
{

bool isEscapedByte(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

bool needsQuotes(const QString& path, QuoteSpaces spaces)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'"' || c == u'\\' ||
            isEscapedByte(c) || (spaces == QuoteSpaces::Yes && c == u' '))
            return true;
    }
    return false;
}

QString octal(unsigned byte)
{
    return u'\\' + QString::number(byte, 8).rightJustified(3, u'0');
}

QString escaped(QChar c)
{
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
    if (isEscapedByte(c))
        return octal(c.unicode() - 0xDC00);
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
    for (const QChar c : path)
        quoted += escaped(c);
    return quoted + u'"';
}
