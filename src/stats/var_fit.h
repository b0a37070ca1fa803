// The VAR prefilter's least squares: a vector autoregression with a constant
// fitted to k series together, its order chosen by the Schwarz criterion or
// given, and the residuals it leaves; every sum in a fixed order, so that a
// fit is the same bits on every machine.
//
// The least squares goes through the normal equations and the residual
// null's Cholesky factor (cholesky_factor, cholesky_substitute of
// regression.h, whose bits and pivot rule it shares): all k equations of a
// VAR have one design, so one factor serves them all, and the normal
// equations' error, about u * kappa^2 for a design of condition kappa, is
// the bound the fit is checked against (tests/prefilter_reference.py).
#pragma once

#include <cstddef>

#include "npgc/npgc.h"

namespace npgc {

// Most series a VAR holds: the pair and its conditions.
constexpr int VAR_SERIES_MAX = 2 + CONDITIONS_MAX;

// The normal equations of q unknowns and k right-hand sides, zeroed:
// a[i * q + j] for j <= i, and b[i * k + j].
void normal_equations_clear(int q, int k, double *a, double *b);

// Adds one row of the design, x[0..q-1], with its k responses y[0..k-1]:
// for i = 0..q-1, a[i * q + j] = a[i * q + j] + x[i] * x[j] for j = 0..i,
// then b[i * k + j] = b[i * k + j] + x[i] * y[j] for j = 0..k-1; every
// product rounded before it is added. Rows added in increasing order make
// each entry a sum over them in that order.
void normal_equations_add_row(const double *x, const double *y, int q, int k, double *a, double *b);

// Scratch doubles least_squares_solve needs for q unknowns.
constexpr std::size_t least_squares_scratch_size(int q) {
    return static_cast<std::size_t>(q) * static_cast<std::size_t>(q) + 2 * static_cast<std::size_t>(q);
}

// The least squares of the normal equations a, b (q >= 1 unknowns, k >= 1
// right-hand sides): L = cholesky_factor(a), then for j = 0..k-1 the
// coefficients of response j, beta[j * q + 0..q-1], by cholesky_substitute
// of column j of b (b[0 * k + j], ..., b[(q-1) * k + j]). False, beta unset,
// when the factor refuses a pivot (not above 2^-40 of its diagonal entry,
// as the residual null's): no fit. Draws nothing.
bool least_squares_solve(const double *a, const double *b, int q, int k, double *beta, double *scratch);

// Scratch doubles scaled_condition needs for q unknowns.
constexpr std::size_t scaled_condition_scratch_size(int q) {
    return 2 * static_cast<std::size_t>(q) * static_cast<std::size_t>(q) + 2 * static_cast<std::size_t>(q);
}

// The condition estimate of normal equations a (lower triangle, q >= 1,
// every diagonal entry above 0): the 1-norm condition number of S, a scaled
// to a unit diagonal, ||S||_1 * ||S^-1||_1, about the square of the
// condition number of the design with its columns scaled to length 1. With
// d[i] = sqrt(a[i][i]), S[i][j] = (a[i][j] / d[i]) / d[j] for j < i and
// S[i][i] = 1; ||S||_1 the largest over j of |S[0][j]| + ... + |S[q-1][j]|;
// column j of S^-1 by cholesky_factor(S) and cholesky_substitute of the
// unit vector e_j, j = 0..q-1, its norm |x[0]| + ... + |x[q-1]|; sums left
// to right. +inf when S's factor refuses a pivot.
double scaled_condition(const double *a, int q, double *scratch);

// Scratch doubles var_residuals needs for k series of n values, fitting up
// to `lags` past values (the larger of the lags and the max lag of a
// choice by the criterion).
std::size_t var_scratch_size(int k, int n, int lags);

// What var_residuals found: the order fitted, the fit's condition
// estimate, and whether it fitted at all.
struct var_outcome {
    bool fitted = false;
    int lags = 0;          // p, the order fitted (chosen or given)
    double condition = 0;  // scaled_condition of the final fit's normal equations
};

// The residuals of a VAR(p) with a constant fitted by least squares to the
// k series series[0..k-1] (1 <= k <= VAR_SERIES_MAX), n values each:
//  1. each series centred: c_j[t] = y_j[t] - mean_j, mean_j = (y_j[0] + ...
//     + y_j[n-1]) / n, added left to right (the constant takes up the rest;
//     the centring only keeps the constant's column apart from the others);
//  2. the row of order p at t (t >= p): x = (1, c_0[t-1], ..., c_{k-1}[t-1],
//     c_0[t-2], ..., c_{k-1}[t-p]), q = k p + 1 unknowns, responses y =
//     (c_0[t], ..., c_{k-1}[t]); the normal equations of rows t0..n-1 added
//     in increasing t (normal_equations_add_row), solved by
//     least_squares_solve, and for each row and response j the fit f_j =
//     beta_j[0] + beta_j[1] * x[1] + ... + beta_j[q-1] * x[q-1], added left
//     to right, and the residual e_j = c_j[t] - f_j;
//  3. lags = 0: the order by the Schwarz criterion from 1..max_lag (M), all
//     on the rows t = M..n-1 (T = n - M of them): the normal equations of
//     order M once, those of order p their leading q x q block and first q
//     rows of b (the same sums). For p = 1..M, Sigma[i][j] = (sum over the
//     rows of e_i * e_j) / T (j <= i), cholesky_factor(Sigma), ln det Sigma
//     = 2 * (log L[0][0] + ... + log L[k-1][k-1]) with portable_log, and
//     BIC(p) = ln det Sigma + ((p k^2) * log T) / T; the p of the smallest
//     BIC, the smallest p among equal ones;
//  4. the order chosen, or lags (1..MAX_LAG_MAX) when given, fitted on the
//     rows t = p..n-1, and residuals[j][t - p] = e_j at t, n - p values;
//     with them, over the same rows in increasing t, the sums of e_j * e_j
//     and of c_j[t] * c_j[t].
// No fit (fitted false, residuals partly written) when some factor refuses
// a pivot: of any order the criterion weighs, of its Sigma, or of the final
// fit; or when a response's residuals' sum of squares is not above 2^-40 of
// its own (the pivot of its column after the design's: a series that the
// past values determine).
// The caller makes sure that n - p >= k (p + 1) + 1 for every p fitted.
// scratch holds var_scratch_size(k, n, max(lags, max_lag)) doubles; with
// lags = 0 and criterion given, criterion[p - 1] = BIC(p) for each order
// weighed. Draws nothing.
var_outcome var_residuals(const double *const *series, int k, int n, int lags, int max_lag,
                          double *const *residuals, double *scratch, double *criterion = nullptr);

}  // namespace npgc
