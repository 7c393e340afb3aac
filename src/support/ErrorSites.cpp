#include "support/ErrorSites.h"

#include "support/ErrorReport.h"

QString ErrorSite::location() const
{
    return handlerLocation(QLatin1String(module), QLatin1String(handler));
}
