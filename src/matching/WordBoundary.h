#pragma once

#include "matching/UnitSearch.h"
#include "text/Encoding.h"

#include <QtEndian>
#include <optional>
#include <vector>

// Whether an occurrence in a text of code units stands as a whole word: the character just
// before it and the one just after it, where there are any, are not word characters
// (isWordCharacter). Characters are read in the text's own encoding: a Windows-1252 byte,
// a UTF-8 sequence, a UTF-16 unit or surrogate pair (units as the text stores them, so a
// big-endian text's units read byte-swapped). Bytes that form no character are no word.
namespace words
{

inline char16_t unitValue(quint16 stored, Encoding encoding)
{
    return encoding == Encoding::Utf16BE ? qbswap(stored) : char16_t(stored);
}

// The UTF-8 character that starts at `at`, when it is a whole one.
inline std::optional<char32_t> utf8At(units::View<quint8> text, size_t at)
{
    const quint8 lead = text[at];
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    char32_t character = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[at + i] & 0xC0) != 0x80)
            return std::nullopt;
        character = (character << 6) | (text[at + i] & 0x3F);
    }
    return character;
}

inline size_t utf8Length(char32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

template <typename Unit>
std::optional<char32_t> characterAt(units::View<Unit> text, size_t at, Encoding encoding)
{
    if (at >= text.size())
        return std::nullopt;
    if constexpr (sizeof(Unit) == 1) {
        if (encoding == Encoding::Utf8)
            return utf8At(text, at);
        return windows1252Character(text[at]);
    } else {
        const char16_t unit = unitValue(text[at], encoding);
        if (QChar::isHighSurrogate(unit) && at + 1 < text.size()) {
            const char16_t next = unitValue(text[at + 1], encoding);
            if (QChar::isLowSurrogate(next))
                return QChar::surrogateToUcs4(unit, next);
        }
        return unit;
    }
}

template <typename Unit>
std::optional<char32_t> characterBefore(units::View<Unit> text, size_t end, Encoding encoding)
{
    if (end == 0)
        return std::nullopt;
    if constexpr (sizeof(Unit) == 1) {
        if (encoding != Encoding::Utf8)
            return windows1252Character(text[end - 1]);
        size_t start = end - 1;
        while (start > 0 && end - start < 4 && (text[start] & 0xC0) == 0x80)
            --start;
        const std::optional<char32_t> character = utf8At(text, start);
        if (!character || start + utf8Length(*character) != end)
            return std::nullopt;
        return character;
    } else {
        const char16_t unit = unitValue(text[end - 1], encoding);
        if (QChar::isLowSurrogate(unit) && end >= 2) {
            const char16_t previous = unitValue(text[end - 2], encoding);
            if (QChar::isHighSurrogate(previous))
                return QChar::surrogateToUcs4(previous, unit);
        }
        return unit;
    }
}

inline bool neitherIsWord(std::optional<char32_t> before, std::optional<char32_t> after)
{
    return !(before && isWordCharacter(*before)) && !(after && isWordCharacter(*after));
}

template <typename Unit>
bool standsAlone(units::View<Unit> text, size_t begin, size_t end, Encoding encoding)
{
    return neitherIsWord(characterBefore(text, begin, encoding), characterAt(text, end, encoding));
}

// A text's characters and the unit each begins at (with its end last); a unit that begins no
// whole character (broken UTF-8) is a character of its own, above any of Unicode's, so that
// no find text holds it.
struct Characters {
    std::vector<char32_t> characters;
    std::vector<size_t> offsets;
};

template <typename Unit>
void charactersOf(units::View<Unit> text, Encoding encoding, Characters& decoded)
{
    decoded.characters.clear();
    decoded.offsets.clear();
    for (size_t at = 0; at < text.size();) {
        if constexpr (sizeof(Unit) == 1) {
            if (text[at] < 0x80) { // ASCII, as most are: a character by itself
                decoded.offsets.push_back(at);
                decoded.characters.push_back(text[at++]);
                continue;
            }
        }
        const std::optional<char32_t> character = characterAt(text, at, encoding);
        decoded.offsets.push_back(at);
        decoded.characters.push_back(character ? *character : char32_t(0x110000) + text[at]);
        if (!character || (sizeof(Unit) == 1 && encoding != Encoding::Utf8))
            at += 1;
        else if constexpr (sizeof(Unit) == 1)
            at += utf8Length(*character);
        else
            at += *character > 0xFFFF ? 2 : 1;
    }
    decoded.offsets.push_back(text.size());
}

// The most units a character before or after an occurrence is read from.
template <typename Unit> inline constexpr size_t CharacterReach = sizeof(Unit) == 1 ? 4 : 2;

// Whether a unit, wherever it stands, is a character by itself: any Windows-1252 byte, a
// UTF-8 byte below 80, a UTF-16 unit that is no surrogate. A text cut at such units reads
// the same characters on either side of every cut as the whole text does.
template <typename Unit> bool isWholeCharacter(Unit stored, Encoding encoding)
{
    if constexpr (sizeof(Unit) == 1)
        return encoding != Encoding::Utf8 || stored < 0x80;
    else
        return !QChar::isSurrogate(unitValue(stored, encoding));
}

// Whether [begin, end) of `piece` stands alone, where `piece` was cut from a text at units
// that are whole characters (isWholeCharacter) and `before` and `after` are the characters
// just outside it (none at the text's ends). Inside the piece, a character read up to a cut
// is broken in the piece as in the whole text, since the unit past the cut is a whole one.
template <typename Unit>
bool standsAloneIn(units::View<Unit> piece, size_t begin, size_t end, Encoding encoding,
                   std::optional<char32_t> before, std::optional<char32_t> after)
{
    return neitherIsWord(begin == 0 ? before : characterBefore(piece, begin, encoding),
                         end == piece.size() ? after : characterAt(piece, end, encoding));
}

} // namespace words
