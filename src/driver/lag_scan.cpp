#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "stats/bootstrap.h"
#include "stats/engine/engine.h"
#include "stats/random.h"
#include "stats/statistic.h"

namespace npgc {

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

// The fast path's draws. Lag l's replicate positions go to one of two
// buffers: the non-zero lags take turns, and lag 0, whose replicates fill
// nothing, borrows lag 1's buffer before lag 1's own draws overwrite it.
// Row 0 of each buffer, the identity, is never drawn. Each lag's tie-break
// draw is passed over when it is due and made later from a copy of the
// generator taken at that point.
struct scan_draws {
    int *buffers[2];  // BOOTSTRAP_COUNT rows of n each
    random_state tie_break[LAG_COUNT];
    random_state *rng;
    int n;
};

int *positions_of(const scan_draws &d, int lag) {
    const int turn = lag < 0 ? lag + MAX_LAG : lag + MAX_LAG - (lag > 0 ? 1 : 0);
    return d.buffers[turn % 2];
}

void draw_lag(scan_draws *d, int lag) {
    int *positions = positions_of(*d, lag);
    for (int r = 1; r < BOOTSTRAP_COUNT; ++r)
        replicate_positions(d->rng, d->n, positions + r * d->n);
    d->tie_break[lag + MAX_LAG] = *d->rng;
    rand15(d->rng);
}

// Lags first..last, drawn in order: the work the scan's own thread does
// while the engine's other threads count the lag before.
struct draw_task {
    scan_draws *draws;
    int first, last;
};

void draw_lags(void *context) {
    const auto *task = static_cast<const draw_task *>(context);
    for (int lag = task->first; lag <= task->last; ++lag) draw_lag(task->draws, lag);
}

// The fast path's working memory, in one block: its arrays are placed by
// lay_out_scan, which with a measuring arena only adds up their sizes. What
// the scan's own thread writes first (the ranks and lag -5's positions)
// comes first, then the rest.
struct scan_memory {
    int *first_ranks;     // n: value_ranks of the first series
    int *second_ranks;    // n: value_ranks of the second series
    int *rank_orders[2];  // n each: value_ranks' scratch, one for each series
    int *positions[2];    // BOOTSTRAP_COUNT * n each; lag -5 draws into the first
    std::size_t rest;     // offset of the rest: the second buffer, the counts, the workspace
    pair_counts *counts;  // BOOTSTRAP_COUNT
    char *workspace;      // the engine's, workspace_bytes
};

void lay_out_scan(arena *a, int n, std::size_t workspace_bytes, scan_memory *m) {
    const std::size_t length = static_cast<std::size_t>(n);
    m->first_ranks = place<int>(a, length);
    m->second_ranks = place<int>(a, length);
    m->rank_orders[0] = place<int>(a, length);
    m->rank_orders[1] = place<int>(a, length);
    m->positions[0] = place<int>(a, BOOTSTRAP_COUNT * length);
    m->rest = a->used;
    m->positions[1] = place<int>(a, BOOTSTRAP_COUNT * length);
    m->counts = place<pair_counts>(a, BOOTSTRAP_COUNT);
    m->workspace = place<char>(a, workspace_bytes);
}

// What comes first, while the pool clears the rest of the block: the ranks
// of each series' values, which serve every lag, each on a thread of the
// pool; and, on the scan's own thread, lag -5's replicate positions below
// the identity row. What these write lies in the block's first part, which
// the pool leaves alone.
struct ranking {
    const double *values;
    int n;
    int *ranks, *order;
};

void rank_values(void *context) {
    const auto *r = static_cast<const ranking *>(context);
    value_ranks(r->values, r->n, r->ranks, r->order);
}

struct first_draws {
    int *identity;
    int n;
    draw_task *draws;
};

void take_first_draws(void *context) {
    const auto *steps = static_cast<const first_draws *>(context);
    for (int s = 0; s < steps->n; ++s) steps->identity[s] = s;
    draw_lags(steps->draws);
}

// The statistics of one lag from the engine's counts, while the scan's own
// thread runs alongside (the next lags' draws).
bool fast_lag_statistics(int lag, const double *first, const double *second, int n,
                         const scan_memory &memory, const int *positions, engine_options options,
                         double *statistics) {
    const int m = lag < 0 ? -lag : lag;
    const double *target = lag < 0 ? second : first;
    const double *source = lag < 0 ? first : second;
    options.target_ranks = lag < 0 ? memory.second_ranks : memory.first_ranks;
    options.source_ranks = lag < 0 ? memory.first_ranks : memory.second_ranks;
    if (!replicate_counts(target, source, n, m, EPSILON, positions, BOOTSTRAP_COUNT,
                          memory.counts, options))
        return false;
    for (int r = 0; r < BOOTSTRAP_COUNT; ++r) statistics[r] = statistic_from_counts(memory.counts[r]);
    return true;
}

// What the fast path holds for a whole scan: one pool of threads and one
// block of working memory.
struct scan_resources {
    engine_pool *pool = nullptr;
    arena block;
    std::size_t workspace_bytes = 0;
    scan_memory memory;
};

// Starts the pool and obtains the block; false, with nothing held, when
// memory cannot be obtained.
bool obtain_resources(int n, int threads, scan_resources *r) {
    r->pool = start_engine_pool(engine_threads(n, BOOTSTRAP_COUNT, threads));
    if (r->pool == nullptr) return false;
    r->workspace_bytes = replicate_counts_workspace(n, BOOTSTRAP_COUNT, engine_pool_threads(r->pool));
    arena measure;
    lay_out_scan(&measure, n, r->workspace_bytes, &r->memory);
    r->block.block = obtain_memory(measure.used);
    if (r->block.block == nullptr) {
        stop_engine_pool(r->pool);
        return false;
    }
    lay_out_scan(&r->block, n, r->workspace_bytes, &r->memory);
    return true;
}

void release_resources(scan_resources *r) {
    stop_engine_pool(r->pool);
    release_memory(r->block.block, r->block.used);
}

// The fast path: one pool of threads for the whole scan. The draws depend
// only on the seed and n, never on the values, so each lag's draws are made
// by the scan's own thread while the pool counts the lag before (lag 0's and
// lag 1's both while lag -1 is counted, lag -5's while the pool clears the
// working memory); the generator passes through exactly the same states in
// the same order as on the plain path, and each p-value takes its tie-break
// draw from the copy kept for its lag.
bool fast_scan(const double *first, const double *second, int n, int seed,
               double *statistics, double *p_values, int threads) {
    scan_resources r;
    if (!obtain_resources(n, threads, &r)) return false;
    const scan_memory &memory = r.memory;
    random_state rng;
    seed_random(&rng, seed);
    scan_draws draws{{memory.positions[0], memory.positions[1]}, {}, &rng, n};
    draw_task task{&draws, -MAX_LAG, -MAX_LAG};
    first_draws steps{memory.positions[0], n, &task};
    ranking rankings[2] = {{first, n, memory.first_ranks, memory.rank_orders[0]},
                           {second, n, memory.second_ranks, memory.rank_orders[1]}};
    const side_task rank_tasks[2] = {{rank_values, &rankings[0]}, {rank_values, &rankings[1]}};
    // A fresh block's first touch is slow (a page fault per page), so the
    // pool clears all of it but the first part while the first steps write
    // that part themselves.
    clear_memory(r.pool, r.block.block + memory.rest, r.block.used - memory.rest,
                 side_task{take_first_draws, &steps}, rank_tasks, 2);
    for (int s = 0; s < n; ++s) memory.positions[1][s] = s;

    engine_options options;
    options.pool = r.pool;
    options.workspace = memory.workspace;
    options.workspace_bytes = r.workspace_bytes;
    bool ok = true;
    for (int lag = -MAX_LAG; lag <= MAX_LAG && ok; ++lag) {
        if (lag != 0) {
            options.alongside = side_task{};
            if (lag < MAX_LAG) {
                task = {&draws, lag + 1, lag + 1 == 0 ? 1 : lag + 1};
                options.alongside = side_task{draw_lags, &task};
            }
            ok = fast_lag_statistics(lag, first, second, n, memory, positions_of(draws, lag),
                                     options, statistics);
        }
        // Lag 0 has no test of its own, but its tie-break draw is made all
        // the same so that the later lags see the same random stream.
        const double p =
            bootstrap_p_value(&draws.tie_break[lag + MAX_LAG], statistics, BOOTSTRAP_COUNT);
        p_values[lag + MAX_LAG] = lag == 0 ? NAN : p;
    }
    release_resources(&r);
    return ok;
}

}  // namespace

bool lag_scan_p_values(const double *first, const double *second, int n, int seed,
                       double *statistics, scan_method method, double *p_values,
                       int threads) {
    if (method == SCAN_FAST) return fast_scan(first, second, n, seed, statistics, p_values, threads);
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
    // Every write is checked: a run whose lines did not all arrive has failed.
    int failure = 0;
    for (int lag = -MAX_LAG; lag <= MAX_LAG && failure == 0; ++lag) {
        const double p = p_values[lag + MAX_LAG];
        errno = 0;
        // "nan" is written as text: printf spells a NaN differently across
        // C libraries and signs.
        const int written = std::isnan(p) ? std::fprintf(err, "l=%d p-value = nan\n", lag)
                                          : std::fprintf(err, "l=%d p-value = %f\n", lag, p);
        if (written < 0) failure = errno != 0 ? errno : EIO;
    }
    errno = 0;
    if (failure == 0 && std::fflush(err) != 0) failure = errno != 0 ? errno : EIO;
    if (failure == 0) return 0;
    std::clearerr(err);
    std::fprintf(err, "Error: the results could not be written (%s). Exiting...\n",
                 std::strerror(failure));
    std::fflush(err);
    return 1;
}

}  // namespace npgc
