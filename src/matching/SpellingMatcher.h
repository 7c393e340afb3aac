#pragma once

#include "matching/PatternMatcher.h"
#include "matching/Spellings.h"

#include <memory>

// How a marked set found `found` (an occurrence of it): which of its spellings, whether its
// case was ignored, and in which case its replacement was put in ("as PascalCase", "ignoring
// case, put in UPPER CASE"); empty for a set without marks or found just as typed.
QString howFound(const FindReplaceSet& set, const QString& found);

// Finds a marked set's occurrences in a text of characters, left to right and without
// overlap. At a place, the find text as typed comes first, then its words spelt otherwise,
// then (with ignore case or keep case) either found ignoring case.
class SpellingMatcher
{
public:
    explicit SpellingMatcher(const FindReplaceSet& set);
    // Its forms point into its own spellings.
    SpellingMatcher(const SpellingMatcher&) = delete;
    SpellingMatcher& operator=(const SpellingMatcher&) = delete;

    const SetSpellings& spellings() const { return m_spellings; }
    // What a survey of the text looks for: each text, and whether it may be found in any case
    // or (by character) as one of `alternatives` when there are any.
    struct Searched {
        std::u32string text;
        bool anyCase;
        std::vector<std::vector<char32_t>> alternatives;
    };
    std::vector<Searched> searchedTexts() const;
    // Whether occurrences() reads the text folded.
    bool readsFolded() const { return m_readsFolded; }

    struct Occurrence {
        size_t begin; // in characters
        size_t end;
        SpellingShape shape;
        // A pattern's replacement, made for each match (`shape` is then of no use).
        std::optional<QString> replacement = {};
    };
    // A set of a regular expression: its matches are found by the pattern, in the text's own
    // units (occurrences() finds none).
    const PatternMatcher* pattern() const { return m_pattern.get(); }
    // `accept(begin, end)` may refuse an occurrence (a set of whole words); the search then
    // goes on from the next character.
    // `folded` holds the text's characters folded (foldCase) when readsFolded().
    // Only occurrences that begin before `beginsBefore` are looked for (the characters
    // after it are what they may reach into).
    void occurrences(const std::vector<char32_t>& text, const std::vector<char32_t>& folded,
                     const std::function<bool(size_t, size_t)>& accept,
                     std::vector<Occurrence>& found, size_t beginsBefore = size_t(-1)) const;
    // The most characters an occurrence has.
    size_t longestFind() const { return m_longestFind; }

private:
    struct Form {
        std::vector<char32_t> find; // as typed; empty for a key
        std::vector<char32_t> folded;
        const SetSpellings::Key* key = nullptr;
    };
    std::optional<Occurrence> at(const std::vector<char32_t>& text,
                                 const std::vector<char32_t>& folded, size_t place,
                                 const std::function<bool(size_t, size_t)>& accept,
                                 const std::vector<std::vector<char>>& starts) const;

    SetSpellings m_spellings;
    std::unique_ptr<PatternMatcher> m_pattern; // a set of a regular expression
    std::vector<Form> m_forms;
    bool m_ignoreCase;
    bool m_readsFolded;
    size_t m_longestFind = 0;
    std::vector<char32_t> m_firstExact;
    std::vector<char32_t> m_firstFolded;
};

// What replaces `found` when it is an occurrence of the matcher's set, whole; none otherwise.
std::optional<QString> replacementFor(const SpellingMatcher& matcher, const QString& found);
