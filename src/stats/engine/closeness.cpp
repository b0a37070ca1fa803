#include "stats/engine/closeness.h"

#include <cmath>
#include <cstring>

namespace npgc {

// With z non-decreasing in key rank, the ranks close to a value form one
// interval, and both of its ends move up as the value moves up, so one sweep
// with two pointers over the ranks that occur finds every interval. Rounding
// keeps this exact: fl(a - b) is monotone in a and in b, and |fl(a - b)| =
// fl(larger - smaller), so an interval holds exactly the ranks that the
// direct test !(|z_i - z_j| > eps) accepts.
bool prepare_closeness(const double *z, const int *key, int key_count, int n, double eps,
                       closeness_scratch *scratch, closeness *out) {
    if (!(eps >= 0.0) || key_count > 65536) return false;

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
    // Past the last value, +inf: never far below a value, always far above
    // it (but for an infinite eps, which the clamp on hi covers).
    for (int k = 0; k < SWEEP_STEP; ++k) sorted[count + k] = INFINITY;
    // Each pointer moves by as many of the next SWEEP_STEP values as are far
    // below (lo) or close above (hi): both sets are the first ones of the
    // run, so counting them needs no branch per value.
    int lo = 0, hi = 0;
    for (int a = 0; a < count; ++a) {
        const double za = sorted[a];
        for (;;) {
            int far = 0;
            for (int k = 0; k < SWEEP_STEP; ++k) far += za - sorted[lo + k] > eps;
            lo += far;
            if (far < SWEEP_STEP) break;
        }
        if (hi < a) hi = a;
        for (;;) {
            int close = 0;
            for (int k = 1; k <= SWEEP_STEP; ++k) close += !(sorted[hi + k] - za > eps);
            hi += close;
            if (close < SWEEP_STEP || hi >= count - 1) break;
        }
        if (hi > count - 1) hi = count - 1;
        scratch->low_of_rank[occurring[a]] = static_cast<std::uint16_t>(occurring[lo]);
        scratch->high_of_rank[occurring[a]] = static_cast<std::uint16_t>(occurring[hi]);
    }
    for (int s = 0; s < n; ++s) {
        const int k = key[s];
        const int low = scratch->low_of_rank[k];
        const int high = scratch->high_of_rank[k];
        out->rank[s] = static_cast<std::uint16_t>(k);
        out->low[s] = static_cast<std::uint16_t>(low ^ 0x8000);
        out->width[s] = static_cast<std::uint16_t>((high - low) ^ 0x8000);
    }
    return true;
}

}  // namespace npgc
