#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "stats/bootstrap.h"
#include "stats/random.h"
#include "stats/statistic.h"

namespace {

int sign_of(int lag) { return (lag > 0) - (lag < 0); }

// The statistics of one lag, replicate by replicate, through the reference
// kernels: copy or resample, standardize both working series, compute.
void plain_lag_statistics(random_state *rng, int lag, const double *first,
                          const double *second, int n, double *statistics,
                          double *working_first, double *working_second) {
    const int m = lag < 0 ? -lag : lag;
    for (int r = 0; r < BOOTSTRAP_COUNT; ++r) {
        if (r == 0) {
            std::memcpy(working_first, first, sizeof(double) * n);
            std::memcpy(working_second, second, sizeof(double) * n);
        } else {
            make_replicate(rng, sign_of(lag), first, second, working_first, working_second, n);
        }
        if (lag == 0) continue;
        standardize(working_first, n);
        standardize(working_second, n);
        statistics[r] = lag < 0
                            ? causality_statistic(working_second, working_first, n, m, m, EPSILON)
                            : causality_statistic(working_first, working_second, n, m, m, EPSILON);
    }
}

// The same statistics through the fast engine: the replicates' positions are
// drawn first, in the same order and with the same draws, then all hundred
// statistics are counted at once. positions holds BOOTSTRAP_COUNT rows of n,
// row 0 the identity.
bool fast_lag_statistics(random_state *rng, int lag, const double *first,
                         const double *second, int n, double *statistics, int *positions,
                         pair_counts *counts, int threads) {
    for (int r = 1; r < BOOTSTRAP_COUNT; ++r) replicate_positions(rng, n, positions + r * n);
    if (lag == 0) return true;
    const int m = lag < 0 ? -lag : lag;
    const double *target = lag < 0 ? second : first;
    const double *source = lag < 0 ? first : second;
    if (!replicate_counts(target, source, n, m, EPSILON, positions, BOOTSTRAP_COUNT, counts,
                          threads, ENGINE_AUTO))
        return false;
    for (int r = 0; r < BOOTSTRAP_COUNT; ++r) statistics[r] = statistic_from_counts(counts[r]);
    return true;
}

}  // namespace

bool lag_scan_p_values(const double *first, const double *second, int n, int seed,
                       double *statistics, scan_engine engine, double *p_values,
                       int threads) {
    // Working memory: the plain path's two working series, or the fast
    // path's replicate positions and counts.
    const std::size_t bytes = engine == SCAN_PLAIN
                                  ? 2 * sizeof(double) * n
                                  : BOOTSTRAP_COUNT * (sizeof(int) * n + sizeof(pair_counts));
    void *memory = std::malloc(bytes > 0 ? bytes : 1);
    if (memory == nullptr) return false;
    auto *working = static_cast<double *>(memory);
    auto *positions = static_cast<int *>(memory);
    auto *counts = reinterpret_cast<pair_counts *>(positions + BOOTSTRAP_COUNT * n);
    if (engine == SCAN_FAST)
        for (int s = 0; s < n; ++s) positions[s] = s;

    random_state rng;
    seed_random(&rng, seed);
    bool ok = true;
    for (int lag = -MAX_LAG; lag <= MAX_LAG && ok; ++lag) {
        if (engine == SCAN_PLAIN) {
            plain_lag_statistics(&rng, lag, first, second, n, statistics, working, working + n);
        } else {
            ok = fast_lag_statistics(&rng, lag, first, second, n, statistics, positions, counts,
                                     threads);
        }
        // Lag 0 has no test of its own, but its tie-break draw is made here
        // all the same so that the later lags see the same random stream.
        const double p = bootstrap_p_value(&rng, statistics, BOOTSTRAP_COUNT);
        p_values[lag + MAX_LAG] = lag == 0 ? NAN : p;
    }
    std::free(memory);
    return ok;
}

int run_lag_scan(const double *first, const double *second, int n, int seed,
                 double *statistics, std::FILE *err) {
    double p_values[LAG_COUNT];
    if (!lag_scan_p_values(first, second, n, seed, statistics, SCAN_FAST, p_values)) {
        std::fputs("Malloc failed...\n", err);
        return 1;
    }
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
        if (lag == 0) {
            std::fputs("l=0 p-value = nan\n", err);
        } else {
            std::fprintf(err, "l=%d p-value = %f\n", lag, p_values[lag + MAX_LAG]);
        }
    }
    return 0;
}
