#pragma once

#include <QString>

// "1 file", "1,017 files": a count in English, its thousands grouped, as every window,
// message and the batch command write counts.
QString counted(qint64 count, const char* one, const char* many);
