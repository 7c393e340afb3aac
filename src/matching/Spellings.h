#pragma once

#include "matching/CaseForms.h"
#include "matching/FindReplaceSet.h"

#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// What a set with marks (ignore case, keep case, all spellings) finds, in characters: the
// spellings of its words, the replacement that goes with each, and the occurrences of any of
// them in a text.

// The words of an identifier, split at "_", "-" and a change from lower to upper case (an
// upper-case letter followed by a lower-case one begins a word: "HTTPServer" is "HTTP" and
// "Server"; any character but a capital before a capital ends a word: "V2User"); empty
// unless it is a name of letters and digits.
QStringList identifierWords(const QString& text);

// The ways of spelling a name's words that a set of all spellings can be told to leave out
// (the find text as typed is always found). Each word is lower, UPPER or Title:
//  - snake: joined by "_", not every word UPPER (user_id, Mbed_TLS);
//  - screaming: joined by "_", every word UPPER (USER_ID);
//  - camel and pascal: joined by nothing, every word after the first begins with a capital;
//    the first word begins with a small letter (userID, mbedTLS) or a capital (MbedTLS);
//  - kebab: joined by "-";
//  - flat: joined by nothing, every word lower or every word UPPER (mbedtls, MBEDTLS).
enum class SpellingKind { Snake, Screaming, Camel, Pascal, Kebab, Flat };
struct SpellingKindName {
    SpellingKind kind;
    const char* option; // the batch command's and the sets file's word for it
    const char* name;   // as the windows name it
};
inline constexpr std::array<SpellingKindName, 6> SpellingKindNames = {{
    {SpellingKind::Snake, "snake", "snake_case"},
    {SpellingKind::Screaming, "screaming", "SCREAMING_SNAKE_CASE"},
    {SpellingKind::Camel, "camel", "camelCase"},
    {SpellingKind::Pascal, "pascal", "PascalCase"},
    {SpellingKind::Kebab, "kebab", "kebab-case"},
    {SpellingKind::Flat, "flat", "flatcase"},
}};
inline constexpr quint8 bitOf(SpellingKind kind)
{
    return quint8(1u << int(kind));
}
// "snake,camel,pascal"; and back, none for a word that names no kind.
QString spellingKindsText(quint8 kinds);
std::optional<quint8> spellingKindsFrom(const QString& text);

// How an occurrence was found, which says what replaces it: the find text as typed, or
// ignoring case (with the case form keep case puts its replacement in), or the set's words
// each lower, UPPER or Title and joined one way (or any case of them, ignoring case).
using SpellingShape = quint64;

// Names of at most this many words are found word by word.
inline constexpr int MostWordsSpelt = 28;

// A set's find and replace texts as spellings: the find text as typed, and, for a set of all
// spellings whose find text is a name of two words or more and whose replace text is a name
// (or nothing), its words in every case form and join the set takes. Leading and trailing
// "_" stay as typed around every spelling ("_private_name" also finds "_privateName").
class SetSpellings
{
public:
    explicit SetSpellings(const FindReplaceSet& set);

    enum class Join : quint8 { Underscore, Hyphen, Nothing };
    // The set's words joined one way, folded: where any spelling of that join may be.
    struct Key {
        std::u32string folded;
        Join join;
    };
    const std::vector<Key>& keys() const { return m_keys; }
    // The characters a spelling of the key can hold at each place: a word's character in lower,
    // upper or title case, the rest as they are.
    std::vector<std::vector<char32_t>> alternativesOf(const Key& key) const;
    const std::u32string& typed() const { return m_typed; }
    bool ignoresCase() const { return m_ignoreCase; }

    // The shape of what a key found (its characters in the text), when its words are each
    // lower, UPPER or Title and joined as a kind the set takes: none otherwise.
    std::optional<SpellingShape> wordsShape(const char32_t* found, const Key& key) const;
    static SpellingShape typedShape();
    // The find text as typed found ignoring case, its replacement put in `form`; and back.
    static SpellingShape foldedShape(CaseForm form);
    static std::optional<CaseForm> caseFormOfFolded(SpellingShape shape);
    SpellingShape foldedShape(const char32_t* found, size_t length) const;
    SpellingShape foldedShape(const char32_t* found, const Key& key) const;

    QString replacementOf(SpellingShape shape) const;
    // "as camelCase", "ignoring case, put in Title case"; empty when found as typed.
    QString describe(SpellingShape shape) const;
    // The spellings it finds, the find text as typed first, up to `most` of them; `total`
    // learns how many there are (or at least, past many).
    QStringList spellingTexts(qsizetype most, qsizetype& total) const;
    // The plainest spelling of a kind ("mbedTls" for camel); empty for a set of no words to
    // spell.
    QString plainest(SpellingKind kind) const;
    // Every text it can put in, or the pieces of them, for checking that an encoding can
    // hold them.
    QStringList replacementTexts() const;

private:
    struct Name {
        QString prefix, suffix;
        QStringList words;
    };
    static std::optional<Name> nameOf(const QString& text);
    QString joined(const QStringList& words, Join join, const Name& name) const;
    QString replaceWord(qsizetype word, int form) const;

    FindReplaceSet m_set;
    std::u32string m_typed;
    bool m_ignoreCase = false;
    Name m_find;
    Name m_replace;
    std::vector<Key> m_keys;
    std::vector<size_t> m_wordLengths; // in characters
    // Each character of the words as typed, and its lower, upper and title case forms: a word
    // spelt otherwise holds these alone (a long "ſ" is no spelling of "s").
    std::vector<std::array<char32_t, 3>> m_wordCharacters;
};

// Whether the set finds anything but its find text as typed (a set of all spellings whose
// find text is one word finds only itself).
bool findsMoreThanItsText(const FindReplaceSet& set);

// Whether a set may put in exactly what it replaces somewhere (its replace text is its find
// text, or, with its marks, one of the forms the find text is found in): only then can one of
// its replacements change nothing by itself.
bool mayPutInWhatWasThere(const FindReplaceSet& set);

// Every replace text (or piece of one) the set can put in, for checking that an encoding can
// hold them.
QStringList replacementsOf(const FindReplaceSet& set);
