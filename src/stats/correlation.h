// The linear dependence of series as tested: lag-1 autocorrelation and
// same-time correlation, for the warning on persistent series that move
// together.
#pragma once

namespace npgc {

// With d_t = values[t] - mean, mean = (sum of values, index order) / n:
// (sum over t = 1..n-1 of d_t * d_(t-1)) / (sum over t = 0..n-1 of d_t *
// d_t), every sum from 0 in index order, each product rounded before it is
// added. NaN when n < 2 or the denominator is 0. Reads values, draws nothing.
double lag1_autocorrelation(const double *values, int n);

// With d_t and e_t the deviations of x and y from their means (as above):
// (sum of d_t * e_t) / sqrt((sum of d_t * d_t) * (sum of e_t * e_t)), the
// sums in index order. NaN when n < 1 or a series has no spread. Reads x and
// y, draws nothing.
double same_time_correlation(const double *x, const double *y, int n);

}  // namespace npgc
