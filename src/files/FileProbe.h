#pragma once

#include "text/FileSystem.h"

#include <QString>

// Looks at the path first and opens it only when it is a regular file, without blocking:
// opening a device or a pipe can block or have effects. The content is never read.
FileProbe probeFile(const QString& path);
