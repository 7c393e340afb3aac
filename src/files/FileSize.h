#pragma once

#include <QString>

// What a look at a file before reading it found: its length in bytes, or why it cannot be
// read (the system's words, or "it is not a regular file").
struct FileProbe {
    qint64 size = 0;
    QString problem;
};

// Looks at the path first and opens it only when it is a regular file, without blocking:
// opening a device or a pipe can block or have effects. The content is never read.
FileProbe probeFile(const QString& path);

// The length of a regular file in bytes; 0 for a missing file, one that cannot be opened
// for reading, and anything that is not a regular file (a folder, a pipe, a device), which
// a run therefore skips without ever blocking on it.
qint64 regularFileSize(const QString& path);
