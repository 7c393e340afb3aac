#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Searching and replacing in a text's code units: bytes for single-byte encodings and
// UTF-8, 16-bit units for UTF-16. Matching units is exactly matching characters there.
namespace units
{

inline constexpr size_t npos = size_t(-1);

template <typename Unit> using View = std::span<const Unit>;

struct Range {
    size_t begin;
    size_t end;
};

// memmem, but sixteen places at a time: a place is tried only where the pattern's first and
// last bytes both stand, which in text is seldom (glibc's memmem looks at one place at a
// time). Should the tries cost more than a few times the bytes passed, as a text made to
// hold the pattern's ends everywhere can make them, memmem takes the rest, in linear time.
inline const void* findBytes(const char* text, size_t size, const char* pattern, size_t length)
{
#if defined(__SSE2__)
    if (length < 2 || length > size)
        return memmem(text, size, pattern, length);
    const __m128i first = _mm_set1_epi8(pattern[0]);
    const __m128i last = _mm_set1_epi8(pattern[length - 1]);
    size_t tried = 0;
    size_t at = 0;
    for (; at + length + 15 <= size; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i ends =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + length - 1));
        unsigned both = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        for (; both != 0; both &= both - 1) {
            const size_t place = at + size_t(__builtin_ctz(both));
            if (std::memcmp(text + place + 1, pattern + 1, length - 2) == 0)
                return text + place;
            tried += length;
        }
        if (tried > 4 * at + 4096)
            break;
    }
    return memmem(text + at, size - at, pattern, length);
#else
    return memmem(text, size, pattern, length);
#endif
}

// The bytes of some units.
template <typename Unit> QByteArrayView bytesOf(const Unit* units, size_t count)
{
    return QByteArrayView(reinterpret_cast<const char*>(units), qsizetype(count * sizeof(Unit)));
}

template <typename Unit> size_t find(View<Unit> text, size_t from, View<Unit> pattern)
{
    if (pattern.size() > text.size() || from > text.size() - pattern.size())
        return npos;
    if constexpr (sizeof(Unit) == 1) {
        const void* hit =
            findBytes(reinterpret_cast<const char*>(text.data() + from), text.size() - from,
                      reinterpret_cast<const char*>(pattern.data()), pattern.size());
        return hit ? size_t(static_cast<const Unit*>(hit) - text.data()) : npos;
    } else {
        const Unit* last = text.data() + text.size() - pattern.size() + 1;
        for (const Unit* p = text.data() + from;; ++p) {
            p = std::find(p, last, pattern[0]);
            if (p == last)
                return npos;
            if (std::equal(pattern.begin() + 1, pattern.end(), p + 1))
                return size_t(p - text.data());
        }
    }
}

// The first place at or after `from` that holds `unit`.
template <typename Unit> size_t findUnit(View<Unit> text, size_t from, Unit unit)
{
    if (from >= text.size())
        return npos;
    if constexpr (sizeof(Unit) == 1) {
        const void* hit = std::memchr(text.data() + from, unit, text.size() - from);
        return hit ? size_t(static_cast<const Unit*>(hit) - text.data()) : npos;
    } else {
        const Unit* hit = std::find(text.data() + from, text.data() + text.size(), unit);
        return hit == text.data() + text.size() ? npos : size_t(hit - text.data());
    }
}

// Occurrences of a non-empty pattern, left to right without overlap.
template <typename Unit> size_t count(View<Unit> text, View<Unit> pattern)
{
    size_t occurrences = 0;
    for (size_t at = find(text, 0, pattern); at != npos;
         at = find(text, at + pattern.size(), pattern))
        ++occurrences;
    return occurrences;
}

template <typename Unit> void append(std::vector<Unit>& out, const Unit* units, size_t count)
{
    out.insert(out.end(), units, units + count);
}

template <typename Unit> void append(QByteArray& out, const Unit* units, size_t count)
{
    out.append(bytesOf(units, count));
}

template <typename Out> size_t sizeInUnits(const Out& out, size_t unitBytes)
{
    if constexpr (std::is_same_v<Out, QByteArray>)
        return size_t(out.size()) / unitBytes;
    else
        return out.size();
}

// Every occurrence counts.
struct AnyOccurrence {
    bool operator()(size_t) const { return true; }
};

// The first occurrence at or after `from` that `accept` (given its position) takes.
template <typename Unit, typename Accept>
size_t findAccepted(View<Unit> text, size_t from, View<Unit> pattern, const Accept& accept)
{
    for (size_t hit = find(text, from, pattern); hit != npos; hit = find(text, hit + 1, pattern)) {
        if (accept(hit))
            return hit;
    }
    return npos;
}

// Appends `text` with every occurrence of `pattern` (non-empty) replaced, scanning left to
// right without overlap and never rescanning inserted text; with `accept`, only the
// occurrences it takes (one it refuses is passed over by a unit, and the search goes on).
// Records where each inserted replacement stands in `out` when `inserted` is given; beyond
// `insertedLimit` of them, none is recorded and `inserted` is left empty. Returns the
// number of replacements; with none, nothing is appended.
template <typename Unit, typename Out, typename Accept = AnyOccurrence>
size_t replaceAll(View<Unit> text, View<Unit> pattern, View<Unit> replacement, Out& out,
                  std::vector<Range>* inserted = nullptr, size_t insertedLimit = npos,
                  const Accept& accept = {})
{
    size_t hit = findAccepted(text, 0, pattern, accept);
    if (hit == npos)
        return 0;
    size_t count = 0;
    size_t copied = 0;
    for (; hit != npos; hit = findAccepted(text, copied, pattern, accept)) {
        append(out, text.data() + copied, hit - copied);
        const size_t at = sizeInUnits(out, sizeof(Unit));
        append(out, replacement.data(), replacement.size());
        if (inserted && inserted->size() == insertedLimit) {
            *inserted = {};
            inserted = nullptr;
        }
        if (inserted)
            inserted->push_back({at, at + replacement.size()});
        copied = hit + pattern.size();
        ++count;
    }
    append(out, text.data() + copied, text.size() - copied);
    return count;
}

// The occurrences `accept` takes, left to right without overlap, as replaceAll finds them;
// none when there are too many to note cheaply (more than one in 64 units).
template <typename Unit, typename Accept>
std::optional<std::vector<size_t>> acceptedHits(View<Unit> text, View<Unit> pattern,
                                                const Accept& accept)
{
    std::vector<size_t> hits;
    for (size_t hit = findAccepted(text, 0, pattern, accept); hit != npos;
         hit = findAccepted(text, hit + pattern.size(), pattern, accept)) {
        if (hits.size() > text.size() / 64)
            return std::nullopt;
        hits.push_back(hit);
    }
    return hits;
}

// replaceAll within the buffer itself, for a replacement no longer than the pattern: what is
// written never reaches what is still to be searched. Returns the number of replacements.
// With `accept`, which may look at the units around an occurrence, the occurrences are
// noted before anything is written; npos, changing nothing, when they are too many.
template <typename Unit, typename Accept = AnyOccurrence>
size_t replaceAllInPlace(QByteArray& bytes, View<Unit> pattern, View<Unit> replacement,
                         const Accept& accept = {})
{
    Unit* data = reinterpret_cast<Unit*>(bytes.data());
    const View<Unit> text(data, size_t(bytes.size()) / sizeof(Unit));
    std::optional<std::vector<size_t>> noted;
    if constexpr (!std::is_same_v<Accept, AnyOccurrence>) {
        noted = acceptedHits(text, pattern, accept);
        if (!noted)
            return npos;
    }
    size_t next = 0;
    const auto nextHit = [&](size_t from) {
        if (!noted)
            return find(text, from, pattern);
        return next < noted->size() ? (*noted)[next++] : npos;
    };
    size_t read = 0;
    size_t written = 0;
    size_t count = 0;
    for (size_t hit = nextHit(0); hit != npos; hit = nextHit(read)) {
        std::memmove(data + written, data + read, (hit - read) * sizeof(Unit));
        written += hit - read;
        std::memcpy(data + written, replacement.data(), replacement.size_bytes());
        written += replacement.size();
        read = hit + pattern.size();
        ++count;
    }
    if (count == 0)
        return 0;
    std::memmove(data + written, data + read, (text.size() - read) * sizeof(Unit));
    written += text.size() - read;
    bytes.truncate(qsizetype(written * sizeof(Unit)));
    return count;
}

// replaceAll within the buffer itself, for a replacement longer than the pattern: the
// occurrences are found left to right, then the text is moved apart from the end. Returns
// npos, changing nothing, when there are too many occurrences to note them cheaply.
template <typename Unit, typename Accept = AnyOccurrence>
size_t replaceAllGrowingInPlace(QByteArray& bytes, View<Unit> pattern, View<Unit> replacement,
                                const Accept& accept = {})
{
    const size_t length = size_t(bytes.size()) / sizeof(Unit);
    const View<Unit> text(reinterpret_cast<const Unit*>(bytes.constData()), length);
    const std::optional<std::vector<size_t>> hits = acceptedHits(text, pattern, accept);
    if (!hits)
        return npos;
    if (hits->empty())
        return 0;
    const size_t grownBy = replacement.size() - pattern.size();
    size_t end = length + hits->size() * grownBy;
    bytes.resize(qsizetype(end * sizeof(Unit)));
    Unit* data = reinterpret_cast<Unit*>(bytes.data());
    size_t source = length;
    for (auto hit = hits->rbegin(); hit != hits->rend(); ++hit) {
        const size_t after = *hit + pattern.size();
        end -= source - after;
        std::memmove(data + end, data + after, (source - after) * sizeof(Unit));
        end -= replacement.size();
        std::memcpy(data + end, replacement.data(), replacement.size_bytes());
        source = *hit;
    }
    return hits->size();
}

} // namespace units
