// Counting the pairs of one tile of rows for every replicate of a lag.
// Internal to the kernels; one implementation per code path.
#pragma once

#include <cstdint>

#include "stats/closeness.h"

// Rows made together: four neighbouring rows share the loads of one series'
// low ends and widths.
constexpr int ROW_GROUP = 4;

// Words of row d that hold window starts, for n positions and window m.
// Internal linkage, so each path's file keeps its own copy.
static inline int row_words(int n, int d, int m) { return (n - d - m + 63) / 64; }

// One tile: words first_word .. end_word - 1 of rows d = first_row ..
// end_row - 1 of a lag with window m (each row's words cut to its length).
struct tile_work {
    int n, m, count;
    double eps;
    const closeness *target;
    const closeness *replicates;  // count of them
    int first_row, end_row;
    int first_word, end_word;
    int stride;                   // words of one row buffer: longest row plus one
    std::uint64_t *rows;          // ROW_GROUP * stride words of scratch, stride > the tile's words
    std::uint64_t *past, *full;   // the tile's target masks, one word per row word
    long long *c12;               // per replicate: c1 then c2, added to
    long long *c3, *c4;           // added to
};

// Adds the tile's counts: c3 and c4 from the target, and for every replicate
// r its c1 and c2 to c12[2r] and c12[2r + 1]. Rows are made on the portable
// path, or with AVX2 (which the CPU must have) where a series is ranked.
void count_tile_portable(const tile_work &work);
void count_tile_avx2(const tile_work &work);
