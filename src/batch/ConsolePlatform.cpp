#include "batch/ConsolePlatform.h"

#include <QCoreApplication>

MessageAnswer ConsolePlatform::messageBox(const MessageBoxRequest& request)
{
    m_errors << "tallowmere-batch: " << QString(request.text).replace(u'\r', u'\n') << "\n";
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QString ConsolePlatform::applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}
