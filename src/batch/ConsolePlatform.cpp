#include "batch/ConsolePlatform.h"

#include "batch/BatchArguments.h"

#include <QCoreApplication>
#include <QSettings>

MessageAnswer ConsolePlatform::messageBox(const MessageBoxRequest& request)
{
    m_errors << BatchProgramName << ": " << QString(request.text).replace(u'\r', u'\n') << "\n";
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QString ConsolePlatform::applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString ConsolePlatform::readSetting(const SettingKey& key, const QString& defaultValue)
{
    return QSettings(key.vendor, key.application).value(key.key, defaultValue).toString();
}
