// Standardization and the causality statistic.
#pragma once

#include "stats/constants.h"

// Rewrites values[0..n-1] in place as (v - mean) / sqrt(variance), with the
// population variance (divisor n). Sums run in index order. A series whose
// variance comes out zero or negative yields non-finite values; nothing is
// guarded. Draws nothing.
void standardize(double *values, int n);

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
    bool operator==(const pair_counts &) const = default;  // all four equal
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
