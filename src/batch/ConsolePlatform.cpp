#include "ConsolePlatform.h"

#include <QCoreApplication>
#include <QTime>
#include <chrono>

MessageAnswer ConsolePlatform::messageBox(const MessageBoxRequest& request)
{
    m_errors << "tallowmere-batch: " << QString(request.text).replace(u'\r', u'\n') << Qt::endl;
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

qint64 ConsolePlatform::monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double ConsolePlatform::secondsSinceMidnight()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

QString ConsolePlatform::applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}
