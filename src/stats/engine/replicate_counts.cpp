// The counts of all replicates of one lag (README.md: the rows of pair bits,
// the tiles and the threads).
//
// One round of the pool does all of a call's work, its threads taking items
// from counters: first the target's, every replicate's and, where the
// call makes the target's masks, every condition's preparation (gather,
// standardize, rank intervals), then, once every series is prepared, the
// tiles. Each thread adds up its own integer counts, so the
// result does not depend on the number of threads.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "stats/engine/closeness.h"
#include "stats/engine/engine.h"
#include "stats/engine/pool.h"
#include "stats/engine/tile_loop.h"

namespace npgc {

namespace {

// What one call counts.
struct lag_input {
    const double *target, *source;
    const int *target_ranks, *source_ranks;
    int target_rank_count, source_rank_count;
    const int *positions;
    int n, m, count;
    double eps;
    const double *fit, *residual;  // remade replicates' parts, or null
    int remade_from;
    conditioning conditions;
    const int *const *condition_ranks;  // or null: ranked as they are prepared
    int condition_rank_counts[CONDITIONS_MAX];
    int conditions_prepared;  // conditions.count where this call makes the masks, else 0
    int first_pair_row = 1, end_pair_row = 0;  // the band of rows counted
};

// One thread's own part of the workspace.
struct thread_space {
    closeness_scratch intervals;  // for prepare_closeness
    double *values;               // n entries: the series being prepared, standardized
    int *key;                     // n entries: its ranks
    remade_scratch remade;        // for prepare_remade_closeness
    tile_scratch tile;
};

// The call's working memory, as lay_out places it.
struct workspace {
    closeness target;
    closeness conditions[CONDITIONS_MAX];  // as many as laid out, each with ROW_FRONT entries before index 0
    closeness *replicates;             // count of them
    tile_range *tiles;                 // tile_capacity(n) of them
    thread_space *threads;             // one per thread
    int *target_ranks, *source_ranks;  // n each: the ranks, when not given
    int *rank_order;                   // n: value_ranks' scratch
};

// A series' arrays of padded entries each, index 0 at entry front.
// 32-bit arrays for a series of more than WIDE_RANKS_FROM values (wide),
// else 16-bit ones.
closeness place_series(arena *a, std::size_t padded, std::size_t front, bool wide) {
    closeness c;
    c.wide = wide;
    c.values = place<double>(a, front + padded);
    if (wide) {
        c.rank32 = place<std::uint32_t>(a, front + padded);
        c.low32 = place<std::uint32_t>(a, front + padded);
        c.width32 = place<std::uint32_t>(a, front + padded);
    } else {
        c.rank = place<std::uint16_t>(a, front + padded);
        c.low = place<std::uint16_t>(a, front + padded);
        c.width = place<std::uint16_t>(a, front + padded);
    }
    if (a->block != nullptr) {
        c.values += front;
        if (wide) {
            c.rank32 += front;
            c.low32 += front;
            c.width32 += front;
        } else {
            c.rank += front;
            c.low += front;
            c.width += front;
        }
    }
    return c;
}

thread_space place_thread(arena *a, std::size_t n, int count) {
    const int stride = static_cast<int>((n + 63) / 64 + 1);
    thread_space s;
    const bool wide = wide_ranks(static_cast<int>(n));
    s.intervals = {place<double>(a, n), place<unsigned char>(a, n), place<int>(a, n),
                   place<double>(a, n + SWEEP_STEP), place<std::uint16_t>(a, wide ? 0 : n),
                   place<std::uint16_t>(a, wide ? 0 : n), place<std::uint32_t>(a, wide ? n : 0),
                   place<std::uint32_t>(a, wide ? n : 0), place<int>(a, n + 1)};
    s.values = place<double>(a, n);
    s.key = place<int>(a, n);
    s.remade = {place<int>(a, REMADE_BUCKETS * n + 1), place<int>(a, n), place<int>(a, n)};
    s.tile = {stride, place<std::uint64_t>(a, static_cast<std::size_t>(ROW_GROUP) * stride),
              place<std::uint64_t>(a, tile_mask_words(static_cast<int>(n))),
              place<std::uint64_t>(a, tile_mask_words(static_cast<int>(n))),
              place<long long>(a, 2 * static_cast<std::size_t>(count) + 2)};
    return s;
}

// Places the workspace for n, count, threads and conditions in the arena's
// block, or, with no block, only adds up its size; the arrays of w are then
// null.
void lay_out(arena *a, int n, int count, int threads, int conditions, workspace *w) {
    const std::size_t length = static_cast<std::size_t>(n);
    w->tiles = place<tile_range>(a, tile_capacity(n));
    w->target = place_series(a, length + ROW_PAD, 0, wide_ranks(n));
    for (int j = 0; j < conditions; ++j) w->conditions[j] = place_series(a, length + ROW_PAD, ROW_FRONT, wide_ranks(n));
    w->replicates = place<closeness>(a, static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        const closeness c = place_series(a, length + ROW_PAD, 0, wide_ranks(n));
        if (w->replicates != nullptr) w->replicates[r] = c;
    }
    w->threads = place<thread_space>(a, static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        const thread_space s = place_thread(a, length, count);
        if (w->threads != nullptr) w->threads[t] = s;
    }
    w->target_ranks = place<int>(a, length);
    w->source_ranks = place<int>(a, length);
    w->rank_order = place<int>(a, length);
}

// Zeroes the padding past n of a series. The rows read it, but no count
// depends on what it holds (the bits it gives are masked off), so it only
// has to have been written once.
void clear_padding(const closeness &c, int n) {
    std::memset(c.values + n, 0, sizeof(double) * ROW_PAD);
    if (c.wide) {
        std::memset(c.rank32 + n, 0, sizeof(std::uint32_t) * ROW_PAD);
        std::memset(c.low32 + n, 0, sizeof(std::uint32_t) * ROW_PAD);
        std::memset(c.width32 + n, 0, sizeof(std::uint32_t) * ROW_PAD);
        return;
    }
    std::memset(c.rank + n, 0, sizeof(std::uint16_t) * ROW_PAD);
    std::memset(c.low + n, 0, sizeof(std::uint16_t) * ROW_PAD);
    std::memset(c.width + n, 0, sizeof(std::uint16_t) * ROW_PAD);
}

// The same for a conditioning series, whose rows also read the ROW_FRONT
// entries before its index 0.
void clear_condition_padding(const closeness &c, int n) {
    clear_padding(c, n);
    std::memset(c.values - ROW_FRONT, 0, sizeof(double) * ROW_FRONT);
    if (c.wide) {
        std::memset(c.rank32 - ROW_FRONT, 0, sizeof(std::uint32_t) * ROW_FRONT);
        std::memset(c.low32 - ROW_FRONT, 0, sizeof(std::uint32_t) * ROW_FRONT);
        std::memset(c.width32 - ROW_FRONT, 0, sizeof(std::uint32_t) * ROW_FRONT);
        return;
    }
    std::memset(c.rank - ROW_FRONT, 0, sizeof(std::uint16_t) * ROW_FRONT);
    std::memset(c.low - ROW_FRONT, 0, sizeof(std::uint16_t) * ROW_FRONT);
    std::memset(c.width - ROW_FRONT, 0, sizeof(std::uint16_t) * ROW_FRONT);
}

// Zeroes every thread's sums: a thread that skips the round adds nothing.
void clear_sums(const workspace &w, int threads, int count) {
    for (int t = 0; t < threads; ++t)
        std::memset(w.threads[t].tile.sums, 0, sizeof(long long) * (2 * static_cast<std::size_t>(count) + 2));
}

int rank_count(const int *ranks, int n) {
    int highest = -1;
    for (int s = 0; s < n; ++s) highest = highest > ranks[s] ? highest : ranks[s];
    return highest + 1;
}

// One call's round of work on the pool.
struct lag_job {
    lag_input in;
    workspace *space;
    lag_series series;
    tile_function count_tile;
    int tile_count;
    bool fresh_memory;  // the workspace was obtained for this call: padding not yet written
    engine_pool *pool;
    std::atomic<int> unprepared{0};  // series not yet prepared
    std::atomic<int> next_series{0};
    std::atomic<int> next_tile{0};
};

// Condition j, standardized as it is, ranked where its ranks are not given.
void prepare_condition(lag_job &job, int j, thread_space &own) {
    const lag_input &in = job.in;
    const int n = in.n;
    closeness &c = job.space->conditions[j];
    double *values = own.values;
    int *key = own.key;
    std::memcpy(values, in.conditions.series[j], sizeof(double) * n);
    int keys = 0;
    if (in.condition_ranks != nullptr) {
        std::memcpy(key, in.condition_ranks[j], sizeof(int) * n);
        keys = in.condition_rank_counts[j];
    } else {
        keys = value_ranks(values, n, key, own.remade.order);
    }
    bool ranked = true;
    for (int s = 0; s < n; ++s) ranked = ranked && key[s] >= 0;
    if (job.fresh_memory) clear_condition_padding(c, n);
    standardize(values, n);
    c.by_rank = ranked && prepare_closeness(values, key, keys, n, in.eps, &own.intervals, &c);
    if (!c.by_rank) std::memcpy(c.values, values, sizeof(double) * n);
}

// Item 0 is the target, standardized as it is; item r + 1 is replicate r,
// whose working source is gathered from its positions (or made from the fit
// and the residuals, and ranked) and standardized; the items after the
// replicates are the conditions. The standardized values are kept only for
// a series without rank intervals.
void prepare_series(lag_job &job, int item, thread_space &own) {
    const lag_input &in = job.in;
    const int n = in.n;
    if (item > in.count) {
        prepare_condition(job, item - in.count - 1, own);
        return;
    }
    closeness &c = item == 0 ? job.space->target : job.space->replicates[item - 1];
    double *values = own.values;
    int *key = own.key;
    bool ranked = true;
    const int keys = item == 0 ? in.target_rank_count : in.source_rank_count;
    if (item == 0) {
        std::memcpy(values, in.target, sizeof(double) * n);
        std::memcpy(key, in.target_ranks, sizeof(int) * n);
        for (int s = 0; s < n; ++s) ranked = ranked && key[s] >= 0;
    } else if (in.fit != nullptr && item - 1 >= in.remade_from) {
        // Made, standardized and ranked in one go.
        const int *positions = in.positions + static_cast<std::size_t>(item - 1) * n;
        if (job.fresh_memory) clear_padding(c, n);
        c.by_rank = prepare_remade_closeness(in.fit, in.residual, positions, n, in.eps, &own.intervals,
                                             &own.remade, values, key, &c);
        if (!c.by_rank) std::memcpy(c.values, values, sizeof(double) * n);
        return;
    } else {
        const int *positions = in.positions + static_cast<std::size_t>(item - 1) * n;
        for (int s = 0; s < n; ++s) {
            values[s] = in.source[positions[s]];
            key[s] = in.source_ranks[positions[s]];
            ranked = ranked && key[s] >= 0;
        }
    }
    if (job.fresh_memory) clear_padding(c, n);
    standardize(values, n);
    // Standardizing keeps the order of the values as read, so their ranks
    // order the standardized values too.
    c.by_rank = ranked && prepare_closeness(values, key, keys, n, in.eps, &own.intervals, &c);
    if (!c.by_rank) std::memcpy(c.values, values, sizeof(double) * n);
}

void count_lag(void *context, int thread) {
    lag_job &job = *static_cast<lag_job *>(context);
    thread_space &own = job.space->threads[thread];
    std::memset(own.intervals.present, 0, static_cast<std::size_t>(job.in.n));
    for (;;) {
        const int item = job.next_series.fetch_add(1, std::memory_order_relaxed);
        if (item > job.in.count + job.in.conditions_prepared) break;
        prepare_series(job, item, own);
        if (job.unprepared.fetch_sub(1, std::memory_order_acq_rel) == 1) pool_wake(job.pool);
    }
    bool all_prepared = false;
    for (;;) {
        const int t = job.next_tile.fetch_add(1, std::memory_order_relaxed);
        if (t >= job.tile_count) return;
        // Every preparation has been claimed before any tile is, and each is
        // finished by the thread that claimed it, so this wait ends.
        if (!all_prepared)
            pool_wait(job.pool, [&job] { return job.unprepared.load(std::memory_order_acquire) == 0; });
        all_prepared = true;
        job.count_tile(job.series, job.space->tiles[t], own.tile);
    }
}

// The counts of every replicate: each thread's sums, added up.
void add_up(const workspace &w, int threads, int count, pair_counts *counts) {
    long long c3 = 0, c4 = 0;
    for (int t = 0; t < threads; ++t) {
        c3 += w.threads[t].tile.sums[2 * count];
        c4 += w.threads[t].tile.sums[2 * count + 1];
    }
    for (int r = 0; r < count; ++r) {
        long long c1 = 0, c2 = 0;
        for (int t = 0; t < threads; ++t) {
            c1 += w.threads[t].tile.sums[2 * r];
            c2 += w.threads[t].tile.sums[2 * r + 1];
        }
        counts[r] = pair_counts{c1, c2, c3, c4};
    }
}

// The lag's counts on the pool, in a workspace already laid out.
void count_on_pool(engine_pool *pool, const lag_input &in, workspace *w, bool fresh_memory,
                   engine_path path, side_task alongside, kept_masks *masks, pair_counts *counts) {
    const int threads = engine_pool_threads(pool);
    lag_job job;
    job.in = in;
    job.space = w;
    job.series = lag_series{in.n, in.m, in.count, in.eps, &w->target, w->replicates};
    if (masks != nullptr) {
        job.series.masks = masks->words;
        job.series.mask_half = target_mask_words(in.n) / 2;
        job.series.masks_made = masks->made;
    }
    job.series.conditions = w->conditions;
    job.series.condition_count = in.conditions.count;
    job.series.condition_lags = in.conditions.lags;
    job.in.conditions_prepared = masks != nullptr && masks->made ? 0 : in.conditions.count;
    job.count_tile = pick_tile_function(path);
    job.tile_count = make_tiles(in.n, in.m, threads, w->tiles, in.first_pair_row, in.end_pair_row);
    job.fresh_memory = fresh_memory;
    job.pool = pool;
    job.unprepared.store(in.count + 1 + job.in.conditions_prepared, std::memory_order_relaxed);
    clear_sums(*w, threads, in.count);
    run_on_pool(pool, pool_work{count_lag, &job}, alongside);
    add_up(*w, threads, in.count, counts);
    if (masks == nullptr) return;
    // The target's counts come with its masks: added up by the call that
    // made them, kept for the calls that only read them.
    if (!masks->made) {
        masks->c3 = counts[0].c3;
        masks->c4 = counts[0].c4;
        masks->made = true;
    }
    for (int r = 0; r < in.count; ++r) {
        counts[r].c3 = masks->c3;
        counts[r].c4 = masks->c4;
    }
}

bool aligned(const void *p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

}  // namespace

namespace {

// causality_counts of the target and the working source in work, with the
// conditions copied after them, each standardized.
pair_counts plain_counts(const double *target, int n, int m, double eps, double *work, const conditioning &z) {
    double *t = work, *s = work + n;
    const double *standardized[CONDITIONS_MAX];
    for (int j = 0; j < z.count; ++j) {
        double *copy = work + static_cast<std::size_t>(2 + j) * n;
        std::memcpy(copy, z.series[j], sizeof(double) * n);
        standardize(copy, n);
        standardized[j] = copy;
    }
    std::memcpy(t, target, sizeof(double) * n);
    standardize(t, n);
    standardize(s, n);
    return causality_counts(t, s, n, m, m, eps, conditioning{standardized, z.count, z.lags});
}

}  // namespace

pair_counts plain_replicate_counts(const double *target, const double *source, int n, int m,
                                   double eps, const int *positions, double *work, const conditioning &z) {
    for (int i = 0; i < n; ++i) work[n + i] = source[positions[i]];
    return plain_counts(target, n, m, eps, work, z);
}

pair_counts plain_remade_counts(const double *target, const double *fit, const double *residual, int n,
                                int m, double eps, const int *positions, double *work, const conditioning &z) {
    for (int i = 0; i < n; ++i) work[n + i] = fit[i] + residual[positions[i]];
    return plain_counts(target, n, m, eps, work, z);
}

std::size_t replicate_counts_workspace(int n, int count, int threads, int conditions) {
    arena measure;
    workspace w;
    lay_out(&measure, n, count, threads > 1 ? threads : 1, conditions, &w);
    return measure.used;
}

bool replicate_counts(const double *target, const double *source, int n, int m,
                      double eps, const int *positions, int count, pair_counts *counts,
                      const engine_options &options) {
    if (!(eps >= 0.0) || count <= 0 || n - 1 - m < 1) {
        // No pair is close when eps < 0 or NaN; with m >= n - 1 there is no pair.
        if (options.alongside.run != nullptr) options.alongside.run(options.alongside.context);
        for (int r = 0; r < count; ++r) counts[r] = pair_counts{};
        return true;
    }
    engine_pool *pool = options.pool;
    engine_pool *own_pool = nullptr;
    if (pool == nullptr) pool = own_pool = start_engine_pool(engine_threads(n, count, options.threads));
    const int threads = pool != nullptr ? engine_pool_threads(pool) : 1;
    const int conditions = options.conditions.series != nullptr && options.conditions.count > 0
                               ? options.conditions.count
                               : 0;
    const std::size_t bytes = replicate_counts_workspace(n, count, threads, conditions);
    char *block = static_cast<char *>(options.workspace);
    char *own_block = nullptr;
    if (block == nullptr || options.workspace_bytes < bytes || !aligned(block))
        block = own_block = obtain_memory(bytes);
    if (pool == nullptr || block == nullptr) {
        if (options.alongside.run != nullptr) options.alongside.run(options.alongside.context);
        release_memory(own_block, bytes);
        stop_engine_pool(own_pool);
        return false;
    }

    arena a;
    a.block = block;
    workspace w;
    lay_out(&a, n, count, threads, conditions, &w);
    lag_input in{target, source, options.target_ranks, options.source_ranks, 0, 0,
                 positions, n, m, count, eps, options.fit, options.residual, options.remade_from,
                 options.conditions, options.condition_ranks, {}, 0};
    if (in.conditions.count <= 0 || in.conditions.series == nullptr) in.conditions = conditioning{};
    for (int j = 0; j < in.conditions.count && in.condition_ranks != nullptr; ++j)
        in.condition_rank_counts[j] = rank_count(in.condition_ranks[j], n);
    if (in.residual == nullptr) in.fit = nullptr;
    if (in.target_ranks == nullptr) {
        value_ranks(target, n, w.target_ranks, w.rank_order);
        in.target_ranks = w.target_ranks;
    }
    // Ranks of the source serve only the replicates gathered from it.
    const bool gathered = in.fit == nullptr || in.remade_from > 0;
    if (in.source_ranks == nullptr && gathered) {
        value_ranks(source, n, w.source_ranks, w.rank_order);
        in.source_ranks = w.source_ranks;
    }
    in.target_rank_count = rank_count(in.target_ranks, n);
    in.source_rank_count = gathered ? rank_count(in.source_ranks, n) : 0;
    in.first_pair_row = options.first_pair_row;
    in.end_pair_row = options.end_pair_row;
    const bool band = options.first_pair_row > 1 || options.end_pair_row > 0;

    count_on_pool(pool, in, &w, own_block != nullptr, options.path, options.alongside,
                  band ? nullptr : options.masks, counts);
    release_memory(own_block, bytes);
    stop_engine_pool(own_pool);
    return true;
}

}  // namespace npgc
