#include "stats/var_fit.h"

#include <cmath>
#include <limits>

#include "stats/float_evaluation.h"
#include "stats/logarithm.h"
#include "stats/regression.h"

namespace npgc {

namespace {

std::size_t square(int q) { return static_cast<std::size_t>(q) * static_cast<std::size_t>(q); }

// The row of order p at t: the constant, then the k centred series at t-1,
// ..., t-p.
void var_row(const double *centred, int k, int n, int p, int t, double *x) {
    x[0] = 1.0;
    for (int l = 1; l <= p; ++l)
        for (int j = 0; j < k; ++j) x[1 + (l - 1) * k + j] = centred[static_cast<std::size_t>(j) * n + (t - l)];
}

// Residual j of a row: c_j[t] minus the fit, added left to right.
double var_residual(const double *beta, int q, const double *x, double y) {
    double f = beta[0];
    for (int i = 1; i < q; ++i) f = f + beta[i] * x[i];
    return y - f;
}

// The normal equations of order p on rows t0..n-1.
void var_normal_equations(const double *centred, int k, int n, int p, int t0, double *a, double *b, double *x,
                          double *y) {
    const int q = k * p + 1;
    normal_equations_clear(q, k, a, b);
    for (int t = t0; t < n; ++t) {
        var_row(centred, k, n, p, t, x);
        for (int j = 0; j < k; ++j) y[j] = centred[static_cast<std::size_t>(j) * n + t];
        normal_equations_add_row(x, y, q, k, a, b);
    }
}

}  // namespace

void normal_equations_clear(int q, int k, double *a, double *b) {
    for (int i = 0; i < q; ++i) {
        for (int j = 0; j <= i; ++j) a[static_cast<std::size_t>(i) * q + j] = 0.0;
        for (int j = 0; j < k; ++j) b[static_cast<std::size_t>(i) * k + j] = 0.0;
    }
}

void normal_equations_add_row(const double *x, const double *y, int q, int k, double *a, double *b) {
    for (int i = 0; i < q; ++i) {
        double *ai = a + static_cast<std::size_t>(i) * q;
        for (int j = 0; j <= i; ++j) ai[j] = ai[j] + x[i] * x[j];
        double *bi = b + static_cast<std::size_t>(i) * k;
        for (int j = 0; j < k; ++j) bi[j] = bi[j] + x[i] * y[j];
    }
}

bool least_squares_solve(const double *a, const double *b, int q, int k, double *beta, double *scratch) {
    double *l = scratch;              // q * q
    double *column = l + square(q);   // q
    double *y = column + q;           // q
    if (!cholesky_factor(a, q, l)) return false;
    for (int j = 0; j < k; ++j) {
        for (int i = 0; i < q; ++i) column[i] = b[static_cast<std::size_t>(i) * k + j];
        cholesky_substitute(l, column, q, beta + static_cast<std::size_t>(j) * q, y);
    }
    return true;
}

double scaled_condition(const double *a, int q, double *scratch) {
    double *s = scratch;          // q * q
    double *l = s + square(q);    // q * q
    double *e = l + square(q);    // q
    double *x = e + q;            // q
    // e holds d[i] while S is made.
    for (int i = 0; i < q; ++i) e[i] = std::sqrt(a[static_cast<std::size_t>(i) * q + i]);
    for (int i = 0; i < q; ++i) {
        for (int j = 0; j < i; ++j)
            s[static_cast<std::size_t>(i) * q + j] = (a[static_cast<std::size_t>(i) * q + j] / e[i]) / e[j];
        s[static_cast<std::size_t>(i) * q + i] = 1.0;
    }
    double norm = 0.0;
    for (int j = 0; j < q; ++j) {
        double sum = 0.0;
        for (int i = 0; i < q; ++i)
            sum = sum + std::fabs(i >= j ? s[static_cast<std::size_t>(i) * q + j] : s[static_cast<std::size_t>(j) * q + i]);
        if (sum > norm) norm = sum;
    }
    if (!cholesky_factor(s, q, l)) return std::numeric_limits<double>::infinity();
    // The columns of S^-1 one at a time; s is free once L is made, and its
    // first row holds the substitution's scratch.
    double *work = s;
    double inverse_norm = 0.0;
    for (int j = 0; j < q; ++j) {
        for (int i = 0; i < q; ++i) e[i] = i == j ? 1.0 : 0.0;
        cholesky_substitute(l, e, q, x, work);
        double sum = 0.0;
        for (int i = 0; i < q; ++i) sum = sum + std::fabs(x[i]);
        if (sum > inverse_norm) inverse_norm = sum;
    }
    return norm * inverse_norm;
}

std::size_t var_scratch_size(int k, int n, int lags) {
    const int q = k * lags + 1;
    const std::size_t kk = static_cast<std::size_t>(k);
    return kk * static_cast<std::size_t>(n)            // the centred series
           + 2 * square(q)                             // a, and the leading block of an order
           + 2 * static_cast<std::size_t>(q) * kk      // b, beta
           + least_squares_scratch_size(q)             // the solve
           + static_cast<std::size_t>(q) + 2 * kk      // a row, its responses, its residuals
           + 2 * kk * kk                               // Sigma and its factor
           + scaled_condition_scratch_size(q);
}

var_outcome var_residuals(const double *const *series, int k, int n, int lags, int max_lag,
                          double *const *residuals, double *scratch, double *criterion) {
    var_outcome out;
    const int most = lags > max_lag ? lags : max_lag;
    const int q_most = k * most + 1;
    double *centred = scratch;
    double *a = centred + static_cast<std::size_t>(k) * n;
    double *block = a + square(q_most);
    double *b = block + square(q_most);
    double *beta = b + static_cast<std::size_t>(q_most) * k;
    double *solve = beta + static_cast<std::size_t>(q_most) * k;
    double *x = solve + least_squares_scratch_size(q_most);
    double *y = x + q_most;
    double *e = y + k;
    double *sigma = e + k;
    double *sigma_factor = sigma + square(k);
    double *condition = sigma_factor + square(k);

    for (int j = 0; j < k; ++j) {
        const double *v = series[j];
        double sum = 0.0;
        for (int t = 0; t < n; ++t) sum = sum + v[t];
        const double mean = sum / n;
        double *c = centred + static_cast<std::size_t>(j) * n;
        for (int t = 0; t < n; ++t) c[t] = v[t] - mean;
    }

    int p = lags;
    if (lags == 0) {
        const int m = max_lag;
        const int rows = n - m;
        const double log_rows = portable_log(static_cast<double>(rows));
        var_normal_equations(centred, k, n, m, m, a, b, x, y);
        double best = 0.0;
        for (int order = 1; order <= m; ++order) {
            const int q = k * order + 1;
            for (int i = 0; i < q; ++i)
                for (int j = 0; j <= i; ++j)
                    block[static_cast<std::size_t>(i) * q + j] = a[static_cast<std::size_t>(i) * q_most + j];
            // b's first q rows are the order's own: b[i * k + j], i < q.
            if (!least_squares_solve(block, b, q, k, beta, solve)) return out;
            for (int i = 0; i < k; ++i)
                for (int j = 0; j <= i; ++j) sigma[i * k + j] = 0.0;
            for (int t = m; t < n; ++t) {
                var_row(centred, k, n, order, t, x);
                for (int j = 0; j < k; ++j)
                    e[j] = var_residual(beta + static_cast<std::size_t>(j) * q, q, x,
                                        centred[static_cast<std::size_t>(j) * n + t]);
                for (int i = 0; i < k; ++i)
                    for (int j = 0; j <= i; ++j) sigma[i * k + j] = sigma[i * k + j] + e[i] * e[j];
            }
            for (int i = 0; i < k; ++i)
                for (int j = 0; j <= i; ++j) sigma[i * k + j] = sigma[i * k + j] / rows;
            if (!cholesky_factor(sigma, k, sigma_factor)) return out;
            double log_det = 0.0;
            for (int j = 0; j < k; ++j) log_det = log_det + portable_log(sigma_factor[j * k + j]);
            log_det = 2.0 * log_det;
            const double bic = log_det + (static_cast<double>(order * k * k) * log_rows) / rows;
            if (criterion != nullptr) criterion[order - 1] = bic;
            if (order == 1 || bic < best) {
                best = bic;
                p = order;
            }
        }
    }

    const int q = k * p + 1;
    var_normal_equations(centred, k, n, p, p, a, b, x, y);
    // a is laid out for q unknowns now: a[i * q + j].
    if (!least_squares_solve(a, b, q, k, beta, solve)) return out;
    // e and y hold each response's sums of squares: of its residuals and of
    // itself, over the rows in increasing t.
    for (int j = 0; j < k; ++j) e[j] = y[j] = 0.0;
    for (int t = p; t < n; ++t) {
        var_row(centred, k, n, p, t, x);
        for (int j = 0; j < k; ++j) {
            const double c = centred[static_cast<std::size_t>(j) * n + t];
            const double r = var_residual(beta + static_cast<std::size_t>(j) * q, q, x, c);
            residuals[j][t - p] = r;
            e[j] = e[j] + r * r;
            y[j] = y[j] + c * c;
        }
    }
    // A response that its regressors determine: the pivot of its column
    // after the design's, its residuals' sum of squares, not above 2^-40 of
    // its own.
    for (int j = 0; j < k; ++j)
        if (!(e[j] > y[j] * 0x1p-40)) return out;
    out.fitted = true;
    out.lags = p;
    out.condition = scaled_condition(a, q, condition);
    return out;
}

}  // namespace npgc
