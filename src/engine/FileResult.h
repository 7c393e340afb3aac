#pragma once

#include "EncodedText.h"

#include <QList>
#include <QString>

// Enough of a file's bytes to notice later that they changed.
struct FileFingerprint {
    qint64 size = -1;
    size_t hash = 0;

    static FileFingerprint of(QByteArrayView bytes);
    // The fingerprint of a file's current bytes, read a block at a time; that of no bytes
    // at all (size -1) when it is not a regular file that can be read.
    static FileFingerprint ofFile(const QString& path);
    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

// One processed file of a run: its path and its new text.
struct FileResult {
    QString path;
    // In the file's encoding; in UTF-16 LE when a set put in characters that the file's
    // encoding cannot represent (such a result cannot be saved).
    EncodedText newText;
    Encoding fileEncoding = Encoding::Utf8;
    // The file's bytes when the run read them, and whether the new text is those bytes.
    FileFingerprint readBytes;
    bool unchanged = false;
    // How many of the sets found their find text.
    qsizetype matchedSets = 0;
};

// The current run's results, in processing order; "Save Results" writes from here.
using ResultTexts = QList<FileResult>;
