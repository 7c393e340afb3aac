#pragma once

#include "matching/AhoCorasick.h"
#include "matching/FindReplaceSet.h"
#include "matching/PreparedSets.h"
#include "matching/Spellings.h"
#include "matching/UnitSearch.h"
#include "matching/WordBoundary.h"

#include <QHash>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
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

// Scanning a unit with the automaton costs about this many units of a plain search.
inline constexpr size_t AutomatonStepCost = 8;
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

template <typename Unit> units::View<Unit> view(const QByteArray& bytes)
{
    return {reinterpret_cast<const Unit*>(bytes.constData()), size_t(bytes.size()) / sizeof(Unit)};
}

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

// A set that a keyed find text stands for, and the units (`length` of them at `exact` in the
// survey's exactTexts) that a text must hold where the keys are found for the set to be
// there; AnyUnits when any units of those keys may be (a set that ignores case).
struct Candidate {
    static constexpr std::uint32_t AnyUnits = std::uint32_t(-1);
    std::uint32_t set;
    std::uint32_t exact;
    std::uint32_t length;
};

// What the segments of a text are found by: an automaton over find texts, the sets each find
// text stands for, the units that end a segment, and how far from a change a find text that
// it made can begin.
template <typename Unit> struct Survey {
    const AhoCorasick<Unit>* automaton = nullptr;
    const std::vector<std::vector<size_t>>* setsOfFind = nullptr;
    // With keys, instead of setsOfFind: the candidates of find f, in set order, are from
    // firstCandidate[f] to firstCandidate[f + 1].
    const Candidate* candidates = nullptr;
    const std::uint32_t* firstCandidate = nullptr;
    const Unit* exactTexts = nullptr;
    const std::vector<char>* endsSegment = nullptr;
    bool anyEndsSegment = false;
    size_t reach = 0;
};

// With sets that find other spellings, the survey goes by keys: a unit's key is an ASCII
// letter in lower case, one key for every unit above ASCII, any other unit itself. Every
// spelling of a set is a find text of keys in each of the lengths its characters can take
// (the Kelvin sign is three bytes of UTF-8, the "k" it folds to one), so that wherever a set
// finds something, the keyed automaton finds one of its texts; the sets are then applied
// exactly. Plain sets' find texts are keyed too. Where a set takes its spellings as they
// are (it does not ignore case), the units found must be one of them: "userId" and "UserId"
// are both "userid" in keys, but a lower-case "userid" is neither.
template <typename Unit> struct KeyedSurvey {
    // A spelling with more length variants than this is found by its longest first part
    // with no more (what follows is still applied exactly, over the whole segment).
    static constexpr size_t MostVariants = 64;

    std::vector<Unit> keyOf;
    std::vector<std::vector<Unit>> texts;
    std::vector<View<Unit>> finds;
    std::vector<std::vector<Candidate>> candidatesOfFind; // while they are added
    std::vector<Candidate> candidates;                    // then all in one
    std::vector<std::uint32_t> firstCandidate;
    std::vector<Unit> exactTexts;
    std::vector<char> held;        // by key: whether a find text holds it
    QHash<QByteArray, size_t> ids; // of the texts, by their bytes
    std::unordered_map<char32_t, std::optional<std::vector<Unit>>> encodedCharacters;
    std::vector<char> endsSegment;
    bool anyEndsSegment = false;
    size_t longest = 0; // the most units an occurrence of any set can take
    std::optional<AhoCorasick<Unit>> automaton;

    void makeKeys(Encoding encoding)
    {
        keyOf.resize(size_t(1) << (8 * sizeof(Unit)));
        held.assign(keyOf.size(), 0);
        for (size_t unit = 0; unit < keyOf.size(); ++unit) {
            const char32_t value =
                sizeof(Unit) == 1 ? char32_t(unit) : words::unitValue(quint16(unit), encoding);
            keyOf[unit] = value >= 0x80                  ? Unit(0x80)
                          : value >= 'A' && value <= 'Z' ? Unit(value - 'A' + 'a')
                                                         : Unit(value);
        }
    }

    // `exact`: the units the set must find where these keys are, or none for any.
    void add(std::vector<Unit> keyed, size_t set, std::optional<View<Unit>> exact)
    {
        for (const Unit key : keyed)
            held[key] = 1;
        longest = std::max(longest, keyed.size());
        const QByteArray bytes(reinterpret_cast<const char*>(keyed.data()),
                               qsizetype(keyed.size() * sizeof(Unit)));
        const auto known = ids.constFind(bytes);
        const size_t id = known != ids.cend() ? *known : texts.size();
        if (id == texts.size()) {
            ids.insert(bytes, id);
            texts.push_back(std::move(keyed));
            candidatesOfFind.emplace_back();
        }
        addCandidate(candidatesOfFind[id], set, exact);
    }

    void addCandidate(std::vector<Candidate>& candidates, size_t set,
                      std::optional<View<Unit>> exact)
    {
        // Sets come in order: the set's own candidates are the last ones.
        auto sameSet = candidates.end();
        while (sameSet != candidates.begin() && (sameSet - 1)->set == set)
            --sameSet;
        for (auto it = sameSet; it != candidates.end(); ++it) {
            if (it->exact == Candidate::AnyUnits)
                return;
            if (exact &&
                std::ranges::equal(*exact, View<Unit>(&exactTexts[it->exact], exact->size())))
                return;
        }
        if (!exact) {
            candidates.erase(sameSet, candidates.end());
            candidates.push_back({std::uint32_t(set), Candidate::AnyUnits, 0});
            return;
        }
        candidates.push_back(
            {std::uint32_t(set), std::uint32_t(exactTexts.size()), std::uint32_t(exact->size())});
        exactTexts.insert(exactTexts.end(), exact->begin(), exact->end());
    }

    void addPlain(View<Unit> find, size_t set)
    {
        std::vector<Unit> keyed;
        for (const Unit unit : find)
            keyed.push_back(keyOf[unit]);
        add(std::move(keyed), set, find);
    }

    // A spelling's characters, each in the keys of every form it can be found in.
    void addSpelling(const std::u32string& find, bool ignoreCase, size_t set, Encoding encoding)
    {
        std::vector<std::vector<std::vector<Unit>>> options;
        std::vector<Unit> exact; // the spelling's own units, when it is found only as it is
        size_t most = 0;
        for (const char32_t c : find) {
            if (!ignoreCase) {
                const std::optional<std::vector<Unit>>& units = unitsOf(c, encoding);
                if (!units)
                    return; // a character this encoding cannot hold: never found in it
                exact.insert(exact.end(), units->begin(), units->end());
            }
            std::vector<std::vector<Unit>> forms;
            for (const char32_t variant : ignoreCase ? caseVariantsOf(c) : std::vector{c}) {
                const std::optional<std::vector<Unit>>& units = unitsOf(variant, encoding);
                if (!units)
                    continue;
                std::vector<Unit> keyed;
                for (const Unit unit : *units)
                    keyed.push_back(keyOf[unit]);
                if (std::find(forms.begin(), forms.end(), keyed) == forms.end())
                    forms.push_back(std::move(keyed));
            }
            if (forms.empty())
                return;
            size_t longestForm = 0;
            for (const std::vector<Unit>& form : forms) {
                longestForm = std::max(longestForm, form.size());
                for (const Unit key : form)
                    held[key] = 1;
            }
            most += longestForm;
            options.push_back(std::move(forms));
        }
        longest = std::max(longest, most);
        std::vector<std::vector<Unit>> variants = {{}};
        for (const std::vector<std::vector<Unit>>& forms : options) {
            if (variants.size() * forms.size() > MostVariants)
                break;
            std::vector<std::vector<Unit>> longer;
            for (const std::vector<Unit>& variant : variants) {
                for (const std::vector<Unit>& form : forms) {
                    longer.push_back(variant);
                    longer.back().insert(longer.back().end(), form.begin(), form.end());
                }
            }
            variants = std::move(longer);
        }
        for (std::vector<Unit>& variant : variants) {
            if (ignoreCase)
                add(std::move(variant), set, std::nullopt);
            else
                add(std::move(variant), set, View<Unit>(exact));
        }
    }

    // A character's units in the encoding, none when it cannot hold it; each found once.
    const std::optional<std::vector<Unit>>& unitsOf(char32_t character, Encoding encoding)
    {
        const auto known = encodedCharacters.find(character);
        if (known != encodedCharacters.end())
            return known->second;
        std::optional<std::vector<Unit>> units;
        if (const std::optional<QByteArray> bytes = encode(characterText(character), encoding)) {
            const View<Unit> encoded = view<Unit>(*bytes);
            units.emplace(encoded.begin(), encoded.end());
        }
        return encodedCharacters.emplace(character, std::move(units)).first->second;
    }

    // A unit ends a segment where no find text holds its key and it is a character by itself.
    // `searchCost`: what the sets cost searching a unit each on their own, in units of a
    // plain search; the automaton is made when it costs less.
    void finish(const MatchingLimits& limits, Encoding encoding, double searchCost)
    {
        for (const std::vector<Unit>& text : texts)
            finds.emplace_back(text);
        for (const std::vector<Candidate>& ofFind : candidatesOfFind) {
            firstCandidate.push_back(std::uint32_t(candidates.size()));
            candidates.insert(candidates.end(), ofFind.begin(), ofFind.end());
        }
        firstCandidate.push_back(std::uint32_t(candidates.size()));
        candidatesOfFind = {};
        endsSegment.assign(keyOf.size(), 0);
        for (size_t unit = 0; unit < keyOf.size(); ++unit) {
            endsSegment[unit] = !held[keyOf[unit]] && words::isWholeCharacter(Unit(unit), encoding);
            anyEndsSegment = anyEndsSegment || endsSegment[unit];
        }
        if (!finds.empty() && searchCost * limits.segmentWorkInPasses > AutomatonStepCost) {
            automaton.emplace(finds, limits.denseCells);
            automaton->readUnitsAsKeys(keyOf);
        }
    }
};

// The sets in the units of one encoding, with everything that does not depend on the text:
// built once per run and encoding, used for every file.
template <typename Unit> struct CompiledSets {
    std::vector<EncodedSet> sets;
    // The distinct non-empty find texts ("finds"); the sets sharing one are listed under it
    // in set order.
    std::vector<View<Unit>> finds;
    std::vector<std::vector<size_t>> setsOfFind;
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
                                .candidates = keyed->candidates.data(),
                                .firstCandidate = keyed->firstCandidate.data(),
                                .exactTexts = keyed->exactTexts.data(),
                                .endsSegment = &keyed->endsSegment,
                                .anyEndsSegment = keyed->anyEndsSegment,
                                .reach = keyed->longest - 1};
        }
        if (!automaton)
            return std::nullopt;
        return Survey<Unit>{.automaton = &*automaton,
                            .setsOfFind = &setsOfFind,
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
