#include "stats/statistic.h"

#include <cmath>

namespace npgc {

namespace {

// One pass in index order: the sum and the sum of squares, then the mean and
// the population variance as the mean of squares less the squared mean.
void one_pass_moments(const double *values, int n, double *mean, double *variance) {
    double sum = 0.0;
    double sum_of_squares = 0.0;
    for (int i = 0; i < n; ++i) {
        sum = sum + values[i];
        sum_of_squares = values[i] * values[i] + sum_of_squares;
    }
    *mean = sum / n;
    const double mean_of_squares = sum_of_squares / n;
    *variance = mean_of_squares - *mean * *mean;
}

}  // namespace

void standardize(double *values, int n) {
    double mean = 0.0, variance = 0.0;
    one_pass_moments(values, n, &mean, &variance);
    const double deviation = std::sqrt(variance);
    for (int i = 0; i < n; ++i) values[i] = (values[i] - mean) / deviation;
}

series_moments moments_of(const double *values, int n) {
    series_moments m;
    one_pass_moments(values, n, &m.mean, &m.one_pass_variance);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum = sum + (values[i] - m.mean) * (values[i] - m.mean);
    m.two_pass_variance = sum / n;
    return m;
}

// The one-pass variance cancels when the mean is large against the spread,
// overflows when the squares do and loses digits when they underflow; the
// two-pass variance shows each case. 2^-10 of the variance is about 0.05% of
// the standard deviation: plain data with a mean 5 x 10^4 times its spread is
// still well inside it.
bool standardizes_exactly(const series_moments &m) {
    const double v1 = m.one_pass_variance, v2 = m.two_pass_variance;
    return std::isfinite(v1) && v1 > 0 && std::isfinite(v2) && v2 > 0 &&
           !(std::fabs(v1 - v2) > std::ldexp(v2, -10));
}

}  // namespace npgc
