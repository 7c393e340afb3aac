#pragma once

#include "matching/SpellingMatcher.h"
#include "matching/UnitSearch.h"
#include "matching/WordBoundary.h"

#include <algorithm>

namespace matching
{

// What findSpellings reads a window into, kept by its caller: a text read whole in one window
// is read (and folded) once for every set that searches it, until the caller says that it
// changed.
struct SpellingScratch {
    words::Characters decoded;
    std::vector<char32_t> folded;
    std::vector<SpellingMatcher::Occurrence> occurrences;
    bool decodedFresh = false;
    bool foldedFresh = false;

    void textChanged() { decodedFresh = foldedFresh = false; }
};

// Finds a marked set's occurrences in a text of units, read as characters a window at a
// time, so that a text of any size takes little more memory than a window: calls
// found(begin, end, occurrence), in units, left to right. `accept(begin, end)`, in units of
// the whole text, may refuse one (whole words). Each window is read on past its end as far
// as a spelling can reach, and the next begins where the search would go on.
template <typename Unit, typename Accept, typename Found>
size_t findSpellings(units::View<Unit> text, Encoding encoding, const SpellingMatcher& matcher,
                     const Accept& accept, const Found& found, SpellingScratch& scratch,
                     size_t window = size_t(1) << 20)
{
    const size_t reach = (matcher.longestFind() + 1) * words::CharacterReach<Unit>;
    words::Characters& decoded = scratch.decoded;
    std::vector<char32_t>& folded = scratch.folded;
    std::vector<SpellingMatcher::Occurrence>& occurrences = scratch.occurrences;
    size_t count = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t windowEnd = std::min(text.size(), at + window);
        const size_t readEnd = std::min(text.size(), windowEnd + reach);
        const bool whole = at == 0 && readEnd == text.size();
        if (!whole || !scratch.decodedFresh) {
            words::charactersOf(text.subspan(at, readEnd - at), encoding, decoded);
            scratch.decodedFresh = whole;
            scratch.foldedFresh = false;
        }
        const size_t limit = size_t(
            std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), windowEnd - at) -
            decoded.offsets.begin());
        if (matcher.readsFolded() && !scratch.foldedFresh) {
            foldCase(decoded.characters, folded);
            scratch.foldedFresh = whole;
        }
        // One reference captured: the std::function it becomes then holds it without
        // allocating, once for every set in every segment.
        const struct {
            size_t at;
            const words::Characters& decoded;
            const Accept& accept;
        } window{at, decoded, accept};
        const auto acceptHere = [&window](size_t begin, size_t end) {
            return window.accept(window.at + window.decoded.offsets[begin],
                                 window.at + window.decoded.offsets[end]);
        };
        matcher.occurrences(decoded.characters, folded, acceptHere, occurrences, limit);
        size_t next = at + decoded.offsets[std::min(limit, decoded.characters.size())];
        for (const SpellingMatcher::Occurrence& occurrence : occurrences) {
            const size_t end = at + decoded.offsets[occurrence.end];
            found(at + decoded.offsets[occurrence.begin], end, occurrence);
            next = std::max(next, end);
            ++count;
        }
        at = next;
    }
    return count;
}

} // namespace matching
