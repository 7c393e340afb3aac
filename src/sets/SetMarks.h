#pragma once

#include "matching/FindReplaceSet.h"

#include <QStringList>
#include <array>

// The marks a set can carry, as the set lists show them: the entry of their context menu,
// the letter boxed beside the set, and what a screen reader says of it.
struct SetMark {
    const char* menuText;
    char16_t letter;
    const char* spoken;
    bool FindReplaceSet::*flag;
};

inline constexpr std::array<SetMark, 4> SetMarks = {{
    {"Whole Words Only", u'W', "whole words", &FindReplaceSet::wholeWords},
    {"Ignore Case", u'I', "ignore case", &FindReplaceSet::ignoreCase},
    {"Keep Case", u'K', "keep case", &FindReplaceSet::keepCase},
    {"All Spellings", u'S', "all spellings", &FindReplaceSet::allSpellings},
}};

// The letters of a set's marks, in the order above ("WK").
inline QString markLetters(const FindReplaceSet& set)
{
    QString letters;
    for (const SetMark& mark : SetMarks) {
        if (set.*(mark.flag))
            letters += QChar(mark.letter);
    }
    return letters;
}

// "whole words, keep case"; empty without marks.
inline QString spokenMarks(const FindReplaceSet& set)
{
    QStringList spoken;
    for (const SetMark& mark : SetMarks) {
        if (set.*(mark.flag))
            spoken << QString::fromLatin1(mark.spoken);
    }
    return spoken.join(QStringLiteral(", "));
}
