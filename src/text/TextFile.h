#pragma once

#include "text/FileFingerprint.h"
#include "text/FileSystem.h"

#include "text/EncodedText.h"

#include <QString>

class Failure;

// True when the path names anything on disk, a folder included. Never fails.
bool fileExists(const QString& path);

// What readTextFile found at a path.
struct TextFileContent {
    enum class Kind { Missing, ZeroLength, Text, Binary };

    Kind kind = Kind::Missing;
    // The whole file for Text; nothing for the others (a binary file is not read whole).
    EncodedText text;
    // Where and when the file was read (for Text).
    std::optional<FileStamp> stamp;

    // The text as a string: "" for a missing file, "empty file" for a zero-length one.
    QString toString() const;
};

enum class BinaryFiles { Read, Skip };

// Reads a whole file and detects its encoding. With BinaryFiles::Skip a file whose start
// looks binary (see looksBinary) is not read further and comes back as Kind::Binary.
// Throws Failure, naming the file and the cause, when an existing file cannot be read or
// does not fit in memory; no descriptor stays open.
// `opened`, when given, is the file at `path` opened already (by openRegularFile), and read
// from its start.
TextFileContent readTextFile(const QString& path, BinaryFiles binaryFiles = BinaryFiles::Read,
                             RegularFile* opened = nullptr);

// The failure of a file that did not fit in the memory left.
Failure outOfMemoryFailure(const QString& path);
