#include "stats/bootstrap.h"

#include <cmath>

namespace npgc {

double bootstrap_p_value(random_state *rng, const double *statistics, int count) {
    int greater = 0;
    int equal = 0;
    int defined = 0;
    const double observed = statistics[0];
    for (int r = 1; r < count; ++r) {
        if (!std::isnan(statistics[r])) ++defined;
        if (observed < statistics[r]) {
            ++greater;
        } else if (observed == statistics[r]) {
            ++equal;
        }
    }
    // The index draw over E + 1 can give E + 1 itself; a tie share cannot
    // exceed the E ties there are, so it is held at E. The draw is made
    // whatever E is, and whether or not the lag gets a p-value, which keeps
    // the random stream of the run unchanged.
    int tie_share = index_draw(rng, equal + 1);
    if (tie_share > equal) tie_share = equal;
    // A statistic is undefined (NaN) when no pair of delay vectors is close.
    // An undefined observed statistic, or replicates that are all undefined,
    // give no evidence either way: no p-value. Undefined replicates are left
    // out of the reference distribution, so the divisor is the number of
    // defined ones plus the observed one.
    if (std::isnan(observed) || defined == 0) return NAN;
    return static_cast<double>(greater + tie_share + 1) / static_cast<double>(defined + 1);
}

}  // namespace npgc
