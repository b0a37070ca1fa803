// The portable path: rows of pair bits in plain C++, for any CPU.
#include <cmath>
#include <cstdint>

#include "stats/engine/closeness.h"
#include "stats/engine/tile_loop.h"

#include "stats/engine/tile_loop.inc"

void row_bits_portable(const closeness &c, double eps, int d, int words, std::uint64_t *out) {
    if (c.by_rank) {
        const std::uint16_t *rank = c.rank + d;
        for (int w = 0; w < words; ++w) {
            std::uint64_t word = 0;
            for (int b = 0; b < 64; ++b) {
                const int i = 64 * w + b;
                // (rank - low) mod 2^16 <= width, as one signed compare.
                const auto x = static_cast<std::int16_t>(rank[i] - c.low[i]);
                const bool far = x > static_cast<std::int16_t>(c.width[i]);
                word |= static_cast<std::uint64_t>(!far) << b;
            }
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
