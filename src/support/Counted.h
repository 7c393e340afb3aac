#pragma once

#include <QString>

// A number in English, its thousands grouped ("1,017"), as every window, message and the
// batch command write counts.
QString grouped(qint64 number);

// "1 file", "1,017 files": a count and what it counts.
QString counted(qint64 count, const char* one, const char* many);
