/*
 * Binds a trap to the platform's error report and describes the exception in flight.
 */
#include "support/ErrorTrap.h"

#include "support/ErrorReport.h"
#include "support/Failure.h"

ErrorTrap::ErrorTrap(Platform& platform, const ErrorSite& site)
    : ErrorTrap(
          [&platform](const QString& where, int line, const QString& description) {
              // The platform is captured by reference, so it must outlive the trap.
              reportError(platform, where, line, description);
          },
          site)
{
}

void ErrorTrap::report(int line)
{
    report(line, describeCurrentException());
}
