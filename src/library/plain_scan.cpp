// The scan replicate by replicate through the reference kernels.
#include <cmath>
#include <cstring>
#include <vector>

#include "stats/float_evaluation.h"
#include "library/scan_core.h"
#include "stats/bootstrap.h"
#include "stats/statistic.h"

namespace npgc::detail {

result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts) {
    std::vector<double> working_first(n), working_second(n);
    random_state rng;
    seed_random(&rng, seed);
    result out;
    for (int lag = -opts.max_lag; lag <= opts.max_lag; ++lag) {
        const int sign = (lag > 0) - (lag < 0);
        const int m = lag < 0 ? -lag : lag;
        double observed = NAN;
        replicate_tally tally;
        for (int r = 0; r <= opts.replicates; ++r) {
            if (r == 0) {
                std::memcpy(working_first.data(), first, sizeof(double) * n);
                std::memcpy(working_second.data(), second, sizeof(double) * n);
            } else {
                make_replicate(&rng, sign, first, second, working_first.data(), working_second.data(),
                               n, opts.restart_probability);
            }
            if (lag == 0) continue;
            standardize(working_first.data(), n);
            standardize(working_second.data(), n);
            // The roles by the lag's sign: the target is predicted, the
            // source is the series tested as its cause.
            const double statistic =
                lag < 0 ? causality_statistic(working_second.data(), working_first.data(), n, m, m,
                                              opts.epsilon)
                        : causality_statistic(working_first.data(), working_second.data(), n, m, m,
                                              opts.epsilon);
            if (r == 0) {
                observed = statistic;
            } else {
                tally_replicates(observed, &statistic, 1, &tally);
            }
        }
        // Every lag, lag 0 included, ends with its one tie-share draw.
        const double p = p_value_from_tally(&rng, observed, tally);
        if (lag == 0) {
            out.lags.push_back(lag_result{0, NAN, NAN, 0});
        } else {
            out.lags.push_back(lag_result{lag, p, observed, tally.defined});
        }
    }
    return out;
}

}  // namespace npgc::detail
