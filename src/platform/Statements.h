#pragma once

#include "Platform.h"

#include <utility>

// Runs the numbered statements of a command handler. A statement that fails is reported
// with its number, and the handler goes on with the next statement: nothing is rolled back.
class Statements {
public:
    Statements(Platform& platform, QString location)
        : m_platform(platform), m_location(std::move(location))
    {
    }

    template <typename Body>
    void run(int line, Body&& body)
    {
        try {
            std::forward<Body>(body)();
        } catch (...) {
            report(line);
        }
    }

    // A statement that computes a value; `fallback` stands in when it fails.
    template <typename T, typename Body>
    T value(int line, T fallback, Body&& body)
    {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            report(line);
            return fallback;
        }
    }

    // A test that fails to evaluate enters the branch it guards, as a resumed handler does.
    template <typename Condition>
    bool test(int line, Condition&& condition)
    {
        return value(line, true, std::forward<Condition>(condition));
    }

    Platform& platform() const { return m_platform; }
    const QString& location() const { return m_location; }

private:
    void report(int line);

    Platform& m_platform;
    QString m_location;
};
