// Windows over the bits of a row: for every position i of a word, whether
// bits i..i+width-1 are all set. Internal to the kernels; included by each
// path's own file, so everything here has internal linkage.
#pragma once

#include <cstdint>

namespace {

// Bits i+k of the row for every i of a word, from the word and the next.
inline std::uint64_t shifted(std::uint64_t word, std::uint64_t next, int k) {
    return k == 0 ? word : (word >> k) | (next << (64 - k));
}

// AND of bits i..i+width-1 for every i of a word; width is M, or m if M < 0.
template <int M>
inline std::uint64_t window(std::uint64_t word, std::uint64_t next, int m) {
    const int width = M >= 0 ? M : m;
    if (width == 0) return ~std::uint64_t{0};
    std::uint64_t q = word;
    for (int k = 1; k < width; ++k) q &= shifted(word, next, k);
    return q;
}

// Adds |P & Q| to c2 and |F & Q| to c1 over words [first, words) of a row,
// Q being the window of the source bits b (which hold words + 1 words).
template <int M>
inline void count_words(const std::uint64_t *b, const std::uint64_t *p, const std::uint64_t *f,
                        int first, int words, int m, long long *c1, long long *c2) {
    long long a1 = 0, a2 = 0;
    for (int w = first; w < words; ++w) {
        const std::uint64_t q = window<M>(b[w], b[w + 1], m);
        a2 += __builtin_popcountll(p[w] & q);
        a1 += __builtin_popcountll(f[w] & q);
    }
    *c1 += a1;
    *c2 += a2;
}

}  // namespace
