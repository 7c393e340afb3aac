#pragma once

#include "EncodedText.h"
#include "FindReplaceSet.h"

#include <vector>

struct ReplacementOutcome {
    // The new text, in the encoding it was given in; in UTF-16 LE when a set put in a
    // character that encoding cannot represent (`representable` is then false).
    EncodedText text;
    bool representable = true;
    // Whether each set's find text occurred in the text that set worked on.
    std::vector<char> matched;
};

// Applies the sets, in order, to a text: every occurrence of a set's find text is replaced,
// left to right and without overlap, exactly and case-sensitively; each set works on the
// previous set's output and never rescans what it inserted itself. An empty find text
// changes nothing and counts as found in a non-empty text.
ReplacementOutcome applySets(const EncodedText& text, const FindReplaceSets& sets);
