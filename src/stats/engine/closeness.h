// Closeness of the values of one standardized series, prepared once so that
// the rows of pair bits (README.md) can be made without floating-point work
// per pair. Private to the engine.
#pragma once

#include <cstdint>

namespace npgc {

// Every per-position array below carries this many readable entries past n,
// so that the last words of a row may be made without bounds checks: the
// tile loop reads up to index n + 129 (a row's last word, the word after it
// and the three further rows of a group).
constexpr int ROW_PAD = 192;

// A conditioning series' arrays carry this many readable entries before
// index 0 as well: its rows are made from a view that starts up to 63
// positions before the target's (its K past values end where the target's
// m do), and the bits from there are masked off.
constexpr int ROW_FRONT = 64;

// How "|z[i] - z[j]| is within eps" is decided for one standardized series z.
// With all values finite, closeness is a rank interval: position j is close
// to position i exactly when rank[j] lies in the interval of ranks close to
// z[i], stored as its lowest rank and its width (highest minus lowest), both
// with bit 15 flipped so that one signed 16-bit compare decides it. With any
// non-finite value the standardized values are compared directly.
//
// A series of more than WIDE_RANKS_FROM values has 32-bit arrays instead
// (wide, with rank32, low32 and width32, bit 31 flipped), so that it is
// ranked whatever the number of its distinct values; a shorter one keeps the
// 16-bit arrays and is ranked when its distinct values fit them.
struct closeness {
    bool by_rank = false;
    bool wide = false;               // the 32-bit arrays, not the 16-bit ones
    std::uint16_t *rank = nullptr;   // n + ROW_PAD entries
    std::uint16_t *low = nullptr;    // n + ROW_PAD entries, lowest close rank ^ 0x8000
    std::uint16_t *width = nullptr;  // n + ROW_PAD entries, interval width ^ 0x8000
    std::uint32_t *rank32 = nullptr;   // wide: n + ROW_PAD entries
    std::uint32_t *low32 = nullptr;    // wide: lowest close rank ^ 0x80000000
    std::uint32_t *width32 = nullptr;  // wide: interval width ^ 0x80000000
    double *values = nullptr;        // n + ROW_PAD standardized values, when not by_rank
};

// Lengths above which a series' closeness arrays are 32-bit.
constexpr int WIDE_RANKS_FROM = 65536;
constexpr bool wide_ranks(int n) { return n > WIDE_RANKS_FROM; }

// Values the sweep of prepare_closeness looks ahead at once.
constexpr int SWEEP_STEP = 4;

// Scratch for prepare_closeness, each array with one entry per key rank.
struct closeness_scratch {
    double *value_of_rank;
    unsigned char *present;  // all zero between calls
    int *occurring;          // the ranks that occur, in increasing order
    double *sorted_value;    // their values, in the same order, and SWEEP_STEP more
    std::uint16_t *low_of_rank;
    std::uint16_t *high_of_rank;
    std::uint32_t *low32_of_rank;   // for wide series (null otherwise)
    std::uint32_t *high32_of_rank;
    int *below;              // one entry more than the key ranks: the sweep's counts
};

// Fills out's ranks, low ends and widths from the standardized values
// z[0..n-1] and key[s], the rank of position s in an order in which z is
// non-decreasing (equal keys for equal values; distinct keys may still hold
// equal values), and returns true; or, unless every z is finite, eps >= 0
// and key ranks fit 16 bits (any count for a wide out, with the scratch's
// 32-bit arrays), returns false and writes nothing to out.
bool prepare_closeness(const double *z, const int *key, int key_count, int n, double eps,
                       closeness_scratch *scratch, closeness *out);

// Buckets a value of a remade series is sorted by (prepare_remade_closeness).
constexpr int REMADE_BUCKETS = 2;

// Scratch for prepare_remade_closeness, for series of n values.
struct remade_scratch {
    int *head;    // REMADE_BUCKETS * n + 1 entries
    int *bucket;  // n entries
    int *order;   // n entries
};

// A remade replicate's working source, fit[s] + residual[positions[s]]
// (each sum rounded), standardized exactly as standardize() does into
// values[0..n-1] (n >= 1); then, when every standardized value is finite,
// eps >= 0 and n <= 65536 (any n for a wide out), key[s] the dense rank of values[s] among them and
// out's ranks, low ends and widths, as prepare_closeness makes them from
// those keys, and true. Otherwise false, with values standardized and out
// untouched. Uses scratch's sorted values, interval ends and counts;
// present stays all zero.
bool prepare_remade_closeness(const double *fit, const double *residual, const int *positions, int n,
                              double eps, closeness_scratch *scratch, const remade_scratch *own,
                              double *values, int *key, closeness *out);

}  // namespace npgc
