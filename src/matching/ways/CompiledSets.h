#pragma once

#include "matching/FindReplaceSet.h"
#include "matching/SpellingMatcher.h"
#include "matching/ways/OnePassPlan.h"
#include "matching/ways/Survey.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

// The sets of a run in the units of one encoding, and what can be told of them before any
// text is seen: their find texts ("finds", each distinct one once), the automaton that
// finds many at once, the units that divide a text into segments, and whether the sets can
// interact (OnePassPlan). Internal to the matching library: PreparedSets makes them, the
// ways of applying them (SetChain, OnePass, SegmentedRun) read them.

namespace matching
{

using units::Range;
using units::View;

// The replacements of a set that finds other spellings, in one encoding, each made when its
// shape is first found: a name of many words has more spellings than are worth making ahead.
class EncodedReplacements
{
public:
    EncodedReplacements(std::shared_ptr<const SpellingMatcher> matcher, Encoding encoding)
        : m_matcher(std::move(matcher)), m_encoding(encoding)
    {
        m_typed = made(SetSpellings::typedShape());
    }

    // Kept for as long as these replacements are (made ones are never taken out).
    const QByteArray& of(SpellingShape shape) const
    {
        // The find text as typed, or found ignoring case: read without a lock once made.
        if (shape == SetSpellings::typedShape())
            return m_typed;
        if (const std::optional<CaseForm> form = SetSpellings::caseFormOfFolded(shape)) {
            const size_t slot = size_t(*form);
            std::call_once(m_caseFormsMade[slot], [&] { m_caseForms[slot] = made(shape); });
            return m_caseForms[slot];
        }
        const std::lock_guard lock(m_mutex);
        const auto known = m_made.find(shape);
        if (known != m_made.end())
            return known->second;
        return m_made.emplace(shape, made(shape)).first->second;
    }

private:
    QByteArray made(SpellingShape shape) const
    {
        return encode(m_matcher->spellings().replacementOf(shape), m_encoding)
            .value_or(QByteArray());
    }

    QByteArray m_typed;
    mutable std::array<QByteArray, CaseForms> m_caseForms;
    mutable std::array<std::once_flag, CaseForms> m_caseFormsMade;
    std::shared_ptr<const SpellingMatcher> m_matcher;
    Encoding m_encoding;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<SpellingShape, QByteArray> m_made;
};

struct EncodedSet {
    std::optional<QByteArray> find; // empty optional: the text cannot hold it, so never found
    QByteArray replace;
    bool wholeWords = false;
    // A set that finds other spellings than its find text (ignore case, keep case, all
    // spellings) finds them character by character; its find text is then not among `finds`.
    std::shared_ptr<const SpellingMatcher> spellings;
    // Its replacements in this encoding, by the shape of what it found.
    std::shared_ptr<const EncodedReplacements> spellingReplaces;
};

// Whether every set's replace text can be written in `encoding` (find texts that cannot be
// are simply never found there).
inline bool canHoldReplacements(const FindReplaceSets& sets, Encoding encoding)
{
    for (const FindReplaceSet& set : sets) {
        if (set.find.isEmpty())
            continue;
        if (set.ignoresCase() || set.allSpellings) {
            const SetSpellings spellings(set);
            if (set.ignoresCase() || !spellings.keys().empty()) {
                for (const QString& replace : spellings.replacementTexts()) {
                    if (!encode(replace, encoding))
                        return false;
                }
                continue;
            }
        }
        if (encode(set.find, encoding) && !encode(set.replace, encoding))
            return false;
    }
    return true;
}

// The sets in the units of one encoding, with everything that does not depend on the text:
// built once per run and encoding, used for every file.
template <typename Unit> struct CompiledSets {
    std::vector<EncodedSet> sets;
    // The distinct non-empty find texts ("finds"); the sets sharing one are listed under it
    // in set order.
    std::vector<View<Unit>> finds;
    std::vector<std::vector<size_t>> setsOfFind;
    // The same, for the segments found by the automaton of the find texts.
    Candidates surveyCandidates;
    std::optional<AhoCorasick<Unit>> automaton;
    // By unit value (as the text stores it): whether no find text holds it, so that it
    // divides a text into independent segments; and whether any unit does.
    std::vector<char> endsSegment;
    bool anyEndsSegment = false;
    MatchingLimits limits;
    Encoding encoding;
    // Sets that find other spellings than their find texts. With any, the segments are found
    // by keys (see KeyedSurvey), and every set is applied over each segment it may match in.
    bool anyOtherSpellings = false;
    // Sets of a regular expression, which only the plain way applies.
    bool anyPattern = false;
    // Sets of whole words look at the characters around each occurrence: with any, a text is
    // divided only at units that are characters by themselves (see markSegmentEnds).
    bool anyWholeWords = false;
    // What the sets cost searching a unit each on their own, in units of a plain search.
    double searchCost = 0;
    std::optional<KeyedSurvey<Unit>> keyed;
    // Whether the sets can go in one pass, and how (the one-pass way's own plan).
    OnePassPlan<Unit> onePass;

    // Compiled in a file of its own (CompiledSets.cpp), for both sizes of unit.
    CompiledSets(const FindReplaceSets& list, Encoding encoding, const MatchingLimits& limits);

    // How segments are found: by keys with sets that find other spellings; none when the
    // sets are applied the plain way.
    std::optional<Survey<Unit>> survey() const
    {
        // A pattern may match anywhere: the plain way, over the whole text.
        if (anyPattern)
            return std::nullopt;
        if (anyOtherSpellings) {
            if (!keyed->automaton)
                return std::nullopt;
            return Survey<Unit>{.automaton = &*keyed->automaton,
                                .candidates = &keyed->candidates,
                                .exactTexts = keyed->exactTexts.data(),
                                .endsSegment = &keyed->endsSegment,
                                .anyEndsSegment = keyed->anyEndsSegment,
                                .reach = keyed->longest - 1};
        }
        if (!automaton)
            return std::nullopt;
        return Survey<Unit>{.automaton = &*automaton,
                            .candidates = &surveyCandidates,
                            .endsSegment = &endsSegment,
                            .anyEndsSegment = anyEndsSegment,
                            .reach = automaton->longestFind() - 1};
    }

    View<Unit> findOf(size_t set) const { return view<Unit>(*sets[set].find); }
    // Whether an occurrence of the set's find text at `hit` in `text` is one it replaces.
    bool takes(size_t set, View<Unit> text, size_t hit) const
    {
        return !sets[set].wholeWords ||
               words::standsAlone(text, hit, hit + sets[set].find->size() / sizeof(Unit), encoding);
    }
    View<Unit> replaceOf(size_t set) const { return view<Unit>(sets[set].replace); }
    const QByteArray& replaceOf(size_t set, const SpellingMatcher::Occurrence& occurrence) const
    {
        return sets[set].spellingReplaces->of(occurrence.shape);
    }
    bool searchable(size_t set) const { return sets[set].find && !sets[set].find->isEmpty(); }

private:
    void surveyByKeys();
    // Sets with marks search on their own at SpellingSearchCost, the others at 1.
    double costOfSearchingAlone() const;
    void collectFinds();
    void markSegmentEnds();
};

} // namespace matching
