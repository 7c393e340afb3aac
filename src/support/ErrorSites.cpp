/*
 * Joins the fixed prefix, module and handler with dots, ending in a space.
 */
#include "support/ErrorSites.h"

QString ErrorSite::location() const
{
    return QStringLiteral("in Tallowmere11/7/2013.") + QLatin1String(module) + u'.' +
           QLatin1String(handler) + u' ';
}
