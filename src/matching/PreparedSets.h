#pragma once

#include "matching/ChangeMap.h"
#include "matching/FindReplaceSet.h"
#include "matching/MatchingLimits.h"
#include "text/EncodedText.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

struct ReplacementOutcome {
    // The new text, in the encoding it was given in; in UTF-16 LE when a set put in a
    // character that encoding cannot represent (`representable` is then false).
    EncodedText text;
    bool representable = true;
    // Whether the new text's bytes differ from the old ones (sets can undo each other).
    bool changed = false;
    // Whether each set's find text occurred in the text that set worked on, and how many
    // times it was replaced there (an empty find text replaces nothing).
    std::vector<char> matched;
    std::vector<qint64> replacements;
    // Where the sets changed the text, when asked for and the text changed; its spans are
    // in units of `text` (the odd last byte of a UTF-16 text is no unit).
    std::shared_ptr<ChangeMap> changes;
    // What each set that finds other spellings found, each text with how many times: by set,
    // for the sets that found any.
    using FoundTexts = std::vector<std::pair<QString, qint64>>;
    std::vector<std::pair<size_t, FoundTexts>> spellingsFound;
    // Replacements of patterns that put back exactly what they matched (told apart from the
    // changes when those are not followed).
    qint64 patternsChangedNothing = 0;
    // The way that applied the sets (segments given up for the chain: the chain).
    MatchingWay way = MatchingWay::Chain;
};

// The sets of a run, ready to be applied to many texts: what depends only on the sets (their
// texts in each encoding, the automaton that finds them) is made once.
class PreparedSets
{
public:
    explicit PreparedSets(FindReplaceSets sets, MatchingLimits limits = {});
    ~PreparedSets();
    PreparedSets(const PreparedSets&) = delete;
    PreparedSets& operator=(const PreparedSets&) = delete;

    const FindReplaceSets& list() const { return m_sets; }
    // Applies the sets; see applySets. With `traceChanges`, the outcome says where the
    // changes are.
    ReplacementOutcome apply(EncodedText text, bool traceChanges = false) const;

private:
    struct Compiled;
    Compiled& compiled(Encoding encoding) const;

    FindReplaceSets m_sets;
    MatchingLimits m_limits;
    // Made when a text of that encoding first comes, by whichever thread brings it.
    mutable std::array<std::unique_ptr<Compiled>, 4> m_compiled;
    mutable std::array<std::once_flag, 4> m_compiledOnce;
};

// Applies the sets, in order, to a text: every occurrence of a set's find text is replaced,
// left to right and without overlap, exactly (or as its marks say); each set works on the
// previous set's output and never rescans what it inserted itself. An empty find text
// changes nothing and counts as found in a non-empty text. A text handed over (moved) may
// be changed in place, which saves a copy of it.
ReplacementOutcome applySets(EncodedText text, const FindReplaceSets& sets);
