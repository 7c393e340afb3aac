/*
 * Decides at start-up, from a draw seeded by the time of day, whether to open the help page that
 * ships beside the program.
 */
#include "app/HomePage.h"

#include "platform/Platform.h"

#include <QUrl>
#include <random>

int drawOneToHundred(quint32 seed)
{
    std::mt19937 generator(seed);
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    // r lies in [0, 1), so r = 0.994 gives 99 + 1 = 100.
    return int(r * 100) + 1;
}

QString homePageAddress(const QString& applicationFolder)
{
    return QUrl::fromLocalFile(applicationFolder + QStringLiteral("/help/index.html")).toString();
}

void showHomePageByChance(Platform& platform)
{
    const auto seed = quint32(platform.secondsSinceMidnight());
    if (drawOneToHundred(seed) == 7)
        platform.openInDesktop(homePageAddress(platform.applicationFolder()));
}
