// The residual null's linear regression: least squares through the normal
// equations and their Cholesky factor, every sum in a fixed order, so that a
// fit is the same bits on every machine.
#pragma once

#include <cstddef>

#include "npgc/npgc.h"

namespace npgc {

// Most unknowns of a fit: a constant and the target's current and last
// MAX_LAG_MAX values.
constexpr int REGRESSORS_MAX = MAX_LAG_MAX + 2;

// Scratch doubles cholesky_solve needs for p unknowns.
constexpr std::size_t cholesky_scratch_size(int p) {
    return static_cast<std::size_t>(p) * static_cast<std::size_t>(p) + static_cast<std::size_t>(p);
}

// Solves A beta = b for beta[0..p-1] (1 <= p), A symmetric, given by its
// lower triangle a[i * p + j] for j <= i (the rest is not read). The Cholesky
// factor L is made column by column: for j = 0..p-1, d = A[j][j] -
// L[j][0]*L[j][0] - ... - L[j][j-1]*L[j][j-1], L[j][j] = sqrt(d), and for
// i > j, L[i][j] = (A[i][j] - L[i][0]*L[j][0] - ... - L[i][j-1]*L[j][j-1]) /
// L[j][j]; then forward, y[i] = (b[i] - L[i][0]*y[0] - ... - L[i][i-1] *
// y[i-1]) / L[i][i], and back, i from p-1 down to 0, beta[i] = (y[i] -
// L[i+1][i]*beta[i+1] - ... - L[p-1][i]*beta[p-1]) / L[i][i]; every product
// rounded, subtracted in increasing k. Returns false, beta unset, when some
// d is not above 2^-40 A[j][j] (a NaN d included): no fit. scratch holds
// cholesky_scratch_size(p) doubles. Draws nothing.
bool cholesky_solve(const double *a, const double *b, int p, double *beta, double *scratch);

// cholesky_solve's two halves, for a factor used with many right-hand sides.
// cholesky_factor makes L as cholesky_solve does, into l[i * p + j] for j <=
// i (the rest is not written), with the same test: false, l partly written,
// when some d is not above 2^-40 A[j][j]. cholesky_substitute then makes
// beta from b as cholesky_solve's forward and back steps do, with y holding
// p doubles of scratch. cholesky_solve is these two, so that a fit made
// through them is its bits.
bool cholesky_factor(const double *a, int p, double *l);
void cholesky_substitute(const double *l, const double *b, int p, double *beta, double *y);

// Scratch doubles residual_fit needs for window m (0 <= m <= MAX_LAG_MAX).
constexpr std::size_t residual_fit_scratch_size(int m) {
    const std::size_t p = static_cast<std::size_t>(m) + 2;
    return p * p + 2 * p + cholesky_scratch_size(m + 2);
}

// The regression of the residual null (null_model::residual) for window m:
// s on the regressors x_t = (1, tau[t], tau[t-1], ..., tau[t-m]) over t =
// m..n-1, p = m + 2 of them. A[i][j] (j <= i) and b[i] are the sums of
// x_t[i] * x_t[j] and of x_t[i] * s[t], each from 0 over t in increasing
// order, every product rounded before it is added; beta is cholesky_solve's.
// Then for every t = 0..n-1, fit[t] = beta[0] + beta[1]*tau[t] + ... +
// beta[m+1]*tau[t-m], added left to right, tau at a negative index taken as
// 0 (the product with 0 made), and residual[t] = s[t] - fit[t]. Returns
// false, fit and residual unset, when n - m < p or cholesky_solve finds no
// fit. s and tau are n values each (as the scan uses it, the source and the
// target standardized); residual may be s itself (the residuals then replace
// it), fit must be apart from both; scratch holds
// residual_fit_scratch_size(m) doubles. Draws nothing.
bool residual_fit(const double *s, const double *tau, int n, int m, double *fit, double *residual,
                  double *scratch);

}  // namespace npgc
