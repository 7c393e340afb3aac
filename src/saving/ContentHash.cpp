/*
 * Wraps an XXH3 128-bit streaming state, so bytes fed in blocks give the same hex digest as one
 * call over all of them; hashesOfDescriptor feeds it the blocks the fingerprint reads, so a file
 * is read once for both.
 */
#include "saving/ContentHash.h"

#include <xxhash.h>

StreamedHash::StreamedHash() : m_state(XXH3_createState())
{
    XXH3_128bits_reset(m_state);
}

StreamedHash::~StreamedHash()
{
    XXH3_freeState(m_state);
}

void StreamedHash::add(QByteArrayView bytes)
{
    XXH3_128bits_update(m_state, bytes.data(), size_t(bytes.size()));
}

QByteArray StreamedHash::hex() const
{
    XXH128_canonical_t canonical;
    // The canonical form is big-endian, so the hex reads the same on every machine.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest)
        .toHex();
}

QByteArray contentHash(QByteArrayView bytes)
{
    StreamedHash hash;
    hash.add(bytes);
    return hash.hex();
}

FileHashes hashesOfDescriptor(int descriptor)
{
    StreamedHash hash;
    FileHashes hashes;
    hashes.fingerprint =
        FileFingerprint::ofDescriptor(descriptor, [&](QByteArrayView block) { hash.add(block); });
    hashes.hash = hash.hex();
    return hashes;
}
