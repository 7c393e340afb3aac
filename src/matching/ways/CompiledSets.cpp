#include "matching/ways/CompiledSets.h"

namespace matching
{

template <typename Unit>
CompiledSets<Unit>::CompiledSets(const FindReplaceSets& list, Encoding encoding,
                                 const MatchingLimits& limits)
    : limits(limits), encoding(encoding)
{
    sets.reserve(size_t(list.size()));
    for (const FindReplaceSet& set : list) {
        if (findsMoreThanItsText(set)) {
            auto spellings = std::make_shared<const SpellingMatcher>(set);
            auto replaces = std::make_shared<const EncodedReplacements>(spellings, encoding);
            sets.push_back(
                {std::nullopt, {}, set.wholeWords, std::move(spellings), std::move(replaces)});
            anyOtherSpellings = true;
            anyPattern = anyPattern || set.regex;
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

template <typename Unit> void CompiledSets<Unit>::surveyByKeys()
{
    keyed.emplace();
    keyed->makeKeys(encoding);
    for (size_t set = 0; set < sets.size(); ++set) {
        if (const auto& spellings = sets[set].spellings) {
            for (const SpellingMatcher::Searched& searched : spellings->searchedTexts())
                keyed->addSpelling(searched.text, searched.anyCase, set, encoding,
                                   searched.alternatives.empty() ? nullptr
                                                                 : &searched.alternatives);
        } else if (searchable(set)) {
            keyed->addPlain(findOf(set), set);
        }
    }
    keyed->finish(limits, encoding, searchCost);
}

template <typename Unit> double CompiledSets<Unit>::costOfSearchingAlone() const
{
    double cost = 0;
    for (size_t set = 0; set < sets.size(); ++set)
        cost += sets[set].spellings ? double(SpellingSearchCost) : searchable(set) ? 1 : 0;
    return cost;
}

template <typename Unit> void CompiledSets<Unit>::collectFinds()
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
template <typename Unit> void CompiledSets<Unit>::markSegmentEnds()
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

template struct CompiledSets<quint8>;
template struct CompiledSets<quint16>;

} // namespace matching
