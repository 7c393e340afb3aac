#pragma once

#include "matching/FindReplaceSet.h"
#include "matching/Survey.h"

#include <QHash>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

// The sets of a run in the units of one encoding, and what can be told of them before any
// text is seen: their find texts ("finds", each distinct one once), the automaton that
// finds many at once, the units that divide a text into segments, and whether the sets can
// interact. Internal to the matching library: PreparedSets makes them, the ways of applying
// them (SetChain, OnePass, SegmentedRun) read them.

namespace matching
{

using units::Range;
using units::View;

// A set with marks searching a unit on its own (reading characters, folding them, trying
// each spelling) costs about this many.
inline constexpr size_t SpellingSearchCost = 16;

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

// Where units stand in a list of find texts, which says cheaply what cannot happen when the
// sets are applied one after the other:
//  - two find texts overlap (or one holds another, or one overlaps itself) only where a unit
//    that begins a find text stands later in one, or one that ends a find text stands
//    before the end of one; they overlap (each going on past the other) only where both;
//  - a replacement helps make a find text only where its last unit stands before the end
//    of some find text (the find text goes on after it), or its first unit after the start
//    of one (it began before), or it holds a find text whole; an empty one joins what stood
//    around it.
template <typename Unit> class UnitPlaces
{
public:
    explicit UnitPlaces(const std::vector<View<Unit>>& finds) : m_places(Units, 0)
    {
        for (const View<Unit>& find : finds) {
            m_places[find.front()] |= Begins;
            m_places[find.back()] |= Ends;
            for (size_t at = 0; at < find.size(); ++at)
                m_places[find[at]] |=
                    (at > 0 ? NotFirst : 0) | (at + 1 < find.size() ? NotLast : 0);
        }
        for (const quint8 places : m_places) {
            m_laterBegin = m_laterBegin || ((places & Begins) && (places & NotFirst));
            m_earlierEnd = m_earlierEnd || ((places & Ends) && (places & NotLast));
        }
    }

    bool findsBeginApart() const { return !m_laterBegin; }
    bool findsCannotOverlap() const { return !(m_laterBegin && m_earlierEnd); }
    bool mayHoldAnother() const { return m_laterBegin || m_earlierEnd; }
    bool replacementStandsApart(View<Unit> replace) const
    {
        return !replace.empty() && !(m_places[replace.front()] & NotFirst) &&
               !(m_places[replace.back()] & NotLast);
    }

private:
    static constexpr size_t Units = size_t(1) << (8 * sizeof(Unit));
    // By unit value, where it stands in some find text.
    enum Place : quint8 { Begins = 1, Ends = 2, NotFirst = 4, NotLast = 8 };
    std::vector<quint8> m_places;
    bool m_laterBegin = false;
    bool m_earlierEnd = false;
};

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
    // Whether no set can make or unmake another's find text (see cannotInteract): then one
    // pass over the text, replacing each occurrence as it comes, gives what the chain gives.
    bool independent = false;
    // The set whose find text each find is, when the sets are independent.
    std::vector<std::uint32_t> setOfFind;
    std::optional<KeyedSurvey<Unit>> keyed;
    // The unit every find text begins with, when they all begin with the same one.
    std::optional<Unit> onlyBeginning;
    // Independent find texts whose first units stand nowhere else in them, in the order of
    // their units, when they are found without the automaton: at most one can begin at any
    // place of a text, and a search among them finds it.
    std::vector<std::uint32_t> sortedFinds;
    // By unit value: whether a find text begins with it (with sortedFinds only).
    std::vector<char> beginsFind;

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
        std::optional<UnitPlaces<Unit>> places;
        if (finds.size() > 1) {
            places.emplace(finds);
            independent = places->findsBeginApart() && sortFinds() && cannotInteractSorted(*places);
            if (!independent) {
                sortedFinds = {};
                beginsFind = {};
            }
        }
        // A few find texts are found faster by a plain search each than by one automaton pass.
        if (!independent && finds.size() > 1 &&
            double(finds.size()) * limits.segmentWorkInPasses > AutomatonStepCost) {
            automaton.emplace(finds, limits.denseCells);
            independent = places && cannotInteract(*places);
            for (const std::vector<size_t>& sharing : setsOfFind) {
                for (const size_t set : sharing)
                    surveyCandidates.all.push_back({std::uint32_t(set), Candidate::AnyUnits, 0});
                surveyCandidates.endFind();
            }
        }
        if (independent) {
            for (const std::vector<size_t>& sharing : setsOfFind)
                setOfFind.push_back(std::uint32_t(sharing.front()));
            const auto beginsElsewise = [&](const View<Unit>& find) {
                return find.front() != finds.front().front();
            };
            if (std::none_of(finds.begin(), finds.end(), beginsElsewise))
                onlyBeginning = finds.front().front();
        }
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

    // Whether applying the sets one after the other can give anything but one pass would,
    // judged from the units where they stand (see UnitPlaces), with the automaton to look
    // for find texts inside others and inside replacements. A find text inside its own set's
    // replacement is no matter: a set never searches what it put in. Anything else counts as
    // interacting, which only costs the chain's speed.
    bool cannotInteract(const UnitPlaces<Unit>& places) const
    {
        if (!places.findsCannotOverlap() || anySharedFind())
            return false;
        for (size_t id = 0; id < finds.size(); ++id) {
            if (places.mayHoldAnother() && holdsAnother(finds[id], id))
                return false;
            const View<Unit> replace = replaceOf(setsOfFind[id].front());
            if (!places.replacementStandsApart(replace) || holdsAnother(replace, id))
                return false;
        }
        return true;
    }

    // The same, for find texts that begin apart, found by their order.
    bool cannotInteractSorted(const UnitPlaces<Unit>& places) const
    {
        if (anySharedFind())
            return false;
        for (size_t id = 0; id < finds.size(); ++id) {
            const View<Unit> replace = replaceOf(setsOfFind[id].front());
            if (!places.replacementStandsApart(replace))
                return false;
            for (size_t at = 0; at < replace.size(); ++at) {
                if (beginsFind[replace[at]]) {
                    const std::optional<std::uint32_t> found = findStartingAt(replace.subspan(at));
                    if (found && *found != id)
                        return false;
                }
            }
        }
        return true;
    }

    // Sets sharing a find text: the first takes every occurrence, so they interact.
    bool anySharedFind() const
    {
        return std::any_of(setsOfFind.begin(), setsOfFind.end(),
                           [](const std::vector<size_t>& sharing) { return sharing.size() > 1; });
    }

    // Sorts the find texts; false when one begins another (then two could begin at a place).
    bool sortFinds()
    {
        sortedFinds.resize(finds.size());
        std::iota(sortedFinds.begin(), sortedFinds.end(), 0);
        std::sort(sortedFinds.begin(), sortedFinds.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::ranges::lexicographical_compare(finds[a], finds[b]);
        });
        for (size_t i = 1; i < sortedFinds.size(); ++i) {
            const View<Unit> before = finds[sortedFinds[i - 1]];
            const View<Unit> after = finds[sortedFinds[i]];
            if (before.size() <= after.size() &&
                std::ranges::equal(before, after.first(before.size())))
                return false;
        }
        beginsFind.assign(size_t(1) << (8 * sizeof(Unit)), 0);
        for (const View<Unit>& find : finds)
            beginsFind[find.front()] = 1;
        return true;
    }

public:
    // The find text (with sortedFinds) that `text` begins with, if any: the last one in order
    // not after it, since no find text begins another.
    std::optional<std::uint32_t> findStartingAt(View<Unit> text) const
    {
        const auto after = std::upper_bound(
            sortedFinds.begin(), sortedFinds.end(), text, [&](View<Unit> t, std::uint32_t id) {
                return std::ranges::lexicographical_compare(t, finds[id]);
            });
        if (after == sortedFinds.begin())
            return std::nullopt;
        const View<Unit> find = finds[*(after - 1)];
        if (find.size() <= text.size() && std::ranges::equal(find, text.first(find.size())))
            return *(after - 1);
        return std::nullopt;
    }

private:
    // Whether `text` holds a find text other than find `own`.
    bool holdsAnother(View<Unit> text, size_t own) const
    {
        bool found = false;
        automaton->scan(text, [&](std::uint32_t find, size_t) { found = found || find != own; });
        return found;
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
