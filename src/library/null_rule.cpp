// When the default null may find causality that is not there: the rule read
// off the simulation study's maps of its size (docs/choosing-settings.md,
// "The warning"; the cells in validation/results/more/). At each studied
// length every pair of AR(1) series with correlated shocks whose size at 5%
// is above 0.10 (at lags -1 and 1 within two Monte Carlo errors, or at any
// one lag) leaves a corner: the 1%
// quantiles, over the pair's 500 replications, of the larger and of the
// smaller absolute lag-1 autocorrelation and of the absolute same-time
// correlation as a scan reports them, rounded down (the first to 0.01, the
// others to 0.05). Figures that reach a corner in all three are flagged;
// a map keeps the corners that no other of its corners contains. The pairs
// of a persistent X (a = 0.6 to 0.8) and a white-noise Y leave the corners
// whose smaller autocorrelation is 0. At n = 12000 the study has the
// symmetric grid alone, so that map takes the corners that the pairs of
// unequal persistence leave at n = 5000 as well: where the shocks are
// correlated the zone grows with n in every pair run at several lengths.
// The corners whose correlation rounds down to 0 are left out: they come
// from the most persistent pairs (a = 0.97) whose estimated correlation
// cannot be told from 0, where the residual null is oversized as well at
// short lengths (0.106 at n = 200) and the KPSS warning already names the
// series; the warning is about series that move together.
#include <cmath>

#include "npgc/npgc.h"

namespace npgc {

namespace {

struct corner {
    double larger;       // the larger absolute lag-1 autocorrelation at least this,
    double smaller;      // the smaller at least this,
    double correlation;  // and the absolute same-time correlation at least this
};

struct size_map {
    int n;
    const corner *corners;
    int count;
};

constexpr corner AT_200[] = {{0.77, 0.00, 0.25}};
constexpr corner AT_500[] = {{0.70, 0.00, 0.40}, {0.83, 0.00, 0.25}, {0.85, 0.80, 0.05}, {0.92, 0.15, 0.15}};
constexpr corner AT_2000[] = {{0.56, 0.55, 0.75}, {0.66, 0.00, 0.50}, {0.67, 0.65, 0.40}, {0.76, 0.00, 0.45},
                              {0.87, 0.00, 0.15}, {0.95, 0.20, 0.10}};
constexpr corner AT_5000[] = {{0.57, 0.00, 0.60}, {0.67, 0.00, 0.55}, {0.68, 0.65, 0.45}, {0.77, 0.00, 0.25},
                              {0.88, 0.00, 0.15}, {0.89, 0.85, 0.05}, {0.95, 0.25, 0.10}};
constexpr corner AT_12000[] = {{0.57, 0.00, 0.60}, {0.58, 0.55, 0.45}, {0.67, 0.00, 0.55}, {0.77, 0.00, 0.25},
                               {0.88, 0.00, 0.15}, {0.89, 0.85, 0.10}, {0.95, 0.25, 0.10}, {0.96, 0.95, 0.05}};

template <int N>
constexpr size_map map_of(int n, const corner (&corners)[N]) {
    return {n, corners, N};
}

// By increasing n.
constexpr size_map MAPS[] = {map_of(200, AT_200),   map_of(500, AT_500),     map_of(2000, AT_2000),
                             map_of(5000, AT_5000), map_of(12000, AT_12000)};
constexpr int MAP_COUNT = sizeof MAPS / sizeof MAPS[0];

bool in_map(const size_map &map, double larger, double smaller, double correlation) {
    for (int k = 0; k < map.count; ++k) {
        const corner &c = map.corners[k];
        if (larger >= c.larger && smaller >= c.smaller && correlation >= c.correlation) return true;
    }
    return false;
}

}  // namespace

bool source_null_may_mislead(double autocorrelation_first, double autocorrelation_second,
                             double correlation, int n) {
    if (std::isnan(autocorrelation_first) || std::isnan(autocorrelation_second) ||
        std::isnan(correlation) || n < 1)
        return false;
    // A negative autocorrelation is persistence too (the study's pairs with
    // a = -0.9 mislead as those with 0.9 do), and the sign of a series
    // changes nothing in the test: absolute values.
    const double first = std::fabs(autocorrelation_first), second = std::fabs(autocorrelation_second);
    const double a = first > second ? first : second, b = first > second ? second : first;
    const double c = std::fabs(correlation);
    // At or below the shortest studied length its map; above the longest,
    // the longest's; at a studied length its own; between two, either.
    if (n <= MAPS[0].n) return in_map(MAPS[0], a, b, c);
    for (int k = 0; k + 1 < MAP_COUNT; ++k) {
        if (n == MAPS[k + 1].n) return in_map(MAPS[k + 1], a, b, c);
        if (n < MAPS[k + 1].n) return in_map(MAPS[k], a, b, c) || in_map(MAPS[k + 1], a, b, c);
    }
    return in_map(MAPS[MAP_COUNT - 1], a, b, c);
}

}  // namespace npgc
