#pragma once

#include <QtGlobal>
#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Calls `found` with the position of every CR and LF byte, in order, looking at 64 bytes at
// a time in one pass: it goes at the speed of memory, so that a big text's line ends are
// known as soon as its first screen is shown.
template <typename Found> void forEachLineBreakByte(const char* data, qsizetype size, Found found)
{
    qsizetype at = 0;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const auto breaksIn = [&](qsizetype from) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        return _mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn));
    };
    const auto maskOf = [](__m128i breaks) { return quint64(quint16(_mm_movemask_epi8(breaks))); };
    for (; at + 64 <= size; at += 64) {
        const __m128i first = breaksIn(at);
        const __m128i second = breaksIn(at + 16);
        const __m128i third = breaksIn(at + 32);
        const __m128i fourth = breaksIn(at + 48);
        // Most blocks of a long line hold no break at all.
        if (_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth))) == 0)
            continue;
        quint64 mask =
            maskOf(first) | maskOf(second) << 16 | maskOf(third) << 32 | maskOf(fourth) << 48;
        for (; mask != 0; mask &= mask - 1)
            found(at + std::countr_zero(mask));
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '\n' || data[at] == '\r')
            found(at);
    }
}
