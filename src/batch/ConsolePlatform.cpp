/*
 * Platform calls for a console run: a message box goes to standard error and is answered at once,
 * and settings are read from the stored settings without any window.
 */
#include "batch/ConsolePlatform.h"

#include "batch/BatchArguments.h"

#include <QCoreApplication>

MessageAnswer ConsolePlatform::messageBox(const MessageBoxRequest& request)
{
    m_errors << BatchProgramName << ": " << QString(request.text).replace(u'\r', u'\n') << "\n";
    // A Yes/No question is always answered No, with no input read; any other set of buttons gets
    // Ok.
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QString ConsolePlatform::applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString ConsolePlatform::readSetting(const SettingKey& key, const QString& defaultValue)
{
    return storedSetting(key, defaultValue);
}
