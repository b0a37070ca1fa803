// Standardization and the causality statistic.
#pragma once

#include <cstddef>

#include "stats/constants.h"

// Rewrites values[0..n-1] in place as (v - mean) / sqrt(variance), with the
// population variance (divisor n). Sums run in index order. A series whose
// variance comes out zero or negative yields non-finite values; nothing is
// guarded. Draws nothing.
void standardize(double *values, int n);

// What standardize() would compute for values[0..n-1]: the mean and the
// one-pass variance, each exactly as standardize() computes them, and the
// two-pass variance, the sum in index order of (v - mean)^2, divided by n.
struct series_moments {
    double mean = 0.0;
    double one_pass_variance = 0.0;
    double two_pass_variance = 0.0;
};
series_moments moments_of(const double *values, int n);

// True when standardize() brings the series to a usable scale: the one-pass
// variance is finite and positive, the two-pass variance positive, and the
// two differ by at most 2^-10 of the two-pass one. False for constant series,
// overflowing squares, and values whose mean is so large against their
// spread that the one-pass variance cancels.
bool standardizes_exactly(const series_moments &moments);

// The four pair counts of the statistic, over all pairs lx <= t < s <= n-1.
// A pair's distance over a set of lags is the maximum norm of the differences;
// a NaN difference never raises it, an infinite one does.
//   c1: target current and past close, and source past close
//   c2: target past close, and source past close
//   c3: target current and past close
//   c4: target past close
// "Close" means eps >= distance.
struct pair_counts {
    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;
};

// Counts every pair directly. Preconditions: 0 <= ly <= lx <= n - 1.
// Reads target and source, changes nothing, draws nothing.
pair_counts causality_counts(const double *target, const double *source, int n,
                             int ly, int lx, double eps);

// c1/c2 - c3/c4 in double; NaN when c2 or c4 is 0.
double statistic_from_counts(const pair_counts &counts);

// statistic_from_counts(causality_counts(...)): the test statistic.
double causality_statistic(const double *target, const double *source, int n,
                           int ly, int lx, double eps);

// Code paths of the fast engine. ENGINE_AUTO takes the widest path the CPU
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

// How the fast engine runs; none of it changes the counts.
struct engine_options {
    int threads = 0;                 // threads to use; 0 for all CPUs the process may use
    engine_path path = ENGINE_AUTO;
    void *workspace = nullptr;       // caller-owned working memory, or null
    std::size_t workspace_bytes = 0;
    const int *target_ranks = nullptr;  // value_ranks of the target, or null
    const int *source_ranks = nullptr;  // value_ranks of the source, or null
};

// The fast engine: the pair counts of many replicates of one lag at once.
// For each r in 0..count-1 the working source of replicate r is
// source[positions[r * n + s]] for s in 0..n-1 (each position in 0..n-1), and
// counts[r] equals
//   causality_counts(T, S_r, n, m, m, eps)
// where T is target and S_r the working source, each standardized with
// standardize(). The counts are the same as the reference's for every input,
// non-finite values included. Preconditions: 0 <= m <= 63, m <= n - 1.
// The workspace is used when it holds at least replicate_counts_workspace()
// bytes; otherwise the call obtains and frees its own. Ranks not given are
// computed. Draws nothing. Returns false, with counts unset, only when
// working memory cannot be obtained.
bool replicate_counts(const double *target, const double *source, int n, int m,
                      double eps, const int *positions, int count, pair_counts *counts,
                      const engine_options &options = {});

// Bytes of workspace that replicate_counts needs for n, count and threads
// (0 for all CPUs), whatever the window m.
std::size_t replicate_counts_workspace(int n, int count, int threads);
