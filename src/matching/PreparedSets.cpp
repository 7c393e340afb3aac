#include "matching/PreparedSets.h"

#include "matching/ways/Applying.h"
#include "matching/ways/Ways.h"

#include <memory>

namespace
{

using namespace matching;

// Which way applies the sets to one text: the first row that fits. Every way gives exactly
// what the chain gives; they differ in time alone.
//
//   the sets                                         the way
//   find other spellings, and their keys made an     Segments, found by the keys
//     automaton
//   find other spellings                             Chain
//   one set of one find text                         OneSearch
//   cannot make or unmake one another's find         OnePass
//     texts (and one pass is allowed)
//   many find texts, found by one automaton          Segments, given up for the Chain
//                                                      when the sets change the text
//                                                      nearly everywhere
//   a few find texts                                 Chain
//
// A way the limits force is taken wherever its own row fits, else the chain.
template <typename Unit> bool fits(const CompiledSets<Unit>& sets, MatchingWay way)
{
    switch (way) {
    case MatchingWay::Segments:
        return sets.survey().has_value();
    case MatchingWay::OneSearch:
        return !sets.anyOtherSpellings && sets.finds.size() == 1 && sets.setsOfFind[0].size() == 1;
    case MatchingWay::OnePass:
        return !sets.anyOtherSpellings && sets.onePass.independent;
    case MatchingWay::Chain:
        return true;
    }
    return true;
}

template <typename Unit> MatchingWay chooseWay(const CompiledSets<Unit>& sets)
{
    if (const std::optional<MatchingWay> forced = sets.limits.forcedWay)
        return fits(sets, *forced) ? *forced : MatchingWay::Chain;
    if (sets.anyOtherSpellings)
        return fits(sets, MatchingWay::Segments) ? MatchingWay::Segments : MatchingWay::Chain;
    if (fits(sets, MatchingWay::OneSearch))
        return MatchingWay::OneSearch;
    if (sets.limits.onePass && fits(sets, MatchingWay::OnePass))
        return MatchingWay::OnePass;
    return fits(sets, MatchingWay::Segments) ? MatchingWay::Segments : MatchingWay::Chain;
}

// Applies compiled sets to one text, by the way chosen, and tells which sets matched.
template <typename Unit> class SetApplier
{
public:
    SetApplier(const CompiledSets<Unit>& sets, ReplacementOutcome& outcome, size_t textLength)
        : m_applying(sets, outcome.replacements, outcome.changes.get(), textLength),
          m_outcome(outcome)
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
        m_outcome.way = chooseWay(m_applying.sets);
        switch (m_outcome.way) {
        case MatchingWay::OneSearch:
            changed = applyOneSearch(m_applying, bytes);
            break;
        case MatchingWay::OnePass:
            changed = applyOnePass(m_applying, bytes);
            break;
        case MatchingWay::Segments:
            result = applySegmentedOrChained(text);
            break;
        case MatchingWay::Chain:
            if (!m_applying.sets.finds.empty() || m_applying.sets.anyOtherSpellings)
                result = applyChain(m_applying, text);
            break;
        }
        // Sets can undo each other (a to b, then b to a): only different units are a change
        // (an odd last byte of a UTF-16 file is no unit, and the result does not hold it).
        if (result && QByteArrayView(*result) !=
                          QByteArrayView(bytes).first(qsizetype(length * sizeof(Unit)))) {
            bytes = std::move(*result);
            changed = true;
        }
        markMatches(length);
        collectFoundSpellings();
        m_outcome.patternsChangedNothing = m_applying.tally.patternsChangedNothing;
        ChangeMap* changes = m_applying.changes;
        if (changes && (!changed || !m_applying.trace.following()))
            m_applying.forgetChanges();
        // Kept with the result for as long as it is shown: no room to spare.
        if (changes)
            changes->spans.finish();
        return changed;
    }

private:
    // By segments, unless their work grows beyond that of the plain way; then the plain way,
    // from the start.
    std::optional<QByteArray> applySegmentedOrChained(View<Unit> text)
    {
        const CompiledSets<Unit>& sets = m_applying.sets;
        const double plainWork = sets.searchCost * double(text.size());
        if (std::optional<std::optional<QByteArray>> result =
                applySegments(m_applying, text, sets.limits.segmentWorkInPasses * plainWork))
            return std::move(*result);
        m_outcome.way = MatchingWay::Chain;
        m_applying.tally.forget();
        if (m_applying.changes) {
            m_applying.forgetChanges();
            m_applying.trace.restartFollowing();
        }
        return applyChain(m_applying, text);
    }

    // A set matched when it replaced something; an empty find text, which replaces
    // nothing, is found when the text it meets is not empty.
    void markMatches(size_t originalLength)
    {
        const CompiledSets<Unit>& sets = m_applying.sets;
        qint64 length = qint64(originalLength);
        for (size_t set = 0; set < sets.sets.size(); ++set) {
            const bool emptyFind = sets.sets[set].find && sets.sets[set].find->isEmpty();
            m_outcome.matched[set] =
                emptyFind ? length > 0 : m_applying.tally.replacements[set] > 0;
            length += m_applying.tally.lengthChange[set];
        }
    }

    QString typedFindOf(size_t set) const
    {
        const std::u32string& typed = m_applying.sets.sets[set].spellings->spellings().typed();
        return textOf(typed.data(), typed.size());
    }

    void collectFoundSpellings()
    {
        const std::vector<FoundSpellings>& found = m_applying.tally.found;
        for (size_t set = 0; set < found.size(); ++set) {
            if (found[set].empty())
                continue;
            ReplacementOutcome::FoundTexts texts;
            if (found[set].typed > 0)
                texts.emplace_back(typedFindOf(set), found[set].typed);
            found[set].forEach([&](const std::string& units, qint64 count) {
                texts.emplace_back(decode(QByteArrayView(units.data(), qsizetype(units.size())),
                                          m_applying.sets.encoding),
                                   count);
            });
            m_outcome.spellingsFound.emplace_back(set, std::move(texts));
        }
    }

    Applying<Unit> m_applying;
    ReplacementOutcome& m_outcome;
};

template <typename Unit>
bool applyInUnits(const CompiledSets<Unit>& sets, QByteArray& bytes, ReplacementOutcome& outcome)
{
    // Units are read in place; a buffer that is not aligned for them is copied once.
    if (reinterpret_cast<quintptr>(bytes.constData()) % alignof(Unit) != 0)
        bytes = QByteArray(bytes.constData(), bytes.size());
    return SetApplier<Unit>(sets, outcome, size_t(bytes.size()) / sizeof(Unit)).apply(bytes);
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
