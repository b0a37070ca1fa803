#include "stats/bootstrap.h"

double bootstrap_p_value(random_state *rng, const double *statistics, int count) {
    int greater = 0;
    int equal = 0;
    const double observed = statistics[0];
    for (int r = 1; r < count; ++r) {
        if (observed < statistics[r]) {
            ++greater;
        } else if (observed == statistics[r]) {
            ++equal;
        }
    }
    // The index draw over E + 1 can give E + 1 itself; a tie share cannot
    // exceed the E ties there are, so it is held at E. The draw is made
    // whatever E is, which keeps the random stream of the run unchanged.
    int tie_share = index_draw(rng, equal + 1);
    if (tie_share > equal) tie_share = equal;
    return static_cast<double>(greater + tie_share + 1) / static_cast<double>(count);
}
