/*
 * Reports failed statements through the platform; report(int) describes the exception being
 * handled, so it belongs inside a catch.
 */
#include "Statements.h"

#include "ErrorReport.h"
#include "Failure.h"

Statements::Statements(Platform& platform, QString location)
    : Statements(
          [&platform](const QString& where, int line, const QString& description) {
              ReportError(platform, where, line, description);
          },
          std::move(location))
{
}

void Statements::report(int line)
{
    report(line, describeCurrentException());
}
