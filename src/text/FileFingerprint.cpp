/*
 * Fingerprints file content with the 128-bit XXH3 hash, either from bytes already in memory or by
 * reading an open descriptor from offset 0 with pread, which leaves the descriptor's own position
 * where it was. Stamps are built from a stat result. fingerprintOf makes a fingerprint with no
 * stamp, and hex prints the hash in XXH3's canonical byte order.
 */
#include "text/FileFingerprint.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace
{

// Bytes are read in blocks of this size.
constexpr qsizetype Block = qsizetype(1) << 20;

FileFingerprint fingerprintOf(qint64 size, XXH128_hash_t hash)
{
    return {size, hash.high64, hash.low64, std::nullopt};
}

qint64 nanoseconds(const struct timespec& time)
{
    // Seconds and nanoseconds are folded into one count: 2 s and 5 ns give 2000000005.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const struct stat& status)
{
    return {identityOf(status), qint64(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    return fingerprintOf(bytes.size(), XXH3_128bits(bytes.data(), size_t(bytes.size())));
}

FileFingerprint FileFingerprint::ofDescriptor(int descriptor,
                                              const std::function<void(QByteArrayView)>& alsoSee)
{
    // Most files are small: a buffer as large as the file (and one byte, to see its end)
    // saves mapping a whole block for each.
    struct stat status {
    };
    // A 300-byte file gets a 301-byte buffer, so one read of 300 comes back short and the next
    // read of 0 ends the loop. When fstat fails, the buffer is a full block.
    const qint64 expected = fstat(descriptor, &status) == 0 ? qint64(status.st_size) : Block;
    QByteArray block(qsizetype(std::min<qint64>(Block, expected + 1)), Qt::Uninitialized);
    XXH3_state_t* state = XXH3_createState();
    if (!state) {
        errno = ENOMEM;
        return {};
    }
    XXH3_128bits_reset(state);
    qint64 size = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, block.data(), size_t(block.size()), off_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The read's errno is saved first, because freeing the state could change it.
            const int error = errno;
            XXH3_freeState(state);
            errno = error;
            return {};
        }
        if (got == 0)
            break;
        const QByteArrayView read(block.constData(), got);
        XXH3_128bits_update(state, read.data(), size_t(read.size()));
        if (alsoSee)
            alsoSee(read);
        size += got;
        // A small buffer filled to its last byte means the file grew, so the rest is read a whole
        // block at a time.
        if (got == block.size() && block.size() < Block)
            block.resize(Block);
    }
    const FileFingerprint fingerprint = fingerprintOf(size, XXH3_128bits_digest(state));
    XXH3_freeState(state);
    return fingerprint;
}

QByteArray FileFingerprint::hex() const
{
    XXH128_canonical_t canonical;
    // XXH128_hash_t lists low64 before high64, hence this order.
    XXH128_canonicalFromHash(&canonical, XXH128_hash_t{low, high});
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest)
        .toHex();
}
