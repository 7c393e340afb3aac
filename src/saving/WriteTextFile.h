#pragma once

#include "text/EncodedText.h"

#include <QString>

class Failure;

// Replaces the file's content with `text` converted to `fileEncoding`, atomically (see
// writeFileAtomically), creating the file when there is none. Throws Failure, and leaves
// the old file exactly as it was, when the text has a character that the encoding cannot
// hold or when any step of the write fails.
void writeTextFile(const QString& path, const EncodedText& text, Encoding fileEncoding);
void writeTextFile(const QString& path, const EncodedText& text);
// The bytes writeTextFile writes; throws unrepresentableFailure.
QByteArray bytesToWrite(const QString& path, const EncodedText& text, Encoding fileEncoding);

// The failure of saving a text that holds characters the file's encoding cannot represent.
Failure unrepresentableFailure(const QString& path, Encoding fileEncoding);
