#pragma once

#include "matching/FindReplaceSet.h"
#include "matching/ways/OnePassPlan.h"
#include "matching/ways/Survey.h"

#include <QHash>
#include <memory>
#include <numeric>
#include <optional>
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

struct EncodedSet {
    std::optional<QByteArray> find; // empty optional: the text cannot hold it, so never found
    QByteArray replace;
    bool wholeWords = false;
    // A set that finds other spellings than its find text (ignore case, keep case, all
    // spellings) finds them character by character; its find text is then not among `finds`.
    std::shared_ptr<const SpellingMatcher> spellings;
    // Its replace texts in this encoding, by spelling and case form.
    std::vector<std::array<QByteArray, CaseForms>> spellingReplaces;
};

// Whether every set's replace text can be written in `encoding` (find texts that cannot be
// are simply never found there).
inline bool canHoldReplacements(const FindReplaceSets& sets, Encoding encoding)
{
    for (const FindReplaceSet& set : sets) {
        if (set.find.isEmpty())
            continue;
        if (findsMoreThanItsText(set)) {
            for (const QString& replace : replacementsOf(set)) {
                if (!encode(replace, encoding))
                    return false;
            }
        } else if (encode(set.find, encoding) && !encode(set.replace, encoding)) {
            return false;
        }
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
    // Sets of whole words look at the characters around each occurrence: with any, a text is
    // divided only at units that are characters by themselves (see markSegmentEnds).
    bool anyWholeWords = false;
    // What the sets cost searching a unit each on their own, in units of a plain search.
    double searchCost = 0;
    std::optional<KeyedSurvey<Unit>> keyed;
    // Whether the sets can go in one pass, and how (the one-pass way's own plan).
    OnePassPlan<Unit> onePass;

    CompiledSets(const FindReplaceSets& list, Encoding encoding, const MatchingLimits& limits)
        : limits(limits), encoding(encoding)
    {
        sets.reserve(size_t(list.size()));
        for (const FindReplaceSet& set : list) {
            if (findsMoreThanItsText(set)) {
                auto spellings = std::make_shared<const SpellingMatcher>(set);
                std::vector<std::array<QByteArray, CaseForms>> replaces;
                for (const std::array<QString, CaseForms>& texts : spellings->replaceTexts()) {
                    replaces.emplace_back();
                    for (size_t form = 0; form < texts.size(); ++form)
                        replaces.back()[form] =
                            encode(texts[form], encoding).value_or(QByteArray());
                }
                sets.push_back(
                    {std::nullopt, {}, set.wholeWords, std::move(spellings), std::move(replaces)});
                anyOtherSpellings = true;
                anyWholeWords = anyWholeWords || set.wholeWords;
                continue;
            }
            sets.push_back({encode(set.find, encoding),
                            encode(set.replace, encoding).value_or(QByteArray()), set.wholeWords});
            anyWholeWords = anyWholeWords || set.wholeWords;
        }
        collectFinds();
        markSegmentEnds();
        searchCost = anyOtherSpellings ? costOfSearchingAlone() : double(finds.size());
        if (anyOtherSpellings) {
            // Such sets are applied over the segments the keys find, or the plain way: the
            // automaton of the find texts and whether they interact would go unused.
            surveyByKeys();
            return;
        }
        std::vector<View<Unit>> replaces;
        for (const std::vector<size_t>& sharing : setsOfFind)
            replaces.push_back(replaceOf(sharing.front()));
        const typename OnePassPlan<Unit>::Finds planned{finds, setsOfFind, replaces};
        onePass.planBySortedFinds(planned);
        // A few find texts are found faster by a plain search each than by one automaton pass.
        if (!onePass.independent && finds.size() > 1 &&
            double(finds.size()) * limits.segmentWorkInPasses > AutomatonStepCost) {
            automaton.emplace(finds, limits.denseCells);
            onePass.planByAutomaton(planned, *automaton);
            for (const std::vector<size_t>& sharing : setsOfFind) {
                for (const size_t set : sharing)
                    surveyCandidates.all.push_back({std::uint32_t(set), Candidate::AnyUnits, 0});
                surveyCandidates.endFind();
            }
        }
        onePass.finish(planned);
    }

    // How segments are found: by keys with sets that find other spellings; none when the
    // sets are applied the plain way.
    std::optional<Survey<Unit>> survey() const
    {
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
    View<Unit> replaceOf(size_t set, const SpellingMatcher::Occurrence& occurrence) const
    {
        return view<Unit>(
            sets[set].spellingReplaces[occurrence.spelling][size_t(occurrence.caseForm)]);
    }
    bool searchable(size_t set) const { return sets[set].find && !sets[set].find->isEmpty(); }

private:
    void surveyByKeys()
    {
        keyed.emplace();
        keyed->makeKeys(encoding);
        for (size_t set = 0; set < sets.size(); ++set) {
            if (const auto& spellings = sets[set].spellings) {
                for (const std::u32string& find : spellings->findTexts())
                    keyed->addSpelling(find, spellings->ignoresCase(), set, encoding);
            } else if (searchable(set)) {
                keyed->addPlain(findOf(set), set);
            }
        }
        keyed->finish(limits, encoding, searchCost);
    }

    // Sets with marks search on their own at SpellingSearchCost, the others at 1.
    double costOfSearchingAlone() const
    {
        double cost = 0;
        for (size_t set = 0; set < sets.size(); ++set)
            cost += sets[set].spellings ? double(SpellingSearchCost) : searchable(set) ? 1 : 0;
        return cost;
    }

    void collectFinds()
    {
        QHash<QByteArray, size_t> ids;
        for (size_t set = 0; set < sets.size(); ++set) {
            if (!searchable(set))
                continue;
            const QByteArray& find = *sets[set].find;
            const auto known = ids.constFind(find);
            const size_t id = known != ids.cend() ? *known : finds.size();
            if (id == finds.size()) {
                ids.insert(find, id);
                finds.push_back(view<Unit>(find));
                setsOfFind.emplace_back();
            }
            setsOfFind[id].push_back(set);
        }
    }

    // Every unit that no find text holds ends a segment: no match can span it, and none can
    // take it out (a replacement may put one in, but only inside a segment). In a text
    // without line ends (minified JSON, a CSV on one line) the spaces and commas do what the
    // line feeds did. Units are as the text stores them (a big-endian text's byte-swapped).
    // With sets of whole words, a segment ends only at a unit that is a character by itself,
    // so that the character just outside a segment is that unit, which no set changes.
    void markSegmentEnds()
    {
        endsSegment.assign(size_t(1) << (8 * sizeof(Unit)), 1);
        for (size_t set = 0; set < sets.size(); ++set) {
            if (!searchable(set))
                continue;
            for (const Unit unit : findOf(set))
                endsSegment[unit] = 0;
        }
        for (size_t unit = 0; anyWholeWords && unit < endsSegment.size(); ++unit)
            endsSegment[unit] = endsSegment[unit] && words::isWholeCharacter(Unit(unit), encoding);
        anyEndsSegment = std::find(endsSegment.begin(), endsSegment.end(), 1) != endsSegment.end();
    }
};

} // namespace matching
