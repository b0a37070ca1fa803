// The fast counting engine: the pair counts of every replicate of one lag at
// once, equal to the reference's causality_counts for every input. How it
// works, and what keeps it equal to the reference: README.md in this folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stats/statistic.h"

namespace npgc {

// Code paths of the engine. ENGINE_AUTO takes the widest path the CPU
// offers; the others force one path, for tests and benchmarks.
enum engine_path {
    ENGINE_AUTO,
    ENGINE_PORTABLE,  // plain C++, any CPU
    ENGINE_AVX2,      // 16 pairs per instruction; falls back to portable without AVX2
};

// True when the CPU can run path (ENGINE_AUTO and ENGINE_PORTABLE always can).
bool engine_path_available(engine_path path);

// Dense ranks of values[0..n-1]: equal values share a rank, ranks increase
// with the value from 0, and NaN or infinite values get -1. Returns the number
// of distinct finite values. order is scratch of n ints.
int value_ranks(const double *values, int n, int *ranks, int *order);

// Working memory in one block, laid out by the code that uses it: a function
// that places its arrays with place() on an arena with no block only adds up
// their sizes, and on an arena with a block (64-byte aligned, at least that
// many bytes) puts them there, in the same order. Every array starts on a
// 64-byte boundary.
struct arena {
    char *block = nullptr;  // the memory, or null to measure
    std::size_t used = 0;   // bytes placed so far
};

// Room for count values of type T: their address in the block, or null when
// the arena only measures.
template <typename T>
T *place(arena *a, std::size_t count) {
    constexpr std::size_t ALIGN = 64;
    T *at = a->block != nullptr ? reinterpret_cast<T *>(a->block + a->used) : nullptr;
    a->used += (count * sizeof(T) + ALIGN - 1) / ALIGN * ALIGN;
    return at;
}

// A block of at least bytes bytes on a 64-byte boundary, or null. A block of
// 2 MiB or more starts on a 2 MiB boundary and, where the system has them,
// is offered for huge pages, so that its first touch takes few page faults.
char *obtain_memory(std::size_t bytes);

// Gives back a block from obtain_memory(bytes), with the same bytes. Null is
// ignored.
void release_memory(char *block, std::size_t bytes);

// Threads that count together: started once and used by every call that is
// given the pool, with the calling thread taking part as one of them.
struct engine_pool;

// Work the calling thread does once during a call, beside the pool's work.
struct side_task {
    void (*run)(void *context) = nullptr;  // null for none
    void *context = nullptr;
};

// Zeroes bytes bytes at block on the pool's threads, each taking a huge
// page at a time, while the calling thread runs alongside (and then helps):
// a fresh block's first touch, with its page faults, shared out. Each of
// tasks[0..task_count-1] is run once before the clearing, by whichever
// thread takes it (the calling thread too, once alongside is done); the
// tasks must not touch the block's bytes or each other's data.
void clear_memory(engine_pool *pool, char *block, std::size_t bytes, side_task alongside,
                  const side_task *tasks = nullptr, int task_count = 0);

// The CPUs this process may run on: its affinity where the system has one,
// else the hardware's count, and 1 only when neither is known. The one
// place that asks.
int cpus_available();

// How many threads to count count replicates of n values on: requested when
// it is above 0; for 0, as many as the work keeps busy, at most the CPUs the
// process may use (1 for a small series). The counts never depend on it.
int engine_threads(int n, int count, int requested);

// Starts threads - 1 threads beside the calling thread. When the system
// refuses a thread, the pool goes on with those that started, down to the
// calling thread alone. Returns null only when memory for the pool cannot be
// obtained.
engine_pool *start_engine_pool(int threads);

// Threads of the pool, the calling thread included: at least 1.
int engine_pool_threads(const engine_pool *pool);

// Runs run(context, t) on the pool: once on the calling thread (t = 0), and
// once on each other thread t that joins before the calling thread's own
// run has returned; returns when every run has. The runs must take their
// work from counters in context, so that any number of them finish it, and
// must not throw.
void run_on_threads(engine_pool *pool, void (*run)(void *context, int thread), void *context);

// Joins the pool's threads and frees it. Null is ignored.
void stop_engine_pool(engine_pool *pool);

// A lag's target masks (README.md: the rows of pair bits), with its
// conditions' closeness in them, kept between the calls that count its
// replicates in chunks, so that each call need not make them again. words
// is caller-owned: 64-byte aligned and target_mask_words(n) entries. The
// call with made false makes the masks, keeps them and their counts, and
// sets made; a call with made true uses them, and must have the same
// target, conditions, n, m, eps and pool as that one. Clear made for each
// new lag.
struct kept_masks {
    std::uint64_t *words = nullptr;
    bool made = false;
    long long c3 = 0, c4 = 0;  // the target's counts, the same for every replicate
};

// Entries of kept_masks::words for series of n values, whatever the window.
std::size_t target_mask_words(int n);

// How the engine runs; none of it changes the counts.
struct engine_options {
    engine_pool *pool = nullptr;  // the threads to count on, or null for threads of the call's own
    int threads = 0;              // without a pool: engine_threads(n, count, threads) threads
    engine_path path = ENGINE_AUTO;
    // Caller-owned working memory, or null: 64-byte aligned, and every byte
    // written (cleared, say) before the first call that is given it.
    void *workspace = nullptr;
    std::size_t workspace_bytes = 0;
    const int *target_ranks = nullptr;  // value_ranks of the target, or null
    const int *source_ranks = nullptr;  // value_ranks of the source, or null
    // Run once by the calling thread in every call: while the pool's other
    // threads start on the counts, or before the counts when there are none.
    // It must not touch the call's inputs, outputs or workspace.
    side_task alongside;
    kept_masks *masks = nullptr;  // the lag's kept target masks, or null to make them in every call
    // Replicates whose working source is made anew rather than gathered from
    // source (the residual null): with fit and residual given (n values
    // each), replicate r >= remade_from has the working source fit[s] +
    // residual[positions[r * n + s]], each sum rounded, ranked in the call
    // (source_ranks serve only the replicates below remade_from). With fit
    // null every replicate is gathered.
    const double *fit = nullptr;
    const double *residual = nullptr;
    int remade_from = 0;
    // Conditioning series (the conditional statistic): conditions.count, at
    // most CONDITIONS_MAX, series of n values as given (each standardized
    // with standardize(), as the target is), compared over conditions.lags
    // past values (0..63). They are the same in every replicate, so they
    // cost the engine once per call (once per lag with kept masks), not
    // once per replicate.
    conditioning conditions;
    const int *const *condition_ranks = nullptr;  // value_ranks of each condition, or null
    // The rows of pair bits counted (README.md: the pairs (t, s) with s - t =
    // d): d = first_pair_row .. end_pair_row - 1, or every row from
    // first_pair_row when end_pair_row is 0. Every count is then that of
    // those pairs alone, so the counts of rows cut into bands add up to the
    // whole lag's. With a band (first_pair_row above 1 or end_pair_row above
    // 0) no kept masks are used.
    int first_pair_row = 1;
    int end_pair_row = 0;
};

// The pair counts of many replicates of one lag at once. For each r in
// 0..count-1 the working source of replicate r is source[positions[r * n + s]]
// for s in 0..n-1 (each position in 0..n-1), or fit[s] + residual[positions[r
// * n + s]] for a remade replicate (engine_options::fit), and counts[r]
// equals
//   causality_counts(T, S_r, n, m, m, eps, Z)
// where T is target, S_r the working source and Z the conditions
// (engine_options::conditions), each standardized with standardize(). The
// counts are the same as the reference's for every input, non-finite values
// included. Preconditions: 0 <= m <= 63, m <= n - 1. With a band of rows
// (engine_options::first_pair_row) the counts are those of its pairs.
// The workspace is used when it holds at least replicate_counts_workspace()
// bytes for the threads the call runs on; otherwise the call obtains and
// frees its own. Ranks not given are computed. Draws nothing. Returns false,
// with counts unset, only when working memory cannot be obtained.
bool replicate_counts(const double *target, const double *source, int n, int m,
                      double eps, const int *positions, int count, pair_counts *counts,
                      const engine_options &options = {});

// The plain path replicate_counts must equal, for one replicate: the target,
// the working source (source[positions[s]] for s in 0..n-1) and the
// conditions z (as given, at most CONDITIONS_MAX) copied into work ((2 +
// z.count) n doubles), each standardized with standardize(), and every pair
// counted by causality_counts(T, S, n, m, m, eps, Z). Draws nothing.
pair_counts plain_replicate_counts(const double *target, const double *source, int n, int m,
                                   double eps, const int *positions, double *work,
                                   const conditioning &z = {});

// The same for a remade replicate: the working source is fit[s] +
// residual[positions[s]], each sum rounded. Draws nothing.
pair_counts plain_remade_counts(const double *target, const double *fit, const double *residual, int n,
                                int m, double eps, const int *positions, double *work,
                                const conditioning &z = {});

// Bytes of workspace that replicate_counts needs for n and count on threads
// threads (a pool's engine_pool_threads, or engine_threads(n, count, t) for
// options.threads = t), given up to conditions conditioning series, whatever
// the window m.
std::size_t replicate_counts_workspace(int n, int count, int threads, int conditions = 0);

}  // namespace npgc
