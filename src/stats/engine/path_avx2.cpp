// The AVX2 path: rows of pair bits 16 pairs per instruction. Built with AVX2
// and POPCNT enabled, only for 64-bit x86, and called only when the CPU has
// both.
#if !(defined(__x86_64__) || defined(_M_X64))
#error "the AVX2 path is built for 64-bit x86 only (see cmake/npgc_library.cmake)"
#endif

#include <immintrin.h>

#include <cstdint>

#include "stats/engine/closeness.h"
#include "stats/engine/tile_loop.h"

namespace npgc {

#include "stats/engine/tile_loop.inc"

namespace {

inline __m256i load16(const std::uint16_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Far bits of the 32 pairs whose ranks start at row, the low ends and widths
// of their first positions already loaded: a pair is far when (rank - low)
// exceeds the width, both biased so one signed compare decides it.
inline std::uint32_t far32(const std::uint16_t *row, __m256i lo0, __m256i lo1, __m256i wd0,
                           __m256i wd1) {
    const __m256i f0 = _mm256_cmpgt_epi16(_mm256_sub_epi16(load16(row), lo0), wd0);
    const __m256i f1 = _mm256_cmpgt_epi16(_mm256_sub_epi16(load16(row + 16), lo1), wd1);
    // packs interleaves 128-bit halves: restore pair order.
    const __m256i ordered = _mm256_permute4x64_epi64(_mm256_packs_epi16(f0, f1), 0xD8);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(ordered));
}

// Rows d..d+3 at once, row k into out + k * stride, each as row_bits_avx2
// would make it: the four share the loads of the low ends and widths. Reads
// up to index 64 * words + d + 3 of the arrays.
void row_bits_avx2_x4(const closeness &c, int d, int words, std::uint64_t *out, int stride) {
    const std::uint16_t *rank = c.rank + d;
    for (int w = 0; w < words; ++w) {
        const int i = 64 * w;
        const __m256i lo0 = load16(c.low + i), lo1 = load16(c.low + i + 16);
        const __m256i lo2 = load16(c.low + i + 32), lo3 = load16(c.low + i + 48);
        const __m256i wd0 = load16(c.width + i), wd1 = load16(c.width + i + 16);
        const __m256i wd2 = load16(c.width + i + 32), wd3 = load16(c.width + i + 48);
        for (int k = 0; k < 4; ++k) {
            const std::uint16_t *row = rank + k + i;
            const std::uint64_t far =
                static_cast<std::uint64_t>(far32(row, lo0, lo1, wd0, wd1)) |
                static_cast<std::uint64_t>(far32(row + 32, lo2, lo3, wd2, wd3)) << 32;
            out[k * stride + w] = ~far;
        }
    }
}

// The same bits as row_bits_portable, for a ranked series.
void row_bits_avx2(const closeness &c, int d, int words, std::uint64_t *out) {
    const std::uint16_t *rank = c.rank + d;
    for (int w = 0; w < words; ++w) {
        const int i = 64 * w;
        const std::uint64_t far =
            static_cast<std::uint64_t>(far32(rank + i, load16(c.low + i), load16(c.low + i + 16),
                                             load16(c.width + i), load16(c.width + i + 16))) |
            static_cast<std::uint64_t>(far32(rank + i + 32, load16(c.low + i + 32),
                                             load16(c.low + i + 48), load16(c.width + i + 32),
                                             load16(c.width + i + 48)))
                << 32;
        out[w] = ~far;
    }
}

// Far bits of the 8 pairs of a wide series whose ranks start at row: 32-bit
// lanes, the same biased signed compare.
inline std::uint64_t far8_wide(const std::uint32_t *row, const std::uint32_t *low, const std::uint32_t *width) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(low));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(width));
    const __m256i far = _mm256_cmpgt_epi32(_mm256_sub_epi32(r, l), w);
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(far))));
}

// The same bits as row_bits_portable, for a wide ranked series.
void row_bits_avx2_wide(const closeness &c, int d, int words, std::uint64_t *out) {
    const std::uint32_t *rank = c.rank32 + d;
    for (int w = 0; w < words; ++w) {
        const int i = 64 * w;
        std::uint64_t far = 0;
        for (int g = 0; g < 8; ++g) far |= far8_wide(rank + i + 8 * g, c.low32 + i + 8 * g, c.width32 + i + 8 * g) << (8 * g);
        out[w] = ~far;
    }
}

// Popcounts of the four 64-bit lanes, by nibble lookup.
inline __m256i popcount4(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                           0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, nibble));
    const __m256i high =
        _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_sad_epu8(_mm256_add_epi8(low, high), _mm256_setzero_si256());
}

inline long long lane_sum(__m256i v) {
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

// count_words four words at a time for windows of M bits.
template <int M>
void count_words_avx2(const std::uint64_t *b, const std::uint64_t *p, const std::uint64_t *f,
                      int words, long long *c1, long long *c2) {
    __m256i a1 = _mm256_setzero_si256(), a2 = _mm256_setzero_si256();
    int w = 0;
    for (; w + 4 <= words; w += 4) {
        const __m256i word = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + w));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + w + 1));
        __m256i q = word;
        for (int k = 1; k < M; ++k)
            q = _mm256_and_si256(q, _mm256_or_si256(_mm256_srli_epi64(word, k),
                                                    _mm256_slli_epi64(next, 64 - k)));
        const __m256i pw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + w));
        const __m256i fw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f + w));
        a2 = _mm256_add_epi64(a2, popcount4(_mm256_and_si256(pw, q)));
        a1 = _mm256_add_epi64(a1, popcount4(_mm256_and_si256(fw, q)));
    }
    *c1 += lane_sum(a1);
    *c2 += lane_sum(a2);
    count_words<M>(b, p, f, w, words, M, c1, c2);
}

struct avx2_rows {
    static void make(const closeness &c, double eps, int d, int group, int words,
                     std::uint64_t *out, int stride) {
        if (!c.by_rank) {
            for (int k = 0; k < group; ++k) row_bits_portable(c, eps, d + k, words, out + k * stride);
        } else if (c.wide) {
            for (int k = 0; k < group; ++k) row_bits_avx2_wide(c, d + k, words, out + k * stride);
        } else if (group == ROW_GROUP) {
            row_bits_avx2_x4(c, d, words, out, stride);
        } else {
            for (int k = 0; k < group; ++k) row_bits_avx2(c, d + k, words, out + k * stride);
        }
    }
    template <int M>
    static void count(const std::uint64_t *b, const std::uint64_t *p, const std::uint64_t *f,
                      int words, int m, long long *c1, long long *c2) {
        if constexpr (M >= 1) {
            count_words_avx2<M>(b, p, f, words, c1, c2);
        } else {
            count_words<M>(b, p, f, 0, words, m, c1, c2);
        }
    }
};

}  // namespace

void count_tile_avx2(const lag_series &lag, const tile_range &tile, const tile_scratch &scratch) {
    count_tile_any<avx2_rows>(lag, tile, scratch);
}

}  // namespace npgc
