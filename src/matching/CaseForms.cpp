/*
 * Converts between QString and UTF-32, folds case for finding, and finds and applies the case form
 * a replacement takes from the text it replaces. caseVariantsOf builds, on its first call, a table
 * from each shared folded form to the characters that fold to it. caseFormOf reads the cased
 * characters of a found text into one of five forms; inCase puts a text in a form, with lowered
 * ending a word's capital sigma and titled building on lowered; inCaseOf chains the two.
 */
#include "matching/CaseForms.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <mutex>
#include <unordered_map>

QString characterText(char32_t character)
{
    return textOf(&character, 1);
}

std::u32string charactersOf(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    return std::u32string(characters.begin(), characters.end());
}

QString textOf(const char32_t* characters, size_t count)
{
    QString text;
    text.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        const char32_t c = characters[i];
        // Characters above U+FFFF take a surrogate pair, so the text may end with more units than
        // were reserved.
        if (QChar::requiresSurrogates(c))
            text += QChar(QChar::highSurrogate(c)), text += QChar(QChar::lowSurrogate(c));
        else
            text += QChar(char16_t(c));
    }
    return text;
}

char32_t foldCase(char32_t character)
{
    return QChar::toCaseFolded(character);
}

std::vector<char32_t> caseVariantsOf(char32_t character)
{
    // The characters of each folded form that more than one character has, made once.
    static std::unordered_map<char32_t, std::vector<char32_t>> sharing;
    static std::once_flag made;
    std::call_once(made, [] {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const char32_t folded = foldCase(c);
            // Surrogate code points are left out; a character that folds to itself gets in only as
            // the folded form of others, appended after them: 'k' holds 'K', the Kelvin sign and
            // then 'k'.
            if (folded != c && (c < 0xD800 || c > 0xDFFF))
                sharing[folded].push_back(c);
        }
        for (auto& [folded, characters] : sharing)
            characters.push_back(folded);
    });
    const auto found = sharing.find(foldCase(character));
    // A character that shares its fold with no other is its only variant.
    if (found == sharing.end())
        return {character};
    return found->second;
}

QString foldCase(const QString& text)
{
    // Unit by unit, in place: a character folds to one of the same length in UTF-16.
    QString out = text;
    QChar* units = out.data();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t unit = units[i].unicode();
        // ASCII folds by shifting A to Z up by 32, without a lookup.
        if (unit < 0x80) {
            if (unit >= 'A' && unit <= 'Z')
                units[i] = QChar(char16_t(unit + 32));
            continue;
        }
        // A pair is folded as one character and written back as a pair; an unpaired surrogate
        // falls through and folds as a single unit.
        if (units[i].isHighSurrogate() && i + 1 < out.size() && units[i + 1].isLowSurrogate()) {
            const char32_t folded = foldCase(QChar::surrogateToUcs4(units[i], units[i + 1]));
            units[i] = QChar(QChar::highSurrogate(folded));
            units[i + 1] = QChar(QChar::lowSurrogate(folded));
            ++i;
            continue;
        }
        units[i] = QChar(char16_t(foldCase(char32_t(unit))));
    }
    return out;
}

void foldCase(const std::vector<char32_t>& text, std::vector<char32_t>& folded)
{
    folded.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        folded[i] = text[i] < 0x80 ? (text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i])
                                   : foldCase(text[i]);
}

bool isCapital(char32_t c)
{
    return QChar::isUpper(c) || QChar::isTitleCase(c);
}

bool isSmall(char32_t c)
{
    return QChar::isLower(c);
}

namespace
{

bool isSpace(char32_t c)
{
    return QChar::isSpace(c);
}

// Each word divided by spaces Title, and two words or more with case: "New York".
bool isTitleWords(const char32_t* found, size_t length)
{
    int titled = 0;
    for (size_t begin = 0; begin < length;) {
        if (isSpace(found[begin])) {
            ++begin;
            continue;
        }
        size_t end = begin;
        bool seenCased = false;
        for (; end < length && !isSpace(found[end]); ++end) {
            const bool capital = isCapital(found[end]);
            // Within a word the first cased character must be a capital and none after it may be:
            // "New York" passes, "New york" and "NEw York" fail.
            if (capital && seenCased)
                return false;
            if (!seenCased && isSmall(found[end]))
                return false;
            seenCased = seenCased || capital;
        }
        // Words with no cased character count for nothing: "New 42" has one titled word and is not
        // TitleWords.
        titled += seenCased ? 1 : 0;
        begin = end;
    }
    return titled >= 2;
}

constexpr char32_t CapitalSigma = 0x03A3;
constexpr char32_t FinalSigma = 0x03C2;

bool isCased(char32_t c)
{
    return isCapital(c) || isSmall(c);
}

// Unicode's final sigma: a capital sigma after a cased letter and before none is "ς".
bool endsAWord(const std::u32string& characters, size_t at)
{
    return at > 0 && isCased(characters[at - 1]) &&
           (at + 1 == characters.size() || !isCased(characters[at + 1]));
}

QString lowered(const QString& text)
{
    // Without a capital sigma the whole text lowers in one call.
    if (!text.contains(QChar(CapitalSigma)))
        return text.toLower();
    const std::u32string characters = charactersOf(text);
    QString out;
    for (size_t i = 0; i < characters.size(); ++i) {
        // Any other capital sigma lowers to "σ": "ΟΔΟΣ" becomes "οδος".
        out += characters[i] == CapitalSigma && endsAWord(characters, i)
                   ? characterText(FinalSigma)
                   : characterText(characters[i]).toLower();
    }
    return out;
}

QString titled(const QString& text)
{
    std::u32string characters = charactersOf(lowered(text));
    const auto first = std::find_if(characters.begin(), characters.end(),
                                    [](char32_t c) { return QChar::isLetterOrNumber(c); });
    // With no letter or digit the text is only lowered.
    if (first == characters.end())
        return text.toLower();
    *first = QChar::toTitleCase(*first);
    return textOf(characters.data(), characters.size());
}

QString eachWordTitled(const QString& text)
{
    QString out;
    QString word;
    // Each space is kept and ends a word; two spaces in a row title an empty word, which adds
    // nothing. "new YORK" becomes "New York".
    for (const QChar c : text) {
        if (c.isSpace()) {
            out += titled(word) + c;
            word.clear();
        } else {
            word += c;
        }
    }
    return out + titled(word);
}

} // namespace

CaseForm caseFormOf(const char32_t* found, size_t length)
{
    bool anyUpper = false;
    bool anyLower = false;
    bool upperAfterFirst = false;
    bool firstIsUpper = false;
    bool seenCased = false;
    for (size_t i = 0; i < length; ++i) {
        const bool upper = isCapital(found[i]);
        const bool lower = isSmall(found[i]);
        if (!upper && !lower)
            continue;
        if (!seenCased)
            firstIsUpper = upper;
        else if (upper)
            upperAfterFirst = true;
        seenCased = true;
        anyUpper = anyUpper || upper;
        anyLower = anyLower || lower;
    }
    // The order of these checks decides: a single capital ("A") is Title rather than Upper;
    // "HELLO", with capitals after the first, falls through to Upper; "New York" reaches
    // isTitleWords; a text with no cased character, such as "42", ends as AsTyped.
    if (!anyUpper && anyLower)
        return CaseForm::Lower;
    if (firstIsUpper && !upperAfterFirst)
        return CaseForm::Title;
    if (anyUpper && !anyLower)
        return CaseForm::Upper;
    return isTitleWords(found, length) ? CaseForm::TitleWords : CaseForm::AsTyped;
}

QString inCase(const QString& text, CaseForm form)
{
    switch (form) {
    case CaseForm::Lower:
        return lowered(text);
    case CaseForm::Upper:
        return text.toUpper();
    case CaseForm::Title:
        return titled(text);
    case CaseForm::TitleWords:
        return eachWordTitled(text);
    case CaseForm::AsTyped:
        break;
    }
    return text;
}

// Found "Hello" makes replace "world" into "World".
QString inCaseOf(const QString& replace, const QString& found)
{
    const std::u32string characters = charactersOf(found);
    return inCase(replace, caseFormOf(characters.data(), characters.size()));
}
