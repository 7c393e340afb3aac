#pragma once

#include "matching/AhoCorasick.h"
#include "matching/MatchingLimits.h"
#include "matching/Spellings.h"
#include "matching/UnitSearch.h"
#include "matching/WordBoundary.h"

#include <QHash>
#include <optional>
#include <unordered_map>
#include <vector>

// How the segments of a text where sets may match are found: by the sets' find texts, or
// by keys when some set finds other spellings. Internal to the matching library.

namespace matching
{

using units::View;

template <typename Unit> units::View<Unit> view(const QByteArray& bytes)
{
    return {reinterpret_cast<const Unit*>(bytes.constData()), size_t(bytes.size()) / sizeof(Unit)};
}

// A set that a survey's find text stands for, and the units (`length` of them at `exact` in
// the survey's exactTexts) that a text must hold where the find text is found for the set to
// be there; AnyUnits when whatever is found may be (the sets' own find texts, and keys of a
// set that ignores case).
struct Candidate {
    static constexpr std::uint32_t AnyUnits = std::uint32_t(-1);
    std::uint32_t set;
    std::uint32_t exact;
    std::uint32_t length;
};

// The sets each find text stands for, all in one array: find f's, in set order, are from
// first[f] to first[f + 1].
struct Candidates {
    std::vector<Candidate> all;
    std::vector<std::uint32_t> first = {0};

    // The candidates added since are the next find text's.
    void endFind() { first.push_back(std::uint32_t(all.size())); }
};

// What the segments of a text are found by: an automaton over find texts, the sets each find
// text stands for, the units that end a segment, and how far from a change a find text that
// it made can begin.
template <typename Unit> struct Survey {
    const AhoCorasick<Unit>* automaton = nullptr;
    const Candidates* candidates = nullptr;
    const Unit* exactTexts = nullptr; // what candidates that are not AnyUnits must be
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
    std::vector<Unit> keyOf;
    std::vector<std::vector<Unit>> texts;
    std::vector<View<Unit>> finds;
    std::vector<std::vector<Candidate>> candidatesOfFind; // while they are added
    Candidates candidates;                                // then all in one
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

    // A spelling's characters, each in the keys of every form it can be found in: as it is,
    // in any case, or (`alternatives`, by character) as one of those given; in the last two,
    // whatever the keys find may be the set's.
    void addSpelling(const std::u32string& find, bool ignoreCase, size_t set, Encoding encoding,
                     const std::vector<std::vector<char32_t>>* alternatives = nullptr)
    {
        std::vector<std::vector<std::vector<Unit>>> options;
        std::vector<Unit> exact; // the spelling's own units, when it is found only as it is
        size_t most = 0;
        const bool anyUnits = ignoreCase || alternatives;
        for (size_t i = 0; i < find.size(); ++i) {
            const char32_t c = find[i];
            if (!anyUnits) {
                const std::optional<std::vector<Unit>>& units = unitsOf(c, encoding);
                if (!units)
                    return; // a character this encoding cannot hold: never found in it
                exact.insert(exact.end(), units->begin(), units->end());
            }
            std::vector<std::vector<Unit>> forms;
            for (const char32_t variant : alternatives ? (*alternatives)[i]
                                          : ignoreCase ? caseVariantsOf(c)
                                                       : std::vector{c}) {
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
            if (variants.size() * forms.size() > MostSpellingVariants)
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
            if (anyUnits)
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
            candidates.all.insert(candidates.all.end(), ofFind.begin(), ofFind.end());
            candidates.endFind();
        }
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

} // namespace matching
