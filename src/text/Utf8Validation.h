#pragma once

#include <QByteArrayView>

// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF). Deciding a file's encoding reads every byte of it, so this runs at memory
// speed where the processor allows: 32 bytes at a time with AVX2, else 8 ASCII bytes at a
// time.
bool isValidUtf8(QByteArrayView bytes);

namespace utf8
{
// The two ways, each on its own, so that tests can hold one against the other.
bool isValidScalar(QByteArrayView bytes);
bool isValidVectorised(QByteArrayView bytes); // only where hasVectorisedValidation()
bool hasVectorisedValidation();
} // namespace utf8
