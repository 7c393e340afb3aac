#pragma once

#include <QString>
#include <string>
#include <vector>

// Characters and their case: folding for finding, and the case forms a replacement is put in.

// One character as a text (a byte-order mark too, which QString::fromUcs4 would drop).
QString characterText(char32_t character);
// The characters of a text, and a text of characters.
std::u32string charactersOf(const QString& text);
QString textOf(const char32_t* characters, size_t count);

// Unicode's simple case folding: one character to one (so "ß" does not find "SS").
char32_t foldCase(char32_t character);

// The characters whose simple case folding is `character`'s, `character` among them.
std::vector<char32_t> caseVariantsOf(char32_t character);

// A text with every character folded (the same number of characters).
QString foldCase(const QString& text);

// Every character of a text folded, into `folded`.
void foldCase(const std::vector<char32_t>& text, std::vector<char32_t>& folded);

// Upper case here takes in the title-case digraphs ("ǅ"): they begin a word as a capital does.
bool isCapital(char32_t character);
bool isSmall(char32_t character);

// The case of a found text that keep case gives its replacement: all lower, ALL UPPER, Title
// (its first letter upper, the rest lower; also a single capital), or Title Words (words
// divided by spaces, each Title: "New York"); any other mix, as typed.
enum class CaseForm { AsTyped, Lower, Upper, Title, TitleWords };
inline constexpr int CaseForms = 5;
CaseForm caseFormOf(const char32_t* found, size_t length);

// A text put in a case form. Lower case ends a word's capital sigma as "ς"; upper case maps
// fully ("ß" is "SS", as in print); Title is made from lower case, its first letter or digit
// put in title case (marks before it stay: "_xY" is "_Xy").
QString inCase(const QString& text, CaseForm form);
// `replace` in the case of `found`.
QString inCaseOf(const QString& replace, const QString& found);
