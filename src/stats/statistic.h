// Standardization and the causality statistic.
#pragma once

#include <cstdint>

#include "stats/constants.h"

namespace npgc {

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
// variance is finite and positive, the two-pass variance a normal double (at
// least DBL_MIN, 2^-1022, so a standard deviation of at least about
// 1.5e-154), and the two differ by at most 2^-10 of the two-pass one. False
// for constant series, overflowing squares, squares so small that they lose
// digits, and values whose mean is so large against their spread that the
// one-pass variance cancels.
bool standardizes_exactly(const series_moments &moments);

// The series' true mean and population standard deviation (two-pass, divisor
// n), for showing to a user: computed on the values divided by the power of
// two just above the largest magnitude and scaled back, so that neither the
// sum nor the squares overflow or underflow, and both figures are finite
// whenever the true ones are (rounded to the nearest double at the edges of
// the range). Where nothing of the plain two-pass computation leaves the
// normal range the figures are exactly moments_of()'s mean and the square
// root of its two_pass_variance. Both are NaN when a value is NaN or infinite
// or n < 1; both 0 for a series of zeros. Changes nothing, draws nothing.
void true_moments(const double *values, int n, double *mean, double *standard_deviation);

// Conditioning series of the statistic (the conditional test): count
// series, each of n values (standardized, as target and source are), whose
// last `lags` values at t and at s are compared too. None by default.
struct conditioning {
    const double *const *series = nullptr;  // count pointers, each to n values
    int count = 0;                          // 0..CONDITIONS_MAX
    int lags = 0;                           // K >= 0
};

// The four pair counts of the statistic, over all pairs t0 <= t < s <= n-1,
// t0 = lx without conditions and max(lx, z.lags) with them (z.count > 0).
// A pair's distance over a set of lags is the maximum norm of the differences;
// a NaN difference never raises it, an infinite one does.
//   c1: target current and past close, and source past close
//   c2: target past close, and source past close
//   c3: target current and past close
//   c4: target past close
// "Close" means eps >= distance. With conditions a pair counts in none of
// them unless also eps >= its conditions' distance, the largest |z_j[t - i]
// - z_j[s - i]| over the conditions j and i = 1..z.lags, by the same rule.
// Each is 64-bit: n^2 / 2 pairs pass 2^31 above n = 65536.
struct pair_counts {
    std::int64_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    bool operator==(const pair_counts &) const = default;  // all four equal
};

// Counts every pair directly. Preconditions: 0 <= ly <= lx <= n - 1,
// 0 <= z.lags. Reads target, source and the conditions, changes nothing,
// draws nothing.
pair_counts causality_counts(const double *target, const double *source, int n,
                             int ly, int lx, double eps, const conditioning &z = {});

// c1/c2 - c3/c4 in double; NaN when c2 or c4 is 0.
double statistic_from_counts(const pair_counts &counts);

// statistic_from_counts(causality_counts(...)): the test statistic.
double causality_statistic(const double *target, const double *source, int n,
                           int ly, int lx, double eps, const conditioning &z = {});

}  // namespace npgc
