#include "Platform.h"

#include "Paths.h"

#include <QTime>
#include <chrono>

QStringList FileChoice::paths() const
{
    if (folder.isEmpty())
        return names;
    QStringList joined;
    for (const QString& name : names)
        joined << joinPath(folder, name);
    return joined;
}

FileDialogRequest addFilesDialog()
{
    return {QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            {{QStringLiteral("All Files (*.*)"), QStringLiteral("*")}},
            true};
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
