#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "stats/closeness.h"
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

// Bits i..i+k-1 of the row for every i of a word, from the word and the next.
inline std::uint64_t shifted(std::uint64_t word, std::uint64_t next, int k) {
    return k == 0 ? word : (word >> k) | (next << (64 - k));
}

template <int M>
inline std::uint64_t window(std::uint64_t word, std::uint64_t next, int m) {
    std::uint64_t q = word;
    const int width = M >= 0 ? M : m;
    if (width == 0) return ~std::uint64_t{0};
    for (int k = 1; k < width; ++k) q &= shifted(word, next, k);
    return q;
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
    int words;          // words of the longest row, plus one to read ahead
    int tile_words;     // capacity of a tile in words per mask
    closeness target;
    closeness *replicates;
    const int *source_rank;  // dense rank of each source value, -1 if not finite
    int source_rank_count;
    tile_range *tiles;
    int tile_count;
    std::atomic<int> next_replicate{0};
    std::atomic<int> next_tile{0};
    // Per thread: count c1, count c2 (replicate-indexed), then c3, c4.
    long long *sums;
    // Per thread scratch.
    closeness_scratch *scratch;
    int **keys;
    std::uint64_t **buffers;  // words * 2 + tile_words * 2 per thread
};

void make_row(const job &j, const closeness &c, int d, int words, std::uint64_t *out) {
#ifdef NPGC_HAVE_AVX2_ROWS
    if (j.avx2 && c.by_rank) {
        row_bits_avx2(c, d, words, out);
        return;
    }
#endif
    row_bits_portable(c, j.eps, d, words, out);
}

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

// Rows made together by make_rows.
constexpr int ROW_GROUP = 4;

// Rows d..d+group-1 (group <= ROW_GROUP), row k into out + k * j.words.
void make_rows(const job &j, const closeness &c, int d, int group, int words,
               std::uint64_t *out) {
#ifdef NPGC_HAVE_AVX2_ROWS
    if (j.avx2 && c.by_rank && group == ROW_GROUP) {
        row_bits_avx2_x4(c, d, words, out, j.words);
        return;
    }
#endif
    for (int k = 0; k < group; ++k) make_row(j, c, d + k, words, out + k * j.words);
}

template <int M>
void count_tiles(job *j, int thread) {
    const int n = j->n, m = j->m;
    long long *c12 = j->sums + static_cast<long long>(thread) * (2 * j->count + 2);
    std::uint64_t *row = j->buffers[thread];
    std::uint64_t *past = row + ROW_GROUP * j->words;  // P of every row of the tile
    std::uint64_t *full = past + j->tile_words;    // F of every row of the tile
    long long c3 = 0, c4 = 0;
    for (;;) {
        const int t = j->next_tile.fetch_add(1);
        if (t >= j->tile_count) break;
        const tile_range tile = j->tiles[t];

        // Target masks of the tile's rows, packed one row after another.
        int offset = 0;
        for (int d = tile.first_row; d < tile.end_row; ++d) {
            const int starts = n - d - m;
            const int row_words = (starts + 63) / 64;
            make_row(*j, j->target, d, row_words + 1, row);
            for (int w = 0; w < row_words; ++w) {
                std::uint64_t p = window<M>(row[w], row[w + 1], m);
                std::uint64_t f = p & shifted(row[w], row[w + 1], m);
                if (w == row_words - 1 && starts % 64 != 0) {
                    const std::uint64_t valid = (std::uint64_t{1} << (starts % 64)) - 1;
                    p &= valid;
                    f &= valid;
                }
                past[offset + w] = p;
                full[offset + w] = f;
                c4 += __builtin_popcountll(p);
                c3 += __builtin_popcountll(f);
            }
            offset += row_words;
        }

        for (int r = 0; r < j->count; ++r) {
            const closeness &c = j->replicates[r];
            long long c1 = 0, c2 = 0;
            offset = 0;
            for (int d = tile.first_row; d < tile.end_row; d += ROW_GROUP) {
                const int group = std::min(ROW_GROUP, tile.end_row - d);
                const int longest = (n - d - m + 63) / 64;
                make_rows(*j, c, d, group, longest + 1, row);
                for (int k = 0; k < group; ++k) {
                    const int row_words = (n - d - k - m + 63) / 64;
                    const std::uint64_t *b = row + k * j->words;
                    const std::uint64_t *p = past + offset;
                    const std::uint64_t *f = full + offset;
                    for (int w = 0; w < row_words; ++w) {
                        const std::uint64_t q = window<M>(b[w], b[w + 1], m);
                        c2 += __builtin_popcountll(p[w] & q);
                        c1 += __builtin_popcountll(f[w] & q);
                    }
                    offset += row_words;
                }
            }
            c12[2 * r] += c1;
            c12[2 * r + 1] += c2;
        }
    }
    c12[2 * j->count] += c3;
    c12[2 * j->count + 1] += c4;
}

void count_rows(job *j, int thread) {
    switch (j->m) {
        case 1: return count_tiles<1>(j, thread);
        case 2: return count_tiles<2>(j, thread);
        case 3: return count_tiles<3>(j, thread);
        case 4: return count_tiles<4>(j, thread);
        case 5: return count_tiles<5>(j, thread);
        default: return count_tiles<-1>(j, thread);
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

// One block of memory for the whole call, carved into aligned pieces.
struct arena {
    char *base = nullptr;
    std::size_t used = 0, size = 0;
    template <typename T>
    T *take(long long count) {
        const std::size_t bytes = (static_cast<std::size_t>(count) * sizeof(T) + 63) & ~std::size_t{63};
        if (base != nullptr) {
            T *p = reinterpret_cast<T *>(base + used);
            std::memset(static_cast<void *>(p), 0, bytes);
            used += bytes;
            return p;
        }
        size += bytes;
        return nullptr;
    }
};

constexpr int MAX_THREADS = 256;
// Tile size in words per mask: two masks of this size stay in a core's L2.
constexpr int TILE_WORDS = 12288;

}  // namespace

bool engine_path_available(engine_path path) {
#ifdef NPGC_HAVE_AVX2_ROWS
    if (path == ENGINE_AVX2) return __builtin_cpu_supports("avx2");
#else
    if (path == ENGINE_AVX2) return false;
#endif
    return true;
}

bool replicate_counts(const double *target, const double *source, int n, int m,
                      double eps, const int *positions, int count, pair_counts *counts,
                      int threads, engine_path path) {
    const bool avx2 = path != ENGINE_PORTABLE && engine_path_available(ENGINE_AVX2);
    if (!(eps >= 0.0) || count <= 0 || n - 1 - m < 1) {
        // No pair is close when eps < 0 or NaN; with m >= n - 1 there is no pair.
        for (int r = 0; r < count; ++r) counts[r] = pair_counts{};
        return true;
    }
    const int rows = n - 1 - m;  // d = 1 .. n-1-m
    const int words = (n + 63) / 64 + 1;
    if (threads <= 0) threads = cpus_available();
    threads = std::min(threads, MAX_THREADS);

    job j;
    j.source = source;
    j.positions = positions;
    j.n = n;
    j.m = m;
    j.count = count;
    j.eps = eps;
    j.avx2 = avx2;
    j.words = words;

    // Tiles: consecutive rows holding at most TILE_WORDS words (at least one row).
    int tile_count = 0;
    for (int d = 1, used = TILE_WORDS; d <= rows; ++d) {
        const int row_words = (n - d - m + 63) / 64;
        if (used + row_words > TILE_WORDS) {
            ++tile_count;
            used = 0;
        }
        used += row_words;
    }
    threads = std::min(threads, tile_count);
    const int tile_words = std::max(TILE_WORDS, words);
    const long long padded = n + ROW_PAD;

    // Measure, then allocate and carve.
    arena a;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            a.base = static_cast<char *>(std::aligned_alloc(64, a.size));
            if (a.base == nullptr) return false;
        }
        j.tiles = a.take<tile_range>(tile_count);
        j.target.values = a.take<double>(padded);
        j.target.rank = a.take<std::uint16_t>(padded);
        j.target.low = a.take<std::uint16_t>(padded);
        j.target.width = a.take<std::uint16_t>(padded);
        j.replicates = a.take<closeness>(count);
        for (int r = 0; r < count; ++r) {
            double *values = a.take<double>(padded);
            std::uint16_t *rank = a.take<std::uint16_t>(padded);
            std::uint16_t *low = a.take<std::uint16_t>(padded);
            std::uint16_t *width = a.take<std::uint16_t>(padded);
            if (pass == 1) j.replicates[r] = closeness{false, rank, low, width, values};
        }
        int *order = a.take<int>(n);
        int *target_key = a.take<int>(n);
        int *source_rank = a.take<int>(n);
        j.sums = a.take<long long>(static_cast<long long>(threads) * (2 * count + 2));
        j.scratch = a.take<closeness_scratch>(threads);
        j.keys = a.take<int *>(threads);
        j.buffers = a.take<std::uint64_t *>(threads);
        for (int t = 0; t < threads; ++t) {
            closeness_scratch s{a.take<double>(n), a.take<unsigned char>(n), a.take<int>(n),
                                a.take<std::uint16_t>(n), a.take<std::uint16_t>(n)};
            int *key = a.take<int>(n);
            std::uint64_t *buffer = a.take<std::uint64_t>(ROW_GROUP * words + 2LL * tile_words);
            if (pass == 1) {
                j.scratch[t] = s;
                j.keys[t] = key;
                j.buffers[t] = buffer;
            }
        }
        if (pass == 1) {
            // Target: standardized once, ranked by its own standardized values.
            std::memcpy(j.target.values, target, sizeof(double) * n);
            standardize(j.target.values, n);
            const int target_ranks = dense_ranks(j.target.values, n, order, target_key);
            bool ranked = true;
            for (int s = 0; s < n; ++s) ranked = ranked && target_key[s] >= 0;
            if (ranked) prepare_closeness(target_key, target_ranks, n, eps, &j.scratch[0], &j.target);
            // Source: ranked by its values as read; standardization keeps the order.
            j.source_rank_count = dense_ranks(source, n, order, source_rank);
            j.source_rank = source_rank;
        }
    }
    j.tile_count = tile_count;
    j.tile_words = tile_words;
    for (int d = 1, t = -1, used = TILE_WORDS; d <= rows; ++d) {
        const int row_words = (n - d - m + 63) / 64;
        if (used + row_words > TILE_WORDS) {
            if (t >= 0) j.tiles[t].end_row = d;
            j.tiles[++t].first_row = d;
            used = 0;
        }
        used += row_words;
        j.tiles[t].end_row = d + 1;
    }

    run_threads(&j, std::min(threads, count), prepare_replicates);
    run_threads(&j, threads, count_rows);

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
    std::free(a.base);
    return true;
}
