// Transforms of the series, the series as a scan tests them, and the KPSS
// statistic of one series.
#include <cmath>
#include <string>

#include "library/scan_core.h"
#include "library/tested_series.h"
#include "stats/correlation.h"
#include "stats/kpss.h"
#include "stats/logarithm.h"

namespace npgc {

// parse_transform compares against these names, so each spelling is written once. A new transform
// needs a case here and a place in that function's list; the other name and parse pairs below work
// alike.
const char *transform_name(transform t) {
    switch (t) {
        case transform::none: return "none";
        case transform::diff: return "diff";
        case transform::log_diff: return "log-diff";
    }
    return "unknown";
}

transform parse_transform(const std::string &text) {
    for (transform t : {transform::none, transform::diff, transform::log_diff})
        if (text == transform_name(t)) return t;
    // Text over 40 characters is cut and marked with "...", which keeps the error short whatever
    // was passed.
    throw option_error("transform", text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

const char *null_name(null_model n) {
    switch (n) {
        case null_model::source: return "source";
        case null_model::residual: return "residual";
    }
    return "unknown";
}

null_model parse_null(const std::string &text) {
    for (null_model n : {null_model::source, null_model::residual})
        if (text == null_name(n)) return n;
    throw option_error("null", text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

const char *prefilter_name(prefilter f) {
    switch (f) {
        case prefilter::none: return "none";
        case prefilter::var: return "var";
    }
    return "unknown";
}

const char *random_source_name(random_source r) {
    switch (r) {
        case random_source::lcg15: return "lcg15";
        case random_source::wide: return "wide";
    }
    return "unknown";
}

prefilter parse_prefilter(const std::string &text) {
    for (prefilter f : {prefilter::none, prefilter::var})
        if (text == prefilter_name(f)) return f;
    throw option_error("prefilter", text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

random_source parse_random_source(const std::string &text) {
    for (random_source r : {random_source::lcg15, random_source::wide})
        if (text == random_source_name(r)) return r;
    throw option_error("random_source", text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

double kpss_statistic(std::span<const double> series) {
    // The check must come first: it refuses empty and overlong series, so the cast to int below
    // holds the true length.
    detail::check_single_series(series.data(), series.size());
    return kpss_level_statistic(series.data(), static_cast<int>(series.size()));
}

namespace detail {

void transform_values(const double *values, int n, transform t, double *out) {
    if (t == transform::log_diff) {
        // Each logarithm is computed once and carried over to the next difference.
        double before = portable_log(values[0]);
        for (int i = 1; i < n; ++i) {
            const double now = portable_log(values[i]);
            out[i - 1] = now - before;
            before = now;
        }
    } else {
        // n values give n - 1 differences: {1, 4, 9} becomes {3, 5}.
        for (int i = 1; i < n; ++i) out[i - 1] = values[i] - values[i - 1];
    }
}

tested_pair::tested_pair(std::span<const double> first, std::span<const double> second, const options &opts,
                         condition_series conditions)
    : given_first_(first), given_second_(second), transform_(opts.transform), null_(opts.null), source_(opts.random_source),
      condition_lags_(opts.condition_lags), prefilter_(opts.prefilter) {
    // Fills the members that the rest of the constructor reads. There must be one
    // transformed_conditions_ entry for each condition, even if empty, because the loop below
    // indexes it for every j and takes an empty one to mean the series as passed.
    check_and_transform(first.data(), first.size(), second.data(), second.size(), opts, &first_, &second_,
                        conditions, &transformed_conditions_, &fit_);
    // Differencing costs one value and the prefilter one for each lag it fitted: 100 values under
    // diff with 2 fitted lags leave 97. This must follow the check, which sets fit_ and refuses
    // lengths that would not fit.
    length_ = static_cast<int>(first.size()) - (transform_ == transform::none ? 0 : 1) - fit_.lags;
    // Spans into the copies' own buffers, which stay where they are when the
    // pair is moved.
    for (std::size_t j = 0; j < conditions.size(); ++j)
        conditions_.push_back(transformed_conditions_[j].empty()
                                  ? conditions[j]
                                  : std::span<const double>(transformed_conditions_[j]));
}

// The statistics are taken from first() and second(), so they describe the series after any
// transform or prefilter, over length_ values.
void tested_pair::record(result *r) const {
    r->transform = transform_;
    r->tested_length = length_;
    r->kpss_first = kpss_level_statistic(first(), length_);
    r->kpss_second = kpss_level_statistic(second(), length_);
    r->null = null_;
    r->random_source = source_;
    r->autocorrelation_first = lag1_autocorrelation(first(), length_);
    r->autocorrelation_second = lag1_autocorrelation(second(), length_);
    r->correlation = same_time_correlation(first(), second(), length_);
    r->conditions = static_cast<int>(conditions_.size());
    r->condition_lags = condition_lags_;
    r->prefilter = prefilter_;
    r->prefilter_lags = fit_.lags;
    r->prefilter_condition = fit_.condition;
}

tested_pairs::tested_pairs(std::span<const pair_input> pairs, const options &opts) {
    pairs_.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        try {
            pairs_.emplace_back(pairs[i].first, pairs[i].second, opts, pairs[i].conditions);
        } catch (const error &e) {
            // The first pair that fails ends the construction, and its error is thrown again with
            // the pair's index added.
            throw with_pair(e, static_cast<std::ptrdiff_t>(i));
        }
    }
    // This second pass starts only when every pair has passed. The inputs are views into the
    // pairs_ elements or the caller's series, so they are valid only while this object and those
    // series live.
    inputs_.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const tested_pair &p = pairs_[i];
        // The tested length, which can be shorter than the series passed in.
        const std::size_t n = static_cast<std::size_t>(p.length());
        inputs_.push_back(pair_input{std::span<const double>(p.first(), n),
                                     std::span<const double>(p.second(), n), pairs[i].seed, p.conditions()});
    }
}

// results must hold at least one entry for each pair, in the order the pairs were given.
void tested_pairs::record(std::vector<result> *results) const {
    for (std::size_t i = 0; i < pairs_.size(); ++i) pairs_[i].record(&(*results)[i]);
}

}  // namespace detail

}  // namespace npgc
