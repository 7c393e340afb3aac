#include "text/FileFingerprint.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QRandomGenerator>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Bytes are hashed in blocks of this size, so a file can be hashed as it is read.
constexpr qsizetype Block = qsizetype(1) << 20;

size_t processSeed()
{
    static const size_t seed = size_t(QRandomGenerator::system()->generate64());
    return seed;
}

size_t addBlock(size_t hash, QByteArrayView block)
{
    return qHashBits(block.data(), size_t(block.size()), hash ^ processSeed());
}

} // namespace

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    size_t hash = processSeed();
    for (qsizetype at = 0; at < bytes.size(); at += Block)
        hash = addBlock(hash, bytes.sliced(at, std::min(Block, bytes.size() - at)));
    return {bytes.size(), hash};
}

FileFingerprint FileFingerprint::ofDescriptor(int descriptor,
                                              const std::function<void(QByteArrayView)>& alsoSee)
{
    // Most files are small: a buffer as large as the file (and one byte, to see its end)
    // saves mapping a whole block for each.
    struct stat status {
    };
    const qint64 expected = fstat(descriptor, &status) == 0 ? qint64(status.st_size) : Block;
    QByteArray block(qsizetype(std::min<qint64>(Block, expected + 1)), Qt::Uninitialized);
    FileFingerprint fingerprint{0, processSeed()};
    for (;;) {
        // Fill whole blocks, so that the blocks are those of FileFingerprint::of.
        qsizetype filled = 0;
        while (filled < Block) {
            if (filled == block.size())
                block.resize(Block);
            const ssize_t got =
                pread(descriptor, block.data() + filled, size_t(block.size() - filled),
                      off_t(fingerprint.size + filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return {};
            if (got == 0)
                break;
            filled += got;
        }
        if (filled == 0)
            return fingerprint;
        fingerprint.hash = addBlock(fingerprint.hash, QByteArrayView(block.constData(), filled));
        if (alsoSee)
            alsoSee(QByteArrayView(block.constData(), filled));
        fingerprint.size += filled;
        if (filled < Block)
            return fingerprint;
    }
}
