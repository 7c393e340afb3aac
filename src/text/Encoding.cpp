#include "text/Encoding.h"

#include "text/Utf8Validation.h"

#include <QStringDecoder>
#include <QtEndian>
#include <array>
#include <cstring>

namespace
{

// Windows-1252 bytes 80 to 9F. The five bytes the code page leaves unassigned map to the
// control characters of the same number, so every byte reads and writes back unchanged.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t windows1252ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : char16_t(byte);
}

std::optional<unsigned char> unicodeToWindows1252(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<unsigned char>(unit);
    for (int i = 0; i < 32; ++i) {
        if (Windows1252High[i] == unit)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

// Every byte but 80 to 9F is the Latin-1 character of its number: Qt's vectorised Latin-1
// conversion does the bulk, and the few bytes in that range are put right after.
QString decodeWindows1252(QByteArrayView bytes)
{
    QString text = QString::fromLatin1(bytes);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (in[i] >= 0x80 && in[i] < 0xA0)
            out[i] = windows1252ToUnicode(in[i]);
    }
    return text;
}

std::optional<QByteArray> encodeWindows1252(QStringView text)
{
    QByteArray bytes = text.toLatin1();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
            continue;
        const auto byte = unicodeToWindows1252(unit);
        if (!byte)
            return std::nullopt;
        bytes[i] = static_cast<char>(*byte);
    }
    return bytes;
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    if (bigEndian)
        qFromBigEndian<char16_t>(bytes.data(), units, text.data());
    else
        qFromLittleEndian<char16_t>(bytes.data(), units, text.data());
    return text;
}

QByteArray encodeUtf16(QStringView text, bool bigEndian)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<char16_t>(text.data(), text.size(), bytes.data());
    else
        qToLittleEndian<char16_t>(text.data(), text.size(), bytes.data());
    return bytes;
}

bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

char16_t windows1252Character(unsigned char byte)
{
    return windows1252ToUnicode(byte);
}

bool isWordCharacter(char32_t character)
{
    if (character == U'_')
        return true;
    switch (QChar::category(character)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    }
    return {};
}

int unitSize(Encoding encoding)
{
    return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? 2 : 1;
}

namespace
{

char16_t unitAt(QByteArrayView bytes, qsizetype unit, bool bigEndian)
{
    const auto high = static_cast<unsigned char>(bytes[2 * unit + (bigEndian ? 0 : 1)]);
    const auto low = static_cast<unsigned char>(bytes[2 * unit + (bigEndian ? 1 : 0)]);
    return char16_t(high << 8 | low);
}

// Whether the first `sampleBytes` of 16-bit text hold a NUL character or a surrogate
// without its partner. A high surrogate that ends the sample is paired by the unit after
// it, when `bytes` holds it; when it does not and the text goes on, it is not yet unpaired.
bool hasNulOrUnpairedSurrogate(QByteArrayView bytes, qsizetype sampleBytes, bool bigEndian,
                               bool goesOn)
{
    const qsizetype units = std::min(sampleBytes, bytes.size()) / 2;
    const qsizetype available = bytes.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = unitAt(bytes, i, bigEndian);
        if (unit == 0 || QChar::isLowSurrogate(unit))
            return true;
        if (!QChar::isHighSurrogate(unit))
            continue;
        if (i + 1 == available)
            return !goesOn;
        if (!QChar::isLowSurrogate(unitAt(bytes, i + 1, bigEndian)))
            return true;
        ++i;
    }
    return false;
}

// How many units of a sample have a zero byte in each half.
struct ZeroBytes {
    qsizetype units = 0;
    qsizetype inFirstByte = 0;
    qsizetype inSecondByte = 0;
};

// Stops early once both halves hold a zero byte: then the sample is neither kind of UTF-16.
ZeroBytes zeroBytesIn(QByteArrayView sample)
{
    ZeroBytes zeros;
    zeros.units = sample.size() / 2;
    for (qsizetype i = 0; i < zeros.units; ++i) {
        zeros.inFirstByte += sample[2 * i] == 0;
        zeros.inSecondByte += sample[2 * i + 1] == 0;
        if (zeros.inFirstByte > 0 && zeros.inSecondByte > 0)
            break;
    }
    return zeros;
}

// UTF-16 without a byte-order mark, only on strong evidence: a file of whole units, at
// least four of them, where at least half the units of the sample have a zero high byte,
// none a zero low byte, and every unit is well-formed. A NUL or two in other text is
// never such evidence.
std::optional<Encoding> unmarkedSixteenBit(QByteArrayView start, qint64 fileSize)
{
    constexpr qint64 FewestUnits = 4;
    if (fileSize % 2 != 0 || fileSize < 2 * FewestUnits)
        return std::nullopt;
    const ZeroBytes zeros = zeroBytesIn(start.first(std::min(start.size(), BinarySampleSize)));
    const bool goesOn = start.size() < fileSize;
    const auto wellFormed = [&](bool bigEndian) {
        return !hasNulOrUnpairedSurrogate(start, BinarySampleSize, bigEndian, goesOn);
    };
    if (2 * zeros.inSecondByte >= zeros.units && zeros.inFirstByte == 0 && wellFormed(false))
        return Encoding::Utf16LE;
    if (2 * zeros.inFirstByte >= zeros.units && zeros.inSecondByte == 0 && wellFormed(true))
        return Encoding::Utf16BE;
    return std::nullopt;
}

} // namespace

std::optional<Encoding> sixteenBitEncoding(QByteArrayView start, qint64 fileSize)
{
    if (start.isEmpty())
        return std::nullopt;
    const auto first = static_cast<unsigned char>(start[0]);
    if (first == 0xFE && start.size() >= 2 && static_cast<unsigned char>(start[1]) == 0xFF)
        return Encoding::Utf16BE;
    if (first == 0xFF || first == 0xFE)
        return Encoding::Utf16LE;
    if (!start.first(std::min(start.size(), BinarySampleSize)).contains('\0'))
        return std::nullopt;
    return unmarkedSixteenBit(start, fileSize);
}

Encoding detectEncoding(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return Encoding::Utf8;
    if (const std::optional<Encoding> sixteenBit = sixteenBitEncoding(bytes, bytes.size()))
        return *sixteenBit;
    return isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252;
}

bool looksBinary(QByteArrayView start, Encoding encoding, qint64 fileSize)
{
    if (unitSize(encoding) == 1)
        return start.first(std::min(start.size(), BinarySampleSize)).contains('\0');
    return hasNulOrUnpairedSurrogate(start, BinarySampleSize, encoding == Encoding::Utf16BE,
                                     start.size() < fileSize);
}

QString decode(QByteArrayView bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1252:
        return decodeWindows1252(bytes);
    case Encoding::Utf8:
        // A byte-order mark is text like any other, so that it is written back.
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
            .decode(bytes);
    case Encoding::Utf16LE:
        return decodeUtf16(bytes, false);
    case Encoding::Utf16BE:
        return decodeUtf16(bytes, true);
    }
    return {};
}

std::optional<QByteArray> encode(QStringView text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1252:
        return encodeWindows1252(text);
    case Encoding::Utf8:
        if (hasLoneSurrogate(text))
            return std::nullopt;
        return text.toUtf8();
    case Encoding::Utf16LE:
        return encodeUtf16(text, false);
    case Encoding::Utf16BE:
        return encodeUtf16(text, true);
    }
    return std::nullopt;
}
