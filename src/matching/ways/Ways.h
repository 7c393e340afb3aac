#pragma once

#include "matching/UnitSearch.h"

#include <QByteArray>
#include <optional>

// Each way of applying the sets to one text, as the chooser (PreparedSets.cpp) calls it. Each
// is compiled in a file of its own, for both sizes of unit, so that a change to one way
// rebuilds that file alone.

namespace matching
{

template <typename Unit> struct Applying;

// One set of one find text: one search, in `bytes` when no one else shares them; false when
// it leaves the text as it was.
template <typename Unit> bool applyOneSearch(Applying<Unit>& applying, QByteArray& bytes);

// Each set over the whole text, one after the other: the new text, or nothing when the sets
// replaced nothing.
template <typename Unit>
std::optional<QByteArray> applyChain(Applying<Unit>& applying, units::View<Unit> text);

// Sets that cannot interact: every occurrence replaced as it comes, in `bytes` where there is
// room; false when the text stays as it was.
template <typename Unit> bool applyOnePass(Applying<Unit>& applying, QByteArray& bytes);

// Only the segments where a find text occurs. Gives up (nothing) once its work passes
// `workLimit`, the tally then to be forgotten; else the new text, or nothing within when the
// sets replaced nothing.
template <typename Unit>
std::optional<std::optional<QByteArray>> applySegments(Applying<Unit>& applying,
                                                       units::View<Unit> text, double workLimit);

} // namespace matching
