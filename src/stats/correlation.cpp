/*
 * Each measure takes one pass for the means and a second for sums of deviation products, and
 * returns NaN where the spread gives nothing to divide by.
 */
#include "stats/correlation.h"

#include <cmath>

namespace npgc {

namespace {

// Needs n >= 1; both callers return before calling it with less.
double mean_of(const double *values, int n) {
    double sum = 0.0;
    for (int t = 0; t < n; ++t) sum = sum + values[t];
    return sum / n;
}

}  // namespace

double lag1_autocorrelation(const double *values, int n) {
    if (n < 2) return NAN;
    const double mean = mean_of(values, n);
    double top = 0.0, bottom = 0.0;
    for (int t = 0; t < n; ++t) {
        const double d = values[t] - mean;
        bottom = bottom + d * d;
        if (t > 0) top = top + d * (values[t - 1] - mean);
    }
    if (!(bottom > 0.0)) return NAN;
    // Values 1, 2, 3, 4 give 1.25 / 5 = 0.25.
    return top / bottom;
}

double same_time_correlation(const double *x, const double *y, int n) {
    if (n < 1) return NAN;
    const double mean_x = mean_of(x, n), mean_y = mean_of(y, n);
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int t = 0; t < n; ++t) {
        const double d = x[t] - mean_x, e = y[t] - mean_y;
        xy = xy + d * e;
        xx = xx + d * d;
        yy = yy + e * e;
    }
    // Negated so that NaN sums, from NaN or infinite input, also return here.
    if (!(xx > 0.0 && yy > 0.0)) return NAN;
    return xy / std::sqrt(xx * yy);
}

}  // namespace npgc
