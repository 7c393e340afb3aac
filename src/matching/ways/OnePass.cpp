/*
 * Applies a run's sets to a text in one pass through OnePass, for both unit sizes.
 */
#include "matching/ways/OnePass.h"

#include "matching/ways/Ways.h"

namespace matching
{

template <typename Unit> bool applyOnePass(Applying<Unit>& applying, QByteArray& bytes)
{
    // Returns false, leaving bytes untouched, when no occurrence found changes the text.
    return OnePass<Unit>(applying).apply(bytes);
}

template bool applyOnePass(Applying<quint8>&, QByteArray&);
template bool applyOnePass(Applying<quint16>&, QByteArray&);

} // namespace matching
