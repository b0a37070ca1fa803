#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "stats/closeness.h"
#include "stats/tile_counts.h"
#include "stats/statistic.h"

// The counts of all replicates of a lag, without floating-point work per
// pair.
//
// A pair (t, s) lies on row d = s - t. Along a row, bit i says whether
// positions i and i + d are close; a pair's past window over lags 1..m is the
// AND of m neighbouring bits, so 64 pairs are decided by a few shifts and
// ANDs of words, and the counts are popcounts. Writing i = t - m for the
// window's first position:
//   P: target bits i..i+m-1 all set (target past close)
//   F: P and target bit i+m (target current close too)
//   Q: source bits i..i+m-1 all set (source past close)
// c4 = |P|, c3 = |F|, c2 = |P & Q|, c1 = |F & Q|.
//
// The target is not resampled, so P, F, c3 and c4 are made once per tile of
// rows and reused by every replicate while the tile sits in cache; only Q
// changes from replicate to replicate. Tiles are shared out among threads,
// and each thread sums its own integer counts, so the result does not depend
// on the number of threads.

namespace {

int cpus_available() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return 1;
}

struct tile_range {
    int first_row;  // d of the tile's first row
    int end_row;    // one past the last
};

struct job {
    const double *source;
    const int *positions;
    int n, m, count;
    double eps;
    bool avx2;
    int words;       // words of the longest row, plus one to read ahead
    int tile_words;  // capacity of a tile in words per mask
    closeness target;
    closeness *replicates;
    int *source_rank;  // dense rank of each source value, -1 if not finite
    int source_rank_count;
    int *order, *target_key;  // room for ranking
    tile_range *tiles;
    int tile_count;
    std::atomic<int> next_replicate{0};
    std::atomic<int> next_tile{0};
    // Per thread: c1 and c2 of every replicate, then c3 and c4.
    long long *sums;
    // Per thread scratch.
    closeness_scratch *scratch;
    int **keys;
    std::uint64_t **buffers;  // ROW_GROUP * words + 2 * tile_words each
};

// Standardizes every replicate's working source and prepares its closeness.
void prepare_replicates(job *j, int thread) {
    const int n = j->n;
    for (;;) {
        const int r = j->next_replicate.fetch_add(1);
        if (r >= j->count) return;
        closeness &c = j->replicates[r];
        const int *pos = j->positions + static_cast<long long>(r) * n;
        int *key = j->keys[thread];
        bool ranked = true;
        for (int s = 0; s < n; ++s) {
            c.values[s] = j->source[pos[s]];
            key[s] = j->source_rank[pos[s]];
            ranked = ranked && key[s] >= 0;
        }
        standardize(c.values, n);
        if (ranked) {
            prepare_closeness(key, j->source_rank_count, n, j->eps, &j->scratch[thread], &c);
        } else {
            c.by_rank = false;
        }
    }
}

void count_rows(job *j, int thread) {
    long long *sums = j->sums + static_cast<long long>(thread) * (2 * j->count + 2);
    std::uint64_t *buffer = j->buffers[thread];
    for (;;) {
        const int t = j->next_tile.fetch_add(1);
        if (t >= j->tile_count) return;
        tile_work work{j->n, j->m, j->count, j->eps, &j->target, j->replicates,
                       j->tiles[t].first_row, j->tiles[t].end_row, j->words, buffer,
                       buffer + ROW_GROUP * j->words,
                       buffer + ROW_GROUP * j->words + j->tile_words,
                       sums, sums + 2 * j->count, sums + 2 * j->count + 1};
#ifdef NPGC_HAVE_AVX2_ROWS
        if (j->avx2) {
            count_tile_avx2(work);
            continue;
        }
#endif
        count_tile_portable(work);
    }
}

struct thread_start {
    job *j;
    int thread;
    void (*work)(job *, int);
};

void *thread_main(void *arg) {
    auto *start = static_cast<thread_start *>(arg);
    start->work(start->j, start->thread);
    return nullptr;
}

// Runs work(j, 0..threads-1), the calling thread taking index 0. Work is
// handed out through counters, so a thread that cannot be started only
// leaves its share to the others.
void run_threads(job *j, int threads, void (*work)(job *, int)) {
    pthread_t ids[256];
    thread_start starts[256];
    bool started[256] = {};
    for (int t = 1; t < threads; ++t) {
        starts[t] = {j, t, work};
        started[t] = pthread_create(&ids[t], nullptr, thread_main, &starts[t]) == 0;
    }
    work(j, 0);
    for (int t = 1; t < threads; ++t)
        if (started[t]) pthread_join(ids[t], nullptr);
}

// Dense ranks of the finite values in increasing order; -1 for the others.
// Returns the number of distinct finite values.
int dense_ranks(const double *values, int n, int *order, int *rank) {
    int finite = 0;
    for (int i = 0; i < n; ++i) {
        rank[i] = -1;
        if (std::isfinite(values[i])) order[finite++] = i;
    }
    std::sort(order, order + finite,
              [values](int a, int b) { return values[a] < values[b]; });
    int distinct = 0;
    for (int k = 0; k < finite; ++k) {
        if (k > 0 && values[order[k]] != values[order[k - 1]]) ++distinct;
        rank[order[k]] = distinct;
    }
    return finite > 0 ? distinct + 1 : 0;
}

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

constexpr int MAX_THREADS = 256;
// Tile size in words per mask: two masks of this size stay in a core's L2.
constexpr int TILE_WORDS = 4096;

int resolve_threads(int threads) {
    if (threads <= 0) threads = cpus_available();
    return threads < MAX_THREADS ? threads : MAX_THREADS;
}

// Number of tiles of rows d = 1..n-1-m, each holding at most TILE_WORDS
// words (and at least one row); with tiles, also their ranges.
int make_tiles(int n, int m, tile_range *tiles) {
    int count = 0;
    for (int d = 1, used = TILE_WORDS; d <= n - 1 - m; ++d) {
        const int words = (n - d - m + 63) / 64;
        if (used + words > TILE_WORDS) {
            if (tiles != nullptr) tiles[count].first_row = d;
            ++count;
            used = 0;
        }
        used += words;
        if (tiles != nullptr) tiles[count - 1].end_row = d + 1;
    }
    return count;
}

// Lays the job's arrays out in the workspace (or, without one, measures it).
// Laid out for window 0, the most tiles any window needs.
std::size_t lay_out(job *j, int n, int count, int threads, char *base) {
    arena a;
    a.base = base;
    const long long padded = n + ROW_PAD;
    const int words = (n + 63) / 64 + 1;
    const int tile_words = TILE_WORDS > words ? TILE_WORDS : words;
    j->tiles = a.take<tile_range>(make_tiles(n, 0, nullptr) + 1);
    j->target.values = a.take<double>(padded);
    j->target.rank = a.take<std::uint16_t>(padded);
    j->target.low = a.take<std::uint16_t>(padded);
    j->target.width = a.take<std::uint16_t>(padded);
    j->source_rank = a.take<int>(n);
    j->order = a.take<int>(n);
    j->target_key = a.take<int>(n);
    j->replicates = a.take<closeness>(count);
    for (int r = 0; r < count; ++r) {
        double *values = a.take<double>(padded);
        std::uint16_t *rank = a.take<std::uint16_t>(padded);
        std::uint16_t *low = a.take<std::uint16_t>(padded);
        std::uint16_t *width = a.take<std::uint16_t>(padded);
        if (base != nullptr) j->replicates[r] = closeness{false, rank, low, width, values};
    }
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
// series, the per-thread flags and the sums.
void clear_workspace(job *j, int n, int count, int threads) {
    auto clear_padding = [n](closeness &c) {
        std::memset(c.values + n, 0, sizeof(double) * ROW_PAD);
        std::memset(c.rank + n, 0, sizeof(std::uint16_t) * ROW_PAD);
        std::memset(c.low + n, 0, sizeof(std::uint16_t) * ROW_PAD);
        std::memset(c.width + n, 0, sizeof(std::uint16_t) * ROW_PAD);
    };
    clear_padding(j->target);
    for (int r = 0; r < count; ++r) clear_padding(j->replicates[r]);
    for (int t = 0; t < threads; ++t) std::memset(j->scratch[t].present, 0, n);
    std::memset(j->sums, 0, sizeof(long long) * threads * (2 * count + 2));
}

}  // namespace

bool engine_path_available(engine_path path) {
#ifdef NPGC_HAVE_AVX2_ROWS
    if (path == ENGINE_AVX2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    if (path == ENGINE_AVX2) return false;
#endif
    return true;
}

std::size_t replicate_counts_workspace(int n, int count, int threads) {
    job j;
    return lay_out(&j, n, count, resolve_threads(threads), nullptr);
}

bool replicate_counts(const double *target, const double *source, int n, int m,
                      double eps, const int *positions, int count, pair_counts *counts,
                      int threads, engine_path path, void *workspace,
                      std::size_t workspace_bytes) {
    if (!(eps >= 0.0) || count <= 0 || n - 1 - m < 1) {
        // No pair is close when eps < 0 or NaN; with m >= n - 1 there is no pair.
        for (int r = 0; r < count; ++r) counts[r] = pair_counts{};
        return true;
    }
    threads = resolve_threads(threads);
    job j;
    const std::size_t bytes = lay_out(&j, n, count, threads, nullptr);
    void *own = nullptr;
    if (workspace == nullptr || workspace_bytes < bytes) {
        own = std::malloc(bytes);
        if (own == nullptr) return false;
        workspace = own;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(workspace);
    lay_out(&j, n, count, threads, reinterpret_cast<char *>((start + 63) & ~std::uintptr_t{63}));
    clear_workspace(&j, n, count, threads);

    j.source = source;
    j.positions = positions;
    j.n = n;
    j.m = m;
    j.count = count;
    j.eps = eps;
    j.avx2 = path != ENGINE_PORTABLE && engine_path_available(ENGINE_AVX2);
    j.tile_count = make_tiles(n, m, j.tiles);

    // Target: standardized once and ranked by its own standardized values.
    // Source: ranked by its values as read, since standardization keeps
    // their order.
    std::memcpy(j.target.values, target, sizeof(double) * n);
    standardize(j.target.values, n);
    const int target_ranks = dense_ranks(j.target.values, n, j.order, j.target_key);
    bool ranked = true;
    for (int s = 0; s < n; ++s) ranked = ranked && j.target_key[s] >= 0;
    if (ranked) prepare_closeness(j.target_key, target_ranks, n, eps, &j.scratch[0], &j.target);
    j.source_rank_count = dense_ranks(source, n, j.order, j.source_rank);

    run_threads(&j, threads < count ? threads : count, prepare_replicates);
    run_threads(&j, threads < j.tile_count ? threads : j.tile_count, count_rows);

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
