// Cutting one lag's rows into tiles for the threads to share, and how many
// threads a lag's work keeps busy.
#include <algorithm>

#include "stats/engine/pool.h"
#include "stats/engine/tile_loop.h"

namespace npgc {

namespace {

// Words of a tile's masks: each of its rows cut to the tile, as the tile
// loop lays them out.
std::size_t mask_words_of(int n, int m, const tile_range &t) {
    std::size_t words = 0;
    for (int d = t.first_row; d < t.end_row; ++d) {
        const int end = std::min(row_words(n, d, m), t.end_word);
        if (end <= t.first_word) break;
        words += static_cast<std::size_t>(end - t.first_word);
    }
    return words;
}

// Tiles of block rows each; ranges written when tiles is not null.
int tiles_of(int n, int m, int block, tile_range *tiles, int first_row = 1, int end_row_given = 0) {
    int rows = n - 1 - m;
    if (end_row_given > 0 && end_row_given - 1 < rows) rows = end_row_given - 1;
    int count = 0;
    std::size_t offset = 0;
    for (int d = first_row < 1 ? 1 : first_row; d <= rows; d += block) {
        const int end_row = std::min(d + block, rows + 1);
        const int words = row_words(n, d, m);
        for (int w = 0; w < words; w += TILE_ROW_WORDS) {
            if (tiles != nullptr) {
                tiles[count] = tile_range{d, end_row, w, std::min(w + TILE_ROW_WORDS, words), offset};
                offset += mask_words_of(n, m, tiles[count]);
            }
            ++count;
        }
    }
    return count;
}

}  // namespace

int make_tiles(int n, int m, int threads, tile_range *tiles, int first_row, int end_row) {
    int block = TILE_ROWS;
    // A long series has tiles enough at full height for any thread count
    // (n > 32767: over 2000), and its list stays tile_capacity's.
    if (n > LONG_SERIES) return tiles_of(n, m, block, tiles, first_row, end_row);
    while (block > MIN_TILE_ROWS && tiles_of(n, m, block, nullptr, first_row, end_row) < 4 * threads) block /= 2;
    return tiles_of(n, m, block, tiles, first_row, end_row);
}

std::size_t target_mask_words(int n) {
    // Every row's words for the window 0, the longest rows, twice: P and F.
    std::size_t words = 0;
    for (int d = 1; d <= n - 1; ++d) words += static_cast<std::size_t>(row_words(n, d, 0));
    return 2 * words;
}

std::size_t tile_capacity(int n) {
    if (n > LONG_SERIES) return static_cast<std::size_t>(tiles_of(n, 0, TILE_ROWS, nullptr));
    return static_cast<std::size_t>(n / MIN_TILE_ROWS + 1) * ((n + 63) / 64 / TILE_ROW_WORDS + 1);
}

int engine_threads(int n, int count, int requested) {
    if (requested > 0) return requested;
    // A lag's time on one thread, roughly, in nanoseconds: for each replicate
    // its preparation, some 30 a position, and its rows, some 7 a row word
    // (n - 2 rows, half of (n + 63) / 64 words long on average). A thread is
    // worth handing a share once the share is some 100 microseconds a lag.
    constexpr double SHARE_NANOSECONDS = 100000;
    const double row_words = (n - 2) * ((n + 63) / 64) / 2.0;
    const double nanoseconds = static_cast<double>(count) * (30.0 * n + 7.0 * row_words);
    const double wanted = nanoseconds / SHARE_NANOSECONDS;
    const int cpus = cpus_available();
    return wanted < 1 ? 1 : wanted > cpus ? cpus : static_cast<int>(wanted);
}

}  // namespace npgc
