#include "text/Utf8Validation.h"

#include "support/Utf8.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TALLOWMERE_HAS_AVX2_PATH 1
#endif

bool utf8::isValidScalar(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

#ifdef TALLOWMERE_HAS_AVX2_PATH

namespace
{

// Each pair of neighbouring bytes is classified by three table lookups (the high and the low
// half of the first byte, the high half of the second); a bit left set in all three is an
// error of that kind. What two bytes cannot tell (a third or fourth byte that should be a
// continuation) is checked from the bytes two and three back. After Keiser and Lemire,
// "Validating UTF-8 in less than one instruction per byte" (2021).
enum : quint8 {
    TooShort = 1 << 0,  // a lead byte not followed by a continuation
    TooLong = 1 << 1,   // a continuation after ASCII
    Overlong3 = 1 << 2, // E0 followed by 80..9F
    TooLarge = 1 << 3,  // above U+10FFFF
    Surrogate = 1 << 4, // ED followed by A0..BF
    Overlong2 = 1 << 5, // C0 or C1
    TooLarge1000 = 1 << 6,
    Overlong4 = 1 << 6, // F0 followed by 80..8F
    TwoContinuations = 1 << 7,
    Carry = TooShort | TooLong | TwoContinuations,
};

__attribute__((target("avx2"))) __m256i table(const quint8 (&values)[16])
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    return _mm256_broadcastsi128_si256(half);
}

// The vector that the bytes `N` places before each byte of `input` make, `previous` being
// the 32 bytes before it.
template <int N> __attribute__((target("avx2"))) __m256i before(__m256i input, __m256i previous)
{
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) __m256i highNibbles(__m256i bytes)
{
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

struct Avx2Validator {
    __m256i firstHigh, firstLow, secondHigh;
    __m256i error = _mm256_setzero_si256();
    __m256i previous = _mm256_setzero_si256();
    __m256i previousIncomplete = _mm256_setzero_si256();

    __attribute__((target("avx2"))) Avx2Validator()
    {
        static constexpr quint8 FirstHigh[16] = {TooLong,
                                                 TooLong,
                                                 TooLong,
                                                 TooLong,
                                                 TooLong,
                                                 TooLong,
                                                 TooLong,
                                                 TooLong,
                                                 TwoContinuations,
                                                 TwoContinuations,
                                                 TwoContinuations,
                                                 TwoContinuations,
                                                 TooShort | Overlong2,
                                                 TooShort,
                                                 TooShort | Overlong3 | Surrogate,
                                                 TooShort | TooLarge | TooLarge1000 | Overlong4};
        static constexpr quint8 FirstLow[16] = {Carry | Overlong3 | Overlong2 | Overlong4,
                                                Carry | Overlong2,
                                                Carry,
                                                Carry,
                                                Carry | TooLarge,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000 | Surrogate,
                                                Carry | TooLarge | TooLarge1000,
                                                Carry | TooLarge | TooLarge1000};
        static constexpr quint8 SecondHigh[16] = {
            TooShort,
            TooShort,
            TooShort,
            TooShort,
            TooShort,
            TooShort,
            TooShort,
            TooShort,
            TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge1000 | Overlong4,
            TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge,
            TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
            TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
            TooShort,
            TooShort,
            TooShort,
            TooShort};
        firstHigh = table(FirstHigh);
        firstLow = table(FirstLow);
        secondHigh = table(SecondHigh);
    }

    __attribute__((target("avx2"))) void add(__m256i input)
    {
        if (_mm256_movemask_epi8(input) == 0) {
            // ASCII: only a sequence left open by the block before can be wrong.
            error = _mm256_or_si256(error, previousIncomplete);
            previous = input;
            previousIncomplete = _mm256_setzero_si256();
            return;
        }
        const __m256i previous1 = before<1>(input, previous);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(
                _mm256_shuffle_epi8(firstHigh, highNibbles(previous1)),
                _mm256_shuffle_epi8(firstLow, _mm256_and_si256(previous1, _mm256_set1_epi8(0x0F)))),
            _mm256_shuffle_epi8(secondHigh, highNibbles(input)));
        // Bytes two and three after a three- or four-byte lead must be continuations.
        const __m256i third =
            _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth =
            _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i mustContinue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(mustContinue, special));
        // A lead byte among the last three that the block's end cuts short.
        const __m256i limits = _mm256_setr_epi8(
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
        previousIncomplete = _mm256_subs_epu8(input, limits);
        previous = input;
    }

    // Whether an error was seen so far; a sequence that the last block leaves open is not
    // one yet, since the next block may complete it.
    __attribute__((target("avx2"))) bool failed() const
    {
        return _mm256_testz_si256(error, error) == 0;
    }

    // Whether the bytes given, all of them, are valid: nothing wrong, nothing left open.
    __attribute__((target("avx2"))) bool valid() const
    {
        const __m256i all = _mm256_or_si256(error, previousIncomplete);
        return _mm256_testz_si256(all, all) != 0;
    }
};

} // namespace

__attribute__((target("avx2"))) bool utf8::isValidVectorised(QByteArrayView bytes)
{
    Avx2Validator validator;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (; end - p >= 32; p += 32) {
        validator.add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        // An error stays; looking for it now and then ends a Windows-1252 file early.
        if ((reinterpret_cast<quintptr>(p) & 0xFFFF) < 32 && validator.failed())
            return false;
    }
    if (p < end) {
        // The rest, padded with NUL bytes, which are ASCII and close nothing.
        alignas(32) char last[32] = {};
        std::memcpy(last, p, size_t(end - p));
        validator.add(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
    }
    return validator.valid();
}

bool utf8::hasVectorisedValidation()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

#else

bool utf8::isValidVectorised(QByteArrayView bytes)
{
    return isValidScalar(bytes);
}

bool utf8::hasVectorisedValidation()
{
    return false;
}

#endif

bool isValidUtf8(QByteArrayView bytes)
{
    if (bytes.size() >= 64 && utf8::hasVectorisedValidation())
        return utf8::isValidVectorised(bytes);
    return utf8::isValidScalar(bytes);
}
