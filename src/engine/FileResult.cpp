#include "FileResult.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

namespace
{

// Bytes are hashed in blocks of this size, so a file can be hashed as it is read.
constexpr qsizetype Block = qsizetype(1) << 20;

// A fixed seed, so that fingerprints compare within a run of the program.
constexpr size_t Seed = 0x7a11;

size_t addBlock(size_t hash, QByteArrayView block)
{
    return qHashBits(block.data(), size_t(block.size()), hash ^ Seed);
}

} // namespace

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    size_t hash = Seed;
    for (qsizetype at = 0; at < bytes.size(); at += Block)
        hash = addBlock(hash, bytes.sliced(at, std::min(Block, bytes.size() - at)));
    return {bytes.size(), hash};
}

FileFingerprint FileFingerprint::ofFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray block(Block, Qt::Uninitialized);
    FileFingerprint fingerprint{0, Seed};
    for (;;) {
        // Fill whole blocks, so that the blocks are those of FileFingerprint::of.
        qsizetype filled = 0;
        while (filled < Block) {
            const qint64 got = file.read(block.data() + filled, Block - filled);
            if (got < 0)
                return {};
            if (got == 0)
                break;
            filled += got;
        }
        if (filled == 0)
            return fingerprint;
        fingerprint.hash = addBlock(fingerprint.hash, QByteArrayView(block.constData(), filled));
        fingerprint.size += filled;
        if (filled < Block)
            return fingerprint;
    }
}
