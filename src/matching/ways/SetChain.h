#pragma once

#include "matching/ways/Applying.h"
#include "text/LargeBuffer.h"

#include <optional>

namespace matching
{

// The plain way, and the reference every other way must agree with: each set over the whole
// text, one after the other, each finding its occurrences with a fast search (a set of whole
// words takes only those that stand alone). One set alone is one search, worked in place
// where the buffer allows.
template <typename Unit> class SetChain
{
public:
    explicit SetChain(Applying<Unit>& applying)
        : m_applying(applying), m_sets(applying.sets), m_tally(applying.tally)
    {
    }

    // One find text in one set: a single pass.
    bool applyOne(QByteArray& bytes)
    {
        const size_t set = m_sets.setsOfFind[0][0];
        const View<Unit> find = m_sets.finds[0];
        const View<Unit> replace = m_sets.replaceOf(set);
        const View<Unit> text = view<Unit>(bytes);
        const bool wholeWords = m_sets.sets[set].wholeWords;
        if (std::ranges::equal(find, replace)) {
            if (const size_t count = wholeWords ? countTaken(text, set) : units::count(text, find))
                m_tally.record(set, text.size(), text.size(), count);
            return false;
        }
        if (bytes.isDetached() && !tracing()) {
            // In place: no second buffer as large as the file.
            const size_t count =
                wholeWords
                    ? replaceInPlace(bytes, find, replace,
                                     [&](size_t hit) { return m_sets.takes(set, text, hit); })
                    : replaceInPlace(bytes, find, replace);
            if (count != units::npos) {
                if (count)
                    m_tally.record(set, text.size(), size_t(bytes.size()) / sizeof(Unit), count);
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
        m_tally.record(set, text.size(), size_t(out.size()) / sizeof(Unit), count);
        if (tracing())
            m_applying.trace.addTo(*m_applying.changes, text, 0, 0);
        bytes = std::move(out);
        return true;
    }

    // The plain way: each set over the whole text.
    std::optional<QByteArray> apply(View<Unit> text)
    {
        std::optional<QByteArray> current;
        for (size_t set = 0; set < m_sets.sets.size(); ++set) {
            if (m_sets.sets[set].spellings) {
                const View<Unit> input = current ? view<Unit>(*current) : text;
                QByteArray next;
                if (const size_t count = replaceSpellings(input, set, next)) {
                    m_tally.record(set, input.size(), size_t(next.size()) / sizeof(Unit), count);
                    current = std::move(next);
                }
                continue;
            }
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
                    m_tally.record(set, length, size_t(current->size()) / sizeof(Unit), count);
                continue;
            }
            if (units::find(input, 0, find) == units::npos)
                continue;
            QByteArray next;
            next.reserve(qsizetype((length + length / 8) * sizeof(Unit)));
            const size_t count = replaceFollowing(input, set, next);
            if (count == 0)
                continue; // only occurrences that are not whole words: nothing was written
            m_tally.record(set, length, size_t(next.size()) / sizeof(Unit), count);
            current = std::move(next);
        }
        if (current && tracing())
            m_applying.trace.addTo(*m_applying.changes, text, 0, 0);
        return current;
    }

private:
    bool tracing() const { return m_applying.tracing(); }

    // A set that finds other spellings, over the whole text; each replacement followed apart.
    size_t replaceSpellings(View<Unit> input, size_t set, QByteArray& out)
    {
        const Encoding encoding = m_sets.encoding;
        const bool wholeWords = m_sets.sets[set].wholeWords;
        const auto accept = [&](size_t begin, size_t end) {
            return !wholeWords || words::standsAlone(input, begin, end, encoding);
        };
        m_replaced.clear();
        m_spellingScratch.textChanged();
        const size_t count = matching::replaceSpellings(
            m_sets, set, input, accept, out,
            [&](const typename ChangeTrace<Unit>::Replaced& r) {
                if (tracing())
                    m_replaced.push_back(r);
            },
            m_spellingScratch, m_tally.found[set], m_tally.patternsChangedNothing);
        if (count && tracing())
            m_applying.trace.follow(quint32(set), m_replaced);
        return count;
    }

    template <typename... Accept>
    static size_t replaceInPlace(QByteArray& bytes, View<Unit> find, View<Unit> replace,
                                 const Accept&... accept)
    {
        return replace.size() > find.size()
                   ? units::replaceAllGrowingInPlace(bytes, find, replace, accept...)
                   : units::replaceAllInPlace(bytes, find, replace, accept...);
    }

    size_t countTaken(View<Unit> text, size_t set) const
    {
        const View<Unit> find = m_sets.findOf(set);
        const auto takes = [&](size_t hit) { return m_sets.takes(set, text, hit); };
        size_t count = 0;
        for (size_t hit = units::findAccepted(text, 0, find, takes); hit != units::npos;
             hit = units::findAccepted(text, hit + find.size(), find, takes))
            ++count;
        return count;
    }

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
            m_applying.trace.stop();
        else if (count)
            m_applying.trace.follow(quint32(set), m_sets.findOf(set).size(),
                                    m_sets.replaceOf(set).size(), m_inserted);
        return count;
    }

    Applying<Unit>& m_applying;
    const CompiledSets<Unit>& m_sets;
    SetTally& m_tally;
    std::vector<Range> m_inserted;
    std::vector<typename ChangeTrace<Unit>::Replaced> m_replaced;
    SpellingScratch m_spellingScratch;
};

} // namespace matching
