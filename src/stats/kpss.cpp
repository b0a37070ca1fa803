#include "stats/kpss.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace npgc {

int kpss_bandwidth(int n) {
    const std::int64_t bound = 256 * static_cast<std::int64_t>(n);
    std::int64_t l = 1;
    while (100 * (l + 1) * (l + 1) * (l + 1) * (l + 1) <= bound) ++l;
    return static_cast<int>(l);
}

double kpss_level_statistic(const double *values, int n) {
    // The power of two: exact, so the statistic, a ratio of sums of products
    // of two values each, is the same as on the values themselves.
    double largest = 0.0;
    for (int t = 0; t < n; ++t) largest = std::fabs(values[t]) > largest ? std::fabs(values[t]) : largest;
    int exponent = largest > 0 ? std::ilogb(largest) : 0;
    exponent = exponent < -1023 ? -1023 : exponent > 1023 ? 1023 : exponent;
    const double scale = std::ldexp(1.0, -exponent);

    std::vector<double> e(static_cast<std::size_t>(n));
    double sum = 0.0;
    for (int t = 0; t < n; ++t) sum = sum + values[t] * scale;
    const double dn = static_cast<double>(n);
    const double mean = sum / dn;
    // The rounded mean leaves the deviations a common offset, up to an ulp of
    // the level; their own mean, taken off them, removes it.
    double residue = 0.0;
    for (int t = 0; t < n; ++t) {
        e[t] = values[t] * scale - mean;
        residue = residue + e[t];
    }
    const double correction = residue / dn;
    for (int t = 0; t < n; ++t) e[t] = e[t] - correction;

    double partial = 0.0, top = 0.0, g0 = 0.0;
    for (int t = 0; t < n; ++t) {
        partial = partial + e[t];
        top = top + partial * partial;
        g0 = g0 + e[t] * e[t];
    }
    const int l = kpss_bandwidth(n);
    double g = 0.0;
    for (int s = 1; s <= l; ++s) {
        double gs = 0.0;
        for (int t = s; t < n; ++t) gs = gs + e[t] * e[t - s];
        const double w = 1.0 - static_cast<double>(s) / static_cast<double>(l + 1);
        g = g + w * gs;
    }
    const double s2 = g0 / dn + (2.0 * g) / dn;
    return top / ((dn * dn) * s2);
}

}  // namespace npgc
