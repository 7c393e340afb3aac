#pragma once

#include <QString>
#include <QtGlobal>

class Platform;

// The number from 1 to 100 drawn with a generator seeded by `seed`.
int drawOneToHundred(quint32 seed);

// The help page that the program ships in "help/index.html" beside its executable.
QString homePageAddress(const QString& applicationFolder);

// One start in a hundred opens the home page: the generator is seeded from the seconds
// since midnight, and the page opens when the draw is 7.
void showHomePageByChance(Platform& platform);
