#pragma once

#include <QString>

// The product title used by every box that has no title of its own.
inline const QString ApplicationTitle = QStringLiteral("Tallowmere");
