#pragma once

#include "text/FileSystem.h"
#include "text/TemporaryName.h"

#include <QByteArray>
#include <QString>

// A temporary file has no name at all where the file system allows it (O_TMPFILE), and gets
// one just before it is renamed: the name its inode gives (see TemporaryName), so a save cut
// short leaves none behind, and a named one left by a crash is provably ours; it is removed
// by the next save into that folder once it is proven dead (no process holds its lock) and
// a minute old.

// A new, empty file of our own beside the target, gone again unless it was renamed. It has
// no name until it needs one for the rename, where the file system allows that, and it is
// locked for as long as it is ours, so that a sweep can tell it from one a crash left.
// Failures throw Failure naming `path`, the file it is for.
class TemporaryFile
{
public:
    TemporaryFile(const QString& path, int folder);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int descriptor() const { return m_file.get(); }

    // The name to rename, given now to a file that had none.
    const QByteArray& name(const QString& path);
    // Asks the system to start writing the bytes to the disk, without waiting: files whose
    // writing has started together are flushed together by their syncs. Only a hint.
    void startWriting();
    // Flushes the bytes to the disk; false (errno set) when that fails.
    bool sync();
    // Renamed into place: the file is no longer ours to remove, nor to hold locked.
    void renamed();

private:
    QByteArray createNamed(const QString& path);

    int m_folder;
    FileDescriptor m_file;
    QByteArray m_name;
};

// Removes the temporary files that saves cut short left in a folder, when they are provably
// ours (named by their own inode) and dead; once per folder and process, before the first
// save into it. Any other file is left alone, whatever its name.
void sweepStaleTemporaries(int folder);
