// Least squares for the study's tests: the coefficients of y on up to three
// columns of x, through the origin, by Gauss-Jordan elimination of the
// normal equations. Accurate enough to recover a design's coefficients to
// 0.01 from 10^5 values; not a general solver.
#pragma once

#include <vector>

namespace npgc {

inline std::vector<double> least_squares(const std::vector<std::vector<double>> &x,
                                         const std::vector<double> &y) {
    const int k = static_cast<int>(x.size());
    std::vector<std::vector<double>> a(k, std::vector<double>(k + 1, 0.0));
    for (std::size_t t = 0; t < y.size(); ++t)
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < k; ++j) a[i][j] += x[i][t] * x[j][t];
            a[i][k] += x[i][t] * y[t];
        }
    for (int i = 0; i < k; ++i)
        for (int r = 0; r < k; ++r) {
            if (r == i) continue;
            const double f = a[r][i] / a[i][i];
            for (int j = 0; j <= k; ++j) a[r][j] -= f * a[i][j];
        }
    std::vector<double> b(k);
    for (int i = 0; i < k; ++i) b[i] = a[i][k] / a[i][i];
    return b;
}

}  // namespace npgc
