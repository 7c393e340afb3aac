#pragma once

#include "matching/FindReplaceSet.h"

#include <QStringList>
#include <array>

// The marks a set can carry, each spelt once, here, for every place that shows or reads
// them: the set lists' context menu, the letter boxed beside a set and what a screen reader
// says of it, the tag of a sets file's third piece, and the batch command's option with its
// help. A new mark is a line here and its matcher.
struct SetMark {
    bool FindReplaceSet::*flag;
    const char* menuText;
    char16_t letter;
    const char* spoken;
    const char* fileTag;
    const char* option;
    const char* help; // lines divided by "\n"
};

inline constexpr std::array<SetMark, 5> SetMarks = {{
    {&FindReplaceSet::wholeWords, "Whole Words Only", u'W', "whole words", "#whole-words",
     "--whole-words",
     "every set replaces only whole words: occurrences with no\n"
     "letter, digit, combining mark or \"_\" just before or after\n"
     "(in a sets file, a line \"find,replace,#whole-words\" marks\n"
     "one set)"},
    {&FindReplaceSet::ignoreCase, "Ignore Case", u'I', "ignore case", "#ignore-case",
     "--ignore-case",
     "every set finds its text whatever its case (colour finds\n"
     "Colour and COLOUR); the replace text goes in as typed\n"
     "(#ignore-case in a sets file)"},
    {&FindReplaceSet::keepCase, "Keep Case", u'K', "keep case", "#keep-case", "--keep-case",
     "as --ignore-case, and the replace text takes the case of\n"
     "what it replaces: all lower, ALL UPPER or Title\n"
     "(#keep-case)"},
    {&FindReplaceSet::allSpellings, "All Spellings", u'S', "all spellings", "#all-spellings",
     "--all-spellings",
     "a find text of several words also finds its words spelt\n"
     "otherwise: each lower, UPPER or Title, joined by _ or - or\n"
     "a capital, or run together (user_id finds USER_ID, userId,\n"
     "UserID, user-id, userid), each replaced by the replace\n"
     "text's words spelt the same way (#all-spellings; marks in a\n"
     "sets file are divided by spaces: find,replace,#whole-words\n"
     "#keep-case)"},
    {&FindReplaceSet::regex, "Regular Expression", u'R', "regular expression", "#regex", "--regex",
     "every find text is a regular expression in Perl's syntax,\n"
     "over the whole text (^ and $ at its ends, . no line feed\n"
     "unless (?m) or (?s) says so); the replace text may hold\n"
     "$0, $1..$99, ${name}, $$, \\n, \\r, \\t and \\\\ (#regex)"},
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

// The marks' tags as a sets file holds them: "\"#whole-words\", ... and \"#all-spellings\"".
inline QString markTagsText()
{
    QStringList tags;
    for (const SetMark& mark : SetMarks)
        tags << u'"' + QString::fromLatin1(mark.fileTag) + u'"';
    return tags.mid(0, tags.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           tags.last();
}
