#pragma once

#include "platform/Platform.h"

// Where the error report asks users to send a screenshot.
inline const QString SupportAddress = QStringLiteral("support@brindlecove.example");

QString errorReportText(const QString& description, const QString& location, int line);

// Shows the error report: exclamation icon, OK only, title "Application Error".
void reportError(Platform& platform, const QString& location, int line, const QString& description);
