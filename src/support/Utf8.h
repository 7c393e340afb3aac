#pragma once

#include <QtGlobal>

// The length of the well-formed UTF-8 sequence that starts at `p` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF): 1 for ASCII, up to 4; 0 when the bytes
// from `p` on are not UTF-8.
inline int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const auto continues = [&](qsizetype count) {
        if (end - p <= count)
            return false;
        for (qsizetype i = 1; i <= count; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        return true;
    };
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continues(2) || (lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continues(3) || (lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}
