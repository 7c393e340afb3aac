#pragma once

#include "matching/ways/Applying.h"
#include "text/LargeBuffer.h"

#include <array>
#include <cstring>
#include <vector>

namespace matching
{

// Sets that cannot make or unmake one another's find texts (OnePassPlan::independent):
// every occurrence is replaced as it comes, in one pass, which gives what the chain gives.
// The occurrences are found by the automaton, or, when no find text begins another, by
// their sorted order with no automaton at all; the text is then changed where it stands when
// it has room, else made once at its final size.
template <typename Unit> class OnePass
{
public:
    explicit OnePass(Applying<Unit>& applying)
        : m_applying(applying), m_sets(applying.sets), m_tally(applying.tally)
    {
    }

    // Sets that cannot interact: every occurrence, left to right, in one automaton pass.
    // Where the text has room (a buffer no one shares, replacements all shorter or all
    // longer), it is changed where it stands, so that no second buffer as large is made;
    // else the result is made once, at its final size.
    bool apply(QByteArray& bytes)
    {
        const View<Unit> text = view<Unit>(bytes);
        std::vector<Hit> hits = m_sets.automaton ? hitsByAutomaton(text) : hitsBySortedFinds(text);
        if (m_sets.anyWholeWords)
            keepWholeWords(text, hits);
        ptrdiff_t growth = 0;
        bool shrinks = false;
        bool grows = false;
        bool anyDifferent = false;
        for (const Hit& hit : hits) {
            const size_t set = m_sets.onePass.setOfFind[hit.find];
            const View<Unit> find = m_sets.finds[hit.find];
            const View<Unit> replace = m_sets.replaceOf(set);
            m_tally.record(set, find.size(), replace.size(), 1);
            const ptrdiff_t delta = ptrdiff_t(replace.size()) - ptrdiff_t(find.size());
            growth += delta;
            shrinks = shrinks || delta < 0;
            grows = grows || delta > 0;
            anyDifferent = anyDifferent || !std::ranges::equal(find, replace);
        }
        if (!anyDifferent)
            return false; // every set found puts back what it found
        if (tracing())
            traceOnePass(text, hits);
        const size_t newLength = size_t(ptrdiff_t(text.size()) + growth);
        if (bytes.isDetached() && !(shrinks && grows)) {
            if (grows)
                moveApartInPlace(bytes, hits, newLength);
            else
                closeUpInPlace(bytes, hits, newLength);
            return true;
        }
        QByteArray out;
        reserveLarge(out, qsizetype(newLength * sizeof(Unit)));
        size_t copied = 0;
        for (const Hit& hit : hits) {
            units::append(out, text.data() + copied, hit.begin - copied);
            const View<Unit> replace = m_sets.replaceOf(m_sets.onePass.setOfFind[hit.find]);
            units::append(out, replace.data(), replace.size());
            copied = hit.begin + m_sets.finds[hit.find].size();
        }
        units::append(out, text.data() + copied, text.size() - copied);
        bytes = std::move(out);
        return true;
    }

private:
    struct Hit {
        size_t begin;
        std::uint32_t find;
    };

    bool tracing() const { return m_applying.tracing(); }
    size_t setOf(const Hit& hit) const { return m_sets.onePass.setOfFind[hit.find]; }
    size_t endOf(const Hit& hit) const { return hit.begin + m_sets.finds[hit.find].size(); }

    // Keeps, of the occurrences of sets of whole words, those that stand alone in the text as
    // the sets before theirs leave it: the character beside one may be that of an earlier
    // set's replacement, or, past an empty one, one further away. Occurrences cannot
    // overlap, and no set makes or unmakes another's, so only the characters beside them
    // differ from the text's. They are decided set by set, so that whatever an occurrence
    // depends on (those of earlier sets) is decided before it.
    void keepWholeWords(View<Unit> text, std::vector<Hit>& hits) const
    {
        std::vector<std::uint32_t> undecided;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (m_sets.sets[setOf(hits[i])].wholeWords)
                undecided.push_back(std::uint32_t(i));
        }
        if (undecided.empty())
            return;
        std::stable_sort(undecided.begin(), undecided.end(), [&](std::uint32_t a, std::uint32_t b) {
            return setOf(hits[a]) < setOf(hits[b]);
        });
        std::vector<char> taken(hits.size(), 1);
        for (const std::uint32_t i : undecided)
            taken[i] = standsAloneAfterEarlierSets(text, hits, taken, i);
        size_t kept = 0;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (taken[i])
                hits[kept++] = hits[i];
        }
        hits.resize(kept);
    }

    bool standsAloneAfterEarlierSets(View<Unit> text, const std::vector<Hit>& hits,
                                     const std::vector<char>& taken, size_t i) const
    {
        constexpr size_t Reach = words::CharacterReach<Unit>;
        const size_t set = setOf(hits[i]);
        const auto replaced = [&](size_t j) { return setOf(hits[j]) < set && taken[j]; };
        // The units just before the occurrence, filled from the back.
        std::array<Unit, Reach> before{};
        size_t first = Reach;
        size_t previous = i; // hits before it: those below `previous`
        for (size_t at = hits[i].begin; first > 0 && at > 0;) {
            while (previous > 0 && hits[previous - 1].begin >= at)
                --previous;
            if (previous > 0 && endOf(hits[previous - 1]) == at && replaced(previous - 1)) {
                const View<Unit> replace = m_sets.replaceOf(setOf(hits[previous - 1]));
                const size_t count = std::min(first, replace.size());
                std::copy(replace.end() - ptrdiff_t(count), replace.end(),
                          before.begin() + ptrdiff_t(first - count));
                first -= count;
                at = hits[previous - 1].begin;
            } else {
                before[--first] = text[--at];
            }
        }
        std::array<Unit, Reach> after{};
        size_t filled = 0;
        size_t next = i + 1; // hits after it: those from `next` on
        for (size_t at = endOf(hits[i]); filled < Reach && at < text.size();) {
            while (next < hits.size() && hits[next].begin < at)
                ++next;
            if (next < hits.size() && hits[next].begin == at && replaced(next)) {
                const View<Unit> replace = m_sets.replaceOf(setOf(hits[next]));
                const size_t count = std::min(Reach - filled, replace.size());
                std::copy(replace.begin(), replace.begin() + ptrdiff_t(count),
                          after.begin() + ptrdiff_t(filled));
                filled += count;
                at = endOf(hits[next]);
            } else {
                after[filled++] = text[at++];
            }
        }
        const View<Unit> beside(before.data() + first, Reach - first);
        return words::neitherIsWord(
            words::characterBefore(beside, beside.size(), m_sets.encoding),
            words::characterAt(View<Unit>(after.data(), filled), 0, m_sets.encoding));
    }

    // The places where a find text begins, from `from` on: those of the only unit that
    // begins them, found fast, or of any unit that begins one.
    size_t nextBeginning(View<Unit> text, size_t from) const
    {
        if (m_sets.onePass.onlyBeginning)
            return units::findUnit(text, from, *m_sets.onePass.onlyBeginning);
        while (from < text.size() && !m_sets.onePass.beginsFind[text[from]])
            ++from;
        return from < text.size() ? from : units::npos;
    }

    std::vector<Hit> hitsBySortedFinds(View<Unit> text) const
    {
        std::vector<Hit> hits;
        for (size_t at = nextBeginning(text, 0); at != units::npos;) {
            if (const auto found = m_sets.onePass.findStartingAt(text.subspan(at), m_sets.finds)) {
                hits.push_back({at, *found});
                at = nextBeginning(text, at + m_sets.finds[*found].size());
            } else {
                at = nextBeginning(text, at + 1);
            }
        }
        return hits;
    }

    std::vector<Hit> hitsByAutomaton(View<Unit> text) const
    {
        const AhoCorasick<Unit>& automaton = *m_sets.automaton;
        std::vector<Hit> hits;
        typename AhoCorasick<Unit>::State state = AhoCorasick<Unit>::Root;
        bool matches = false;
        size_t taken = 0; // where the last occurrence taken ends
        for (size_t i = 0; i < text.size(); ++i) {
            // At the root only a unit that begins a find text leads anywhere: when one unit
            // begins them all, a fast search for it skips the rest.
            if (state == AhoCorasick<Unit>::Root && m_sets.onePass.onlyBeginning &&
                text[i] != *m_sets.onePass.onlyBeginning) {
                i = units::findUnit(text, i, *m_sets.onePass.onlyBeginning);
                if (i == units::npos)
                    break;
            }
            state = automaton.step(state, text[i], matches);
            if (!matches)
                continue;
            automaton.forEachMatch(state, [&](std::uint32_t find) {
                const size_t findLength = m_sets.finds[find].size();
                if (i + 1 - findLength < taken)
                    return; // one find text twice, overlapping: the first one stands
                taken = i + 1;
                hits.push_back({i + 1 - findLength, find});
            });
        }
        return hits;
    }

    // Replacements no longer than their find texts: written left to right, behind what is
    // still to be read.
    void closeUpInPlace(QByteArray& bytes, const std::vector<Hit>& hits, size_t newLength)
    {
        Unit* data = reinterpret_cast<Unit*>(bytes.data());
        const size_t length = size_t(bytes.size()) / sizeof(Unit);
        size_t read = 0;
        size_t written = 0;
        for (const Hit& hit : hits) {
            std::memmove(data + written, data + read, (hit.begin - read) * sizeof(Unit));
            written += hit.begin - read;
            const View<Unit> replace = m_sets.replaceOf(m_sets.onePass.setOfFind[hit.find]);
            std::memcpy(data + written, replace.data(), replace.size_bytes());
            written += replace.size();
            read = hit.begin + m_sets.finds[hit.find].size();
        }
        std::memmove(data + written, data + read, (length - read) * sizeof(Unit));
        bytes.truncate(qsizetype(newLength * sizeof(Unit)));
    }

    // Replacements no shorter than their find texts: the text is made longer, then moved
    // apart from its end.
    void moveApartInPlace(QByteArray& bytes, const std::vector<Hit>& hits, size_t newLength)
    {
        size_t source = size_t(bytes.size()) / sizeof(Unit);
        bytes.resize(qsizetype(newLength * sizeof(Unit)));
        Unit* data = reinterpret_cast<Unit*>(bytes.data());
        size_t end = newLength;
        for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
            const size_t after = hit->begin + m_sets.finds[hit->find].size();
            end -= source - after;
            std::memmove(data + end, data + after, (source - after) * sizeof(Unit));
            const View<Unit> replace = m_sets.replaceOf(m_sets.onePass.setOfFind[hit->find]);
            end -= replace.size();
            std::memcpy(data + end, replace.data(), replace.size_bytes());
            source = hit->begin;
        }
    }

    // Each replacement is a span of its own: none touches another's text.
    void traceOnePass(View<Unit> text, const std::vector<Hit>& hits)
    {
        if (hits.size() > MaxChangeSpans) {
            m_applying.trace.stop();
            return;
        }
        ptrdiff_t shift = 0;
        for (const Hit& hit : hits) {
            const size_t set = m_sets.onePass.setOfFind[hit.find];
            const size_t findLength = m_sets.finds[hit.find].size();
            const size_t replaceLength = m_sets.replaceOf(set).size();
            const qint64 begin = qint64(ptrdiff_t(hit.begin) + shift);
            m_applying.changes->spans.append(begin, begin + qint64(replaceLength),
                                             units::bytesOf(text.data() + hit.begin, findLength),
                                             qint64(sizeof(Unit)), quint32(set), quint32(set));
            shift += ptrdiff_t(replaceLength) - ptrdiff_t(findLength);
        }
    }

    Applying<Unit>& m_applying;
    const CompiledSets<Unit>& m_sets;
    SetTally& m_tally;
};

} // namespace matching
