#pragma once

#include "text/FileFingerprint.h"

#include <QByteArray>
#include <QByteArrayView>

struct XXH3_state_s;

// XXH3, 128 bits, in hexadecimal as `xxhsum -H2` prints it: the hash a manifest keeps of a
// file's bytes.
QByteArray contentHash(QByteArrayView bytes);

// The same, of bytes seen a block at a time.
class StreamedHash
{
public:
    StreamedHash();
    ~StreamedHash();
    StreamedHash(const StreamedHash&) = delete;
    StreamedHash& operator=(const StreamedHash&) = delete;
    void add(QByteArrayView bytes);
    QByteArray hex() const;

private:
    XXH3_state_s* m_state;
};

// That hash and the fingerprint of an open file's bytes, from one reading, a block at a time
// (the fingerprint's size is -1, errno set, when they cannot be read).
struct FileHashes {
    FileFingerprint fingerprint;
    QByteArray hash;
};
FileHashes hashesOfDescriptor(int descriptor);
