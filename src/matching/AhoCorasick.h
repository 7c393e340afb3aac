#pragma once

#include "matching/UnitSearch.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

// Finds every occurrence of many find texts in one pass over a text: an Aho-Corasick automaton
// over the units that occur in the find texts (every other unit is class 0 and leads back to
// the root). The shallow states, where a text spends nearly all of its time, get full rows of
// transitions, as many as `maxDenseCells` allows; deeper states keep only their own edges and
// a failure link, so that a hundred thousand find texts take memory in proportion to their
// length rather than to their length times the alphabet.
//
// A state is a number: below denseCells() it is the offset of the state's row in the table,
// above it the index of a sparse state plus denseCells(). A set high bit on a transition says
// that the state it leads to ends at least one find text.
template <typename Unit> class AhoCorasick
{
public:
    using State = std::uint32_t;
    static constexpr State Root = 0;

    // `finds` are non-empty and distinct find texts; a find text's id is its index.
    AhoCorasick(const std::vector<units::View<Unit>>& finds, size_t maxDenseCells)
    {
        assignClasses(finds);
        const Trie trie = buildTrie(finds);
        layOut(trie, maxDenseCells);
    }

    size_t longestFind() const { return m_longest; }

    // Built over find texts of keys, the automaton then steps on text units by their keys:
    // each unit takes the class of `keyOf[unit]`.
    void readUnitsAsKeys(const std::vector<Unit>& keyOf)
    {
        const std::vector<std::uint32_t> classOfKey = m_classOf;
        for (size_t unit = 0; unit < m_classOf.size(); ++unit)
            m_classOf[unit] = classOfKey[keyOf[unit]];
    }
    size_t stateCount() const { return m_firstOutput.size(); }
    size_t denseStateCount() const { return m_denseStates; }

    // The state after `unit`; `matches` tells whether that state ends a find text.
    State step(State state, Unit unit, bool& matches) const
    {
        const std::uint32_t next = transition(state, m_classOf[unit]);
        matches = (next & MatchBit) != 0;
        return next & ~MatchBit;
    }

    // Calls found(findId) for every find text that ends in `state`.
    template <typename Found> void forEachMatch(State state, Found&& found) const
    {
        for (std::int32_t i = m_firstOutput[indexOf(state)]; i >= 0; i = m_outputs[i].next)
            found(m_outputs[i].find);
    }

    // Calls found(findId, endOffset) for every occurrence in the text.
    template <typename Found> void scan(units::View<Unit> text, Found&& found) const
    {
        State state = Root;
        bool matches = false;
        for (size_t i = 0; i < text.size(); ++i) {
            state = step(state, text[i], matches);
            if (matches)
                forEachMatch(state, [&](std::uint32_t find) { found(find, i + 1); });
        }
    }

private:
    static constexpr std::uint32_t MatchBit = 0x80000000u;

    // The transition on a unit class, with its match bit: a sparse state without an edge for
    // the class hands over to its failure state, which is shallower, until one has it.
    std::uint32_t transition(State state, std::uint32_t unitClass) const
    {
        for (;;) {
            if (state < m_denseCells)
                return m_next[state + unitClass];
            if (unitClass == 0)
                return Root;
            const std::uint32_t sparse = state - m_denseCells;
            const std::uint32_t* begin = m_edgeClass.data() + m_edgeStart[sparse];
            const std::uint32_t* end = m_edgeClass.data() + m_edgeStart[sparse + 1];
            const std::uint32_t* edge = std::lower_bound(begin, end, unitClass);
            if (edge != end && *edge == unitClass)
                return m_edgeTarget[size_t(edge - m_edgeClass.data())];
            state = m_failure[sparse];
        }
    }

    struct Output {
        std::uint32_t find;
        std::int32_t next;
    };

    // The find texts as a tree, states numbered as made, edges grouped by state in class order.
    struct Trie {
        std::vector<std::uint32_t> depth;
        std::vector<std::int32_t> ownFind;
        std::vector<std::uint32_t> edgeStart; // per state, into edgeClass and edgeChild
        std::vector<std::uint32_t> edgeClass;
        std::vector<std::uint32_t> edgeChild;
    };

    // Classes follow the units' order, so that edges sorted by unit are sorted by class.
    void assignClasses(const std::vector<units::View<Unit>>& finds)
    {
        m_classOf.assign(size_t(1) << (8 * sizeof(Unit)), 0);
        for (const auto& find : finds) {
            m_longest = std::max(m_longest, find.size());
            for (Unit unit : find)
                m_classOf[unit] = 1;
        }
        m_classes = 1;
        for (std::uint32_t& unitClass : m_classOf) {
            if (unitClass)
                unitClass = std::uint32_t(m_classes++);
        }
    }

    // Find texts taken in sorted order share each prefix with the one before, so every state is
    // made once, with no lookup among existing children.
    Trie buildTrie(const std::vector<units::View<Unit>>& finds) const
    {
        std::vector<std::uint32_t> order(finds.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::lexicographical_compare(finds[a].begin(), finds[a].end(), finds[b].begin(),
                                                finds[b].end());
        });
        Trie trie;
        trie.depth = {0};
        trie.ownFind = {-1};
        std::vector<std::uint32_t> parentOf = {0};
        std::vector<std::uint32_t> classOfState = {0};
        std::vector<std::uint32_t> path = {0}; // the states along the previous find
        units::View<Unit> previous;
        for (std::uint32_t id : order) {
            const units::View<Unit> find = finds[id];
            const size_t shared = size_t(
                std::mismatch(find.begin(), find.end(), previous.begin(), previous.end()).first -
                find.begin());
            path.resize(shared + 1);
            for (size_t i = shared; i < find.size(); ++i) {
                parentOf.push_back(path.back());
                classOfState.push_back(m_classOf[find[i]]);
                trie.depth.push_back(std::uint32_t(i + 1));
                trie.ownFind.push_back(-1);
                path.push_back(std::uint32_t(trie.depth.size() - 1));
            }
            trie.ownFind[path.back()] = std::int32_t(id);
            previous = find;
        }
        groupEdges(trie, parentOf, classOfState);
        return trie;
    }

    // Counting sort by parent; children were made in class order, and stay in it.
    static void groupEdges(Trie& trie, const std::vector<std::uint32_t>& parentOf,
                           const std::vector<std::uint32_t>& classOfState)
    {
        const size_t states = parentOf.size();
        trie.edgeStart.assign(states + 1, 0);
        for (size_t child = 1; child < states; ++child)
            ++trie.edgeStart[parentOf[child] + 1];
        std::partial_sum(trie.edgeStart.begin(), trie.edgeStart.end(), trie.edgeStart.begin());
        std::vector<std::uint32_t> fill(trie.edgeStart.begin(), trie.edgeStart.end() - 1);
        trie.edgeClass.resize(states - 1);
        trie.edgeChild.resize(states - 1);
        for (size_t child = 1; child < states; ++child) {
            const std::uint32_t at = fill[parentOf[child]]++;
            trie.edgeClass[at] = classOfState[child];
            trie.edgeChild[at] = std::uint32_t(child);
        }
    }

    // Numbers the states breadth first (so shallow states come first and a state's failure
    // state comes before it), gives the first ones full rows and links the rest by failure.
    void layOut(const Trie& trie, size_t maxDenseCells)
    {
        const size_t states = trie.depth.size();
        std::vector<std::uint32_t> breadthFirst = {0};
        breadthFirst.reserve(states);
        for (size_t i = 0; i < breadthFirst.size(); ++i) {
            const std::uint32_t state = breadthFirst[i];
            for (std::uint32_t e = trie.edgeStart[state]; e < trie.edgeStart[state + 1]; ++e)
                breadthFirst.push_back(trie.edgeChild[e]);
        }
        m_denseStates = std::clamp<size_t>(maxDenseCells / m_classes, 1, states);
        m_denseCells = std::uint32_t(m_denseStates * m_classes);
        std::vector<std::uint32_t> numberOf(states);
        for (size_t i = 0; i < states; ++i)
            numberOf[breadthFirst[i]] = encode(i);

        m_next.assign(m_denseCells, Root);
        m_edgeStart.assign(states - m_denseStates + 1, 0);
        m_failure.assign(states - m_denseStates, Root);
        m_firstOutput.assign(states, -1);
        std::vector<State> failureOf(states, Root); // by breadth-first index
        for (size_t i = 0; i < states; ++i) {
            const std::uint32_t state = breadthFirst[i];
            const State failure = failureOf[i];
            addOutput(i, trie.ownFind[state], failure);
            if (i >= m_denseStates)
                m_failure[i - m_denseStates] = failure;
            else if (i > 0)
                std::copy_n(m_next.begin() + failure, m_classes, m_next.begin() + encode(i));
            for (std::uint32_t e = trie.edgeStart[state]; e < trie.edgeStart[state + 1]; ++e) {
                const State child = numberOf[trie.edgeChild[e]];
                failureOf[indexOf(child)] =
                    i == 0 ? Root : transition(failure, trie.edgeClass[e]) & ~MatchBit;
                addEdge(i, trie.edgeClass[e], child);
            }
            if (i >= m_denseStates)
                m_edgeStart[i - m_denseStates + 1] = std::uint32_t(m_edgeClass.size());
        }
        markMatches();
    }

    // Edges are added in breadth-first order; a dense row is complete once its own are in.
    void addEdge(size_t index, std::uint32_t unitClass, State child)
    {
        if (index < m_denseStates) {
            m_next[encode(index) + unitClass] = child;
        } else {
            m_edgeClass.push_back(unitClass);
            m_edgeTarget.push_back(child);
        }
    }

    void addOutput(size_t index, std::int32_t ownFind, State failure)
    {
        const std::int32_t inherited = index == 0 ? -1 : m_firstOutput[indexOf(failure)];
        if (ownFind < 0) {
            m_firstOutput[index] = inherited;
            return;
        }
        m_outputs.push_back({std::uint32_t(ownFind), inherited});
        m_firstOutput[index] = std::int32_t(m_outputs.size() - 1);
    }

    void markMatches()
    {
        const auto mark = [&](std::uint32_t& next) {
            if (m_firstOutput[indexOf(next)] >= 0)
                next |= MatchBit;
        };
        std::for_each(m_next.begin(), m_next.end(), mark);
        std::for_each(m_edgeTarget.begin(), m_edgeTarget.end(), mark);
    }

    State encode(size_t index) const
    {
        return index < m_denseStates ? State(index * m_classes)
                                     : State(m_denseCells + (index - m_denseStates));
    }

    size_t indexOf(State state) const
    {
        return state < m_denseCells ? state / m_classes : m_denseStates + (state - m_denseCells);
    }

    std::vector<std::uint32_t> m_classOf;
    size_t m_classes = 1;
    size_t m_longest = 0;
    size_t m_denseStates = 1;
    std::uint32_t m_denseCells = 0;
    std::vector<std::uint32_t> m_next;       // dense rows
    std::vector<std::uint32_t> m_edgeStart;  // per sparse state, into the edge arrays
    std::vector<std::uint32_t> m_edgeClass;  // sparse edges, in class order per state
    std::vector<std::uint32_t> m_edgeTarget; // with the match bit
    std::vector<State> m_failure;            // per sparse state
    std::vector<std::int32_t> m_firstOutput; // per state, by breadth-first index
    std::vector<Output> m_outputs;
};
