/*
 * Builds the error report from the failure's description, the handler's location and the statement
 * number. It is shown through the platform's message box with a fixed title, OK only and an
 * exclamation icon.
 */
#include "support/ErrorReport.h"

QString errorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + SupportAddress;
}

void reportError(Platform& platform, const QString& location, int line, const QString& description)
{
    platform.messageBox({errorReportText(description, location, line),
                         QStringLiteral("Application Error"), MessageButtons::Ok,
                         MessageIcon::Exclamation});
}
