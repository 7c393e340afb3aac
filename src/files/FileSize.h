#pragma once

#include "engine/FileSystem.h"

#include <QString>

// Looks at the path first and opens it only when it is a regular file, without blocking:
// opening a device or a pipe can block or have effects. The content is never read.
FileProbe probeFile(const QString& path);

// The length of a regular file in bytes; 0 for a missing file, one that cannot be opened
// for reading, and anything that is not a regular file (a folder, a pipe, a device), which
// a run therefore skips without ever blocking on it.
qint64 regularFileSize(const QString& path);
