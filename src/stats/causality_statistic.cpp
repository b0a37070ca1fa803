/*
 * Counts pairs of times whose recent values lie within eps of each other in the maximum norm, and
 * turns four such counts into the causality statistic. causality_statistic chains the two steps,
 * which can also be called apart. The counts are nested: c1 is part of c2 and c3, and both of
 * those are part of c4. The work grows with the square of n.
 */
#include "stats/statistic.h"

#include <cmath>

namespace npgc {

// The reference: every pair, every lag, exactly in the order the statistic is
// defined. The fast engine is held against this.
pair_counts causality_counts(const double *target, const double *source, int n,
                             int ly, int lx, double eps, const conditioning &z) {
    pair_counts c;
    const int first = z.count > 0 && z.lags > lx ? z.lags : lx;
    for (int t = first; t < n - 1; ++t) {
        for (int s = t + 1; s < n; ++s) {
            if (z.count > 0) {
                double condition_distance = 0.0;
                for (int j = 0; j < z.count; ++j) {
                    for (int k = 1; k <= z.lags; ++k) {
                        const double d = std::fabs(z.series[j][t - k] - z.series[j][s - k]);
                        if (d > condition_distance) condition_distance = d;
                    }
                }
                // Times whose conditioning pasts are not close add to none of the four counts.
                if (!(eps >= condition_distance)) continue;
            }
            double source_distance = 0.0;
            for (int k = 1; k <= ly; ++k) {
                const double d = std::fabs(source[t - k] - source[s - k]);
                if (d > source_distance) source_distance = d;
            }
            double past_distance = 0.0;
            for (int k = 1; k <= lx; ++k) {
                const double d = std::fabs(target[t - k] - target[s - k]);
                if (d > past_distance) past_distance = d;
            }
            if (eps >= past_distance) {
                ++c.c4;
                if (eps >= source_distance) ++c.c2;
            }
            // The full distance extends the target's past by its present value, so it is never
            // below past_distance.
            double full_distance = past_distance;
            const double d = std::fabs(target[t] - target[s]);
            if (d > full_distance) full_distance = d;
            if (eps >= full_distance) {
                ++c.c3;
                if (eps >= source_distance) ++c.c1;
            }
        }
    }
    return c;
}

double statistic_from_counts(const pair_counts &c) {
    // Counts 3, 4, 5, 10 give 0.75 - 0.5 = 0.25. As c1 cannot exceed c2 nor c3 exceed c4, a zero
    // divisor means 0/0, and the statistic is NaN.
    return static_cast<double>(c.c1) / static_cast<double>(c.c2) -
           static_cast<double>(c.c3) / static_cast<double>(c.c4);
}

double causality_statistic(const double *target, const double *source, int n,
                           int ly, int lx, double eps, const conditioning &z) {
    return statistic_from_counts(causality_counts(target, source, n, ly, lx, eps, z));
}

}  // namespace npgc
