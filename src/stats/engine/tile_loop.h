// Tiles: how one lag's rows of pair bits (README.md) are cut into pieces of
// work, and the function of each code path that counts one piece. Private
// to the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stats/engine/closeness.h"
#include "stats/engine/engine.h"

namespace npgc {

// A tile is up to TILE_ROWS rows by TILE_ROW_WORDS words of each row: its
// two target masks (64 KiB) stay in a core's L2 while all replicates pass,
// and each replicate's stretch of the series is read once for all the
// tile's rows.
constexpr int TILE_ROWS = 128;
constexpr int TILE_ROW_WORDS = 32;

// Words of a tile's mask for n positions: a tile holds at most n rows of at
// most (n + 63) / 64 words, and never more than TILE_ROWS * TILE_ROW_WORDS.
constexpr int tile_mask_words(int n) {
    return (n < TILE_ROWS ? n : TILE_ROWS) *
           ((n + 63) / 64 < TILE_ROW_WORDS ? (n + 63) / 64 : TILE_ROW_WORDS);
}

// Fewest rows in a tile, when rows are halved to give every thread tiles.
constexpr int MIN_TILE_ROWS = 4;
// Rows made together: four neighbouring rows share the loads of one series'
// low ends and widths.
constexpr int ROW_GROUP = 4;

// Words of row d that hold window starts, for n positions and window m.
// Internal linkage, so that each path's file keeps its own copy, compiled
// for its own instructions.
static inline int row_words(int n, int d, int m) { return (n - d - m + 63) / 64; }

// The series of one lag, as every tile reads them.
struct lag_series {
    int n, m, count;
    double eps;
    const closeness *target;
    const closeness *replicates;  // count of them
    // Kept target masks (engine.h), or null: each tile's P at
    // masks + tile.mask_offset and its F mask_half words further on. Made
    // by the tiles when masks_made is false, only read when it is true.
    std::uint64_t *masks = nullptr;
    std::size_t mask_half = 0;
    bool masks_made = false;
    // Conditioning series (engine_options::conditions): condition_count of
    // them, each with ROW_FRONT entries before index 0, compared over
    // condition_lags past values; their closeness is folded into the
    // target's masks, so the replicates never see them.
    const closeness *conditions = nullptr;
    int condition_count = 0;
    int condition_lags = 0;
};

// One tile: words first_word .. end_word - 1 of rows d = first_row ..
// end_row - 1 (each row's words cut to its length).
struct tile_range {
    int first_row, end_row;
    int first_word, end_word;
    std::size_t mask_offset;  // where its masks start among the lag's kept masks
};

// A thread's room for one tile at a time, and its running sums.
struct tile_scratch {
    int stride;                  // words of one row buffer: the longest row's, plus one
    std::uint64_t *rows;         // ROW_GROUP * stride words
    std::uint64_t *past, *full;  // tile_mask_words(n) each: the tile's target masks
    long long *sums;             // c1 and c2 of replicate r at 2r and 2r + 1, then c3 and c4
};

// Tiles of rows d = 1..n-1-m in order of row and then of word, so the last
// tiles are the small ones at the short end of the rows. Rows per tile are
// halved from TILE_ROWS until there are at least four tiles per thread (or
// MIN_TILE_ROWS is reached). Returns the number of tiles and writes their
// ranges to tiles, which holds tile_capacity(n).
int make_tiles(int n, int m, int threads, tile_range *tiles, int first_row = 1, int end_row = 0);

// Most tiles make_tiles can give for n, whatever m and threads. Above
// LONG_SERIES the tiles are all TILE_ROWS high: about n^2 / 2^19 of them.
std::size_t tile_capacity(int n);

// Lengths above which make_tiles keeps its tiles TILE_ROWS high.
constexpr int LONG_SERIES = 32767;

// Adds one tile's counts to scratch.sums: c3 and c4 from the target, and c1
// and c2 of every replicate. A path's function makes rows on its own
// instructions where a series is ranked and on the portable code where it
// is not.
using tile_function = void (*)(const lag_series &lag, const tile_range &tile,
                               const tile_scratch &scratch);

void count_tile_portable(const lag_series &lag, const tile_range &tile, const tile_scratch &scratch);
void count_tile_avx2(const lag_series &lag, const tile_range &tile, const tile_scratch &scratch);

// The tile function of path: the widest the CPU offers for ENGINE_AUTO, the
// portable one for a path the CPU cannot run.
tile_function pick_tile_function(engine_path path);

// Bits of one row of pairs: bit b of out[w] is 1 when positions i = 64w + b
// and i + d are close (for i + d <= n - 1; later bits are unspecified).
// Writes words entries. Reads up to index 64 * words + d of the arrays.
void row_bits_portable(const closeness &c, double eps, int d, int words, std::uint64_t *out);

}  // namespace npgc
