#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The encodings a text file is kept in. A byte-order mark is part of the text (U+FEFF), so
// "UTF-8 with BOM" is UTF-8 text that starts with U+FEFF and writes back the same way.
enum class Encoding { Windows1252, Utf8, Utf16LE, Utf16BE };

QString encodingName(Encoding encoding);

// Bytes per code unit: 1, or 2 for the UTF-16 encodings.
int unitSize(Encoding encoding);

// Decides from a file's bytes how it is read:
//   FF FE ...        UTF-16 LE        FE FF ...   UTF-16 BE
//   FF or FE first   UTF-16 LE
//   UTF-16 without a BOM only on strong evidence: an even length of at least 8 bytes, and
//   in the first 4,000 units at least half with a zero high byte, none with a zero low
//   byte, and all of them well-formed (big-endian: the mirror)
//   valid UTF-8 (ASCII included, with or without BOM)  UTF-8
//   anything else    Windows-1252, where every byte stands for one character
Encoding detectEncoding(QByteArrayView bytes);

// How many of a file's first bytes decide whether it is binary.
constexpr qsizetype BinarySampleSize = 8000;
// The bytes to read to decide it: a high surrogate that ends the sample needs its partner.
constexpr qsizetype BinarySampleReach = BinarySampleSize + 2;

// The UTF-16 encoding that a file's first bytes (at least BinarySampleReach of them, or the
// whole file) show, by the rules above; nothing for 8-bit text.
std::optional<Encoding> sixteenBitEncoding(QByteArrayView start, qint64 fileSize);

// A file is binary when its first BinarySampleSize bytes, read in `encoding`, hold a NUL
// character or, read as 16-bit text, a surrogate without its partner (a picture, an
// archive, a program). `start` holds at least BinarySampleReach bytes, or the whole file.
bool looksBinary(QByteArrayView start, Encoding encoding, qint64 fileSize);

// The character a Windows-1252 byte stands for (the five unassigned ones for the control
// characters of their numbers).
char16_t windows1252Character(unsigned char byte);

// Whether a character is part of a word: a letter, a decimal digit, a combining mark or "_",
// by Unicode's categories.
bool isWordCharacter(char32_t character);

// A UTF-16 file of odd length keeps its last byte outside the text.
QString decode(QByteArrayView bytes, Encoding encoding);

// Empty when a character of `text` has no representation in `encoding`.
std::optional<QByteArray> encode(QStringView text, Encoding encoding);
