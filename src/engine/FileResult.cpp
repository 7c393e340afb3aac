#include "FileResult.h"

#include <QHashFunctions>

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    // A fixed seed, so that fingerprints compare within a run of the program.
    return {bytes.size(), qHashBits(bytes.data(), size_t(bytes.size()), 0x7a11)};
}
