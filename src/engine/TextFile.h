#pragma once

#include "EncodedText.h"

#include <QString>

// True when the path names anything on disk, a folder included. Never fails.
bool FileExists(const QString& path);

// What ReadTextFile found at a path.
struct TextFileContent {
    enum class Kind { Missing, ZeroLength, Text };

    Kind kind = Kind::Missing;
    EncodedText text;

    // The text as a string: "" for a missing file, "empty file" for a zero-length one.
    QString toString() const;
};

// Reads a whole file and detects its encoding. Throws Failure when an existing file cannot
// be read; no handle stays open.
TextFileContent ReadTextFile(const QString& path);

// Replaces the file's content with `text` converted to `fileEncoding`, atomically: a
// temporary file in the same folder is renamed over the target, which keeps its permission
// bits; a symbolic link is written through to the file it points at. Throws Failure, and
// leaves the old file exactly as it was, when the text has a character that the encoding
// cannot hold or when any step of the write fails.
void WriteTextFile(const QString& path, const EncodedText& text, Encoding fileEncoding);
void WriteTextFile(const QString& path, const EncodedText& text);

// The failure of saving a text that holds characters the file's encoding cannot represent.
class Failure;
Failure unrepresentableFailure(const QString& path, Encoding fileEncoding);
