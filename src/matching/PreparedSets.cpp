#include "matching/PreparedSets.h"

#include "matching/AhoCorasick.h"
#include "matching/ChangeTrace.h"
#include "matching/UnitSearch.h"
#include "matching/WordBoundary.h"
#include "text/LargeBuffer.h"

#include <QHash>
#include <array>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <queue>

namespace
{

using units::Range;
using units::View;

// Scanning a unit with the automaton costs about this many units of a plain search.
constexpr size_t AutomatonStepCost = 8;

struct EncodedSet {
    std::optional<QByteArray> find; // empty optional: the text cannot hold it, so never found
    QByteArray replace;
    bool wholeWords = false;
};

template <typename Unit> View<Unit> view(const QByteArray& bytes)
{
    return {reinterpret_cast<const Unit*>(bytes.constData()), size_t(bytes.size()) / sizeof(Unit)};
}

// Whether every set's replace text can be written in `encoding` (find texts that cannot be
// are simply never found there).
bool canHoldReplacements(const FindReplaceSets& sets, Encoding encoding)
{
    for (const FindReplaceSet& set : sets) {
        if (!set.find.isEmpty() && encode(set.find, encoding) && !encode(set.replace, encoding))
            return false;
    }
    return true;
}

// What the sets did to one text: how many replacements each made, and how each changed its
// length. Which sets matched follows from it (see SetApplier::markMatches).
struct Outcome {
    std::vector<qint64>& replacements;
    std::vector<qint64> lengthChange;

    void record(size_t set, size_t oldLength, size_t newLength, size_t count)
    {
        replacements[set] += qint64(count);
        lengthChange[set] += qint64(newLength) - qint64(oldLength);
    }

    void forget()
    {
        std::fill(replacements.begin(), replacements.end(), 0);
        std::fill(lengthChange.begin(), lengthChange.end(), 0);
    }
};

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
    // Distinct non-empty find texts; the sets sharing one are listed under it in set order.
    std::vector<View<Unit>> patterns;
    std::vector<std::vector<size_t>> setsOfPattern;
    std::optional<AhoCorasick<Unit>> automaton;
    // By unit value (as the text stores it): whether no find text holds it, so that it
    // divides a text into independent segments; and whether any unit does.
    std::vector<char> endsSegment;
    bool anyEndsSegment = false;
    MatchingLimits limits;
    Encoding encoding;
    // Sets of whole words look at the characters around each occurrence, which a segment
    // does not hold: with any, every set is applied over the whole text.
    bool anyWholeWords = false;
    // Whether no set can make or unmake another's find text (see cannotInteract): then one
    // pass over the text, replacing each occurrence as it comes, gives what the chain gives.
    bool independent = false;
    // The set whose find text each pattern is, when the sets are independent.
    std::vector<std::uint32_t> setOfPattern;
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
            sets.push_back({encode(set.find, encoding),
                            encode(set.replace, encoding).value_or(QByteArray()), set.wholeWords});
            anyWholeWords = anyWholeWords || set.wholeWords;
        }
        collectPatterns();
        markSegmentEnds();
        std::optional<UnitPlaces<Unit>> places;
        if (!anyWholeWords && patterns.size() > 1) {
            places.emplace(patterns);
            independent = places->findsBeginApart() && sortFinds() && cannotInteractSorted(*places);
            if (!independent) {
                sortedFinds = {};
                beginsFind = {};
            }
        }
        // A few find texts are found faster by a plain search each than by one automaton pass.
        if (!independent && patterns.size() > 1 &&
            double(patterns.size()) * limits.stretchWorkInPasses > AutomatonStepCost) {
            automaton.emplace(patterns, limits.denseCells);
            independent = places && cannotInteract(*places);
        }
        if (independent) {
            for (const std::vector<size_t>& sharing : setsOfPattern)
                setOfPattern.push_back(std::uint32_t(sharing.front()));
            const auto beginsElsewise = [&](const View<Unit>& find) {
                return find.front() != patterns.front().front();
            };
            if (std::none_of(patterns.begin(), patterns.end(), beginsElsewise))
                onlyBeginning = patterns.front().front();
        }
    }

    View<Unit> findOf(size_t set) const { return view<Unit>(*sets[set].find); }
    // Whether an occurrence of the set's find text at `hit` in `text` is one it replaces.
    bool takes(size_t set, View<Unit> text, size_t hit) const
    {
        return !sets[set].wholeWords ||
               words::standsAlone(text, hit, hit + sets[set].find->size() / sizeof(Unit), encoding);
    }
    View<Unit> replaceOf(size_t set) const { return view<Unit>(sets[set].replace); }
    bool searchable(size_t set) const { return sets[set].find && !sets[set].find->isEmpty(); }

private:
    void collectPatterns()
    {
        QHash<QByteArray, size_t> ids;
        for (size_t set = 0; set < sets.size(); ++set) {
            if (!searchable(set))
                continue;
            const QByteArray& find = *sets[set].find;
            const auto known = ids.constFind(find);
            const size_t id = known != ids.cend() ? *known : patterns.size();
            if (id == patterns.size()) {
                ids.insert(find, id);
                patterns.push_back(view<Unit>(find));
                setsOfPattern.emplace_back();
            }
            setsOfPattern[id].push_back(set);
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
        for (size_t id = 0; id < patterns.size(); ++id) {
            if (places.mayHoldAnother() && holdsAnother(patterns[id], id))
                return false;
            const View<Unit> replace = replaceOf(setsOfPattern[id].front());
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
        for (size_t id = 0; id < patterns.size(); ++id) {
            const View<Unit> replace = replaceOf(setsOfPattern[id].front());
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
        return std::any_of(setsOfPattern.begin(), setsOfPattern.end(),
                           [](const std::vector<size_t>& sharing) { return sharing.size() > 1; });
    }

    // Sorts the find texts; false when one begins another (then two could begin at a place).
    bool sortFinds()
    {
        sortedFinds.resize(patterns.size());
        std::iota(sortedFinds.begin(), sortedFinds.end(), 0);
        std::sort(sortedFinds.begin(), sortedFinds.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::ranges::lexicographical_compare(patterns[a], patterns[b]);
        });
        for (size_t i = 1; i < sortedFinds.size(); ++i) {
            const View<Unit> before = patterns[sortedFinds[i - 1]];
            const View<Unit> after = patterns[sortedFinds[i]];
            if (before.size() <= after.size() &&
                std::ranges::equal(before, after.first(before.size())))
                return false;
        }
        beginsFind.assign(size_t(1) << (8 * sizeof(Unit)), 0);
        for (const View<Unit>& find : patterns)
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
                return std::ranges::lexicographical_compare(t, patterns[id]);
            });
        if (after == sortedFinds.begin())
            return std::nullopt;
        const View<Unit> find = patterns[*(after - 1)];
        if (find.size() <= text.size() && std::ranges::equal(find, text.first(find.size())))
            return *(after - 1);
        return std::nullopt;
    }

private:
    // Whether `text` holds a find text other than pattern `own`'s.
    bool holdsAnother(View<Unit> text, size_t own) const
    {
        bool found = false;
        automaton->scan(text,
                        [&](std::uint32_t pattern, size_t) { found = found || pattern != own; });
        return found;
    }

    // Every unit that no find text holds ends a segment: no match can span it, and none can
    // take it out (a replacement may put one in, but only inside a segment). In a text
    // without line ends (minified JSON, a CSV on one line) the spaces and commas do what the
    // line feeds did. Units are as the text stores them (a big-endian text's byte-swapped).
    void markSegmentEnds()
    {
        endsSegment.assign(size_t(1) << (8 * sizeof(Unit)), 1);
        for (size_t set = 0; set < sets.size(); ++set) {
            if (!searchable(set))
                continue;
            for (const Unit unit : findOf(set))
                endsSegment[unit] = 0;
        }
        anyEndsSegment = std::find(endsSegment.begin(), endsSegment.end(), 1) != endsSegment.end();
    }
};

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
    SegmentedRun(const CompiledSets<Unit>& sets, Outcome& outcome, View<Unit> text, double budget,
                 ChangeTrace<Unit>* trace, ChangeMap* changes)
        : m_sets(sets), m_automaton(*sets.automaton), m_ends(sets.endsSegment.data()),
          m_outcome(outcome), m_text(text), m_queuedIn(sets.sets.size(), 0), m_budget(budget),
          m_trace(trace), m_changes(changes)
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
            if (!matches)
                continue;
            const Range segment = segmentAround(copied, i);
            m_work += double(i) * AutomatonStepCost - m_surveyed;
            m_surveyed = double(segment.end) * AutomatonStepCost;
            m_segment = segment;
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
        if (!m_sets.anyEndsSegment)
            return {0, m_text.size()};
        size_t begin = at;
        while (begin > floor && !m_ends[m_text[begin - 1]])
            --begin;
        size_t end = at;
        while (end < m_text.size() && !m_ends[m_text[end]])
            ++end;
        return {begin, end};
    }

    // Applies the sets found in the segment; null when they leave it as it was.
    const std::vector<Unit>* workOn(Range segment, typename AhoCorasick<Unit>::State state,
                                    size_t at)
    {
        ++m_segmentStamp;
        queuePatternsEndingIn(state, 0);
        bool matches = false;
        for (size_t i = at + 1; i < segment.end; ++i) {
            state = m_automaton.step(state, m_text[i], matches);
            if (matches)
                queuePatternsEndingIn(state, 0);
        }
        return applyQueuedSets(m_text.subspan(segment.begin, segment.end - segment.begin));
    }

    void queuePatternsEndingIn(typename AhoCorasick<Unit>::State state, size_t firstSet)
    {
        m_automaton.forEachMatch(state, [&](std::uint32_t pattern) { queue(pattern, firstSet); });
    }

    void queue(std::uint32_t pattern, size_t firstSet)
    {
        const std::vector<size_t>& sets = m_sets.setsOfPattern[pattern];
        for (auto it = std::lower_bound(sets.begin(), sets.end(), firstSet); it != sets.end();
             ++it) {
            if (m_queuedIn[*it] != m_segmentStamp) {
                m_queuedIn[*it] = m_segmentStamp;
                m_pending.push(*it);
            }
        }
    }

    const std::vector<Unit>* applyQueuedSets(View<Unit> original)
    {
        View<Unit> current = original;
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
            const size_t count = units::replaceAll(current, m_sets.findOf(set),
                                                   m_sets.replaceOf(set), m_next, &m_inserted);
            if (!count)
                continue;
            m_outcome.record(set, current.size(), m_next.size(), count);
            if (m_trace)
                m_trace->follow(quint32(set), m_sets.findOf(set).size(),
                                m_sets.replaceOf(set).size(), m_inserted);
            std::swap(m_current, m_next);
            current = View<Unit>(m_current);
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
        const size_t reach = m_automaton.longestPattern() - 1;
        size_t i = 0;
        while (i < m_inserted.size()) {
            const size_t begin = m_inserted[i].begin > reach ? m_inserted[i].begin - reach : 0;
            size_t end = std::min(text.size(), m_inserted[i].end + reach);
            while (++i < m_inserted.size() && m_inserted[i].begin <= end + reach)
                end = std::min(text.size(), m_inserted[i].end + reach);
            m_work += double(end - begin) * AutomatonStepCost;
            m_automaton.scan(text.subspan(begin, end - begin),
                             [&](std::uint32_t pattern, size_t) { queue(pattern, firstSet); });
        }
    }

    const CompiledSets<Unit>& m_sets;
    const AhoCorasick<Unit>& m_automaton;
    const char* m_ends; // by unit value: whether it ends a segment
    Outcome& m_outcome;
    View<Unit> m_text;
    std::vector<std::uint32_t> m_queuedIn;
    std::uint32_t m_segmentStamp = 0;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> m_pending;
    std::vector<Unit> m_current;
    std::vector<Unit> m_next;
    std::vector<Range> m_inserted;
    const double m_budget;
    double m_work = 0;
    double m_surveyed = 0; // the work of the automaton's pass up to the last segment's end
    Range m_segment{0, 0};
    bool m_gaveUp = false;
    ChangeTrace<Unit>* m_trace;
    ChangeMap* m_changes;
};

// Applies compiled sets to one text.
template <typename Unit> class SetApplier
{
public:
    SetApplier(const CompiledSets<Unit>& sets, ReplacementOutcome& outcome, ChangeMap* changes,
               size_t textLength)
        : m_sets(sets),
          m_matched(outcome.matched), m_outcome{outcome.replacements,
                                                std::vector<qint64>(sets.sets.size(), 0)},
          m_changes(changes), m_trace(TraceWorkPerUnit * textLength + TraceWorkFloor)
    {
    }

    // Applies the sets to the units in `bytes`, which then hold the new text; false when the
    // sets leave the text as it was. A buffer that no one else shares is worked in place
    // where that can be done.
    bool apply(QByteArray& bytes)
    {
        const View<Unit> text = view<Unit>(bytes);
        const size_t length = text.size();
        std::optional<QByteArray> result;
        bool changed = false;
        if (m_sets.anyWholeWords)
            result = applySequentially(text);
        else if (m_sets.patterns.size() == 1 && m_sets.setsOfPattern[0].size() == 1)
            changed = applySingle(bytes);
        else if (m_sets.independent && m_sets.limits.onePass)
            changed = applyInOnePass(bytes);
        else if (m_sets.automaton)
            result = applySegmentedOrSequentially(text);
        else if (!m_sets.patterns.empty())
            result = applySequentially(text);
        // Sets can undo each other (a to b, then b to a): only different units are a change
        // (an odd last byte of a UTF-16 file is no unit, and the result does not hold it).
        if (result && QByteArrayView(*result) !=
                          QByteArrayView(bytes).first(qsizetype(length * sizeof(Unit)))) {
            bytes = std::move(*result);
            changed = true;
        }
        markMatches(length);
        if (m_changes && (!changed || !m_trace.following()))
            forgetChanges();
        // Kept with the result for as long as it is shown: no room to spare.
        if (m_changes)
            m_changes->spans.finish();
        return changed;
    }

private:
    // Following the changes costs at most this many steps per unit of text (and a few
    // million more); past that they are too many to show.
    static constexpr size_t TraceWorkPerUnit = 16;
    static constexpr size_t TraceWorkFloor = size_t(16) << 20;

    bool tracing() const { return m_changes && m_trace.following(); }

    void forgetChanges() { m_changes->spans = {}; }

    // Replaces every occurrence of a set's find text in `input`, into `out`, following where
    // the changes go.
    template <typename Out> size_t replaceFollowing(View<Unit> input, size_t set, Out& out)
    {
        const auto takes = [&](size_t hit) { return m_sets.takes(set, input, hit); };
        if (!tracing())
            return units::replaceAll(input, m_sets.findOf(set), m_sets.replaceOf(set), out, nullptr,
                                     units::npos, takes);
        m_inserted.clear();
        const size_t count = units::replaceAll(input, m_sets.findOf(set), m_sets.replaceOf(set),
                                               out, &m_inserted, MaxChangeSpans, takes);
        if (m_inserted.size() != count)
            m_trace.stop();
        else if (count)
            m_trace.follow(quint32(set), m_sets.findOf(set).size(), m_sets.replaceOf(set).size(),
                           m_inserted);
        return count;
    }

    // One find text in one set: a single pass.
    bool applySingle(QByteArray& bytes)
    {
        const size_t set = m_sets.setsOfPattern[0][0];
        const View<Unit> find = m_sets.patterns[0];
        const View<Unit> replace = m_sets.replaceOf(set);
        const View<Unit> text = view<Unit>(bytes);
        if (std::ranges::equal(find, replace)) {
            if (const size_t count = units::count(text, find))
                m_outcome.record(set, text.size(), text.size(), count);
            return false;
        }
        if (bytes.isDetached() && !tracing()) {
            // In place: no second buffer as large as the file.
            const size_t count = replace.size() > find.size()
                                     ? units::replaceAllGrowingInPlace(bytes, find, replace)
                                     : units::replaceAllInPlace(bytes, find, replace);
            if (count != units::npos) {
                if (count)
                    m_outcome.record(set, text.size(), size_t(bytes.size()) / sizeof(Unit), count);
                return count > 0;
            }
        }
        // Room for the whole result at once: growing a large array copies it all again.
        size_t capacity = text.size();
        if (replace.size() > find.size())
            capacity += units::count(text, find) * (replace.size() - find.size());
        QByteArray out;
        reserveLarge(out, qsizetype(capacity * sizeof(Unit)));
        const size_t count = replaceFollowing(text, set, out);
        if (!count)
            return false;
        m_outcome.record(set, text.size(), size_t(out.size()) / sizeof(Unit), count);
        if (tracing())
            m_trace.addTo(*m_changes, text, 0, 0);
        bytes = std::move(out);
        return true;
    }

    // Sets that cannot interact: every occurrence, left to right, in one automaton pass.
    // Where the text has room (a buffer no one shares, replacements all shorter or all
    // longer), it is changed where it stands, so that no second buffer as large is made;
    // else the result is made once, at its final size.
    bool applyInOnePass(QByteArray& bytes)
    {
        const View<Unit> text = view<Unit>(bytes);
        std::vector<Hit> hits = m_sets.automaton ? hitsByAutomaton(text) : hitsBySortedFinds(text);
        ptrdiff_t growth = 0;
        bool shrinks = false;
        bool grows = false;
        bool anyDifferent = false;
        for (const Hit& hit : hits) {
            const size_t set = m_sets.setOfPattern[hit.pattern];
            const View<Unit> find = m_sets.patterns[hit.pattern];
            const View<Unit> replace = m_sets.replaceOf(set);
            m_outcome.record(set, find.size(), replace.size(), 1);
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
            const View<Unit> replace = m_sets.replaceOf(m_sets.setOfPattern[hit.pattern]);
            units::append(out, replace.data(), replace.size());
            copied = hit.begin + m_sets.patterns[hit.pattern].size();
        }
        units::append(out, text.data() + copied, text.size() - copied);
        bytes = std::move(out);
        return true;
    }

    struct Hit {
        size_t begin;
        std::uint32_t pattern;
    };

    // The places where a find text begins, from `from` on: those of the only unit that
    // begins them, found fast, or of any unit that begins one.
    size_t nextBeginning(View<Unit> text, size_t from) const
    {
        if (m_sets.onlyBeginning)
            return units::findUnit(text, from, *m_sets.onlyBeginning);
        while (from < text.size() && !m_sets.beginsFind[text[from]])
            ++from;
        return from < text.size() ? from : units::npos;
    }

    std::vector<Hit> hitsBySortedFinds(View<Unit> text) const
    {
        std::vector<Hit> hits;
        for (size_t at = nextBeginning(text, 0); at != units::npos;) {
            if (const auto found = m_sets.findStartingAt(text.subspan(at))) {
                hits.push_back({at, *found});
                at = nextBeginning(text, at + m_sets.patterns[*found].size());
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
            if (state == AhoCorasick<Unit>::Root && m_sets.onlyBeginning &&
                text[i] != *m_sets.onlyBeginning) {
                i = units::findUnit(text, i, *m_sets.onlyBeginning);
                if (i == units::npos)
                    break;
            }
            state = automaton.step(state, text[i], matches);
            if (!matches)
                continue;
            automaton.forEachMatch(state, [&](std::uint32_t pattern) {
                const size_t findLength = m_sets.patterns[pattern].size();
                if (i + 1 - findLength < taken)
                    return; // one pattern twice, overlapping: the first one stands
                taken = i + 1;
                hits.push_back({i + 1 - findLength, pattern});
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
            const View<Unit> replace = m_sets.replaceOf(m_sets.setOfPattern[hit.pattern]);
            std::memcpy(data + written, replace.data(), replace.size_bytes());
            written += replace.size();
            read = hit.begin + m_sets.patterns[hit.pattern].size();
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
            const size_t after = hit->begin + m_sets.patterns[hit->pattern].size();
            end -= source - after;
            std::memmove(data + end, data + after, (source - after) * sizeof(Unit));
            const View<Unit> replace = m_sets.replaceOf(m_sets.setOfPattern[hit->pattern]);
            end -= replace.size();
            std::memcpy(data + end, replace.data(), replace.size_bytes());
            source = hit->begin;
        }
    }

    // Each replacement is a span of its own: none touches another's text.
    void traceOnePass(View<Unit> text, const std::vector<Hit>& hits)
    {
        if (hits.size() > MaxChangeSpans) {
            m_trace.stop();
            return;
        }
        ptrdiff_t shift = 0;
        for (const Hit& hit : hits) {
            const size_t set = m_sets.setOfPattern[hit.pattern];
            const size_t findLength = m_sets.patterns[hit.pattern].size();
            const size_t replaceLength = m_sets.replaceOf(set).size();
            const qint64 begin = qint64(ptrdiff_t(hit.begin) + shift);
            m_changes->spans.append(begin, begin + qint64(replaceLength),
                                    units::bytesOf(text.data() + hit.begin, findLength),
                                    qint64(sizeof(Unit)), quint32(set), quint32(set));
            shift += ptrdiff_t(replaceLength) - ptrdiff_t(findLength);
        }
    }

    // By segments, unless their work grows beyond that of the plain way; then the plain way,
    // from the start.
    std::optional<QByteArray> applySegmentedOrSequentially(View<Unit> text)
    {
        const double plainWork = double(m_sets.patterns.size()) * double(text.size());
        SegmentedRun<Unit> run(m_sets, m_outcome, text,
                               m_sets.limits.stretchWorkInPasses * plainWork,
                               tracing() ? &m_trace : nullptr, m_changes);
        std::optional<QByteArray> result = run.run();
        if (!run.gaveUp())
            return result;
        m_outcome.forget();
        if (m_changes) {
            forgetChanges();
            m_trace.restartFollowing();
        }
        return applySequentially(text);
    }

    // The plain way: each set over the whole text.
    std::optional<QByteArray> applySequentially(View<Unit> text)
    {
        std::optional<QByteArray> current;
        for (size_t set = 0; set < m_sets.sets.size(); ++set) {
            if (!m_sets.searchable(set))
                continue;
            const View<Unit> find = m_sets.findOf(set);
            const View<Unit> replace = m_sets.replaceOf(set);
            const View<Unit> input = current ? view<Unit>(*current) : text;
            const size_t length = input.size();
            // A text of our own that does not grow is changed where it stands.
            if (current && replace.size() <= find.size() && !tracing() &&
                !m_sets.sets[set].wholeWords) {
                if (const size_t count = units::replaceAllInPlace(*current, find, replace))
                    m_outcome.record(set, length, size_t(current->size()) / sizeof(Unit), count);
                continue;
            }
            if (units::find(input, 0, find) == units::npos)
                continue;
            QByteArray next;
            next.reserve(qsizetype((length + length / 8) * sizeof(Unit)));
            const size_t count = replaceFollowing(input, set, next);
            if (count == 0)
                continue; // only occurrences that are not whole words: nothing was written
            m_outcome.record(set, length, size_t(next.size()) / sizeof(Unit), count);
            current = std::move(next);
        }
        if (current && tracing())
            m_trace.addTo(*m_changes, text, 0, 0);
        return current;
    }

    // A set matched when it replaced something; an empty find text, which replaces
    // nothing, is found when the text it meets is not empty.
    void markMatches(size_t originalLength)
    {
        qint64 length = qint64(originalLength);
        for (size_t set = 0; set < m_sets.sets.size(); ++set) {
            const bool emptyFind = m_sets.sets[set].find && m_sets.sets[set].find->isEmpty();
            m_matched[set] = emptyFind ? length > 0 : m_outcome.replacements[set] > 0;
            length += m_outcome.lengthChange[set];
        }
    }

    const CompiledSets<Unit>& m_sets;
    std::vector<char>& m_matched;
    Outcome m_outcome;
    ChangeMap* m_changes; // null when not asked for
    ChangeTrace<Unit> m_trace;
    std::vector<units::Range> m_inserted;
};

template <typename Unit>
bool applyInUnits(const CompiledSets<Unit>& sets, QByteArray& bytes, ReplacementOutcome& outcome)
{
    // Units are read in place; a buffer that is not aligned for them is copied once.
    if (reinterpret_cast<quintptr>(bytes.constData()) % alignof(Unit) != 0)
        bytes = QByteArray(bytes.constData(), bytes.size());
    return SetApplier<Unit>(sets, outcome, outcome.changes.get(),
                            size_t(bytes.size()) / sizeof(Unit))
        .apply(bytes);
}

} // namespace

// The compiled sets of one encoding, made when a text of that encoding first comes.
struct PreparedSets::Compiled {
    bool fits = true;
    std::unique_ptr<CompiledSets<quint8>> bytes;
    std::unique_ptr<CompiledSets<quint16>> pairs;
};

PreparedSets::PreparedSets(FindReplaceSets sets, MatchingLimits limits)
    : m_sets(std::move(sets)), m_limits(limits)
{
}

PreparedSets::~PreparedSets() = default;

PreparedSets::Compiled& PreparedSets::compiled(Encoding encoding) const
{
    std::unique_ptr<Compiled>& slot = m_compiled[size_t(encoding)];
    std::call_once(m_compiledOnce[size_t(encoding)], [&] {
        slot = std::make_unique<Compiled>();
        slot->fits = canHoldReplacements(m_sets, encoding);
        if (unitSize(encoding) == 1)
            slot->bytes = std::make_unique<CompiledSets<quint8>>(m_sets, encoding, m_limits);
        else
            slot->pairs = std::make_unique<CompiledSets<quint16>>(m_sets, encoding, m_limits);
    });
    return *slot;
}

ReplacementOutcome PreparedSets::apply(EncodedText text, bool traceChanges) const
{
    ReplacementOutcome outcome;
    if (traceChanges)
        outcome.changes = std::make_shared<ChangeMap>();
    outcome.matched.assign(size_t(m_sets.size()), 0);
    outcome.replacements.assign(size_t(m_sets.size()), 0);
    const Encoding fileEncoding = text.encoding();
    // A replacement the file's encoding cannot hold is worked in UTF-16, which holds any.
    const bool fits = compiled(fileEncoding).fits;
    EncodedText input = fits ? std::move(text) : *text.convertedTo(Encoding::Utf16LE);
    const Encoding encoding = input.encoding();
    // The odd last byte of a UTF-16 file is not text; it stays at the end.
    const bool oddByte = unitSize(encoding) == 2 && input.bytes().size() % 2;
    const char lastByte = oddByte ? input.bytes().back() : 0;
    QByteArray bytes = std::move(input).takeBytes();
    const Compiled& sets = compiled(encoding);
    if (outcome.changes)
        outcome.changes->encoding = encoding;
    const bool changed = sets.bytes ? applyInUnits(*sets.bytes, bytes, outcome)
                                    : applyInUnits(*sets.pairs, bytes, outcome);
    if (!changed) {
        outcome.text = fits ? EncodedText(std::move(bytes), encoding) : std::move(text);
        return outcome;
    }
    outcome.changed = true;
    if (oddByte)
        bytes.append(lastByte);
    outcome.text = EncodedText(std::move(bytes), encoding);
    if (!fits) {
        std::optional<EncodedText> back = outcome.text.convertedTo(fileEncoding);
        outcome.representable = back.has_value();
        if (back) {
            // Characters that Windows-1252 holds are one unit in UTF-16 too: the spans stand.
            outcome.changed = *back != text;
            outcome.text = std::move(*back);
        }
        if (!outcome.changed && outcome.changes)
            *outcome.changes = ChangeMap{};
    }
    return outcome;
}

ReplacementOutcome applySets(EncodedText text, const FindReplaceSets& sets)
{
    return PreparedSets(sets).apply(std::move(text));
}
