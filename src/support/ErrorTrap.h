#pragma once

#include "support/ErrorSites.h"

#include <functional>
#include <utility>

class Platform;

// Shows or records a failure: where (the handler's location text), at which statement, what.
using ErrorReporter =
    std::function<void(const QString& location, int line, const QString& description)>;

// Runs the numbered statements of a command handler. A statement that fails is reported
// with its number, and the handler goes on with the next statement: nothing is rolled back.
class ErrorTrap
{
public:
    // Failures are shown with the error report.
    ErrorTrap(Platform& platform, const ErrorSite& site);
    ErrorTrap(ErrorReporter reporter, const ErrorSite& site)
        : m_reporter(std::move(reporter)), m_site(site)
    {
    }

    template <typename Body> void run(int line, Body&& body)
    {
        try {
            std::forward<Body>(body)();
        } catch (...) {
            report(line);
        }
    }

    // A statement that computes a value; `fallback` stands in when it fails.
    template <typename T, typename Body> T value(int line, T fallback, Body&& body)
    {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            report(line);
            return fallback;
        }
    }

    // A test that fails to evaluate enters the branch it guards, as a resumed handler does.
    template <typename Condition> bool test(int line, Condition&& condition)
    {
        return value(line, true, std::forward<Condition>(condition));
    }

    // Reports a failure found without an exception.
    void report(int line, const QString& description)
    {
        m_reporter(m_site.location(), line, description);
    }

private:
    void report(int line);

    ErrorReporter m_reporter;
    ErrorSite m_site;
};
