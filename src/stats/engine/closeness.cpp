#include "stats/engine/closeness.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stats/float_evaluation.h"

namespace npgc {

namespace {

// Stretches of a sweep run side by side (sweep_intervals).
constexpr int SWEEP_SEGMENTS = 4;

// The high end of the a-th of the sorted values (the last one not far
// above it), from a pointer h: the pointer starts at a, or at h where that
// is further, and moves by as many of the next SWEEP_STEP values as are
// close above, which are the first ones of the run, so counting them needs
// no branch per value.
inline int high_end(const double *sorted, int count, double eps, int a, int h) {
    const double za = sorted[a];
    if (h < a) h = a;
    for (;;) {
        int close = 0;
        for (int k = 1; k <= SWEEP_STEP; ++k) close += !(sorted[h + k] - za > eps);
        h += close;
        if (close < SWEEP_STEP || h >= count - 1) break;
    }
    return h > count - 1 ? count - 1 : h;
}

// With z non-decreasing in key rank, the ranks close to a value form one
// interval, and both of its ends move up as the value moves up. Rounding
// keeps this exact: fl(a - b) is monotone in a and in b, and |fl(a - b)| =
// fl(larger - smaller), so an interval holds exactly the ranks that the
// direct test !(|z_i - z_j| > eps) accepts.
//
// Only the high ends are swept for, with a pointer: the high end of a is
// the last rank h with !(z_h - z_a > eps). The low ends follow from them
// without another comparison: rank r lies below the low end of a exactly
// when z_a - z_r > eps, which is the same rounded difference as in the test
// for a against r's high end, so the low end of a is the first rank whose
// high end reaches a: the number of ranks whose high end lies below a, a
// count made once for all of them. The sweep runs in SWEEP_SEGMENTS
// stretches side by side, each with a pointer of its own, so that the
// processor overlaps their chains of loads and compares.
//
// sorted[0..count-1] are the values of the ranks that occur, in order, with
// SWEEP_STEP entries of room after them; rank_of(a) is the key rank of the
// a-th of them. Writes the lowest and highest close key rank of each; below
// holds count + 1 ints of scratch.
template <typename RankOf, typename T>
void sweep_intervals(double *sorted, int count, double eps, RankOf rank_of, int *below,
                     T *low_of_rank, T *high_of_rank) {
    // Past the last value, +inf: always far above it (but for an infinite
    // eps, which the clamp on the pointer covers).
    for (int k = 0; k < SWEEP_STEP; ++k) sorted[count + k] = INFINITY;
    std::memset(below, 0, sizeof(int) * (static_cast<std::size_t>(count) + 1));
    auto record = [&](int a, int h) {
        high_of_rank[rank_of(a)] = static_cast<T>(rank_of(h));
        ++below[h + 1];  // a rank whose high end lies below h + 1
    };
    // Segments of per values each; the values after the last segment are
    // swept on by its pointer.
    const int per = count / SWEEP_SEGMENTS;
    int h[SWEEP_SEGMENTS];
    for (int g = 0; g < SWEEP_SEGMENTS; ++g) h[g] = g * per;
    for (int i = 0; i < per; ++i) {
        for (int g = 0; g < SWEEP_SEGMENTS; ++g) {
            const int a = g * per + i;
            h[g] = high_end(sorted, count, eps, a, h[g]);
            record(a, h[g]);
        }
    }
    int last = h[SWEEP_SEGMENTS - 1];
    for (int a = SWEEP_SEGMENTS * per; a < count; ++a) {
        last = high_end(sorted, count, eps, a, last);
        record(a, last);
    }
    // The low end of a: the ranks whose high end lies below a, counted.
    int low = 0;
    for (int a = 0; a < count; ++a) {
        low += below[a];
        low_of_rank[rank_of(a)] = static_cast<T>(rank_of(low));
    }
}

// The same for a wide series: 32-bit, bit 31 flipped.
void write_intervals(const int *key, int n, const std::uint32_t *low_of_rank, const std::uint32_t *high_of_rank,
                     closeness *out) {
    for (int s = 0; s < n; ++s) {
        const int k = key[s];
        const std::uint32_t low = low_of_rank[k];
        const std::uint32_t high = high_of_rank[k];
        out->rank32[s] = static_cast<std::uint32_t>(k);
        out->low32[s] = low ^ 0x80000000u;
        out->width32[s] = (high - low) ^ 0x80000000u;
    }
}

// Each position's rank, its interval's low end and its width, from its key.
void write_intervals(const int *key, int n, const std::uint16_t *low_of_rank, const std::uint16_t *high_of_rank,
                     closeness *out) {
    for (int s = 0; s < n; ++s) {
        const int k = key[s];
        const int low = low_of_rank[k];
        const int high = high_of_rank[k];
        out->rank[s] = static_cast<std::uint16_t>(k);
        out->low[s] = static_cast<std::uint16_t>(low ^ 0x8000);
        out->width[s] = static_cast<std::uint16_t>((high - low) ^ 0x8000);
    }
}

}  // namespace

bool prepare_closeness(const double *z, const int *key, int key_count, int n, double eps,
                       closeness_scratch *scratch, closeness *out) {
    if (!(eps >= 0.0) || (key_count > 65536 && !out->wide)) return false;

    double *value = scratch->value_of_rank;
    unsigned char *present = scratch->present;
    bool finite = true;
    for (int s = 0; s < n; ++s) {
        finite = finite && std::isfinite(z[s]);
        value[key[s]] = z[s];
        present[key[s]] = 1;
    }
    if (!finite) {
        std::memset(present, 0, static_cast<std::size_t>(key_count));
        return false;
    }
    // The ranks that occur and their values, in order, without a branch per
    // rank: each rank is written, and kept only if present.
    int *occurring = scratch->occurring;
    double *sorted = scratch->sorted_value;
    int count = 0;
    for (int k = 0; k < key_count; ++k) {
        occurring[count] = k;
        sorted[count] = value[k];
        count += present[k];
        present[k] = 0;
    }
    if (out->wide) {
        sweep_intervals(sorted, count, eps, [occurring](int a) { return occurring[a]; }, scratch->below,
                        scratch->low32_of_rank, scratch->high32_of_rank);
        write_intervals(key, n, scratch->low32_of_rank, scratch->high32_of_rank, out);
        return true;
    }
    sweep_intervals(sorted, count, eps, [occurring](int a) { return occurring[a]; }, scratch->below,
                    scratch->low_of_rank, scratch->high_of_rank);
    write_intervals(key, n, scratch->low_of_rank, scratch->high_of_rank, out);
    return true;
}

// The values are sorted by buckets of their range, REMADE_BUCKETS a value:
// a bucket's index is monotone in the value (fl(z - lo) is monotone in z,
// and so are the product with a positive scale and the truncation), so the
// buckets in order hold the values in order but within a bucket, and a pass
// of insertion sort over them all finishes the order, rarely moving a value
// further than its own bucket. Values piled into few buckets (heavy tails,
// tight clusters) would make that pass long: past a bound on its moves the
// values are sorted outright instead. The order is exact either way, and so
// are the dense ranks taken from it; the intervals are then swept for as
// for any series.
bool prepare_remade_closeness(const double *fit, const double *residual, const int *positions, int n,
                              double eps, closeness_scratch *scratch, const remade_scratch *own,
                              double *values, int *key, closeness *out) {
    // The working source, with the sums of standardize() (the same
    // operations in the same order) and its range.
    double sum = 0.0, sum_of_squares = 0.0;
    double lo = INFINITY, hi = -INFINITY;
    for (int s = 0; s < n; ++s) {
        const double v = fit[s] + residual[positions[s]];
        values[s] = v;
        sum = sum + v;
        sum_of_squares = v * v + sum_of_squares;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    const double mean = sum / n;
    const double mean_of_squares = sum_of_squares / n;
    const double variance = mean_of_squares - mean * mean;
    const double deviation = std::sqrt(variance);
    // The range standardized: the smallest and largest standardized values,
    // as the same operations give them.
    const double z_lo = (lo - mean) / deviation, z_hi = (hi - mean) / deviation;
    const int buckets = REMADE_BUCKETS * n;
    const double scale = buckets / (z_hi - z_lo);
    // Standardized, and each value's bucket counted, in one pass. A scale
    // that is not a finite number (all values equal, or nearly) or a value
    // that is not finite leaves the buckets to the checks below.
    int *head = own->head, *bucket = own->bucket, *order = own->order;
    std::memset(head, 0, sizeof(int) * (static_cast<std::size_t>(buckets) + 1));
    bool finite = true;
    for (int s = 0; s < n; ++s) {
        const double z = (values[s] - mean) / deviation;
        values[s] = z;
        finite &= std::isfinite(z);
        const double q = (z - z_lo) * scale;
        const int b = q < buckets ? static_cast<int>(q) : buckets - 1;  // q >= 0, or not a number
        bucket[s] = b;
        ++head[b + 1];
    }
    if (!finite || !(eps >= 0.0) || (n > 65536 && !out->wide)) return false;
    double *sorted = scratch->sorted_value;
    const bool bucketed = std::isfinite(scale) && scale > 0.0;
    bool in_order = false;
    if (bucketed) {
        for (int b = 0; b < buckets; ++b) head[b + 1] += head[b];
        for (int s = 0; s < n; ++s) {
            const int k = head[bucket[s]]++;
            order[k] = s;
            sorted[k] = values[s];
        }
        // Insertion sort, bounded.
        long moves = 0;
        const long most = 8L * n + 64;
        in_order = true;
        for (int k = 1; k < n && in_order; ++k) {
            const double x = sorted[k];
            if (!(sorted[k - 1] > x)) continue;
            const int o = order[k];
            int j = k;
            do {
                sorted[j] = sorted[j - 1];
                order[j] = order[j - 1];
                --j;
            } while (j > 0 && sorted[j - 1] > x);
            sorted[j] = x;
            order[j] = o;
            moves += k - j;
            in_order = moves <= most;
        }
    }
    if (!in_order) {
        for (int s = 0; s < n; ++s) order[s] = s;
        std::sort(order, order + n, [values](int a, int b) { return values[a] < values[b]; });
        for (int k = 0; k < n; ++k) sorted[k] = values[order[k]];
    }
    // Dense ranks; the distinct values move down into place as they come.
    int rank = 0;
    double previous = sorted[0];
    key[order[0]] = 0;
    for (int k = 1; k < n; ++k) {
        const double z = sorted[k];
        rank += z != previous;
        previous = z;
        sorted[rank] = z;
        key[order[k]] = rank;
    }
    if (out->wide) {
        sweep_intervals(sorted, rank + 1, eps, [](int a) { return a; }, scratch->below, scratch->low32_of_rank,
                        scratch->high32_of_rank);
        write_intervals(key, n, scratch->low32_of_rank, scratch->high32_of_rank, out);
        return true;
    }
    sweep_intervals(sorted, rank + 1, eps, [](int a) { return a; }, scratch->below, scratch->low_of_rank,
                    scratch->high_of_rank);
    write_intervals(key, n, scratch->low_of_rank, scratch->high_of_rank, out);
    return true;
}

}  // namespace npgc
