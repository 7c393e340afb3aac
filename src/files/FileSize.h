#pragma once

#include <QString>

// The length of a regular file in bytes; 0 for a missing file, one that cannot be opened
// for reading, and anything that is not a regular file (a folder, a pipe, a device), which
// a run therefore skips without ever blocking on it. The content is never read.
qint64 FileSize2(const QString& path);
