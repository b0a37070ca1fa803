#include "stats/statistic.h"

#include <cfloat>
#include <cmath>
#include <limits>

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
// two-pass variance shows each case but the last when the squares of the
// deviations underflow too, so a two-pass variance below the normal range is
// refused on its own. 2^-10 of the variance is about 0.05% of the standard
// deviation: plain data with a mean 5 x 10^4 times its spread is still well
// inside it.
bool standardizes_exactly(const series_moments &m) {
    const double v1 = m.one_pass_variance, v2 = m.two_pass_variance;
    return std::isfinite(v1) && v1 > 0 && std::isfinite(v2) && v2 >= DBL_MIN &&
           !(std::fabs(v1 - v2) > std::ldexp(v2, -10));
}

// Scaling by a power of two is exact, and commutes with every rounded step
// of the two-pass computation as long as nothing leaves the normal range: the
// scaled values lie in (-1, 1), their sum within n, their squared deviations
// below 4, so the figures differ from the plain ones only where those
// overflow or underflow.
void true_moments(const double *values, int n, double *mean, double *standard_deviation) {
    *mean = *standard_deviation = std::numeric_limits<double>::quiet_NaN();
    if (n < 1) return;
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) return;
        largest = std::fmax(largest, std::fabs(values[i]));
    }
    if (largest == 0.0) {
        *mean = *standard_deviation = 0.0;
        return;
    }
    const int scale = std::ilogb(largest) + 1;  // largest / 2^scale in [0.5, 1)
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum = sum + std::ldexp(values[i], -scale);
    const double scaled_mean = sum / n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double deviation = std::ldexp(values[i], -scale) - scaled_mean;
        squares = squares + deviation * deviation;
    }
    *mean = std::ldexp(scaled_mean, scale);
    *standard_deviation = std::ldexp(std::sqrt(squares / n), scale);
}

}  // namespace npgc
