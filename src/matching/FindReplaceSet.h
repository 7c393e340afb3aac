#pragma once

#include <QList>
#include <QString>

// One find-and-replace pair, exactly as entered; either text may be empty. Its marks:
//  - whole words: only occurrences with no word character (see isWordCharacter) just before
//    or just after them;
//  - ignore case: the find text matches whatever its case (simple case folding, one
//    character to one); the replace text goes in as typed;
//  - keep case: as ignore case, and the replace text takes the case of what it replaces
//    (all lower, ALL UPPER or Title; any other mix as typed);
//  - all spellings: a find text of several words also finds its words spelt otherwise
//    (each lower, UPPER or Title, joined by "_", "-" or a capital, or run together), each
//    replaced by the replace text's words spelt the same way; `spellingKinds` says which
//    ways it takes (see SpellingKind).
// Every way of spelling a name's words (see SpellingKind), one bit each.
inline constexpr quint8 AllSpellingKinds = 0x3F;

struct FindReplaceSet {
    QString find;
    QString replace;
    bool wholeWords = false;
    bool ignoreCase = false;
    bool keepCase = false;
    bool allSpellings = false;
    quint8 spellingKinds = AllSpellingKinds;
    // The find text is a regular expression (see PatternMatcher).
    bool regex = false;

    bool ignoresCase() const { return ignoreCase || keepCase; }

    friend bool operator==(const FindReplaceSet&, const FindReplaceSet&) = default;
};

using FindReplaceSets = QList<FindReplaceSet>;
