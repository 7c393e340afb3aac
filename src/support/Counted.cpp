/*
 * English counts: grouped digits, with the noun chosen by whether the count is one.
 */
#include "support/Counted.h"

#include <QLocale>

QString grouped(qint64 number)
{
    return QLocale(QLocale::English).toString(number);
}

QString counted(qint64 count, const char* one, const char* many)
{
    // Zero takes `many`, as in "0 files".
    if (count == 1)
        return QString::fromLatin1(one);
    return grouped(count) + u' ' + QString::fromLatin1(many);
}
