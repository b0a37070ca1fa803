// The scan replicate by replicate through the reference kernels.
#include <cmath>
#include <cstring>
#include <vector>

#include "stats/float_evaluation.h"
#include "library/scan_core.h"
#include "stats/bootstrap.h"
#include "stats/regression.h"
#include "stats/statistic.h"

namespace npgc::detail {

result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts, std::vector<std::uint32_t> *states, condition_series conditions) {
    states->clear();
    std::vector<double> working_first(n), working_second(n);
    // The conditions, standardized once: they are never resampled.
    std::vector<std::vector<double>> standardized;
    std::vector<const double *> condition_values;
    for (const std::span<const double> z : conditions) {
        standardized.emplace_back(z.begin(), z.begin() + n);
        standardize(standardized.back().data(), n);
    }
    for (const std::vector<double> &z : standardized) condition_values.push_back(z.data());
    const bool residual_null = opts.null == null_model::residual;
    // Under the residual null: a lag's fit, its residuals, and a replicate's positions.
    std::vector<double> fit, residual, scratch;
    std::vector<int> positions;
    if (residual_null) {
        fit.resize(n);
        residual.resize(n);
        scratch.resize(residual_fit_scratch_size(opts.max_lag));
        positions.resize(n);
    }
    random_state rng;
    seed_random(&rng, seed, opts.random_source == random_source::wide);
    const bool sequential = opts.stop_after > 0;
    result out;
    for (int lag = -opts.max_lag; lag <= opts.max_lag; ++lag) {
        const int sign = (lag > 0) - (lag < 0);
        const int m = lag < 0 ? -lag : lag;
        const conditioning given{condition_values.data(), static_cast<int>(condition_values.size()),
                                 opts.condition_lags > 0 ? opts.condition_lags : m};
        // The statistic of the working series, the roles by the lag's sign:
        // the target is predicted, the source is the series tested as its cause.
        auto statistic = [&] {
            standardize(working_first.data(), n);
            standardize(working_second.data(), n);
            return lag < 0 ? causality_statistic(working_second.data(), working_first.data(), n, m, m,
                                                 opts.epsilon, given)
                           : causality_statistic(working_first.data(), working_second.data(), n, m, m,
                                                 opts.epsilon, given);
        };
        std::memcpy(working_first.data(), first, sizeof(double) * n);
        std::memcpy(working_second.data(), second, sizeof(double) * n);
        const double observed = lag == 0 ? NAN : statistic();
        // Under the residual null a lag is resampled from its regression, on
        // the source and the target standardized as for the observed
        // statistic (the working series now); without a fit it has no null.
        const bool remade = residual_null && lag != 0;
        bool has_null = true;
        if (remade) {
            const double *s = lag < 0 ? working_first.data() : working_second.data();
            const double *tau = lag < 0 ? working_second.data() : working_first.data();
            has_null = residual_fit(s, tau, n, m, fit.data(), residual.data(), scratch.data());
        }
        // Sequentially, a lag without an observed statistic draws nothing.
        if (sequential && std::isnan(observed)) {
            out.lags.push_back(lag_result{lag, NAN, observed, 0, 0, has_null});
            states->push_back(rng.wide ? static_cast<std::uint32_t>(rng.s[0]) : rng.state);
            continue;
        }
        const double *target = lag < 0 ? second : first;
        double *working_source = lag < 0 ? working_first.data() : working_second.data();
        double *working_target = lag < 0 ? working_second.data() : working_first.data();
        replicate_tally tally;
        int used = 0;
        bool stopped = false;
        while (used < opts.replicates && !stopped) {
            if (remade) {
                // The source null's draws (replicate_positions makes those of
                // make_replicate), through the positions they give.
                replicate_positions(&rng, n, positions.data(), opts.restart_probability);
                ++used;
                if (!has_null) continue;  // no statistic: V stays 0
                for (int t = 0; t < n; ++t) working_source[t] = fit[t] + residual[positions[t]];
                std::memcpy(working_target, target, sizeof(double) * n);
            } else {
                make_replicate(&rng, sign, first, second, working_first.data(), working_second.data(), n,
                               opts.restart_probability);
                ++used;
                if (lag == 0) continue;
            }
            const double s = statistic();
            if (sequential) {
                tally_until_stop(observed, &s, 1, opts.stop_after, &tally);
                stopped = tally_stopped(tally, opts.stop_after);
            } else {
                tally_replicates(observed, &s, 1, &tally);
            }
        }
        // A lag that stopped has H / V and no tie-share draw; every other
        // lag, lag 0 included, ends with its one tie-share draw.
        const double p = stopped ? stopped_p_value(tally) : p_value_from_tally(&rng, observed, tally);
        states->push_back(rng.wide ? static_cast<std::uint32_t>(rng.s[0]) : rng.state);
        if (lag == 0) {
            out.lags.push_back(lag_result{0, NAN, NAN, 0, used});
        } else {
            out.lags.push_back(lag_result{lag, p, observed, tally.defined, used, has_null});
        }
    }
    return out;
}

result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts, condition_series conditions) {
    std::vector<std::uint32_t> states;
    return plain_scan(first, second, n, seed, opts, &states, conditions);
}

result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts) {
    return plain_scan(first, second, n, seed, opts, condition_series{});
}

}  // namespace npgc::detail
