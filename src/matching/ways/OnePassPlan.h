#pragma once

#include "matching/AhoCorasick.h"
#include "matching/UnitSearch.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

// The one-pass way's plan: whether no set can make or unmake another's find text, so that
// one pass over a text, replacing each occurrence as it comes, gives what the chain gives;
// and how that pass finds the occurrences (by the find texts' order, or by the automaton).
// Made with the compiled sets (CompiledSets::onePass), read by OnePass.

namespace matching
{

using units::View;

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

template <typename Unit> struct OnePassPlan {
    // What the plan is made from: the distinct find texts, the sets sharing each, and the
    // replace text of the first of them.
    struct Finds {
        const std::vector<View<Unit>>& finds;
        const std::vector<std::vector<size_t>>& setsOfFind;
        const std::vector<View<Unit>>& replaces;
    };

    // Whether no set can make or unmake another's find text.
    bool independent = false;
    // The set whose find text each find is, when the sets are independent.
    std::vector<std::uint32_t> setOfFind;
    // The unit every find text begins with, when they all begin with the same one.
    std::optional<Unit> onlyBeginning;
    // Independent find texts whose first units stand nowhere else in them, in the order of
    // their units, when they are found without the automaton: at most one can begin at any
    // place of a text, and a search among them finds it.
    std::vector<std::uint32_t> sortedFinds;
    // By unit value: whether a find text begins with it (with sortedFinds only).
    std::vector<char> beginsFind;

    // Find texts that begin apart are judged by their order, with no automaton.
    void planBySortedFinds(const Finds& given)
    {
        if (given.finds.size() < 2)
            return;
        const UnitPlaces<Unit> places(given.finds);
        independent = places.findsBeginApart() && sortFinds(given.finds) &&
                      cannotInteractSorted(given, places);
        if (!independent) {
            sortedFinds = {};
            beginsFind = {};
        }
    }

    // Else with the automaton, which looks for find texts inside others and inside
    // replacements.
    void planByAutomaton(const Finds& given, const AhoCorasick<Unit>& automaton)
    {
        independent = cannotInteract(given, UnitPlaces<Unit>(given.finds), automaton);
    }

    void finish(const Finds& given)
    {
        if (!independent)
            return;
        for (const std::vector<size_t>& sharing : given.setsOfFind)
            setOfFind.push_back(std::uint32_t(sharing.front()));
        const auto beginsElsewise = [&](const View<Unit>& find) {
            return find.front() != given.finds.front().front();
        };
        if (std::none_of(given.finds.begin(), given.finds.end(), beginsElsewise))
            onlyBeginning = given.finds.front().front();
    }

    // The find text (with sortedFinds) that `text` begins with, if any: the last one in order
    // not after it, since no find text begins another.
    std::optional<std::uint32_t> findStartingAt(View<Unit> text,
                                                const std::vector<View<Unit>>& finds) const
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
    // Whether applying the sets one after the other can give anything but one pass would,
    // judged from the units where they stand (see UnitPlaces), with the automaton to look
    // for find texts inside others and inside replacements. A find text inside its own set's
    // replacement is no matter: a set never searches what it put in. Anything else counts as
    // interacting, which only costs the chain's speed.
    static bool cannotInteract(const Finds& given, const UnitPlaces<Unit>& places,
                               const AhoCorasick<Unit>& automaton)
    {
        if (!places.findsCannotOverlap() || anySharedFind(given))
            return false;
        // Whether `text` holds a find text other than find `own`.
        const auto holdsAnother = [&](View<Unit> text, size_t own) {
            bool found = false;
            automaton.scan(text, [&](std::uint32_t find, size_t) { found = found || find != own; });
            return found;
        };
        for (size_t id = 0; id < given.finds.size(); ++id) {
            if (places.mayHoldAnother() && holdsAnother(given.finds[id], id))
                return false;
            const View<Unit> replace = given.replaces[id];
            if (!places.replacementStandsApart(replace) || holdsAnother(replace, id))
                return false;
        }
        return true;
    }

    // The same, for find texts that begin apart, found by their order.
    bool cannotInteractSorted(const Finds& given, const UnitPlaces<Unit>& places) const
    {
        if (anySharedFind(given))
            return false;
        for (size_t id = 0; id < given.finds.size(); ++id) {
            const View<Unit> replace = given.replaces[id];
            if (!places.replacementStandsApart(replace))
                return false;
            for (size_t at = 0; at < replace.size(); ++at) {
                if (beginsFind[replace[at]]) {
                    const std::optional<std::uint32_t> found =
                        findStartingAt(replace.subspan(at), given.finds);
                    if (found && *found != id)
                        return false;
                }
            }
        }
        return true;
    }

    // Sets sharing a find text: the first takes every occurrence, so they interact.
    static bool anySharedFind(const Finds& given)
    {
        return std::any_of(given.setsOfFind.begin(), given.setsOfFind.end(),
                           [](const std::vector<size_t>& sharing) { return sharing.size() > 1; });
    }

    // Sorts the find texts; false when one begins another (then two could begin at a place).
    bool sortFinds(const std::vector<View<Unit>>& finds)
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
};

} // namespace matching
