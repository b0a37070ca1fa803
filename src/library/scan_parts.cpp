// A scan in parts: the random source's positions replayed, a lag's rows
// counted from a given position, a lag finished from its statistics, and
// the result put together. Each part makes exactly the draws and counts of
// the fast scan for its rows (the same engine, the same positions), so the
// parts together give scan()'s bits.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "library/scan_core.h"
#include "library/tested_series.h"
#include "stats/bootstrap.h"
#include "stats/engine/engine.h"
#include "stats/regression.h"
#include "stats/statistic.h"

namespace npgc {

namespace {

// Copies the fields of both generators, whichever one is in use. position_of is the reverse, so a
// position handed to a caller can be resumed later exactly where it was taken.
random_state state_of(const random_position &at) {
    random_state rng;
    rng.state = at.lcg15;
    rng.wide = at.source == random_source::wide;
    for (int i = 0; i < 4; ++i) rng.s[i] = at.wide[i];
    return rng;
}

random_position position_of(const random_state &rng) {
    random_position at;
    at.source = rng.wide ? random_source::wide : random_source::lcg15;
    at.lcg15 = rng.state;
    for (int i = 0; i < 4; ++i) at.wide[i] = rng.s[i];
    return at;
}

// A position holds the state of one generator, so it can't be continued under options that name
// another. The error reports the position's own source.
void check_source(const random_position &at, const options &opts) {
    if (at.source != opts.random_source)
        throw option_error("random_source", random_source_name(at.source));
}

// Replays count replicates' draws for n values.
void replay(random_state *rng, int n, const options &opts, int count) {
    // The positions written here are thrown away, each replicate over the last; only the advance
    // of rng matters.
    std::vector<int> scratch(static_cast<std::size_t>(n));
    for (int r = 0; r < count; ++r) replicate_positions(rng, n, scratch.data(), opts.restart_probability);
}

}  // namespace

random_position scan_start(std::int32_t seed, const options &opts) {
    check(opts);
    random_state rng;
    seed_random(&rng, seed, opts.random_source == random_source::wide);
    return position_of(rng);
}

random_position skip_replicates(random_position at, int n, const options &opts, int count) {
    check_source(at, opts);
    // Checked before replay sizes its scratch by n, since a negative n would turn into a huge
    // size. A count of 0 gives back the position it was given.
    if (n < 1) throw option_error("n", std::to_string(n));
    random_state rng = state_of(at);
    replay(&rng, n, opts, count);
    return position_of(rng);
}

random_position skip_tie_share(random_position at) {
    random_state rng = state_of(at);
    // Picks the overload that takes a random_state pointer, so this is not a call of itself.
    npgc::skip_tie_share(&rng);
    return position_of(rng);
}

// Replays, for each lag before this one, all replicates and then one tie share, lag 0 included.
// With max_lag 2 and 99 replicates, lag 0 starts after 198 replicates and 2 tie shares. Under
// stop_after a lag may use fewer draws, depending on the data; there the start of a lag is the
// next of the lag finished before it.
random_position lag_start(std::int32_t seed, int n, const options &opts, int lag) {
    if (lag < -opts.max_lag || lag > opts.max_lag) throw option_error("lag", std::to_string(lag));
    random_position at = scan_start(seed, opts);
    for (int l = -opts.max_lag; l < lag; ++l) at = skip_tie_share(skip_replicates(at, n, opts, opts.replicates));
    return at;
}

int tested_length(std::size_t length, const options &opts) {
    // Any transform costs one value: 100 given values leave 99 tested ones.
    return static_cast<int>(length) - (opts.transform == transform::none ? 0 : 1);
}

int tested_length(std::span<const double> first, std::span<const double> second, const options &opts,
                  condition_series conditions) {
    return detail::tested_pair(first, second, opts, conditions).length();
}

// Row 0 is the observed statistic and row r is replicate r. The position given must be the one
// before the first replicate among the rows: the lag's start for first_row 0 or 1, and 49
// replicates further on for first_row 50.
lag_part scan_lag_part(std::span<const double> first_given, std::span<const double> second_given,
                       const options &opts, int lag, int first_row, int rows, random_position at,
                       condition_series conditions_given) {
    const detail::tested_pair tested(first_given, second_given, opts, conditions_given);
    if (lag < -opts.max_lag || lag > opts.max_lag) throw option_error("lag", std::to_string(lag));
    if (first_row < 0 || first_row > opts.replicates) throw option_error("first_row", std::to_string(first_row));
    // With 99 replicates and first_row 90, at most 10 rows are left, 90 to 99. The subtraction
    // can't overflow, as first_row is already known to be in range.
    if (rows < 0 || rows > opts.replicates + 1 - first_row) throw option_error("rows", std::to_string(rows));
    check_source(at, opts);
    const int n = tested.length();
    const double *first = tested.first();
    const double *second = tested.second();
    const condition_series conditions = tested.conditions();
    random_state rng = state_of(at);
    lag_part part;
    // Rows that are never counted keep this NaN: those of lag 0, and the replicates of a lag whose
    // residual fit fails.
    part.statistics.assign(static_cast<std::size_t>(rows), std::numeric_limits<double>::quiet_NaN());
    const int m = lag < 0 ? -lag : lag;
    // A negative lag swaps the series, so the engine only sees the distance m: lag -3 is m = 3
    // with second as the target.
    const double *target = lag < 0 ? second : first;
    const double *source = lag < 0 ? first : second;
    // Under the residual null the lag's fit, as the fast scan makes it.
    std::vector<double> fit, residual;
    const bool residual_null = opts.null == null_model::residual && lag != 0;
    if (residual_null) {
        fit.resize(n);
        // Standardized copies serve the fit alone; the engine is still given the series as tested.
        // The residual buffer goes in as the source and comes out as the residuals.
        residual.assign(source, source + n);
        std::vector<double> tau(target, target + n), scratch(residual_fit_scratch_size(MAX_LAG_MAX));
        standardize(residual.data(), n);
        standardize(tau.data(), n);
        part.has_null = residual_fit(residual.data(), tau.data(), n, m, fit.data(), residual.data(), scratch.data());
    }
    const double *condition_values[CONDITIONS_MAX];
    for (std::size_t j = 0; j < conditions.size(); ++j) condition_values[j] = conditions[j].data();
    engine_options engine;
    engine.threads = opts.threads;
    engine.conditions = conditioning{condition_values, static_cast<int>(conditions.size()),
                                     opts.condition_lags > 0 ? opts.condition_lags : m};
    // Chunks of rows as the scan's planner cuts them for one thread's share
    // of the work, so that the positions held stay small at large n.
    const int most = lag == 0 ? detail::CHUNK_ROWS : detail::chunk_rows(n, lag, 1);
    std::vector<int> positions(static_cast<std::size_t>(most) * n);
    std::vector<pair_counts> counts(static_cast<std::size_t>(most));
    for (int done = 0; done < rows;) {
        const int take = rows - done < most ? rows - done : most;
        for (int i = 0; i < take; ++i) {
            int *row = positions.data() + static_cast<std::size_t>(i) * n;
            // The row's number in the lag decides, not its place in the chunk: only row 0 is the
            // identity, and it takes no draw.
            if (first_row + done + i == 0) {
                for (int s = 0; s < n; ++s) row[s] = s;
            } else {
                // Drawn in row order, and also for rows that won't be counted, so that part.end is
                // right in every case.
                replicate_positions(&rng, n, row, opts.restart_probability);
            }
        }
        const bool identity_first = first_row + done == 0;
        int counted = take;
        engine.fit = engine.residual = nullptr;
        if (residual_null && part.has_null) {
            engine.fit = fit.data();
            engine.residual = residual.data();
            // Row 0 is the observed series and must not be rebuilt from the fit; in a chunk
            // without it, rebuilding begins at the first row.
            engine.remade_from = identity_first ? 1 : 0;
        } else if (residual_null) {
            // Without a fit only the observed row can be counted, and a chunk that lacks it skips
            // the engine.
            counted = identity_first ? 1 : 0;
        }
        if (lag != 0 && counted > 0) {
            if (!replicate_counts(target, source, n, m, opts.epsilon, positions.data(), counted, counts.data(), engine))
                throw error(error_kind::out_of_memory, "not enough memory for the scan");
            for (int i = 0; i < counted; ++i)
                part.statistics[static_cast<std::size_t>(done + i)] = statistic_from_counts(counts[i]);
        }
        done += take;
    }
    // The tie share is not drawn yet. For a part that ends at the last replicate, this is the
    // after_replicates that finish_lag needs.
    part.end = position_of(rng);
    return part;
}

finished_lag finish_lag(int lag, std::span<const double> statistics, int n, const options &opts,
                        random_position lag_start_at, random_position after_replicates, bool has_null) {
    check(opts);
    check_source(lag_start_at, opts);
    const bool sequential = opts.stop_after > 0;
    finished_lag out;
    out.result = lag_result{lag, NAN, NAN, 0, opts.replicates, has_null};
    if (statistics.empty() && lag != 0) throw option_error("statistics", "0");
    const double observed = lag == 0 || statistics.empty() ? NAN : statistics[0];
    out.result.statistic = observed;
    // Lag 0 also leaves here under stop_after, its observed value being NaN. No draw is used, so
    // the next lag starts where this one did.
    if (sequential && std::isnan(observed)) {
        out.result.replicates_used = 0;
        out.next = lag_start_at;
        return out;
    }
    const auto given = static_cast<int>(statistics.size()) - 1;
    replicate_tally tally;
    if (sequential) {
        // The tally may end before the values given do, and values past the last replicate are
        // ignored.
        const int taken = tally_until_stop(observed, statistics.data() + 1, given < opts.replicates ? given : opts.replicates,
                                           opts.stop_after, &tally);
        if (tally_stopped(tally, opts.stop_after)) {
            out.result.p_value = stopped_p_value(tally);
            out.result.defined_replicates = tally.defined;
            out.result.replicates_used = taken;
            // Counted from the lag's start, since the parts may have drawn past the stop. If the
            // lag stops at replicate 37 of 99, the next one starts 37 replicates on, with no tie
            // share.
            out.next = skip_replicates(lag_start_at, n, opts, taken);
            return out;
        }
    } else if (lag != 0) {
        tally_replicates(observed, statistics.data() + 1, given < opts.replicates ? given : opts.replicates, &tally);
    }
    // Comes after the early stop, which may do with fewer values. A lag that did not stop needs
    // them all: 100 for 99 replicates.
    if (lag != 0 && given < opts.replicates)
        throw option_error("statistics", std::to_string(statistics.size()));
    check_source(after_replicates, opts);
    random_state rng = state_of(after_replicates);
    // Called for lag 0 too, where p is dropped, because it moves the random source on to the next
    // lag's start.
    const double p = p_value_from_tally(&rng, observed, tally);
    out.next = position_of(rng);
    if (lag == 0) return out;
    out.result.p_value = p;
    out.result.defined_replicates = tally.defined;
    return out;
}

result scan_of_lags(std::span<const double> first, std::span<const double> second, const options &opts,
                    std::vector<lag_result> lags, condition_series conditions) {
    const detail::tested_pair tested(first, second, opts, conditions);
    // One entry per lag from -max_lag to max_lag: 11 for max_lag 5. Only the number is compared,
    // and the entries stay in the order given.
    if (lags.size() != 2 * static_cast<std::size_t>(opts.max_lag) + 1)
        throw option_error("lags", std::to_string(lags.size()));
    result r;
    r.lags = std::move(lags);
    tested.record(&r);
    return r;
}

}  // namespace npgc
