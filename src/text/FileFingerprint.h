#pragma once

#include "text/FileSystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <functional>
#include <optional>

// When and where a file's bytes were read: its device and inode, size, and the times of its
// last change of content and of status, to the nanosecond. The same stamp later says only
// that the file was very likely left alone (a stamp is a hint: its bytes are still checked
// under the lock before they are replaced).
struct FileStamp {
    FileIdentity identity;
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;
    static FileStamp of(const struct stat& status);
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file's bytes, to notice later that they changed: their count and their XXH3 hash of 128
// bits, which is also the hash a manifest keeps of them (see hex()). `stamp`, when known,
// is where and when they were read; it is no part of the comparison.
struct FileFingerprint {
    qint64 size = -1;
    quint64 high = 0;
    quint64 low = 0;
    std::optional<FileStamp> stamp;

    static FileFingerprint of(QByteArrayView bytes);
    // The fingerprint of an open file's bytes, read a block at a time from its start; that
    // of no bytes at all (size -1), with errno set, when they cannot be read. Each block is
    // shown to `alsoSee` too, in order, so that one reading serves other work as well.
    static FileFingerprint ofDescriptor(int descriptor,
                                        const std::function<void(QByteArrayView)>& alsoSee = {});
    // The hash in hexadecimal, as `xxhsum -H2` prints it.
    QByteArray hex() const;
    friend bool operator==(const FileFingerprint& a, const FileFingerprint& b)
    {
        return a.size == b.size && a.high == b.high && a.low == b.low;
    }
};
