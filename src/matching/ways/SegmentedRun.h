#pragma once

#include "matching/ways/Applying.h"
#include "text/LargeBuffer.h"

#include <functional>
#include <queue>

namespace matching
{

// Many sets without many passes. A unit that no find text contains (a line feed, a space, a
// comma) can be neither matched nor removed, so the text falls apart at such units into
// segments that the sets change independently. One automaton pass finds the segments where
// any find text occurs; only those are worked on, with the sets whose find text occurs there.
// When a set changes a segment, the text around each change is searched again, so a set that
// only an earlier set's output makes match is found too. Sets are applied in order, each over
// the whole segment, so the result is exactly that of applying them one after the other.
// The run counts its work and gives up once it exceeds `budget` (in units of a plain search),
// leaving the text to the plain way.
template <typename Unit> class SegmentedRun
{
public:
    SegmentedRun(const CompiledSets<Unit>& sets, const Survey<Unit>& survey, SetTally& tally,
                 View<Unit> text, double budget, ChangeTrace<Unit>* trace, ChangeMap* changes)
        : m_sets(sets), m_survey(survey), m_automaton(*survey.automaton),
          m_ends(survey.endsSegment->data()), m_tally(tally), m_text(text),
          m_queuedIn(sets.sets.size(), 0), m_budget(budget), m_trace(trace), m_changes(changes)
    {
    }

    bool gaveUp() const { return m_gaveUp; }

    std::optional<QByteArray> run()
    {
        size_t copied = 0;
        bool changed = false;
        QByteArray out;
        typename AhoCorasick<Unit>::State state = AhoCorasick<Unit>::Root;
        bool matches = false;
        for (size_t i = 0; i < m_text.size(); ++i) {
            state = m_automaton.step(state, m_text[i], matches);
            if (!matches || !queueFindsEndingIn(state, 0, m_text, i + 1))
                continue;
            const Range segment = segmentAround(copied, i);
            m_work += double(i) * AutomatonStepCost - m_surveyed;
            m_surveyed = double(segment.end) * AutomatonStepCost;
            m_segment = segment;
            if (m_sets.anyWholeWords)
                m_outside = charactersAround(segment);
            const std::vector<Unit>* newSegment = workOn(segment, state, i);
            if (m_gaveUp || (m_gaveUp = overBudget(double(segment.end) / double(m_text.size()))))
                return std::nullopt;
            if (newSegment) {
                if (!changed)
                    reserveLarge(out, qsizetype(m_text.size_bytes() + m_text.size_bytes() / 16));
                changed = true;
                units::append(out, m_text.data() + copied, segment.begin - copied);
                if (m_trace)
                    m_trace->addTo(*m_changes, m_text, segment.begin,
                                   size_t(out.size()) / sizeof(Unit));
                units::append(out, newSegment->data(), newSegment->size());
                copied = segment.end;
            }
            i = segment.end; // a unit no set holds, or the end: the automaton starts afresh
            state = AhoCorasick<Unit>::Root;
        }
        if (!changed)
            return std::nullopt;
        units::append(out, m_text.data() + copied, m_text.size() - copied);
        return out;
    }

private:
    // The segment holding the unit at `at`, which lies after `floor`.
    Range segmentAround(size_t floor, size_t at) const
    {
        if (!m_survey.anyEndsSegment)
            return {0, m_text.size()};
        size_t begin = at;
        while (begin > floor && !m_ends[m_text[begin - 1]])
            --begin;
        size_t end = at;
        while (end < m_text.size() && !m_ends[m_text[end]])
            ++end;
        return {begin, end};
    }

    // The characters just before and after a segment, which no set changes: a segment ends at
    // units that no find text holds, and with sets of whole words only at whole characters.
    std::pair<std::optional<char32_t>, std::optional<char32_t>>
    charactersAround(Range segment) const
    {
        const Encoding encoding = m_sets.encoding;
        return {segment.begin > 0 ? words::characterAt(m_text, segment.begin - 1, encoding)
                                  : std::nullopt,
                words::characterAt(m_text, segment.end, encoding)};
    }

    // Replaces a set's occurrences in the segment as it now stands, into m_next; those of a
    // set of whole words that stand alone in the whole text.
    size_t replaceAll(View<Unit> current, size_t set)
    {
        if (m_sets.sets[set].spellings)
            return replaceSpellings(current, set);
        const View<Unit> find = m_sets.findOf(set);
        const View<Unit> replace = m_sets.replaceOf(set);
        if (!m_sets.sets[set].wholeWords)
            return units::replaceAll(current, find, replace, m_next, &m_inserted);
        const auto takes = [&](size_t hit) {
            return words::standsAloneIn(current, hit, hit + find.size(), m_sets.encoding,
                                        m_outside.first, m_outside.second);
        };
        return units::replaceAll(current, find, replace, m_next, &m_inserted, units::npos, takes);
    }

    // A set that finds other spellings, over the segment as it now stands, into m_next (a
    // segment is cut at whole characters, and the characters just outside it stay as they are).
    size_t replaceSpellings(View<Unit> current, size_t set)
    {
        const Encoding encoding = m_sets.encoding;
        const bool wholeWords = m_sets.sets[set].wholeWords;
        const auto accept = [&](size_t begin, size_t end) {
            return !wholeWords || words::standsAloneIn(current, begin, end, encoding,
                                                       m_outside.first, m_outside.second);
        };
        m_replaced.clear();
        return matching::replaceSpellings(
            m_sets, set, current, accept, m_next,
            [&](const typename ChangeTrace<Unit>::Replaced& r) {
                m_replaced.push_back(r);
                m_inserted.push_back({r.outBegin, r.outEnd});
            },
            m_spellingScratch, m_tally.found[set], m_tally.patternsChangedNothing);
    }

    // Applies the sets found in the segment (those of the find texts ending at `at` already
    // queued); null when they leave it as it was.
    const std::vector<Unit>* workOn(Range segment, typename AhoCorasick<Unit>::State state,
                                    size_t at)
    {
        bool matches = false;
        for (size_t i = at + 1; i < segment.end; ++i) {
            state = m_automaton.step(state, m_text[i], matches);
            if (matches)
                queueFindsEndingIn(state, 0, m_text, i + 1);
        }
        const std::vector<Unit>* result =
            applyQueuedSets(m_text.subspan(segment.begin, segment.end - segment.begin));
        // Sets queued from now on are the next segment's; past four thousand million
        // segments the stamps begin again.
        if (++m_segmentStamp == 0) {
            std::fill(m_queuedIn.begin(), m_queuedIn.end(), 0);
            m_segmentStamp = 1;
        }
        return result;
    }

    // Queues the sets from `firstSet` on of the find texts that end in `state`, at `end` of
    // `text`; whether any was queued.
    bool queueFindsEndingIn(typename AhoCorasick<Unit>::State state, size_t firstSet,
                            View<Unit> text, size_t end)
    {
        const size_t before = m_pending.size();
        m_automaton.forEachMatch(state,
                                 [&](std::uint32_t find) { queue(find, firstSet, text, end); });
        return m_pending.size() > before;
    }

    // The sets of a find text that are there as the text stands.
    void queue(std::uint32_t find, size_t firstSet, View<Unit> text, size_t end)
    {
        const Candidates& candidates = *m_survey.candidates;
        const Candidate* candidate = candidates.all.data() + candidates.first[find];
        const Candidate* last = candidates.all.data() + candidates.first[find + 1];
        if (firstSet > 0)
            candidate =
                std::lower_bound(candidate, last, firstSet,
                                 [](const Candidate& c, size_t set) { return c.set < set; });
        for (; candidate != last; ++candidate) {
            if (candidate->exact == Candidate::AnyUnits ||
                holds(text, end, m_survey.exactTexts + candidate->exact, candidate->length))
                queueSet(candidate->set);
        }
    }

    // Whether `text` holds `units` just before `end` (a few units: no call to compare them).
    static bool holds(View<Unit> text, size_t end, const Unit* units, size_t length)
    {
        const Unit* in = text.data() + end - length;
        for (size_t i = 0; i < length; ++i) {
            if (in[i] != units[i])
                return false;
        }
        return true;
    }

    void queueSet(size_t set)
    {
        if (m_queuedIn[set] != m_segmentStamp) {
            m_queuedIn[set] = m_segmentStamp;
            m_pending.push(set);
        }
    }

    const std::vector<Unit>* applyQueuedSets(View<Unit> original)
    {
        View<Unit> current = original;
        m_spellingScratch.textChanged();
        bool changed = false;
        size_t applied = 0;
        if (m_trace)
            m_trace->restart();
        while (!m_pending.empty()) {
            m_work += double(current.size());
            // How far through the text the run is: the segments before, and the share of
            // this one's sets applied.
            const double share = double(applied) / double(applied + m_pending.size());
            const double done =
                (double(m_segment.begin) + double(original.size()) * share) / double(m_text.size());
            ++applied;
            if (overBudget(done)) {
                m_gaveUp = true;
                return nullptr;
            }
            const size_t set = m_pending.top();
            m_pending.pop();
            m_next.clear();
            m_inserted.clear();
            const size_t count = replaceAll(current, set);
            if (!count)
                continue;
            m_tally.record(set, current.size(), m_next.size(), count);
            if (m_trace && m_sets.sets[set].spellings)
                m_trace->follow(quint32(set), m_replaced);
            else if (m_trace)
                m_trace->follow(quint32(set), m_sets.findOf(set).size(),
                                m_sets.replaceOf(set).size(), m_inserted);
            std::swap(m_current, m_next);
            current = View<Unit>(m_current);
            m_spellingScratch.textChanged();
            changed = true;
            if (set + 1 < m_sets.sets.size())
                searchAroundChanges(current, set + 1);
        }
        return changed ? &m_current : nullptr;
    }

    // Whether the work, so far or as it goes on at this rate, exceeds the budget. A rate is
    // trusted once the work is a small share of the budget, so that little is thrown away.
    bool overBudget(double done) const
    {
        if (m_work > m_budget)
            return true;
        return m_work > m_budget / 32 && done > 0 && m_work / done > m_budget;
    }

    // Anything a set newly matches after a change lies within one longest find text of it.
    void searchAroundChanges(View<Unit> text, size_t firstSet)
    {
        const size_t reach = m_survey.reach;
        size_t i = 0;
        while (i < m_inserted.size()) {
            const size_t begin = m_inserted[i].begin > reach ? m_inserted[i].begin - reach : 0;
            size_t end = std::min(text.size(), m_inserted[i].end + reach);
            while (++i < m_inserted.size() && m_inserted[i].begin <= end + reach)
                end = std::min(text.size(), m_inserted[i].end + reach);
            m_work += double(end - begin) * AutomatonStepCost;
            m_automaton.scan(text.subspan(begin, end - begin), [&](std::uint32_t find, size_t at) {
                queue(find, firstSet, text, begin + at);
            });
        }
    }

    const CompiledSets<Unit>& m_sets;
    const Survey<Unit> m_survey;
    const AhoCorasick<Unit>& m_automaton;
    const char* m_ends; // by unit value: whether it ends a segment
    SetTally& m_tally;
    View<Unit> m_text;
    std::vector<std::uint32_t> m_queuedIn;
    std::uint32_t m_segmentStamp = 1; // no set is queued in it yet
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> m_pending;
    std::vector<Unit> m_current;
    std::vector<Unit> m_next;
    std::vector<Range> m_inserted;
    std::vector<typename ChangeTrace<Unit>::Replaced> m_replaced;
    SpellingScratch m_spellingScratch;
    const double m_budget;
    double m_work = 0;
    double m_surveyed = 0; // the work of the automaton's pass up to the last segment's end
    Range m_segment{0, 0};
    std::pair<std::optional<char32_t>, std::optional<char32_t>> m_outside;
    bool m_gaveUp = false;
    ChangeTrace<Unit>* m_trace;
    ChangeMap* m_changes;
};

} // namespace matching
