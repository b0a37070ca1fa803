// The portable path: rows of pair bits in plain C++, for any CPU.
#include <cmath>
#include <cstdint>

#include "stats/engine/closeness.h"
#include "stats/engine/tile_loop.h"

namespace npgc {

#include "stats/engine/tile_loop.inc"

namespace {

// Bits 0..7 from eight flags, each 0 or 1: flag k to bit k. The product puts
// flag k at bit 56 + k, and no two of its terms share a bit, so nothing
// carries.
inline std::uint64_t bits_of_flags(const unsigned char *flag) {
    std::uint64_t x = 0;
    for (int k = 0; k < 8; ++k) x |= static_cast<std::uint64_t>(flag[k]) << (8 * k);
    return (x * 0x0102040810204080ull) >> 56;
}

}  // namespace

void row_bits_portable(const closeness &c, double eps, int d, int words, std::uint64_t *out) {
    if (c.by_rank && c.wide) {
        const std::uint32_t *rank = c.rank32 + d;
        for (int w = 0; w < words; ++w) {
            const int first = 64 * w;
            unsigned char close[64];
            for (int b = 0; b < 64; ++b) {
                // (rank - low) mod 2^32 <= width, as one signed compare.
                const auto x = static_cast<std::int32_t>(rank[first + b] - c.low32[first + b]);
                close[b] = static_cast<unsigned char>(x <= static_cast<std::int32_t>(c.width32[first + b]));
            }
            std::uint64_t word = 0;
            for (int g = 0; g < 8; ++g) word |= bits_of_flags(close + 8 * g) << (8 * g);
            out[w] = word;
        }
        return;
    }
    if (c.by_rank) {
        // A word's 64 closeness flags first, in a loop the compiler can run
        // on the CPU's vector instructions, then packed into bits.
        const std::uint16_t *rank = c.rank + d;
        for (int w = 0; w < words; ++w) {
            const int first = 64 * w;
            unsigned char close[64];
            for (int b = 0; b < 64; ++b) {
                // (rank - low) mod 2^16 <= width, as one signed compare.
                const auto x = static_cast<std::int16_t>(rank[first + b] - c.low[first + b]);
                close[b] = static_cast<unsigned char>(x <= static_cast<std::int16_t>(c.width[first + b]));
            }
            std::uint64_t word = 0;
            for (int g = 0; g < 8; ++g) word |= bits_of_flags(close + 8 * g) << (8 * g);
            out[w] = word;
        }
        return;
    }
    // A NaN difference never makes a pair far; an infinite one always does.
    const double *z = c.values;
    for (int w = 0; w < words; ++w) {
        std::uint64_t word = 0;
        for (int b = 0; b < 64; ++b) {
            const int i = 64 * w + b;
            const bool far = std::fabs(z[i] - z[i + d]) > eps;
            word |= static_cast<std::uint64_t>(!far) << b;
        }
        out[w] = word;
    }
}

namespace {

struct portable_rows {
    static void make(const closeness &c, double eps, int d, int group, int words,
                     std::uint64_t *out, int stride) {
        for (int k = 0; k < group; ++k) row_bits_portable(c, eps, d + k, words, out + k * stride);
    }
    template <int M>
    static void count(const std::uint64_t *b, const std::uint64_t *p, const std::uint64_t *f,
                      int words, int m, long long *c1, long long *c2) {
        count_words<M>(b, p, f, 0, words, m, c1, c2);
    }
};

}  // namespace

void count_tile_portable(const lag_series &lag, const tile_range &tile, const tile_scratch &scratch) {
    count_tile_any<portable_rows>(lag, tile, scratch);
}

}  // namespace npgc
