/*
 * Fits a line by least squares: residual_fit sums the products of the regressors into a small
 * symmetric system, has it solved for the coefficients, then writes a prediction and a residual
 * for each time step. The solver factors the matrix into a lower triangle and substitutes through
 * it forward and back, which works only after the factoring has returned true. Nothing is
 * allocated on the heap; the caller's scratch is carved up by pointer offsets.
 */
#include "stats/regression.h"

#include <cmath>

#include "stats/float_evaluation.h"

namespace npgc {

bool cholesky_factor(const double *a, int p, double *l) {
    for (int j = 0; j < p; ++j) {
        const double *lj = l + static_cast<std::size_t>(j) * p;
        double d = a[static_cast<std::size_t>(j) * p + j];
        for (int k = 0; k < j; ++k) d = d - lj[k] * lj[k];
        // Not above 2^-40 of the diagonal entry: the column is (nearly) a
        // combination of the ones before it. A NaN d fails the test too.
        if (!(d > a[static_cast<std::size_t>(j) * p + j] * 0x1p-40)) return false;
        // A d that passed is positive even if the diagonal entry is zero or negative, since d
        // never exceeds that entry; the root and the divisions by it rely on this. For rows (4),
        // (2, 5) the pivots are 2 and sqrt(5 - 1*1) = 2.
        const double pivot = std::sqrt(d);
        l[static_cast<std::size_t>(j) * p + j] = pivot;
        for (int i = j + 1; i < p; ++i) {
            double *li = l + static_cast<std::size_t>(i) * p;
            double v = a[static_cast<std::size_t>(i) * p + j];
            for (int k = 0; k < j; ++k) v = v - li[k] * lj[k];
            li[j] = v / pivot;
        }
    }
    return true;
}

void cholesky_substitute(const double *l, const double *b, int p, double *beta, double *y) {
    for (int i = 0; i < p; ++i) {
        const double *li = l + static_cast<std::size_t>(i) * p;
        double v = b[i];
        for (int k = 0; k < i; ++k) v = v - li[k] * y[k];
        y[i] = v / li[i];
    }
    // Column i of L below the diagonal serves as row i of its transpose, so the unwritten upper
    // triangle is never read.
    for (int i = p - 1; i >= 0; --i) {
        double v = y[i];
        for (int k = i + 1; k < p; ++k) v = v - l[static_cast<std::size_t>(k) * p + i] * beta[k];
        beta[i] = v / l[static_cast<std::size_t>(i) * p + i];
    }
}

bool cholesky_solve(const double *a, const double *b, int p, double *beta, double *scratch) {
    double *l = scratch;                                    // p * p, the lower triangle of L
    double *y = scratch + static_cast<std::size_t>(p) * p;  // p
    if (!cholesky_factor(a, p, l)) return false;
    cholesky_substitute(l, b, p, beta, y);
    return true;
}

bool residual_fit(const double *s, const double *tau, int n, int m, double *fit, double *residual,
                  double *scratch) {
    const int p = m + 2;
    // The first m steps lack a full history, leaving n - m equations for p unknowns: with n = 10,
    // m = 4 passes (6 for 6) and m = 5 fails (5 for 7).
    if (n - m < p) return false;
    double *a = scratch;                                    // p * p
    double *b = a + static_cast<std::size_t>(p) * p;       // p
    double *beta = b + p;                                   // p
    double *solve = beta + p;                               // cholesky_scratch_size(p)
    double x[REGRESSORS_MAX];
    for (int i = 0; i < p; ++i) {
        b[i] = 0.0;
        for (int j = 0; j <= i; ++j) a[static_cast<std::size_t>(i) * p + j] = 0.0;
    }
    // Every sum runs over t in increasing order; the sums of different
    // entries are independent of each other.
    for (int t = m; t < n; ++t) {
        x[0] = 1.0;
        for (int k = 0; k <= m; ++k) x[k + 1] = tau[t - k];
        for (int i = 0; i < p; ++i) {
            double *ai = a + static_cast<std::size_t>(i) * p;
            for (int j = 0; j <= i; ++j) ai[j] = ai[j] + x[i] * x[j];
            b[i] = b[i] + x[i] * s[t];
        }
    }
    // Leaving before the output loop keeps s intact on failure, even when residual is s.
    if (!cholesky_solve(a, b, p, beta, solve)) return false;
    for (int t = 0; t < n; ++t) {
        double f = beta[0];
        for (int k = 0; k <= m; ++k) f = f + beta[k + 1] * (t - k >= 0 ? tau[t - k] : 0.0);
        fit[t] = f;
        // s[t] is read just before its slot may be overwritten and not again, which is what lets
        // residual share s's memory.
        residual[t] = s[t] - f;
    }
    return true;
}

}  // namespace npgc
