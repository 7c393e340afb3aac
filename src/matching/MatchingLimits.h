#pragma once

#include <cstddef>
#include <optional>

// What decides how the sets are applied to a text: the limits a run may set, and what each
// way of applying them costs. Every way gives the same bytes; only the time differs.

// The ways of applying the sets to one text (see PreparedSets.cpp for which is chosen when).
enum class MatchingWay {
    OneSearch, // one set of one find text: a single search, in place
    Chain,     // each set over the whole text, one after the other: the plain way
    OnePass,   // sets that cannot interact: every occurrence replaced as it comes
    Segments,  // only the segments where a find text occurs, found by an automaton
};

// How many sets are matched. The defaults suit every text; tests set each way on purpose,
// since all must give the same bytes.
struct MatchingLimits {
    // Full rows of the automaton that finds many find texts at once, in 4-byte cells; deeper
    // states keep only their own edges.
    size_t denseCells = size_t(4) << 20;
    // When the sets change a text nearly everywhere, working on the changed segments costs
    // more than applying each set over the whole text with a fast search. The segments are
    // given up for that once their work exceeds this many passes of it.
    double segmentWorkInPasses = 2.0;
    // Sets that cannot interact are applied in one pass over the text.
    bool onePass = true;
    // A way to take wherever the sets allow it (one search needs one set, one pass sets that
    // cannot interact, segments an automaton or keys); the chain where they do not. For
    // tests, which check each way against the reference.
    std::optional<MatchingWay> forcedWay;
};

namespace matching
{

// Scanning a unit with the automaton costs about this many units of a plain search.
inline constexpr size_t AutomatonStepCost = 8;
// A set with marks searching a unit on its own (reading characters, folding them, trying
// each spelling) costs about this many.
inline constexpr size_t SpellingSearchCost = 16;
// Following the changes costs at most this many steps per unit of text (and a few million
// more); past that they are too many to show.
inline constexpr size_t TraceWorkPerUnit = 16;
inline constexpr size_t TraceWorkFloor = size_t(16) << 20;
// A spelling with more length variants than this is found by its longest first part with
// no more (what follows is still applied exactly, over the whole segment).
inline constexpr size_t MostSpellingVariants = 64;

} // namespace matching

// More changes than this in one file are not followed: the spans would take more memory
// than the text.
inline constexpr size_t MaxChangeSpans = 1'000'000;
