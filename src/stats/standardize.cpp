#include "stats/statistic.h"

#include <cmath>

void standardize(double *values, int n) {
    double sum = 0.0;
    double sum_of_squares = 0.0;
    for (int i = 0; i < n; ++i) {
        sum = sum + values[i];
        sum_of_squares = values[i] * values[i] + sum_of_squares;
    }
    const double mean = sum / n;
    const double mean_of_squares = sum_of_squares / n;
    const double variance = mean_of_squares - mean * mean;
    const double deviation = std::sqrt(variance);
    for (int i = 0; i < n; ++i) values[i] = (values[i] - mean) / deviation;
}
