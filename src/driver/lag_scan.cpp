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
struct fast_memory {
    int *positions;
    pair_counts *counts;
    void *workspace;
    std::size_t workspace_bytes;
};

bool fast_lag_statistics(random_state *rng, int lag, const double *first,
                         const double *second, int n, double *statistics,
                         const fast_memory &memory, int threads) {
    int *positions = memory.positions;
    for (int r = 1; r < BOOTSTRAP_COUNT; ++r) replicate_positions(rng, n, positions + r * n);
    if (lag == 0) return true;
    const int m = lag < 0 ? -lag : lag;
    const double *target = lag < 0 ? second : first;
    const double *source = lag < 0 ? first : second;
    if (!replicate_counts(target, source, n, m, EPSILON, positions, BOOTSTRAP_COUNT,
                          memory.counts, threads, ENGINE_AUTO, memory.workspace,
                          memory.workspace_bytes))
        return false;
    for (int r = 0; r < BOOTSTRAP_COUNT; ++r)
        statistics[r] = statistic_from_counts(memory.counts[r]);
    return true;
}

}  // namespace

bool lag_scan_p_values(const double *first, const double *second, int n, int seed,
                       double *statistics, scan_engine engine, double *p_values,
                       int threads) {
    // Working memory, obtained once for the scan: the plain path's two
    // working series, or the fast path's replicate positions, counts and
    // engine workspace.
    const std::size_t positions_bytes = sizeof(int) * BOOTSTRAP_COUNT * n;
    const std::size_t counts_bytes = sizeof(pair_counts) * BOOTSTRAP_COUNT;
    const std::size_t workspace_bytes =
        engine == SCAN_FAST ? replicate_counts_workspace(n, BOOTSTRAP_COUNT, threads) : 0;
    const std::size_t bytes = engine == SCAN_PLAIN
                                  ? 2 * sizeof(double) * n
                                  : positions_bytes + counts_bytes + workspace_bytes;
    char *memory = static_cast<char *>(std::malloc(bytes > 0 ? bytes : 1));
    if (memory == nullptr) return false;
    auto *working = reinterpret_cast<double *>(memory);
    const fast_memory fast{reinterpret_cast<int *>(memory),
                           reinterpret_cast<pair_counts *>(memory + positions_bytes),
                           memory + positions_bytes + counts_bytes, workspace_bytes};
    if (engine == SCAN_FAST)
        for (int s = 0; s < n; ++s) fast.positions[s] = s;

    random_state rng;
    seed_random(&rng, seed);
    bool ok = true;
    for (int lag = -MAX_LAG; lag <= MAX_LAG && ok; ++lag) {
        if (engine == SCAN_PLAIN) {
            plain_lag_statistics(&rng, lag, first, second, n, statistics, working, working + n);
        } else {
            ok = fast_lag_statistics(&rng, lag, first, second, n, statistics, fast, threads);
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
