#pragma once

#include "engine/UnitSearch.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

// Finds every occurrence of many patterns in one pass over a text: a dense Aho-Corasick
// automaton over the units that occur in the patterns (every other unit is one class).
// States are stored as row offsets in the transition table; a set high bit on a transition
// says that the state it leads to ends at least one pattern.
template <typename Unit> class AhoCorasick
{
public:
    using State = std::uint32_t;
    static constexpr State Root = 0;

    // `patterns` are non-empty and distinct; a pattern's id is its index. Empty when the
    // table would need more than `maxCells` transitions.
    static std::optional<AhoCorasick> build(const std::vector<units::View<Unit>>& patterns,
                                            size_t maxCells)
    {
        AhoCorasick automaton;
        if (!automaton.buildTable(patterns, maxCells))
            return std::nullopt;
        return automaton;
    }

    size_t longestPattern() const { return m_longest; }

    // The state after `unit`; `matches` tells whether that state ends a pattern.
    State step(State state, Unit unit, bool& matches) const
    {
        const std::uint32_t next = m_next[state + m_classOf[unit]];
        matches = (next & MatchBit) != 0;
        return next & ~MatchBit;
    }

    // Calls found(patternId) for every pattern that ends in `state`.
    template <typename Found> void forEachMatch(State state, Found&& found) const
    {
        for (std::int32_t i = m_firstOutput[state / m_classes]; i >= 0; i = m_outputs[i].next)
            found(m_outputs[i].pattern);
    }

    // Calls found(patternId, endOffset) for every occurrence in the text.
    template <typename Found> void scan(units::View<Unit> text, Found&& found) const
    {
        State state = Root;
        bool matches = false;
        for (size_t i = 0; i < text.size(); ++i) {
            state = step(state, text[i], matches);
            if (matches)
                forEachMatch(state, [&](std::uint32_t pattern) { found(pattern, i + 1); });
        }
    }

private:
    static constexpr std::uint32_t MatchBit = 0x80000000u;
    static constexpr std::uint32_t Missing = std::numeric_limits<std::uint32_t>::max();

    struct Output {
        std::uint32_t pattern;
        std::int32_t next;
    };

    bool buildTable(const std::vector<units::View<Unit>>& patterns, size_t maxCells)
    {
        m_classOf.assign(size_t(1) << (8 * sizeof(Unit)), 0);
        m_classes = 1;
        size_t totalLength = 1;
        for (const auto& pattern : patterns) {
            totalLength += pattern.size();
            m_longest = std::max(m_longest, pattern.size());
            for (Unit unit : pattern) {
                if (m_classOf[unit] == 0)
                    m_classOf[unit] = m_classes++;
            }
        }
        if (totalLength * m_classes > std::min<size_t>(maxCells, MatchBit))
            return false;
        m_next.assign(totalLength * m_classes, Missing);
        m_firstOutput.assign(totalLength, -1);
        std::vector<std::int32_t> ownOutput(totalLength, -1);
        size_t states = 1;
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            size_t state = 0;
            for (Unit unit : patterns[id]) {
                std::uint32_t& next = m_next[state * m_classes + m_classOf[unit]];
                if (next == Missing)
                    next = std::uint32_t(states++ * m_classes);
                state = next / m_classes;
            }
            ownOutput[state] = std::int32_t(id);
        }
        m_next.resize(states * m_classes);
        m_firstOutput.resize(states);
        linkFailures(states, ownOutput);
        return true;
    }

    // Breadth first, so that a state's failure state is complete before the state itself.
    void linkFailures(size_t states, const std::vector<std::int32_t>& ownOutput)
    {
        std::vector<std::uint32_t> failure(states, 0);
        std::deque<size_t> queue;
        for (size_t c = 0; c < m_classes; ++c) {
            std::uint32_t& next = m_next[c];
            if (next == Missing) {
                next = Root;
            } else {
                queue.push_back(next / m_classes);
                addOutput(next / m_classes, ownOutput, failure);
            }
        }
        while (!queue.empty()) {
            const size_t state = queue.front();
            queue.pop_front();
            const std::uint32_t fallback = failure[state];
            for (size_t c = 0; c < m_classes; ++c) {
                std::uint32_t& next = m_next[state * m_classes + c];
                const std::uint32_t viaFailure = m_next[fallback + c];
                if (next == Missing) {
                    next = viaFailure;
                } else {
                    const size_t child = next / m_classes;
                    failure[child] = viaFailure;
                    addOutput(child, ownOutput, failure);
                    queue.push_back(child);
                }
            }
        }
        for (std::uint32_t& next : m_next) {
            if (m_firstOutput[next / m_classes] >= 0)
                next |= MatchBit;
        }
    }

    // Failure states are stored as row offsets; only their state index matters here.
    void addOutput(size_t state, const std::vector<std::int32_t>& ownOutput,
                   const std::vector<std::uint32_t>& failure)
    {
        const std::int32_t inherited = m_firstOutput[(failure[state] & ~MatchBit) / m_classes];
        if (ownOutput[state] < 0) {
            m_firstOutput[state] = inherited;
            return;
        }
        m_outputs.push_back({std::uint32_t(ownOutput[state]), inherited});
        m_firstOutput[state] = std::int32_t(m_outputs.size() - 1);
    }

    std::vector<std::uint32_t> m_classOf;
    size_t m_classes = 1;
    size_t m_longest = 0;
    std::vector<std::uint32_t> m_next;
    std::vector<std::int32_t> m_firstOutput;
    std::vector<Output> m_outputs;
};
