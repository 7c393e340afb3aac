#include "Replacement.h"

#include "AhoCorasick.h"
#include "LargeBuffer.h"
#include "UnitSearch.h"

#include <QHash>
#include <functional>
#include <optional>
#include <queue>

namespace {

using units::Range;
using units::View;

// Transition tables above this many cells (4 bytes each) are not built; the sets are then
// applied one after the other over the whole text, which needs no table.
constexpr size_t MaxAutomatonCells = size_t(64) << 20;

struct EncodedSet {
    std::optional<QByteArray> find; // empty optional: the text cannot hold it, so never found
    QByteArray replace;
};

template <typename Unit>
View<Unit> view(const QByteArray& bytes)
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

std::vector<EncodedSet> encodeSets(const FindReplaceSets& sets, Encoding encoding)
{
    std::vector<EncodedSet> encoded;
    encoded.reserve(size_t(sets.size()));
    for (const FindReplaceSet& set : sets)
        encoded.push_back({encode(set.find, encoding), encode(set.replace, encoding).value_or(QByteArray())});
    return encoded;
}

// The sets of one text, as units, with the engine that applies them.
template <typename Unit>
class SetApplier {
public:
    // `delimiters`: units that may divide the text into segments, best first (line ends).
    SetApplier(const std::vector<EncodedSet>& sets, std::vector<Unit> delimiters,
               std::vector<char>& matched)
        : m_sets(sets), m_delimiters(std::move(delimiters)), m_matched(matched),
          m_lengthChange(sets.size(), 0)
    {
    }

    // The new text's units as bytes, or nothing when the sets leave the text as it was.
    std::optional<QByteArray> apply(const QByteArray& bytes)
    {
        collectSearchablePatterns();
        const View<Unit> text = view<Unit>(bytes);
        std::optional<QByteArray> result;
        if (m_patterns.size() == 1)
            result = applySingle(text);
        else if (m_patterns.size() > 1) {
            if (auto automaton = AhoCorasick<Unit>::build(m_patterns, MaxAutomatonCells))
                result = SegmentedRun(*this, *automaton, text).run();
            else
                result = applySequentially(text);
        }
        markEmptyFindTexts(text.size());
        return result;
    }

private:
    class SegmentedRun;

    View<Unit> findOf(size_t set) const { return view<Unit>(*m_sets[set].find); }
    View<Unit> replaceOf(size_t set) const { return view<Unit>(m_sets[set].replace); }

    // Distinct non-empty find texts; sets sharing one are listed under it in set order.
    void collectSearchablePatterns()
    {
        QHash<QByteArray, size_t> ids;
        for (size_t set = 0; set < m_sets.size(); ++set) {
            const std::optional<QByteArray>& find = m_sets[set].find;
            if (!find || find->isEmpty())
                continue;
            const auto known = ids.constFind(*find);
            const size_t id = known != ids.cend() ? *known : m_patterns.size();
            if (id == m_patterns.size()) {
                ids.insert(*find, id);
                m_patterns.push_back(view<Unit>(*find));
                m_setsOfPattern.emplace_back();
            }
            m_setsOfPattern[id].push_back(set);
        }
    }

    void recordReplacements(size_t set, size_t oldLength, size_t newLength)
    {
        m_matched[set] = 1;
        m_lengthChange[set] += qint64(newLength) - qint64(oldLength);
    }

    // One find text: a single pass, straight into the result.
    std::optional<QByteArray> applySingle(View<Unit> text)
    {
        // Sets sharing that find text can meet it again only where the first put it back.
        if (m_setsOfPattern[0].size() > 1)
            return applySequentially(text);
        const size_t set = m_setsOfPattern[0][0];
        const View<Unit> find = m_patterns[0];
        const View<Unit> replace = replaceOf(set);
        // Room for the whole result at once: growing a large array copies it all again.
        size_t capacity = text.size();
        if (replace.size() > find.size())
            capacity += units::count(text, find) * (replace.size() - find.size());
        QByteArray out;
        reserveLarge(out, qsizetype(capacity * sizeof(Unit)));
        if (!units::replaceAll(text, find, replace, out))
            return std::nullopt;
        recordReplacements(set, text.size(), size_t(out.size()) / sizeof(Unit));
        return out;
    }

    // The plain way: each set over the whole text.
    std::optional<QByteArray> applySequentially(View<Unit> text)
    {
        std::optional<QByteArray> current;
        for (size_t set = 0; set < m_sets.size(); ++set) {
            if (!m_sets[set].find || m_sets[set].find->isEmpty())
                continue;
            const View<Unit> input = current ? view<Unit>(*current) : text;
            QByteArray next;
            if (!units::replaceAll(input, findOf(set), replaceOf(set), next))
                continue;
            recordReplacements(set, input.size(), size_t(next.size()) / sizeof(Unit));
            current = std::move(next);
        }
        return current;
    }

    // An empty find text is found when the text it meets is not empty.
    void markEmptyFindTexts(size_t originalLength)
    {
        qint64 length = qint64(originalLength);
        for (size_t set = 0; set < m_sets.size(); ++set) {
            if (m_sets[set].find && m_sets[set].find->isEmpty())
                m_matched[set] = length > 0;
            length += m_lengthChange[set];
        }
    }

    const std::vector<EncodedSet>& m_sets;
    std::vector<Unit> m_delimiters;
    std::vector<char>& m_matched;
    std::vector<qint64> m_lengthChange;
    std::vector<View<Unit>> m_patterns;
    std::vector<std::vector<size_t>> m_setsOfPattern;
};

// Many sets without many passes. A unit that no find or replace text contains (a line feed,
// usually) can be neither matched, inserted nor removed, so the text falls apart at it into
// segments that the sets change independently. One automaton pass finds the segments where
// any find text occurs; only those are worked on, with the sets whose find text occurs there.
// When a set changes a segment, the text around each change is searched again, so a set that
// only an earlier set's output makes match is found too. Sets are applied in order, each over
// the whole segment, so the result is exactly that of applying them one after the other.
template <typename Unit>
class SetApplier<Unit>::SegmentedRun {
public:
    SegmentedRun(SetApplier& sets, const AhoCorasick<Unit>& automaton, View<Unit> text)
        : m_sets(sets), m_automaton(automaton), m_text(text), m_queuedIn(sets.m_sets.size(), 0)
    {
        chooseDelimiter();
    }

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
            const std::vector<Unit>* newSegment = workOn(segment, state, i);
            if (newSegment) {
                if (!changed)
                    reserveLarge(out, qsizetype(m_text.size_bytes() + m_text.size_bytes() / 16));
                changed = true;
                units::append(out, m_text.data() + copied, segment.begin - copied);
                units::append(out, newSegment->data(), newSegment->size());
                copied = segment.end;
            }
            i = segment.end; // a delimiter, or the end: the automaton starts afresh after it
            state = AhoCorasick<Unit>::Root;
        }
        if (!changed)
            return std::nullopt;
        units::append(out, m_text.data() + copied, m_text.size() - copied);
        return out;
    }

private:
    void chooseDelimiter()
    {
        for (Unit candidate : m_sets.m_delimiters) {
            if (!occursInAnySet(candidate)) {
                m_delimiter = candidate;
                return;
            }
        }
    }

    bool occursInAnySet(Unit unit) const
    {
        for (size_t set = 0; set < m_sets.m_sets.size(); ++set) {
            if (!m_sets.m_sets[set].find)
                continue;
            const View<Unit> find = m_sets.findOf(set);
            const View<Unit> replace = m_sets.replaceOf(set);
            if (std::find(find.begin(), find.end(), unit) != find.end() ||
                std::find(replace.begin(), replace.end(), unit) != replace.end())
                return true;
        }
        return false;
    }

    // The segment holding the unit at `at`, which lies after `floor`.
    Range segmentAround(size_t floor, size_t at) const
    {
        if (!m_delimiter)
            return {0, m_text.size()};
        size_t begin = at;
        while (begin > floor && m_text[begin - 1] != *m_delimiter)
            --begin;
        const auto end = std::find(m_text.begin() + at, m_text.end(), *m_delimiter);
        return {begin, size_t(end - m_text.begin())};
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
        const std::vector<size_t>& sets = m_sets.m_setsOfPattern[pattern];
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
        while (!m_pending.empty()) {
            const size_t set = m_pending.top();
            m_pending.pop();
            m_next.clear();
            m_inserted.clear();
            if (!units::replaceAll(current, m_sets.findOf(set), m_sets.replaceOf(set), m_next,
                                   &m_inserted))
                continue;
            m_sets.recordReplacements(set, current.size(), m_next.size());
            std::swap(m_current, m_next);
            current = View<Unit>(m_current);
            changed = true;
            if (set + 1 < m_sets.m_sets.size())
                searchAroundChanges(current, set + 1);
        }
        return changed ? &m_current : nullptr;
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
            m_automaton.scan(text.subspan(begin, end - begin),
                             [&](std::uint32_t pattern, size_t) { queue(pattern, firstSet); });
        }
    }

    SetApplier& m_sets;
    const AhoCorasick<Unit>& m_automaton;
    View<Unit> m_text;
    std::optional<Unit> m_delimiter;
    std::vector<std::uint32_t> m_queuedIn;
    std::uint32_t m_segmentStamp = 0;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> m_pending;
    std::vector<Unit> m_current;
    std::vector<Unit> m_next;
    std::vector<Range> m_inserted;
};

} // namespace

namespace {

// Units of line feed, carriage return and NUL as the text stores them (big-endian text is
// matched as stored, so its units read byte-swapped).
template <typename Unit>
std::vector<Unit> delimiterUnits(Encoding encoding)
{
    std::vector<Unit> delimiters;
    for (char16_t character : {u'\n', u'\r', u'\0'}) {
        const QByteArray bytes = *encode(QStringView(&character, 1), encoding);
        delimiters.push_back(view<Unit>(bytes)[0]);
    }
    return delimiters;
}

template <typename Unit>
std::optional<QByteArray> applyInUnits(const QByteArray& bytes, Encoding encoding,
                                       const FindReplaceSets& sets, std::vector<char>& matched)
{
    const std::vector<EncodedSet> encoded = encodeSets(sets, encoding);
    // Units are read in place; a buffer that is not aligned for them is copied once.
    const bool aligned = reinterpret_cast<quintptr>(bytes.constData()) % alignof(Unit) == 0;
    const QByteArray alignedBytes = aligned ? bytes : QByteArray(bytes.constData(), bytes.size());
    return SetApplier<Unit>(encoded, delimiterUnits<Unit>(encoding), matched).apply(alignedBytes);
}

} // namespace

ReplacementOutcome applySets(const EncodedText& text, const FindReplaceSets& sets)
{
    ReplacementOutcome outcome;
    outcome.matched.assign(size_t(sets.size()), 0);
    // A replacement the file's encoding cannot hold is worked in UTF-16, which holds any.
    const bool fits = canHoldReplacements(sets, text.encoding());
    const EncodedText input = fits ? text : *text.convertedTo(Encoding::Utf16LE);
    const Encoding encoding = input.encoding();
    const std::optional<QByteArray> changed =
        unitSize(encoding) == 1
            ? applyInUnits<quint8>(input.bytes(), encoding, sets, outcome.matched)
            : applyInUnits<quint16>(input.bytes(), encoding, sets, outcome.matched);
    if (!changed) {
        outcome.text = text;
        return outcome;
    }
    QByteArray bytes = *changed;
    // The odd last byte of a UTF-16 file is not text; it stays at the end.
    if (unitSize(encoding) == 2 && input.bytes().size() % 2)
        bytes.append(input.bytes().back());
    outcome.text = EncodedText(std::move(bytes), encoding);
    if (!fits) {
        std::optional<EncodedText> back = outcome.text.convertedTo(text.encoding());
        outcome.representable = back.has_value();
        if (back)
            outcome.text = std::move(*back);
    }
    return outcome;
}
