#include "stats/bootstrap.h"

#include <cmath>
#include <cstdint>

namespace npgc {

void tally_replicates(double observed, const double *statistics, int count,
                      replicate_tally *tally) {
    for (int r = 0; r < count; ++r) {
        if (!std::isnan(statistics[r])) ++tally->defined;
        if (observed < statistics[r]) {
            ++tally->greater;
        } else if (observed == statistics[r]) {
            ++tally->equal;
        }
    }
}

int tie_share_draw(random_state *rng, int ties) {
    if (rng->wide) {
        std::uint64_t x = wide_next(rng);
        return static_cast<int>(lemire_index<32>(
            [&x] { return static_cast<std::uint32_t>(splitmix64(&x) >> 32); },
            static_cast<std::uint32_t>(ties) + 1));
    }
    const int share = index_draw(rng, ties + 1);
    return share > ties ? ties : share;
}

void skip_tie_share(random_state *rng) {
    if (rng->wide) {
        wide_next(rng);
    } else {
        rand15(rng);
    }
}

double p_value_from_tally(random_state *rng, double observed, const replicate_tally &tally) {
    // The index draw over E + 1 can give E + 1 itself; a tie share cannot
    // exceed the E ties there are, so it is held at E. The draw is made
    // whatever E is, and whether or not the lag gets a p-value, which keeps
    // the random stream of the run unchanged.
    const int tie_share = tie_share_draw(rng, tally.equal);
    // A statistic is undefined (NaN) when no pair of delay vectors is close.
    // An undefined observed statistic, or replicates that are all undefined,
    // give no evidence either way: no p-value. Undefined replicates are left
    // out of the reference distribution, so the divisor is the number of
    // defined ones plus the observed one.
    if (std::isnan(observed) || tally.defined == 0) return NAN;
    return static_cast<double>(tally.greater + tie_share + 1) / static_cast<double>(tally.defined + 1);
}

int tally_until_stop(double observed, const double *statistics, int count, int stop_after,
                     replicate_tally *tally) {
    for (int r = 0; r < count; ++r) {
        tally_replicates(observed, statistics + r, 1, tally);
        if (tally_stopped(*tally, stop_after)) return r + 1;
    }
    return count;
}

double stopped_p_value(const replicate_tally &tally) {
    return static_cast<double>(tally.greater + tally.equal) / static_cast<double>(tally.defined);
}

double bootstrap_p_value(random_state *rng, const double *statistics, int count) {
    replicate_tally tally;
    tally_replicates(statistics[0], statistics + 1, count - 1, &tally);
    return p_value_from_tally(rng, statistics[0], tally);
}

}  // namespace npgc
