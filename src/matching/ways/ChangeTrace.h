#pragma once

#include "matching/ChangeMap.h"
#include "matching/UnitSearch.h"

#include <algorithm>
#include <limits>

// Follows the changed regions of a text while sets are applied to it one after another,
// for ChangeMap. Positions are in units of the text as it now stands; each region also
// knows the part of the original text it replaced, which is where its boundaries map
// back to, since the text between regions is the original's.
template <typename Unit> class ChangeTrace
{
public:
    // Following costs a pass over the regions for every set that changes the text; past
    // `workLimit` such steps the changes are too many, and following stops.
    explicit ChangeTrace(size_t workLimit) : m_workLimit(workLimit) {}

    bool following() const { return m_following; }
    void stop()
    {
        m_following = false;
        m_regions = {};
        m_next = {};
    }
    // Starts again on a new segment of text.
    void restart() { m_regions.clear(); }
    void restartFollowing()
    {
        m_following = true;
        m_work = 0;
        m_regions.clear();
    }

    // After `set` replaced each occurrence of a find text `findLength` long; `inserted` says
    // where the replacements stand in its output, in order.
    void follow(quint32 set, size_t findLength, size_t replaceLength,
                const std::vector<units::Range>& inserted)
    {
        const ptrdiff_t delta = ptrdiff_t(replaceLength) - ptrdiff_t(findLength);
        followMatches(set, SameLengths{inserted, findLength, delta});
    }

    // An occurrence replaced, in its input and output positions.
    struct Replaced {
        size_t begin;
        size_t end;
        size_t outBegin;
        size_t outEnd;
    };
    // After `set` replaced occurrences of any length by texts of any length, in order.
    void follow(quint32 set, const std::vector<Replaced>& replaced)
    {
        followMatches(set, AnyLengths{replaced});
    }

private:
    // The occurrences a set replaced, by index: where each began and ended in the input, and
    // how much longer its replacement is.
    struct SameLengths {
        const std::vector<units::Range>& inserted;
        size_t findLength;
        ptrdiff_t delta;
        size_t size() const { return inserted.size(); }
        size_t begin(size_t i) const
        {
            return size_t(ptrdiff_t(inserted[i].begin) - ptrdiff_t(i) * delta);
        }
        size_t end(size_t i) const { return begin(i) + findLength; }
        ptrdiff_t growth(size_t) const { return delta; }
    };
    struct AnyLengths {
        const std::vector<Replaced>& replaced;
        size_t size() const { return replaced.size(); }
        size_t begin(size_t i) const { return replaced[i].begin; }
        size_t end(size_t i) const { return replaced[i].end; }
        ptrdiff_t growth(size_t i) const
        {
            const Replaced& r = replaced[i];
            return ptrdiff_t(r.outEnd - r.outBegin) - ptrdiff_t(r.end - r.begin);
        }
    };

    template <typename Matches> void followMatches(quint32 set, const Matches& matches)
    {
        m_work += m_regions.size() + matches.size();
        if (!m_following || m_work > m_workLimit) {
            stop();
            return;
        }
        Sweep<Matches> sweep{m_regions, matches};
        m_next.clear();
        ptrdiff_t outShift = 0;
        ptrdiff_t growthBefore = 0;
        while (!sweep.done()) {
            Group group = sweep.takeGroup();
            if (group.matches == 0) {
                m_next.push_back(group.onlyRegion);
                m_next.back().begin += outShift;
                m_next.back().end += outShift;
            } else {
                const ptrdiff_t growth = group.matchGrowth;
                m_next.push_back({size_t(ptrdiff_t(group.begin) + outShift),
                                  size_t(ptrdiff_t(group.end) + outShift + growth),
                                  size_t(ptrdiff_t(group.begin) - growthBefore),
                                  size_t(ptrdiff_t(group.end) - growthBefore - group.growth),
                                  std::min(group.firstSet, set), set});
                outShift += growth;
            }
            growthBefore += group.growth;
        }
        std::swap(m_regions, m_next);
        if (m_regions.size() > MaxChangeSpans)
            stop();
    }

public:
    // The regions as spans of `map`, for a segment that starts at `oldOffset` in `original`
    // and at `newOffset` in the new text.
    void addTo(ChangeMap& map, units::View<Unit> original, size_t oldOffset, size_t newOffset)
    {
        if (!m_following || map.spans.size() + m_regions.size() > MaxChangeSpans) {
            stop();
            return;
        }
        for (const Region& region : m_regions) {
            map.spans.append(qint64(newOffset + region.begin), qint64(newOffset + region.end),
                             units::bytesOf(original.data() + oldOffset + region.oldBegin,
                                            region.oldEnd - region.oldBegin),
                             qint64(sizeof(Unit)), region.firstSet, region.lastSet);
        }
    }

private:
    struct Region {
        size_t begin;
        size_t end;
        size_t oldBegin;
        size_t oldEnd;
        quint32 firstSet;
        quint32 lastSet;
    };

    // Regions and replacements that overlap (a region of no length only when it lies
    // strictly inside), in input positions.
    struct Group {
        size_t begin = 0;
        size_t end = 0;
        size_t matches = 0;
        ptrdiff_t matchGrowth = 0; // of the occurrences in it
        ptrdiff_t growth = 0;      // of the regions in it: new length less old length
        quint32 firstSet = std::numeric_limits<quint32>::max();
        Region onlyRegion{};
    };

    // The regions and the replaced occurrences together, in the order of the input.
    template <typename Matches> struct Sweep {
        const std::vector<Region>& regions;
        const Matches& matches;
        size_t region = 0;
        size_t match = 0;

        bool done() const { return region == regions.size() && match == matches.size(); }
        size_t matchBegin() const { return matches.begin(match); }
        // Regions first where both begin at once: a deletion there stays before.
        bool regionNext() const
        {
            return region < regions.size() &&
                   (match == matches.size() || regions[region].begin <= matchBegin());
        }
        size_t nextBegin() const { return regionNext() ? regions[region].begin : matchBegin(); }
        bool nextIsEmpty() const
        {
            return regionNext() && regions[region].begin == regions[region].end;
        }

        void take(Group& group)
        {
            if (regionNext()) {
                const Region& taken = regions[region++];
                group.end = std::max(group.end, taken.end);
                group.growth +=
                    ptrdiff_t(taken.end - taken.begin) - ptrdiff_t(taken.oldEnd - taken.oldBegin);
                group.firstSet = std::min(group.firstSet, taken.firstSet);
                group.onlyRegion = taken;
            } else {
                group.end = std::max(group.end, matches.end(match));
                group.matchGrowth += matches.growth(match);
                ++group.matches;
                ++match;
            }
        }

        Group takeGroup()
        {
            Group group;
            group.begin = group.end = nextBegin();
            take(group);
            while (!done() && nextBegin() < group.end &&
                   (!nextIsEmpty() || nextBegin() > group.begin))
                take(group);
            return group;
        }
    };

    std::vector<Region> m_regions;
    std::vector<Region> m_next;
    size_t m_work = 0;
    size_t m_workLimit;
    bool m_following = true;
};
