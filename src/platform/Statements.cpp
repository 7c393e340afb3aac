#include "Statements.h"

#include "ErrorReport.h"
#include "Failure.h"

void Statements::report(int line)
{
    ReportError(m_platform, m_location, line, describeCurrentException());
}
