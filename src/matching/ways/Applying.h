#pragma once

#include "matching/SpellingSearch.h"
#include "matching/ways/ChangeTrace.h"
#include "matching/ways/CompiledSets.h"
#include "text/LargeBuffer.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace matching
{

// What a set that finds other spellings found in one text: each text (by its units) and how
// many times; its find text as typed, the most found, only counted. A set finds a few texts,
// looked through one by one; past that many, by a hash.
struct FoundSpellings {
    using Count = std::pair<std::string, qint64>;
    qint64 typed = 0;
    std::vector<Count> few;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const
        {
            return std::hash<std::string_view>{}(bytes);
        }
    };
    std::unordered_map<std::string, qint64, Hash, std::equal_to<>> many;

    static constexpr size_t MostFew = 8;

    void add(SpellingShape shape, const void* units, size_t bytes)
    {
        if (shape == SetSpellings::typedShape()) {
            ++typed;
            return;
        }
        const std::string_view key(static_cast<const char*>(units), bytes);
        for (Count& count : few) {
            if (count.first == key) {
                ++count.second;
                return;
            }
        }
        if (few.size() < MostFew) {
            few.emplace_back(std::string(key), 1);
            return;
        }
        const auto known = many.find(key);
        if (known != many.end())
            ++known->second;
        else
            many.emplace(std::string(key), 1);
    }

    template <typename Each> void forEach(const Each& each) const
    {
        for (const Count& count : few)
            each(count.first, count.second);
        for (const auto& [units, count] : many)
            each(units, count);
    }
    bool empty() const { return typed == 0 && few.empty(); }
};

// What the sets did to one text: how many replacements each made, how each changed its
// length, and what the sets that find other spellings found. Which sets matched follows from
// it (see PreparedSets.cpp, markMatches).
struct SetTally {
    std::vector<qint64>& replacements;
    std::vector<qint64> lengthChange;
    std::vector<FoundSpellings> found;
    // Replacements of patterns that put back exactly what they matched.
    qint64 patternsChangedNothing = 0;

    void record(size_t set, size_t oldLength, size_t newLength, size_t count)
    {
        replacements[set] += qint64(count);
        lengthChange[set] += qint64(newLength) - qint64(oldLength);
    }

    void forget()
    {
        std::fill(replacements.begin(), replacements.end(), 0);
        std::fill(lengthChange.begin(), lengthChange.end(), 0);
        for (FoundSpellings& spellings : found)
            spellings = {};
        patternsChangedNothing = 0;
    }
};

// What the ways of applying the sets to one text share: the compiled sets, the tally, and
// where the changes are followed (when they are asked for, and not too many).
template <typename Unit> struct Applying {
    Applying(const CompiledSets<Unit>& sets, std::vector<qint64>& replacements, ChangeMap* changes,
             size_t textLength)
        : sets(sets), tally{replacements, std::vector<qint64>(sets.sets.size(), 0),
                            std::vector<FoundSpellings>(sets.anyOtherSpellings ? sets.sets.size()
                                                                               : 0)},
          changes(changes), trace(TraceWorkPerUnit * textLength + TraceWorkFloor)
    {
    }

    bool tracing() const { return changes && trace.following(); }
    void forgetChanges() { changes->spans = {}; }

    const CompiledSets<Unit>& sets;
    SetTally tally;
    ChangeMap* changes; // null when not asked for
    ChangeTrace<Unit> trace;
};

// Replaces the occurrences of a set that finds other spellings in `input`, found character by
// character, appending the text with them replaced to `out` (nothing when there are none);
// `told` learns where each stood and where its replacement stands, for they differ in length;
// `found` counts what each occurrence was.
template <typename Unit, typename Out, typename Accept, typename Told>
size_t replaceSpellings(const CompiledSets<Unit>& sets, size_t set, View<Unit> input,
                        const Accept& accept, Out& out, const Told& told, SpellingScratch& scratch,
                        FoundSpellings& found, qint64& changedNothing)
{
    size_t copied = 0;
    const PatternMatcher* pattern = sets.sets[set].spellings->pattern();
    const auto replace = [&](size_t begin, size_t end,
                             const SpellingMatcher::Occurrence& occurrence) {
        // Room for the whole result at once: growing a large array copies it all again.
        if constexpr (std::is_same_v<Out, QByteArray>) {
            if (out.isEmpty())
                reserveLarge(out, qsizetype(input.size_bytes() + input.size_bytes() / 8));
        }
        units::append(out, input.data() + copied, begin - copied);
        // A pattern's matches are too many kinds of text to count one by one.
        if (!pattern)
            found.add(occurrence.shape, input.data() + begin, (end - begin) * sizeof(Unit));
        QByteArray made; // a pattern's replacement, made for this match
        if (occurrence.replacement) {
            std::optional<QByteArray> encoded = encode(*occurrence.replacement, sets.encoding);
            if (!encoded)
                throw ReplacementNotRepresentable();
            made = std::move(*encoded);
        }
        const QByteArray& replacementBytes =
            occurrence.replacement ? made : sets.replaceOf(set, occurrence);
        const View<Unit> replacement = view<Unit>(replacementBytes);
        if (pattern && replacement.size() == end - begin &&
            std::equal(replacement.begin(), replacement.end(), input.data() + begin))
            ++changedNothing;
        const size_t at = units::sizeInUnits(out, sizeof(Unit));
        units::append(out, replacement.data(), replacement.size());
        copied = end;
        told(typename ChangeTrace<Unit>::Replaced{begin, end, at, at + replacement.size()});
    };
    size_t count = 0;
    if (pattern) {
        // A pattern reads the text's own units, the whole text at once.
        pattern->matchesIn(input.data(), input.size(), sets.encoding, accept,
                           [&](PatternMatcher::Match&& match) {
                               // One replacement for every match: made once, by its shape.
                               replace(match.begin, match.end,
                                       SpellingMatcher::Occurrence{match.begin, match.end,
                                                                   SetSpellings::typedShape(),
                                                                   std::move(match.replacement)});
                               ++count;
                           });
    } else {
        count = findSpellings(input, sets.encoding, *sets.sets[set].spellings, accept, replace,
                              scratch);
    }
    if (count)
        units::append(out, input.data() + copied, input.size() - copied);
    return count;
}

} // namespace matching
