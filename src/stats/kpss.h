// The KPSS statistic of level stationarity (Kwiatkowski, Phillips, Schmidt
// and Shin 1992, "Testing the null hypothesis of stationarity against the
// alternative of a unit root", Journal of Econometrics 54, 159-178).
#pragma once

#include "stats/float_evaluation.h"

namespace npgc {

// The lag truncation of the long-run variance for n values (n >= 1): the
// largest l with 100 l^4 <= 256 n, in integer arithmetic, which is
// floor(4 (n / 100)^(1/4)). At least 1; 4 for n = 100, 8 for n = 1600.
int kpss_bandwidth(int n);

// The statistic of values[0..n-1], n >= 2, with l = kpss_bandwidth(n):
//   mean   = (sum of x_t, t in index order) / n;  d_t = x_t - mean
//   c      = (sum of d_t, t in index order) / n;  e_t = d_t - c
//            (c takes off the offset the rounded mean leaves: the e_t are
//            the demeaned series to within an ulp of each deviation)
//   S_t    = e_0 + ... + e_t, accumulated in index order
//   top    = sum of S_t * S_t, t in index order
//   g_0    = sum of e_t * e_t, t in index order
//   g_s    = sum over t = s..n-1, in index order, of e_t * e_(t-s), s = 1..l
//   w_s    = 1 - s / (l + 1)
//   g      = sum over s = 1..l, in order, of w_s * g_s
//   s2     = g_0 / n + (2 * g) / n
//   result = top / ((n * n) * s2)
// each operation rounded on its own, n as a double. Everything is computed on
// the values times the power of two that brings the largest magnitude into
// [1, 2) (clamped to 2^-1023..2^1023), which changes no bit of the result
// where nothing overflows or underflows and keeps the squares finite for
// every series that standardize() brings to a usable scale. The values must
// be finite and not all equal, or the result is NaN or infinite; nothing is
// guarded. Reads values, draws nothing.
double kpss_level_statistic(const double *values, int n);

}  // namespace npgc
