#pragma once

#include <cstddef>
#include <vector>

// The length of the longest proper border (a first part that is also a last part) of each
// first part of `text` (Knuth, Morris and Pratt): every length at which a text ends as
// `text` begins is one border of the longest, and then one of its, and so on, so that
// finding them all costs one pass.
template <typename Text> std::vector<size_t> bordersOf(const Text& text)
{
    const size_t length = size_t(text.size());
    std::vector<size_t> borders(length, 0);
    for (size_t i = 1, border = 0; i < length; ++i) {
        while (border > 0 && text[i] != text[border])
            border = borders[border - 1];
        if (text[i] == text[border])
            ++border;
        borders[i] = border;
    }
    return borders;
}

// How many first units of `find` a text ends with, at most all of them, after `c` is read
// where it ended with `matched` of them; `borders` are find's.
template <typename Find, typename Character>
size_t readOn(const Find& find, const std::vector<size_t>& borders, size_t matched, Character c)
{
    using Index = decltype(find.size());
    if (matched == size_t(find.size()))
        matched = borders[matched - 1];
    while (matched > 0 && c != find[Index(matched)])
        matched = borders[matched - 1];
    if (c == find[Index(matched)])
        ++matched;
    return matched;
}
