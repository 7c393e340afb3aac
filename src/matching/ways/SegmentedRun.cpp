/*
 * Runs one SegmentedRun over a text, with the sets, survey, tally, trace and change map held by
 * the Applying state, and is instantiated for 8- and 16-bit units.
 */
#include "matching/ways/SegmentedRun.h"

#include "matching/ways/Ways.h"

namespace matching
{

template <typename Unit>
std::optional<std::optional<QByteArray>> applySegments(Applying<Unit>& applying,
                                                       units::View<Unit> text, double workLimit)
{
    SegmentedRun<Unit> run(applying.sets, *applying.sets.survey(), applying.tally, text, workLimit,
                           applying.tracing() ? &applying.trace : nullptr, applying.changes);
    std::optional<QByteArray> result = run.run();
    // The outer nullopt means the run went over its work limit and gave up; an inner nullopt means
    // no set changed the text.
    if (run.gaveUp())
        return std::nullopt;
    return result;
}

template std::optional<std::optional<QByteArray>> applySegments(Applying<quint8>&,
                                                                units::View<quint8>, double);
template std::optional<std::optional<QByteArray>> applySegments(Applying<quint16>&,
                                                                units::View<quint16>, double);

} // namespace matching
