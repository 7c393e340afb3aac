#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <sys/types.h>

// The names of a save's temporary files. A temporary file is named ".tallowmere-" and 16
// lowercase hexadecimal digits. Once it is ours for good, its name is the one its inode
// number gives (a hash no one else computes), so that a file bearing the name of its own
// inode is provably one a save made, and a user's ".tallowmere-notes.txt", or a copy of a
// leftover, never is.
inline constexpr char TemporaryNamePrefix[] = ".tallowmere-";

// The name a save gives the temporary file with this inode number.
QByteArray temporaryNameOf(ino_t inode);
// A name of the same form that no inode gives, for a file while it has no inode of its own
// yet to be named by (where a file cannot be made without a name).
QByteArray randomTemporaryName();
// Whether a name has the form of a temporary file's: a folder walk passes such files over,
// since a save may be writing one right now.
bool hasTemporaryNameForm(QByteArrayView name);
