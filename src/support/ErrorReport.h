#pragma once

#include "platform/Platform.h"

// Where the error report asks users to send a screenshot.
inline const QString SupportAddress = QStringLiteral("support@brindlecove.example");

// "in Tallowmere11/7/2013.<module>.<handler> ", the location text of a handler.
QString handlerLocation(const QString& module, const QString& handler);

QString errorReportText(const QString& description, const QString& location, int line);

// Shows the error report: exclamation icon, OK only, title "Application Error".
void reportError(Platform& platform, const QString& location, int line, const QString& description);
