#include "matching/PreparedSets.h"

#include "matching/ways/CompiledSets.h"
#include "matching/ways/OnePass.h"
#include "matching/ways/SegmentedRun.h"
#include "matching/ways/SetChain.h"

#include <memory>

namespace
{

using namespace matching;

// Applies compiled sets to one text, choosing the way that gives the chain's result soonest:
// sets that find other spellings than their find texts go by segments found by keys, or
// the plain way; one set is one search; sets that cannot interact go in one pass
// (OnePass); many sets go by segments with the automaton (SegmentedRun), unless the sets change the
// text nearly everywhere; a few go the plain way.
template <typename Unit> class SetApplier
{
public:
    SetApplier(const CompiledSets<Unit>& sets, ReplacementOutcome& outcome, size_t textLength)
        : m_applying(sets, outcome.replacements, outcome.changes.get(), textLength),
          m_matched(outcome.matched)
    {
    }

    // Applies the sets to the units in `bytes`, which then hold the new text; false when the
    // sets leave the text as it was. A buffer that no one else shares is worked in place
    // where that can be done.
    bool apply(QByteArray& bytes)
    {
        const CompiledSets<Unit>& sets = m_applying.sets;
        const View<Unit> text = view<Unit>(bytes);
        const size_t length = text.size();
        SetChain<Unit> chain(m_applying);
        std::optional<QByteArray> result;
        bool changed = false;
        if (sets.anyOtherSpellings)
            result = sets.survey() ? applySegmentedOrChained(text, chain) : chain.apply(text);
        else if (sets.finds.size() == 1 && sets.setsOfFind[0].size() == 1)
            changed = chain.applyOne(bytes);
        else if (sets.onePass.independent && sets.limits.onePass)
            changed = OnePass<Unit>(m_applying).apply(bytes);
        else if (sets.survey())
            result = applySegmentedOrChained(text, chain);
        else if (!sets.finds.empty())
            result = chain.apply(text);
        // Sets can undo each other (a to b, then b to a): only different units are a change
        // (an odd last byte of a UTF-16 file is no unit, and the result does not hold it).
        if (result && QByteArrayView(*result) !=
                          QByteArrayView(bytes).first(qsizetype(length * sizeof(Unit)))) {
            bytes = std::move(*result);
            changed = true;
        }
        markMatches(length);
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
    std::optional<QByteArray> applySegmentedOrChained(View<Unit> text, SetChain<Unit>& chain)
    {
        const CompiledSets<Unit>& sets = m_applying.sets;
        const double plainWork = sets.searchCost * double(text.size());
        SegmentedRun<Unit> run(sets, *sets.survey(), m_applying.tally, text,
                               sets.limits.segmentWorkInPasses * plainWork,
                               m_applying.tracing() ? &m_applying.trace : nullptr,
                               m_applying.changes);
        std::optional<QByteArray> result = run.run();
        if (!run.gaveUp())
            return result;
        m_applying.tally.forget();
        if (m_applying.changes) {
            m_applying.forgetChanges();
            m_applying.trace.restartFollowing();
        }
        return chain.apply(text);
    }

    // A set matched when it replaced something; an empty find text, which replaces
    // nothing, is found when the text it meets is not empty.
    void markMatches(size_t originalLength)
    {
        const CompiledSets<Unit>& sets = m_applying.sets;
        qint64 length = qint64(originalLength);
        for (size_t set = 0; set < sets.sets.size(); ++set) {
            const bool emptyFind = sets.sets[set].find && sets.sets[set].find->isEmpty();
            m_matched[set] = emptyFind ? length > 0 : m_applying.tally.replacements[set] > 0;
            length += m_applying.tally.lengthChange[set];
        }
    }

    Applying<Unit> m_applying;
    std::vector<char>& m_matched;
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
