#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <functional>

// Enough of a file's bytes to notice later that they changed: their count and a 64-bit
// hash whose seed is drawn anew for every process, so no file can be made to look like
// another one in advance.
struct FileFingerprint {
    qint64 size = -1;
    size_t hash = 0;

    static FileFingerprint of(QByteArrayView bytes);
    // The fingerprint of an open file's bytes, read a block at a time from its start; that
    // of no bytes at all (size -1), with errno set, when they cannot be read. Each block is
    // shown to `alsoSee` too, in order, so that one reading serves other work as well.
    static FileFingerprint ofDescriptor(int descriptor,
                                        const std::function<void(QByteArrayView)>& alsoSee = {});
    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};
