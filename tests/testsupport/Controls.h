#pragma once

#include <QObject>
#include <QString>
#include <QTest>

// A window's control by its object name ("startButton"); the test fails at once when the
// window has none of that name and type.
template <typename Control> Control* control(const QObject& window, const char* name)
{
    Control* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        qFatal("The window has no control named %s", name);
    return found;
}
