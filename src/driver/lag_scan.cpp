#include <pthread.h>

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

// The draws of one lag for the fast path: the positions of replicates
// 1..BOOTSTRAP_COUNT-1 (row 0, the identity, is left as it is), then the
// lag's tie-break draw, which is passed over here and made later from a copy
// of the generator taken at that point.
struct lag_draws {
    int *positions;  // BOOTSTRAP_COUNT rows of n
    random_state tie_break;
};

void draw_lag(random_state *rng, int n, lag_draws *draws) {
    for (int r = 1; r < BOOTSTRAP_COUNT; ++r) replicate_positions(rng, n, draws->positions + r * n);
    draws->tie_break = *rng;
    rand15(rng);
}

struct draw_task {
    random_state *rng;
    int n;
    lag_draws *draws;
};

void *draw_lag_thread(void *arg) {
    auto *task = static_cast<draw_task *>(arg);
    draw_lag(task->rng, task->n, task->draws);
    return nullptr;
}

// The fast path. The draws depend only on the seed and n, never on the
// values, so each lag's draws are made while the lag before it is counted;
// the generator passes through exactly the same states in the same order as
// on the plain path, and each p-value takes its tie-break draw from the copy
// kept for its lag.
bool fast_scan(const double *first, const double *second, int n, int seed,
               double *statistics, double *p_values, int threads) {
    const std::size_t positions_bytes = sizeof(int) * BOOTSTRAP_COUNT * n;
    const std::size_t counts_bytes = sizeof(pair_counts) * BOOTSTRAP_COUNT;
    const std::size_t workspace_bytes = replicate_counts_workspace(n, BOOTSTRAP_COUNT, threads);
    char *memory = static_cast<char *>(std::malloc(2 * positions_bytes + counts_bytes + workspace_bytes));
    if (memory == nullptr) return false;
    lag_draws draws[2] = {{reinterpret_cast<int *>(memory), {}},
                          {reinterpret_cast<int *>(memory + positions_bytes), {}}};
    auto *counts = reinterpret_cast<pair_counts *>(memory + 2 * positions_bytes);
    void *workspace = memory + 2 * positions_bytes + counts_bytes;
    for (auto &d : draws)
        for (int s = 0; s < n; ++s) d.positions[s] = s;

    random_state rng;
    seed_random(&rng, seed);
    draw_lag(&rng, n, &draws[0]);
    bool ok = true;
    for (int lag = -MAX_LAG; lag <= MAX_LAG && ok; ++lag) {
        lag_draws &current = draws[(lag + MAX_LAG) % 2];
        draw_task next{&rng, n, &draws[(lag + MAX_LAG + 1) % 2]};
        pthread_t drawer;
        bool drawing = false;
        if (lag < MAX_LAG) {
            drawing = pthread_create(&drawer, nullptr, draw_lag_thread, &next) == 0;
            if (!drawing) draw_lag(next.rng, n, next.draws);
        }
        if (lag != 0) {
            const int m = lag < 0 ? -lag : lag;
            const double *target = lag < 0 ? second : first;
            const double *source = lag < 0 ? first : second;
            ok = replicate_counts(target, source, n, m, EPSILON, current.positions,
                                  BOOTSTRAP_COUNT, counts, threads, ENGINE_AUTO, workspace,
                                  workspace_bytes);
            for (int r = 0; r < BOOTSTRAP_COUNT && ok; ++r)
                statistics[r] = statistic_from_counts(counts[r]);
        }
        if (drawing) pthread_join(drawer, nullptr);
        // Lag 0 has no test of its own, but its tie-break draw is made all
        // the same so that the later lags see the same random stream.
        const double p = bootstrap_p_value(&current.tie_break, statistics, BOOTSTRAP_COUNT);
        p_values[lag + MAX_LAG] = lag == 0 ? NAN : p;
    }
    std::free(memory);
    return ok;
}

}  // namespace

bool lag_scan_p_values(const double *first, const double *second, int n, int seed,
                       double *statistics, scan_engine engine, double *p_values,
                       int threads) {
    if (engine == SCAN_FAST) return fast_scan(first, second, n, seed, statistics, p_values, threads);
    double *working = static_cast<double *>(std::malloc(2 * sizeof(double) * n));
    if (working == nullptr) return false;
    random_state rng;
    seed_random(&rng, seed);
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
        plain_lag_statistics(&rng, lag, first, second, n, statistics, working, working + n);
        const double p = bootstrap_p_value(&rng, statistics, BOOTSTRAP_COUNT);
        p_values[lag + MAX_LAG] = lag == 0 ? NAN : p;
    }
    std::free(working);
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
