#pragma once

#include "matching/FindReplaceSet.h"

#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a set with marks (ignore case, keep case, all spellings) finds, in characters: its
// spellings, each a find text and the replace text that goes with it, and the occurrences
// of any of them in a text.

// One character as a text (a byte-order mark too, which QString::fromUcs4 would drop).
QString characterText(char32_t character);

// Unicode's simple case folding: one character to one (so "ß" does not find "SS").
char32_t foldCase(char32_t character);

// The characters whose simple case folding is `character`'s, `character` among them.
std::vector<char32_t> caseVariantsOf(char32_t character);

// A text with every character folded (the same number of characters).
QString foldCase(const QString& text);

// Every character of a text folded, into `folded`.
void foldCase(const std::vector<char32_t>& text, std::vector<char32_t>& folded);

// Whether a set may put in exactly what it replaces somewhere (its replace text is its find
// text, or, with its marks, one of the forms the find text is found in): only then can one of
// its replacements change nothing by itself.
bool mayPutInWhatWasThere(const FindReplaceSet& set);

// The words of an identifier, split at "_", "-" and a change from lower to upper case (an
// upper-case letter followed by a lower-case one begins a word: "HTTPServer" is "HTTP" and
// "Server"); empty unless it is a name of letters and digits in one of the five spellings.
QStringList identifierWords(const QString& text);

// The case of a text that keep case gives its replacement: all lower, ALL UPPER or Title (its
// first letter upper, the rest lower; also a single capital); any other mix, as typed.
enum class CaseForm { AsTyped, Lower, Upper, Title };
inline constexpr int CaseForms = 4;
CaseForm caseFormOf(const char32_t* found, size_t length);
QString inCase(const QString& replace, CaseForm form);
// `replace` in the case of `found`.
QString inCaseOf(const QString& replace, const QString& found);

struct Spelling {
    QString find;
    QString replace;
};

// The set's find text as typed, then, with all spellings, its other spellings of the same
// words: snake_case, SCREAMING_SNAKE_CASE, camelCase, PascalCase, kebab-case, each with the
// same spelling of the replace text. A spelling whose find text an earlier one has is left
// out: the earlier one wins.
std::vector<Spelling> spellingsOf(const FindReplaceSet& set);

// Whether the set finds anything but its find text as typed (a set of all spellings whose
// find text is one word finds only itself).
bool findsMoreThanItsText(const FindReplaceSet& set);

// How a marked set found `found` (an occurrence of it): which of its spellings, whether its
// case was ignored, and in which case its replacement was put in ("as PascalCase, ignoring
// case, put in UPPER CASE"); empty for a set without marks or found just as typed.
QString howFound(const FindReplaceSet& set, const QString& found);

// Every replace text the set can put in, for checking that an encoding can hold them.
QStringList replacementsOf(const FindReplaceSet& set);

// Finds a marked set's occurrences in a text of characters, left to right and without
// overlap. At a place, a spelling found with its case as typed comes first, then one found
// ignoring case (with ignore case or keep case), each in the order of the spellings.
class SpellingMatcher
{
public:
    explicit SpellingMatcher(const FindReplaceSet& set);

    // The characters of each spelling's find text, and whether its case is ignored.
    std::vector<std::u32string> findTexts() const;
    bool ignoresCase() const { return m_ignoreCase; }
    // The replace text of each spelling, in each case form (indexed by CaseForm; only as
    // typed without keep case).
    std::vector<std::array<QString, CaseForms>> replaceTexts() const;

    struct Occurrence {
        size_t begin; // in characters
        size_t end;
        size_t spelling;   // which spelling was found
        CaseForm caseForm; // the case its replacement takes
    };
    // `accept(begin, end)` may refuse an occurrence (a set of whole words); the search then
    // goes on from the next character.
    // `folded` holds the text's characters folded (foldCase) when case is ignored.
    // Only occurrences that begin before `beginsBefore` are looked for (the characters
    // after it are what they may reach into).
    void occurrences(const std::vector<char32_t>& text, const std::vector<char32_t>& folded,
                     const std::function<bool(size_t, size_t)>& accept,
                     std::vector<Occurrence>& found, size_t beginsBefore = size_t(-1)) const;
    // The most characters a spelling's find text has.
    size_t longestFind() const { return m_longestFind; }

private:
    // `starts`: by spelling, exact then folded, where each begins (long find texts), or
    // empty to compare at the place.
    std::optional<Occurrence> at(const std::vector<char32_t>& text,
                                 const std::vector<char32_t>& folded, size_t place,
                                 const std::function<bool(size_t, size_t)>& accept,
                                 const std::vector<std::vector<char>>& starts) const;

    struct Form {
        std::vector<char32_t> find;
        std::vector<char32_t> foldedFind;
        std::array<QString, CaseForms> replaces;
    };
    std::vector<Form> m_forms;
    bool m_ignoreCase;
    bool m_keepCase;
    size_t m_longestFind = 0;
    std::vector<char32_t> m_firstCharacters; // folded when case is ignored
};
