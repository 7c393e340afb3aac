#include "support/Counted.h"

#include <QLocale>

QString counted(qint64 count, const char* one, const char* many)
{
    if (count == 1)
        return QString::fromLatin1(one);
    return QLocale(QLocale::English).toString(count) + u' ' + QString::fromLatin1(many);
}
