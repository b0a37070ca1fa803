#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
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

// Lags first..last, drawn in order.
struct draw_task {
    scan_draws *draws;
    int first, last;
};

void *draw_lags(void *arg) {
    auto *task = static_cast<draw_task *>(arg);
    for (int lag = task->first; lag <= task->last; ++lag) draw_lag(task->draws, lag);
    return nullptr;
}

// Draws a task's lags on a thread of its own and returns true (the caller
// joins it), or, when no thread can be started, draws them here and returns
// false.
bool start_drawing(draw_task *task, pthread_t *thread) {
    if (pthread_create(thread, nullptr, draw_lags, task) == 0) return true;
    draw_lags(task);
    return false;
}

// The fast path's working memory, some 30 MiB at full capacity, in one block
// on 2 MiB boundaries, offered to the kernel for huge pages: the first touch
// then takes a few dozen page faults instead of thousands.
char *obtain_memory(std::size_t bytes) {
    constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
    bytes = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void *memory = nullptr;
    if (posix_memalign(&memory, HUGE_PAGE, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; without it all still works
#endif
    return static_cast<char *>(memory);
}

// The fast path. The draws depend only on the seed and n, never on the
// values, so each lag's draws are made while the lag before it is counted
// (lag 0's and lag 1's both while lag -1 is counted); the generator passes
// through exactly the same states in the same order as on the plain path,
// and each p-value takes its tie-break draw from the copy kept for its lag.
bool fast_scan(const double *first, const double *second, int n, int seed,
               double *statistics, double *p_values, int threads) {
    const std::size_t positions_bytes = sizeof(int) * BOOTSTRAP_COUNT * n;
    const std::size_t counts_bytes = sizeof(pair_counts) * BOOTSTRAP_COUNT;
    const std::size_t ranks_bytes = sizeof(int) * 3 * n;
    const std::size_t workspace_bytes = replicate_counts_workspace(n, BOOTSTRAP_COUNT, threads);
    char *memory = obtain_memory(2 * positions_bytes + counts_bytes + ranks_bytes + workspace_bytes);
    if (memory == nullptr) return false;
    auto *counts = reinterpret_cast<pair_counts *>(memory + 2 * positions_bytes);
    int *first_ranks = reinterpret_cast<int *>(memory + 2 * positions_bytes + counts_bytes);
    int *second_ranks = first_ranks + n;
    engine_options options;
    options.threads = threads;
    options.workspace = memory + 2 * positions_bytes + counts_bytes + ranks_bytes;
    options.workspace_bytes = workspace_bytes;

    random_state rng;
    seed_random(&rng, seed);
    scan_draws draws{{reinterpret_cast<int *>(memory),
                      reinterpret_cast<int *>(memory + positions_bytes)},
                     {}, &rng, n};
    for (int *buffer : draws.buffers)
        for (int s = 0; s < n; ++s) buffer[s] = s;

    // While lag -5 is drawn: the ranks of both series' values, which serve
    // every lag, and a first touch of the engine's workspace.
    draw_task task{&draws, -MAX_LAG, -MAX_LAG};
    pthread_t drawer;
    bool drawing = start_drawing(&task, &drawer);
    value_ranks(first, n, first_ranks, second_ranks + n);
    value_ranks(second, n, second_ranks, second_ranks + n);
    std::memset(options.workspace, 0, workspace_bytes);
    if (drawing) pthread_join(drawer, nullptr);

    bool ok = true;
    for (int lag = -MAX_LAG; lag <= MAX_LAG && ok; ++lag) {
        if (lag != 0) {
            drawing = false;
            if (lag < MAX_LAG) {
                task = {&draws, lag + 1, lag + 1 == 0 ? 1 : lag + 1};
                drawing = start_drawing(&task, &drawer);
            }
            const int m = lag < 0 ? -lag : lag;
            const double *target = lag < 0 ? second : first;
            const double *source = lag < 0 ? first : second;
            options.target_ranks = lag < 0 ? second_ranks : first_ranks;
            options.source_ranks = lag < 0 ? first_ranks : second_ranks;
            ok = replicate_counts(target, source, n, m, EPSILON, positions_of(draws, lag),
                                  BOOTSTRAP_COUNT, counts, options);
            for (int r = 0; r < BOOTSTRAP_COUNT && ok; ++r)
                statistics[r] = statistic_from_counts(counts[r]);
            if (drawing) pthread_join(drawer, nullptr);
        }
        // Lag 0 has no test of its own, but its tie-break draw is made all
        // the same so that the later lags see the same random stream.
        const double p =
            bootstrap_p_value(&draws.tie_break[lag + MAX_LAG], statistics, BOOTSTRAP_COUNT);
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
