#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "stats/closeness.h"
#include "stats/statistic.h"
#include "stats/tile_counts.h"

// The counts of all replicates of a lag, without floating-point work per
// pair.
//
// A pair (t, s) lies on row d = s - t. Along a row, bit i says whether
// positions i and i + d are close; a pair's past window over lags 1..m is the
// AND of m neighbouring bits, so 64 pairs are decided by a few shifts and
// ANDs of words, and the counts are popcounts (see tile_counts.inc).
//
// The target is not resampled, so its masks and the counts c3 and c4 are made
// once per tile of rows and reused by every replicate while the tile sits in
// cache; only the source's window changes from replicate to replicate.
//
// One pool of threads does all of a call's work, taking items from counters:
// first the target's and every replicate's preparation (standardize, then
// rank intervals), then the tiles. A tile waits for each series it reads to
// be ready, which by then it nearly always is. Each thread sums its own
// integer counts, so the result does not depend on the number of threads.

namespace {

constexpr int MAX_THREADS = 256;
// A tile is up to TILE_ROWS rows by TILE_ROW_WORDS words of each row: its
// two masks (64 KiB) and the stretch of every replicate it reads stay in a
// core's L2 while all replicates pass, and each replicate's stretch is
// read once for many rows.
constexpr int TILE_ROWS = 128;
constexpr int TILE_ROW_WORDS = 32;
constexpr int TILE_WORDS = TILE_ROWS * TILE_ROW_WORDS;
// Fewest rows in a tile, when rows are halved to give every thread tiles.
constexpr int MIN_TILE_ROWS = 4;

int cpus_available() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return 1;
}

int resolve_threads(int threads) {
    if (threads <= 0) threads = cpus_available();
    return std::min(threads, MAX_THREADS);
}

struct tile_range {
    int first_row, end_row;    // rows d of the tile, end one past the last
    int first_word, end_word;  // words of each row
};

struct job {
    const double *target, *source;
    const int *target_ranks, *source_ranks;
    int target_rank_count, source_rank_count;
    const int *positions;
    int n, m, count;
    double eps;
    bool avx2;
    int words;       // words of the longest row, plus one to read ahead
    int tile_words;  // capacity of a tile in words per mask
    closeness target_closeness;
    closeness *replicates;
    int *ready;      // per series, 1 once prepared: the target, then the replicates
    tile_range *tiles;
    int tile_count;
    std::atomic<int> next_item{0};
    std::atomic<int> next_tile{0};
    long long *sums;  // per thread: c1 and c2 of every replicate, then c3 and c4
    closeness_scratch *scratch;  // per thread
    int **keys;                  // per thread, n entries
    std::uint64_t **buffers;     // per thread, ROW_GROUP * words + 2 * tile_words
};

// Item 0 is the target, standardized as it is; item r + 1 is replicate r,
// whose working source is gathered from its positions and standardized.
void prepare_series(job *j, int item, int thread) {
    const int n = j->n;
    closeness &c = item == 0 ? j->target_closeness : j->replicates[item - 1];
    const int *ranks = item == 0 ? j->target_ranks : j->source_ranks;
    const int rank_count = item == 0 ? j->target_rank_count : j->source_rank_count;
    int *key = j->keys[thread];
    bool ranked = true;
    if (item == 0) {
        std::memcpy(c.values, j->target, sizeof(double) * n);
        std::memcpy(key, ranks, sizeof(int) * n);
        for (int s = 0; s < n; ++s) ranked = ranked && key[s] >= 0;
    } else {
        const int *pos = j->positions + static_cast<long long>(item - 1) * n;
        for (int s = 0; s < n; ++s) {
            c.values[s] = j->source[pos[s]];
            key[s] = ranks[pos[s]];
            ranked = ranked && key[s] >= 0;
        }
    }
    standardize(c.values, n);
    // Standardizing keeps the order of the values as read, so their ranks
    // order the standardized values too.
    c.by_rank = false;
    if (ranked) prepare_closeness(key, rank_count, n, j->eps, &j->scratch[thread], &c);
    std::atomic_ref<int>(j->ready[item]).store(1, std::memory_order_release);
}

void wait_ready(const job *j, int item) {
    std::atomic_ref<int> flag(j->ready[item]);
    while (flag.load(std::memory_order_acquire) == 0) std::this_thread::yield();
}

void work(job *j, int thread) {
    for (;;) {
        const int item = j->next_item.fetch_add(1);
        if (item > j->count) break;
        prepare_series(j, item, thread);
    }
    long long *sums = j->sums + static_cast<long long>(thread) * (2 * j->count + 2);
    std::uint64_t *buffer = j->buffers[thread];
    bool all_ready = false;
    for (;;) {
        const int t = j->next_tile.fetch_add(1);
        if (t >= j->tile_count) return;
        // Every preparation has been claimed before any tile is, and each is
        // finished by the thread that claimed it, so this wait ends.
        if (!all_ready)
            for (int item = 0; item <= j->count; ++item) wait_ready(j, item);
        all_ready = true;
        const tile_range &range = j->tiles[t];
        tile_work tile{j->n, j->m, j->count, j->eps, &j->target_closeness, j->replicates,
                       range.first_row, range.end_row, range.first_word, range.end_word,
                       j->words, buffer,
                       buffer + ROW_GROUP * j->words,
                       buffer + ROW_GROUP * j->words + j->tile_words,
                       sums, sums + 2 * j->count, sums + 2 * j->count + 1};
#ifdef NPGC_HAVE_AVX2_ROWS
        if (j->avx2) {
            count_tile_avx2(tile);
            continue;
        }
#endif
        count_tile_portable(tile);
    }
}

struct thread_start {
    job *j;
    int thread;
};

void *thread_main(void *arg) {
    auto *start = static_cast<thread_start *>(arg);
    work(start->j, start->thread);
    return nullptr;
}

// Runs work(j, 0..threads-1), the calling thread taking index 0. Work is
// handed out through counters, so a thread that cannot be started only
// leaves its share to the others.
void run_threads(job *j, int threads) {
    pthread_t ids[MAX_THREADS];
    thread_start starts[MAX_THREADS];
    bool started[MAX_THREADS] = {};
    for (int t = 1; t < threads; ++t) {
        starts[t] = {j, t};
        started[t] = pthread_create(&ids[t], nullptr, thread_main, &starts[t]) == 0;
    }
    work(j, 0);
    for (int t = 1; t < threads; ++t)
        if (started[t]) pthread_join(ids[t], nullptr);
}

// Tiles of rows d = 1..n-1-m, TILE_ROWS rows by TILE_ROW_WORDS words, in
// order of row and then of word, so the last tiles are the small ones at the
// short end of the rows. Rows per tile are halved until there are at least
// four tiles per thread (or MIN_TILE_ROWS is reached). Returns the number of
// tiles; with tiles, also writes their ranges.
int make_tiles(int n, int m, int threads, tile_range *tiles) {
    const int rows = n - 1 - m;
    auto tile_count = [&](int block, tile_range *out) {
        int count = 0;
        for (int d = 1; d <= rows; d += block) {
            const int end_row = std::min(d + block, rows + 1);
            const int words = row_words(n, d, m);
            for (int w = 0; w < words; w += TILE_ROW_WORDS) {
                if (out != nullptr)
                    out[count] = tile_range{d, end_row, w, std::min(w + TILE_ROW_WORDS, words)};
                ++count;
            }
        }
        return count;
    };
    int block = TILE_ROWS;
    while (block > MIN_TILE_ROWS && tile_count(block, nullptr) < 4 * threads) block /= 2;
    return tile_count(block, tiles);
}

// Most tiles make_tiles can give for n.
int tile_capacity(int n) { return (n / MIN_TILE_ROWS + 1) * ((n + 63) / 64 / TILE_ROW_WORDS + 1); }

// Carves one block of memory into 64-byte aligned pieces; with no block it
// only adds up the size it would need.
struct arena {
    char *base = nullptr;
    std::size_t used = 0;
    template <typename T>
    T *take(long long count) {
        const std::size_t bytes =
            (static_cast<std::size_t>(count) * sizeof(T) + 63) & ~std::size_t{63};
        T *p = base != nullptr ? reinterpret_cast<T *>(base + used) : nullptr;
        used += bytes;
        return p;
    }
};

closeness take_series(arena *a, long long padded) {
    closeness c;
    c.values = a->take<double>(padded);
    c.rank = a->take<std::uint16_t>(padded);
    c.low = a->take<std::uint16_t>(padded);
    c.width = a->take<std::uint16_t>(padded);
    return c;
}

// Lays the job's arrays out in the workspace (or, without one, measures it).
std::size_t lay_out(job *j, int n, int count, int threads, char *base) {
    arena a;
    a.base = base;
    const long long padded = n + ROW_PAD;
    const int words = (n + 63) / 64 + 1;
    const int tile_words = TILE_WORDS;
    j->tiles = a.take<tile_range>(tile_capacity(n));
    j->target_closeness = take_series(&a, padded);
    j->replicates = a.take<closeness>(count);
    for (int r = 0; r < count; ++r) {
        const closeness c = take_series(&a, padded);
        if (base != nullptr) j->replicates[r] = c;
    }
    j->ready = a.take<int>(count + 1);
    j->sums = a.take<long long>(static_cast<long long>(threads) * (2 * count + 2));
    j->scratch = a.take<closeness_scratch>(threads);
    j->keys = a.take<int *>(threads);
    j->buffers = a.take<std::uint64_t *>(threads);
    for (int t = 0; t < threads; ++t) {
        closeness_scratch s{a.take<double>(n), a.take<unsigned char>(n), a.take<int>(n),
                            a.take<std::uint16_t>(n), a.take<std::uint16_t>(n)};
        int *key = a.take<int>(n);
        std::uint64_t *buffer = a.take<std::uint64_t>(ROW_GROUP * words + 2LL * tile_words);
        if (base != nullptr) {
            j->scratch[t] = s;
            j->keys[t] = key;
            j->buffers[t] = buffer;
        }
    }
    j->words = words;
    j->tile_words = tile_words;
    return a.used + 64;  // room to align the block's start
}

// Zeroes what is read before it is written: the padding past n of every
// series, the per-thread flags, the ready flags and the sums.
void clear_workspace(job *j, int n, int count, int threads) {
    auto clear_padding = [n](closeness &c) {
        std::memset(c.values + n, 0, sizeof(double) * ROW_PAD);
        std::memset(c.rank + n, 0, sizeof(std::uint16_t) * ROW_PAD);
        std::memset(c.low + n, 0, sizeof(std::uint16_t) * ROW_PAD);
        std::memset(c.width + n, 0, sizeof(std::uint16_t) * ROW_PAD);
    };
    clear_padding(j->target_closeness);
    for (int r = 0; r < count; ++r) clear_padding(j->replicates[r]);
    for (int t = 0; t < threads; ++t) std::memset(j->scratch[t].present, 0, n);
    std::memset(j->ready, 0, sizeof(int) * (count + 1));
    std::memset(j->sums, 0, sizeof(long long) * threads * (2 * count + 2));
}

int rank_count(const int *ranks, int n) {
    int highest = -1;
    for (int s = 0; s < n; ++s) highest = std::max(highest, ranks[s]);
    return highest + 1;
}

}  // namespace

int value_ranks(const double *values, int n, int *ranks, int *order) {
    int finite = 0;
    for (int i = 0; i < n; ++i) {
        ranks[i] = -1;
        if (std::isfinite(values[i])) order[finite++] = i;
    }
    std::sort(order, order + finite, [values](int a, int b) { return values[a] < values[b]; });
    int distinct = 0;
    for (int k = 0; k < finite; ++k) {
        if (k > 0 && values[order[k]] != values[order[k - 1]]) ++distinct;
        ranks[order[k]] = distinct;
    }
    return finite > 0 ? distinct + 1 : 0;
}

bool engine_path_available(engine_path path) {
#ifdef NPGC_HAVE_AVX2_ROWS
    if (path == ENGINE_AVX2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    if (path == ENGINE_AVX2) return false;
#endif
    return true;
}

std::size_t replicate_counts_workspace(int n, int count, int threads) {
    job j;
    return lay_out(&j, n, count, resolve_threads(threads), nullptr) +
           2 * sizeof(int) * static_cast<std::size_t>(n);
}

bool replicate_counts(const double *target, const double *source, int n, int m,
                      double eps, const int *positions, int count, pair_counts *counts,
                      const engine_options &options) {
    if (!(eps >= 0.0) || count <= 0 || n - 1 - m < 1) {
        // No pair is close when eps < 0 or NaN; with m >= n - 1 there is no pair.
        for (int r = 0; r < count; ++r) counts[r] = pair_counts{};
        return true;
    }
    const int threads = resolve_threads(options.threads);
    job j;
    const std::size_t bytes = replicate_counts_workspace(n, count, threads);
    void *memory = options.workspace;
    void *own = nullptr;
    if (memory == nullptr || options.workspace_bytes < bytes) {
        own = std::malloc(bytes);
        if (own == nullptr) return false;
        memory = own;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    char *base = reinterpret_cast<char *>((start + 63) & ~std::uintptr_t{63});
    const std::size_t laid = lay_out(&j, n, count, threads, base);
    clear_workspace(&j, n, count, threads);

    // Ranks not given are computed into the room past the job's arrays.
    int *room = reinterpret_cast<int *>(base + laid - 64);
    const int *target_ranks = options.target_ranks;
    const int *source_ranks = options.source_ranks;
    if (target_ranks == nullptr) {
        value_ranks(target, n, room, j.keys[0]);
        target_ranks = room;
    }
    if (source_ranks == nullptr) {
        value_ranks(source, n, room + n, j.keys[0]);
        source_ranks = room + n;
    }

    j.target = target;
    j.source = source;
    j.target_ranks = target_ranks;
    j.source_ranks = source_ranks;
    j.target_rank_count = rank_count(target_ranks, n);
    j.source_rank_count = rank_count(source_ranks, n);
    j.positions = positions;
    j.n = n;
    j.m = m;
    j.count = count;
    j.eps = eps;
    j.avx2 = options.path != ENGINE_PORTABLE && engine_path_available(ENGINE_AVX2);
    j.tile_count = make_tiles(n, m, threads, j.tiles);

    run_threads(&j, std::min(threads, count + 1 + j.tile_count));

    for (int r = 0; r < count; ++r) {
        long long c1 = 0, c2 = 0, c3 = 0, c4 = 0;
        for (int t = 0; t < threads; ++t) {
            const long long *sums = j.sums + static_cast<long long>(t) * (2 * count + 2);
            c1 += sums[2 * r];
            c2 += sums[2 * r + 1];
            c3 += sums[2 * count];
            c4 += sums[2 * count + 1];
        }
        counts[r] = pair_counts{static_cast<int>(c1), static_cast<int>(c2),
                                static_cast<int>(c3), static_cast<int>(c4)};
    }
    std::free(own);
    return true;
}
