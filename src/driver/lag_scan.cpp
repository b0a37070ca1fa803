#include <cmath>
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
                          Series *working_first, Series *working_second) {
    const int m = lag < 0 ? -lag : lag;
    double *wf = working_first->values;
    double *ws = working_second->values;
    for (int r = 0; r < BOOTSTRAP_COUNT; ++r) {
        if (r == 0) {
            std::memcpy(wf, first, sizeof(double) * n);
            std::memcpy(ws, second, sizeof(double) * n);
        } else {
            make_replicate(rng, sign_of(lag), first, second, wf, ws, n);
        }
        if (lag == 0) continue;
        standardize(wf, n);
        standardize(ws, n);
        statistics[r] = lag < 0 ? causality_statistic(ws, wf, n, m, m, EPSILON)
                                : causality_statistic(wf, ws, n, m, m, EPSILON);
    }
}

}  // namespace

bool lag_scan_p_values(const double *first, const double *second, int n, int seed,
                       double *statistics, scan_engine engine, double *p_values) {
    (void)engine;
    random_state rng;
    seed_random(&rng, seed);
    Series *working = new Series[2];
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
        plain_lag_statistics(&rng, lag, first, second, n, statistics, &working[0],
                             &working[1]);
        // Lag 0 has no test of its own, but its tie-break draw is made here
        // all the same so that the later lags see the same random stream.
        const double p = bootstrap_p_value(&rng, statistics, BOOTSTRAP_COUNT);
        p_values[lag + MAX_LAG] = lag == 0 ? NAN : p;
    }
    delete[] working;
    return true;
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
