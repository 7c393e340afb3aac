/*
 * Builds a FileChoice from a dialog's selected paths, and supplies default clocks and the two ways
 * settings are read.
 */
#include "platform/Platform.h"

#include <QSettings>
#include <QTime>
#include <chrono>

FileChoice fileChoiceOf(const QStringList& paths, const QString& folder)
{
    if (paths.size() == 1)
        return {QString(), paths};
    // The root folder "/" already ends in "/", so its separator is not doubled.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    FileChoice choice{folder, {}};
    for (const QString& path : paths) {
        const QString name = path.mid(prefix.size());
        // One path outside the folder or in a subfolder, such as "/a/sub/c.txt" chosen from "/a",
        // makes every path stay full.
        if (!path.startsWith(prefix) || name.isEmpty() || name.contains(u'/'))
            return {QString(), paths};
        choice.names << name;
    }
    return choice;
}

qint64 Platform::monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double Platform::secondsSinceMidnight()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

std::function<QString(const QString& key)> programSettings(Platform& platform)
{
    // The platform is captured by reference, so it must outlive the returned function.
    return [&platform](const QString& key) {
        return platform.readSetting(programSetting(key), QString());
    };
}

QString storedSetting(const SettingKey& key, const QString& defaultValue)
{
    return QSettings(key.vendor, key.application).value(key.key, defaultValue).toString();
}
