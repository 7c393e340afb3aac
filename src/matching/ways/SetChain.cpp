/*
 * Entry points to the plain chain, each building a short-lived SetChain over the Applying state,
 * instantiated for 8- and 16-bit units.
 */
#include "matching/ways/SetChain.h"

#include "matching/ways/Ways.h"

namespace matching
{

// Handles one find text in one set; true only when bytes now holds the changed text.
template <typename Unit> bool applyOneSearch(Applying<Unit>& applying, QByteArray& bytes)
{
    return SetChain<Unit>(applying).applyOne(bytes);
}

// Every set in turn; nullopt when none changed the text.
template <typename Unit>
std::optional<QByteArray> applyChain(Applying<Unit>& applying, units::View<Unit> text)
{
    return SetChain<Unit>(applying).apply(text);
}

template bool applyOneSearch(Applying<quint8>&, QByteArray&);
template bool applyOneSearch(Applying<quint16>&, QByteArray&);
template std::optional<QByteArray> applyChain(Applying<quint8>&, units::View<quint8>);
template std::optional<QByteArray> applyChain(Applying<quint16>&, units::View<quint16>);

} // namespace matching
