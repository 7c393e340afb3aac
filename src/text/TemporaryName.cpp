/*
 * Builds the names of a save's temporary files from the prefix and a 64-bit number in 16
 * zero-padded lowercase hex digits, the number being either a seeded hash of an inode or a random
 * draw, and tells whether a name has that form.
 */
#include "text/TemporaryName.h"

#include <QRandomGenerator>
#include <xxhash.h>

namespace
{

constexpr qsizetype HexDigits = 16;

QByteArray withPrefix(quint64 value)
{
    // Padding keeps every name the same length: 0xab becomes the prefix and "00000000000000ab".
    return TemporaryNamePrefix + QByteArray::number(value, 16).rightJustified(HexDigits, '0');
}

} // namespace

QByteArray temporaryNameOf(ino_t inode)
{
    // Seeded, so that it is no hash of a number anyone would take by chance.
    constexpr XXH64_hash_t Seed = 0x7461'6c6c'6f77'6d65; // "tallowme"
    const quint64 number = quint64(inode);
    return withPrefix(XXH3_64bits_withSeed(&number, sizeof number, Seed));
}

QByteArray randomTemporaryName()
{
    return withPrefix(QRandomGenerator::global()->generate64());
}

bool hasTemporaryNameForm(QByteArrayView name)
{
    const QByteArrayView prefix(TemporaryNamePrefix);
    // Only lowercase digits pass, as withPrefix writes them.
    if (name.size() != prefix.size() + HexDigits || !name.startsWith(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
