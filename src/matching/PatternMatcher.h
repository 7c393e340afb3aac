#pragma once

#include "matching/FindReplaceSet.h"
#include "text/Encoding.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A set whose find text is a regular expression in Perl's syntax (PCRE2, with its JIT), over
// a text's characters. The whole text is one subject, as `perl -0777` reads it: "^" and "$"
// match at its start and end ("$" also before a last line feed) and "." matches no line feed,
// unless the pattern says otherwise ((?m), (?s)). The replace text may hold $0, $1..$99,
// ${name}, $$, and \n, \r, \t, \\.

// Why a pattern or its replace text cannot be used: the library's words and the place
// ("missing closing parenthesis at character 3"); none when it can.
std::optional<QString> patternProblem(const FindReplaceSet& set);

// A pattern that needed more steps than a match may take on some text (it backtracks without
// end there): the text is left as it was.
class PatternTooCostly : public std::runtime_error
{
public:
    PatternTooCostly() : std::runtime_error("pattern too costly") {}
};

// A pattern put in a character that the text's encoding cannot hold (a group's text put in
// upper case by keep case): the text is left as it was.
class ReplacementNotRepresentable : public std::runtime_error
{
public:
    ReplacementNotRepresentable() : std::runtime_error("replacement not representable") {}
};

// A text with a character that is no character (half of a UTF-16 pair alone), which a
// pattern cannot read: the text is left as it was.
class PatternCannotRead : public std::runtime_error
{
public:
    PatternCannotRead() : std::runtime_error("pattern cannot read text") {}
};

// The replace text's literal pieces, escapes read (what it puts in besides groups), and the
// replacement of every match when it holds no group and no case is kept; none otherwise.
QStringList replacementLiterals(const QString& replace);
std::optional<QString> constantReplacementOf(const FindReplaceSet& set);

class PatternMatcher
{
public:
    // The set's pattern must have no problem (see patternProblem).
    explicit PatternMatcher(const FindReplaceSet& set);
    ~PatternMatcher();
    PatternMatcher(const PatternMatcher&) = delete;
    PatternMatcher& operator=(const PatternMatcher&) = delete;

    struct Match {
        size_t begin; // in units
        size_t end;
        // None when the replacement is the same for every match (constantReplacementOf).
        std::optional<QString> replacement;
    };
    // Every match in a text's own units (bytes of UTF-8 or Windows-1252, UTF-16 units in the
    // byte order the text stores them), left to right, none overlapping; an empty match
    // replaces, then the search goes on a character later, as Perl's does. `accept(begin,
    // end)` may refuse a match (whole words): the search then goes on from the character after
    // its start. No text is decoded whole, and each match is handed on as it is found, none
    // kept. Throws PatternTooCostly, and PatternCannotRead.
    using Found = std::function<void(Match&&)>;
    void matchesIn(const quint8* units, size_t count, Encoding encoding,
                   const std::function<bool(size_t, size_t)>& accept, const Found& found) const;
    void matchesIn(const quint16* units, size_t count, Encoding encoding,
                   const std::function<bool(size_t, size_t)>& accept, const Found& found) const;

    // A compiled pattern of one code unit width (PatternMatcher.cpp's own).
    template <int Width> struct Search;

private:
    struct Compiled;
    struct Piece {
        QString literal;
        int group = -1; // a group's number, or -1 for the literal
    };
    // The replacement of a match, `groupText(n)` giving a group's text (none when it took no
    // part), `matched` what matched.
    QString replacementOf(const std::function<std::optional<QString>(int)>& groupText,
                          int groupCount, const QString& matched) const;
    template <int Width>
    void matchUnits(const void* subject, size_t length,
                    const std::function<bool(size_t, size_t)>& accept, const Found& found) const;

    std::unique_ptr<Compiled> m_compiled;
    std::vector<Piece> m_pieces;
    bool m_keepCase;
    bool m_constant = false;
};
