// The checks every scan makes before any work, and the error they throw.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "stats/float_evaluation.h"
#include "library/scan_core.h"
#include "library/tested_series.h"
#include "stats/statistic.h"
#include "stats/var_fit.h"

namespace npgc {

namespace {

// A figure in a sentence: the shortest decimal that reads back as x, with
// the non-finite values spelt out, so no locale or C library changes it.
std::string shortest(double x) {
    // NaN is tested before the conversion because std::to_chars may add a sign or a payload to it,
    // which would make the text differ between platforms.
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // The shortest form of a double has at most 24 characters (-2.2250738585072014e-308), so the
    // conversion can't run out of room and its error code isn't looked at. to_chars writes no
    // terminating null, hence the string is built from the two pointers.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    return std::string(text, end);
}

// %g's six significant digits, as the tool's messages show a series' mean
// and standard deviation.
std::string six_digits(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    // The general format with precision 6 drops trailing zeros and turns to an exponent for large
    // figures: 0.5 stays 0.5 and 1234567 becomes 1.23457e+06.
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

std::string values(std::ptrdiff_t n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

std::string or_default(const std::string &given, const std::string &otherwise) {
    return given.empty() ? otherwise : given;
}

// The error with its fields set and its sentence made from them.
error worded(const error &e) {
    // A runtime_error's text is fixed at construction, so a change to the fields of an error needs
    // a new object to show up in what(). Callers that set a field after this call have to call it
    // again. The pair prefix is added here and not in describe, which lets describe be used with a
    // caller's own words for the pair.
    return error(e.facts(), (e.pair >= 0 ? "pair " + std::to_string(e.pair) + ": " : std::string()) + describe(e));
}

// The range is passed as text instead of being looked up here, since some checks depend on a
// second option and give a narrower range than range_of does.
[[noreturn]] void bad_option(const std::string &name, const std::string &range, const std::string &value) {
    error e(error_kind::bad_option, std::string());
    e.option = name;
    e.range = range;
    e.value = value;
    throw worded(e);
}

// Which series of a scan a check is about: series 1 or 2, or conditioning
// series `condition` (1-based, series then 0).
struct subject_of {
    // Both fields at 0 mean no single series, as for a VAR that cannot be fitted, where the series
    // fail together.
    int series = 0;
    int condition = 0;
};

// An error about one series, its kind and transform set.
error about(error_kind kind, subject_of who, transform t, std::ptrdiff_t index = -1) {
    // An index of -1 says that no single value is at fault. The message is left empty because
    // worded makes it once the remaining fields are set.
    error e(kind, std::string(), who.series, index);
    e.condition = who.condition;
    e.transform = t;
    return e;
}

// The checks of a series as passed: not_finite, then under log_diff
// not_positive, each at the first offending value.
void check_values_as_passed(const double *values_of, int n, subject_of who, transform t) {
    // The index reported is 0-based and counts in the caller's own series, since these checks run
    // before a transform shortens it.
    auto at = [&](error_kind kind, int i) {
        error e = about(kind, who, t, i);
        e.offending = values_of[i];
        return worded(e);
    };
    // The whole series is searched for non-finite values before any sign is looked at, so with -1
    // at index 2 and a NaN at index 5 under log_diff the NaN is the one reported.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values_of[i])) throw at(error_kind::not_finite, i);
    if (t != transform::log_diff) return;
    for (int i = 0; i < n; ++i)
        if (!(values_of[i] > 0)) throw at(error_kind::not_positive, i);
}

// The checks of a series as tested (finite): all_equal, not_standardizable.
// Under prefilter var, residuals: the series are the fit's residuals.
void check_values_as_tested(const double *values_of, int n, subject_of who, transform t,
                            prefilter residuals = prefilter::none) {
    // The comparison is exact and stops at the first value that differs from values_of[0]. A
    // series of one value would count as all equal; the length checks made earlier rule that out.
    bool all_equal = true;
    for (int i = 1; i < n && all_equal; ++i) all_equal = values_of[i] == values_of[0];
    // The error is built before the test because the not_standardizable case below reuses it with
    // its subject, transform and prefilter already set. A constant series is thrown first, so it
    // gets its own sentence and not the one about its spread.
    error e = about(error_kind::all_equal, who, t);
    e.prefilter = residuals;
    if (all_equal) throw worded(e);
    if (standardizes_exactly(moments_of(values_of, n))) return;
    // The series' true figures, finite wherever they are: the plain two-pass
    // sums overflow or underflow at the ends of the range.
    e.kind = error_kind::not_standardizable;
    // These two figures serve the message alone: describe prints them to six digits.
    true_moments(values_of, n, &e.mean, &e.standard_deviation);
    throw worded(e);
}

// The checks of one series of a scan, the transformed series left in
// *tested (emptied under none).
void check_one_series(const double *values_of, int n, subject_of who, transform t, std::vector<double> *tested) {
    // An empty *tested is the sign that no transform was applied, and check_and_transform then
    // reads the caller's own array. The vector may also be reused from one conditioning series to
    // the next, so old contents have to go first.
    tested->clear();
    // The values as passed are checked before the transform runs, because a logarithm needs a
    // finite value above 0.
    check_values_as_passed(values_of, n, who, t);
    if (t == transform::none) {
        check_values_as_tested(values_of, n, who, t);
        return;
    }
    // n values give n - 1 differences. The length check has already asked for at least max_lag + 3
    // values under a transform.
    tested->resize(static_cast<std::size_t>(n - 1));
    detail::transform_values(values_of, n, t, tested->data());
    for (int i = 0; i < n - 1; ++i) {
        if (std::isfinite((*tested)[i])) continue;
        // A difference beyond the range of a double (values beyond half of
        // it): not standardizable, with the true figures of the differences,
        // found from the differences of the halved values.
        std::vector<double> halves(static_cast<std::size_t>(n - 1));
        // Halving before subtracting keeps the result in range: 1.5e308 - (-1.5e308) is infinite,
        // while 0.75e308 + 0.75e308 is 1.5e308. Mean and standard deviation scale with the data,
        // so doubling them below undoes the halving; a figure that then overflows is printed as
        // inf.
        for (int j = 0; j < n - 1; ++j) halves[j] = values_of[j + 1] * 0.5 - values_of[j] * 0.5;
        error e = about(error_kind::not_standardizable, who, t);
        true_moments(halves.data(), n - 1, &e.mean, &e.standard_deviation);
        e.mean = 2.0 * e.mean;
        e.standard_deviation = 2.0 * e.standard_deviation;
        throw worded(e);
    }
    check_values_as_tested(tested->data(), n - 1, who, t);
}

// The range of each option, as its sentence gives it.
std::string range_of(const std::string &name) {
    // The options are matched by their field names, and the text is written to follow "must be" in
    // describe. A limit held in a constant is read from it, so the message follows when the
    // constant changes.
    if (name == "replicates") return "from " + std::to_string(REPLICATES_MIN) + " to " + std::to_string(REPLICATES_MAX);
    if (name == "max_lag") return "from " + std::to_string(MAX_LAG_MIN) + " to " + std::to_string(MAX_LAG_MAX);
    if (name == "epsilon") return "a finite number above 0";
    if (name == "restart_probability") return "above 0 and at most 1";
    if (name == "threads" || name == "NPGC_THREADS")
        return "0 (automatic) or from 1 to " + std::to_string(THREADS_MAX);
    if (name == "transform") return "none, diff or log-diff";
    if (name == "null") return "source or residual";
    if (name == "random_source") return "lcg15 or wide";
    if (name == "seed") return "an integer";
    if (name == "stop_after") return "from 0 (off) to replicates";
    if (name == "condition_lags") return "from 0 (the lag's) to " + std::to_string(CONDITION_LAGS_MAX);
    if (name == "conditions") return "at most " + std::to_string(CONDITIONS_MAX);
    if (name == "prefilter") return "none or var";
    if (name == "prefilter_lags")
        return "from 0 (chosen by the Schwarz criterion) to " + std::to_string(PREFILTER_LAGS_MAX);
    // A name not listed above still gives a complete sentence, though without limits. An option
    // added to the checks needs its own line here.
    return "in its range";
}

}  // namespace

// The fields belong to the base error_facts, so they can't be named in this initializer list and
// are assigned in the body. Those without a parameter here, such as pair, option and transform,
// keep their defaults until the caller sets them.
error::error(error_kind kind_, const std::string &message, int series_, std::ptrdiff_t index_,
             double mean_, double standard_deviation_)
    : std::runtime_error(message) {
    kind = kind_;
    series = series_;
    index = index_;
    mean = mean_;
    standard_deviation = standard_deviation_;
}

// Copies all facts at once, which is how worded carries an error's fields over to the object with
// the new sentence.
error::error(const error_facts &facts, const std::string &message)
    : std::runtime_error(message), error_facts(facts) {}

const char *error_kind_name(error_kind kind) {
    switch (kind) {
        case error_kind::lengths_differ: return "lengths_differ";
        case error_kind::too_short: return "too_short";
        case error_kind::too_long: return "too_long";
        case error_kind::not_finite: return "not_finite";
        case error_kind::all_equal: return "all_equal";
        case error_kind::not_standardizable: return "not_standardizable";
        case error_kind::bad_option: return "bad_option";
        case error_kind::out_of_memory: return "out_of_memory";
        case error_kind::cancelled: return "cancelled";
        case error_kind::not_positive: return "not_positive";
        case error_kind::singular_prefilter: return "singular_prefilter";
    }
    // Reached when an integer outside the enumeration was cast to error_kind. The switch has no
    // default label, so a compiler that warns about unhandled enumerators will point here when a
    // kind is added.
    return "unknown";
}

// The first option found out of range is thrown and the rest go unchecked, so the order of these
// tests decides which fault a caller sees. No series is needed.
void check(const options &opts) {
    if (opts.replicates < REPLICATES_MIN || opts.replicates > REPLICATES_MAX)
        bad_option("replicates", range_of("replicates"), std::to_string(opts.replicates));
    if (opts.max_lag < MAX_LAG_MIN || opts.max_lag > MAX_LAG_MAX)
        bad_option("max_lag", range_of("max_lag"), std::to_string(opts.max_lag));
    if (!(std::isfinite(opts.epsilon) && opts.epsilon > 0))
        bad_option("epsilon", range_of("epsilon"), shortest(opts.epsilon));
    // The test is written as a negated acceptance because a comparison with NaN is false: NaN
    // fails the inner condition and is refused, whereas the plain opposite (<= 0 or > 1) would let
    // it through.
    if (!(opts.restart_probability > 0 && opts.restart_probability <= 1))
        bad_option("restart_probability", range_of("restart_probability"), shortest(opts.restart_probability));
    // An enum can hold any integer cast to it, so the named values are compared one by one and a
    // stranger is reported by its number.
    if (opts.transform != transform::none && opts.transform != transform::diff &&
        opts.transform != transform::log_diff)
        bad_option("transform", range_of("transform"), std::to_string(static_cast<int>(opts.transform)));
    if (opts.null != null_model::source && opts.null != null_model::residual)
        bad_option("null", range_of("null"), std::to_string(static_cast<int>(opts.null)));
    if (opts.random_source != random_source::lcg15 && opts.random_source != random_source::wide)
        bad_option("random_source", range_of("random_source"), std::to_string(static_cast<int>(opts.random_source)));
    if (opts.threads < 0 || opts.threads > THREADS_MAX)
        bad_option("threads", range_of("threads"), std::to_string(opts.threads));
    // The upper limit is another option, already checked above, so the message adds its present
    // value: with 500 replicates it reads "from 0 (off) to replicates (500)".
    if (opts.stop_after < 0 || opts.stop_after > opts.replicates)
        bad_option("stop_after", range_of("stop_after") + " (" + std::to_string(opts.replicates) + ")",
                   std::to_string(opts.stop_after));
    if (opts.condition_lags < 0 || opts.condition_lags > CONDITION_LAGS_MAX)
        bad_option("condition_lags", range_of("condition_lags"), std::to_string(opts.condition_lags));
    if (opts.prefilter != prefilter::none && opts.prefilter != prefilter::var)
        bad_option("prefilter", range_of("prefilter"), std::to_string(static_cast<int>(opts.prefilter)));
    if (opts.prefilter_lags < 0 || opts.prefilter_lags > PREFILTER_LAGS_MAX)
        bad_option("prefilter_lags", range_of("prefilter_lags"), std::to_string(opts.prefilter_lags));
    // A lag count is accepted only together with the var prefilter. The value has passed its
    // general range by now, so the message gives the narrower rule.
    if (opts.prefilter == prefilter::none && opts.prefilter_lags != 0)
        bad_option("prefilter_lags", "0 unless the prefilter is var", std::to_string(opts.prefilter_lags));
}

void check(std::span<const double> first, std::span<const double> second, const options &opts,
           condition_series conditions) {
    // The transformed series are thrown away on return. The call does the same work as a scan's
    // own preparation, the VAR fit included, so a series that would fail there fails here with the
    // same error.
    std::vector<double> first_tested, second_tested;
    std::vector<std::vector<double>> conditions_tested;
    detail::check_and_transform(first.data(), first.size(), second.data(), second.size(), opts, &first_tested,
                                &second_tested, conditions, &conditions_tested);
}

namespace detail {

void check_series(const double *first, std::size_t first_length, const double *second,
                  std::size_t second_length, const options &opts) {
    std::vector<double> first_tested, second_tested;
    check_and_transform(first, first_length, second, second_length, opts, &first_tested, &second_tested);
}

void check_options_and_lengths(std::size_t first_length, std::size_t second_length, const options &opts,
                               std::span<const std::size_t> condition_lengths) {
    // The options go first because the sums below use max_lag and the other lag counts: once they
    // are known to be in range, the casts to size_t can't turn a negative number into a huge one.
    check(opts);
    const std::size_t conditions = condition_lengths.size();
    if (conditions > static_cast<std::size_t>(CONDITIONS_MAX))
        bad_option("conditions", range_of("conditions"), std::to_string(conditions));
    if (conditions == 0 && opts.condition_lags != 0)
        bad_option("condition_lags", "0 (the lag's) unless there is a conditioning series",
                   std::to_string(opts.condition_lags));
    const transform t = opts.transform;
    // The limit field has three readings: the other length for lengths_differ, the least number
    // needed for too_short and the greatest allowed for too_long. describe relies on this.
    auto sized = [&](error_kind kind, std::size_t length, std::size_t limit, int condition = 0) {
        error e(kind, std::string());
        e.condition = condition;
        e.length = static_cast<std::ptrdiff_t>(length);
        e.limit = static_cast<std::ptrdiff_t>(limit);
        e.transform = t;
        return worded(e);
    };
    // Equal lengths are settled first, so the tests that follow can look at first_length alone and
    // speak for all the series.
    if (first_length != second_length) throw sized(error_kind::lengths_differ, first_length, second_length);
    for (std::size_t j = 0; j < conditions; ++j)
        if (condition_lengths[j] != first_length)
            throw sized(error_kind::lengths_differ, condition_lengths[j], first_length, static_cast<int>(j) + 1);
    // A transform uses up one value: the series as tested need max_lag + 2,
    // or with conditions max(max_lag, condition_lags) + 2.
    const int lags = conditions > 0 && opts.condition_lags > opts.max_lag ? opts.condition_lags : opts.max_lag;
    // With max_lag 5 this is 7 values, or 8 under a transform. With a conditioning series and
    // condition_lags 8 it is 10 and 11.
    std::size_t needed = static_cast<std::size_t>(lags) + (t == transform::none ? 2 : 3);
    if (opts.prefilter == prefilter::var) {
        // The VAR uses up its P values and needs, on the rows it fits, more
        // than its k (P + 1) + 1 unknowns and covariances.
        const std::size_t p = static_cast<std::size_t>(opts.prefilter_lags > 0 ? opts.prefilter_lags : opts.max_lag);
        // Counts the equations of the VAR, one for each series: the tested pair and the
        // conditioning series. When prefilter_lags is 0 the order isn't known yet, so p above is
        // max_lag, the largest order the fit is given.
        const std::size_t k = 2 + conditions;
        const std::size_t rows = std::max(static_cast<std::size_t>(lags) + 2, k * (p + 1) + 1);
        // For two series with max_lag 5, prefilter_lags 0 and no transform, p is 5 and rows is
        // max(7, 2 * 6 + 1) = 13, so 18 values are needed, or 19 under a transform.
        needed = p + rows + (t == transform::none ? 0 : 1);
    }
    if (first_length < needed) {
        // sized has already made a sentence, but without the prefilter. The error is worded a
        // second time so that the added clause about the VAR's lags gets into what().
        error e = sized(error_kind::too_short, first_length, needed);
        e.prefilter = opts.prefilter;
        throw worded(e);
    }
    // The longest series allowed depends on the random source, so the same data can be refused
    // under one source and accepted under the other.
    const auto longest = static_cast<std::size_t>(series_length_max(opts.random_source));
    if (first_length > longest) {
        error e = sized(error_kind::too_long, first_length, longest);
        // Under lcg15 the limit is the source's: the message names the
        // option that lifts it.
        if (opts.random_source == random_source::lcg15) e.option = "random_source";
        throw worded(e);
    }
}

void check_and_transform(const double *first, std::size_t first_length, const double *second,
                         std::size_t second_length, const options &opts,
                         std::vector<double> *first_tested, std::vector<double> *second_tested,
                         condition_series conditions, std::vector<std::vector<double>> *conditions_tested,
                         prefilter_record *record) {
    std::vector<std::size_t> condition_lengths;
    condition_lengths.reserve(conditions.size());
    for (const std::span<const double> z : conditions) condition_lengths.push_back(z.size());
    // This has to come before any value is read: it makes the lengths equal and bounds them, which
    // the narrowing of first_length to int and the shared n below depend on.
    check_options_and_lengths(first_length, second_length, opts, condition_lengths);
    const transform t = opts.transform;
    const int n = static_cast<int>(first_length);
    // The series are checked in the order first, second, conditions, and the first fault ends the
    // call. With faults in several series the earliest one is reported.
    check_one_series(first, n, subject_of{1, 0}, t, first_tested);
    check_one_series(second, n, subject_of{2, 0}, t, second_tested);
    if (conditions_tested != nullptr) conditions_tested->assign(conditions.size(), std::vector<double>());
    std::vector<double> scratch;
    for (std::size_t j = 0; j < conditions.size(); ++j)
        check_one_series(conditions[j].data(), n, subject_of{0, static_cast<int>(j) + 1}, t,
                         conditions_tested != nullptr ? &(*conditions_tested)[j] : &scratch);
    if (opts.prefilter == prefilter::none) return;
    // The VAR on the series as tested, which then become its residuals.
    const int k = 2 + static_cast<int>(conditions.size());
    // The number of values the VAR sees: one fewer than was passed when a transform took
    // differences.
    const int tested_n = t == transform::none ? n : n - 1;
    std::vector<std::vector<double>> own;
    if (conditions_tested == nullptr) {
        own.assign(conditions.size(), std::vector<double>());
        conditions_tested = &own;
    }
    std::vector<const double *> series;
    // An empty vector means no transform was applied, so the caller's array is the series as
    // tested. Otherwise the pointer leads into first_tested itself, which therefore must not
    // change until the fit is done.
    series.push_back(first_tested->empty() ? first : first_tested->data());
    series.push_back(second_tested->empty() ? second : second_tested->data());
    for (std::size_t j = 0; j < conditions.size(); ++j)
        series.push_back((*conditions_tested)[j].empty() ? conditions[j].data() : (*conditions_tested)[j].data());
    // The workspace is sized before the order is known, so it covers the larger of the requested
    // order and max_lag.
    const int most = opts.prefilter_lags > opts.max_lag ? opts.prefilter_lags : opts.max_lag;
    std::vector<double> work(var_scratch_size(k, tested_n, most));
    // A VAR of order P leaves P fewer residuals than values, so the buffers are sized for the
    // smallest order possible and cut down after the fit. With 100 tested values and an order
    // chosen as 3, they start at 99 and end at 97.
    const int fewest = opts.prefilter_lags > 0 ? opts.prefilter_lags : 1;
    std::vector<std::vector<double>> residuals(static_cast<std::size_t>(k),
                                               std::vector<double>(static_cast<std::size_t>(tested_n - fewest)));
    std::vector<double *> out;
    for (std::vector<double> &r : residuals) out.push_back(r.data());
    // The residuals go to buffers of their own, since the input pointers may lead into the very
    // vectors that receive the residuals later.
    const var_outcome fit = var_residuals(series.data(), k, tested_n, opts.prefilter_lags, opts.max_lag, out.data(),
                                          work.data());
    // Thrown before any result is moved, so first_tested and second_tested still hold what the
    // transform left in them.
    if (!fit.fitted) throw worded(about(error_kind::singular_prefilter, subject_of{}, t));
    for (std::vector<double> &r : residuals) r.resize(static_cast<std::size_t>(tested_n - fit.lags));
    *first_tested = std::move(residuals[0]);
    *second_tested = std::move(residuals[1]);
    // Residuals 0 and 1 belong to the tested pair, so those of condition j are at j + 2, the order
    // in which the series were handed to the fit.
    for (std::size_t j = 0; j < conditions.size(); ++j) (*conditions_tested)[j] = std::move(residuals[j + 2]);
    // The record is optional and is written only after a successful fit. Without a prefilter the
    // function has returned earlier and leaves it untouched.
    if (record != nullptr) {
        record->lags = fit.lags;
        record->condition = fit.condition;
    }
    const int m = tested_n - fit.lags;
    // The residuals are checked anew, because series that passed as they were can still leave
    // residuals that are constant or can't be standardized. Passing prefilter::var makes the
    // message speak of the residuals and not of the caller's values.
    check_values_as_tested(first_tested->data(), m, subject_of{1, 0}, t, prefilter::var);
    check_values_as_tested(second_tested->data(), m, subject_of{2, 0}, t, prefilter::var);
    for (std::size_t j = 0; j < conditions.size(); ++j)
        check_values_as_tested((*conditions_tested)[j].data(), m, subject_of{0, static_cast<int>(j) + 1}, t,
                               prefilter::var);
}

void check_single_series(const double *values, std::size_t length) {
    auto sized = [&](error_kind kind, std::size_t limit) {
        error e(kind, std::string());
        e.length = static_cast<std::ptrdiff_t>(length);
        e.limit = static_cast<std::ptrdiff_t>(limit);
        return worded(e);
    };
    // Two is the least for which "all equal" says anything: a single value would always be
    // reported as such, and with none there would be no first value to compare against.
    if (length < 2) throw sized(error_kind::too_short, 2);
    if (length > static_cast<std::size_t>(SERIES_LENGTH_MAX))
        throw sized(error_kind::too_long, static_cast<std::size_t>(SERIES_LENGTH_MAX));
    const int n = static_cast<int>(length);
    // The lone series is reported as series 1, and without a transform the values as passed are
    // also the values as tested.
    check_values_as_passed(values, n, subject_of{1, 0}, transform::none);
    check_values_as_tested(values, n, subject_of{1, 0}, transform::none);
}

error with_pair(const error &e, std::ptrdiff_t pair) {
    // The argument stays as it is. The copy gets the pair number and a new sentence, for example
    // "pair 3: series 1 holds nan at index 5; every value must be a finite number".
    error copy = e;
    copy.pair = pair;
    return worded(copy);
}

}  // namespace detail

std::string describe(const error &e, const wording &w) {
    // One given name is enough to count as named; the other series then appears under its default,
    // "series 1" or "series 2".
    const bool named = !w.first.empty() || !w.second.empty();
    const std::string first = or_default(w.first, "series 1"), second = or_default(w.second, "series 2");
    const std::size_t condition = e.condition > 0 ? static_cast<std::size_t>(e.condition) : 0;
    // A conditioning series takes precedence over the series number. Its number is 1-based, so
    // condition 2 reads w.conditions[1], and a number beyond the list falls back to "condition 2".
    // An error with series 0 and no condition gets the first series' words.
    const std::string subject =
        condition > 0 ? or_default(condition <= w.conditions.size() ? w.conditions[condition - 1] : std::string(),
                                   "condition " + std::to_string(condition))
        : e.series == 2 ? second
                        : first;
    // What all_equal and not_standardizable concern: the series as tested.
    const std::string tested = e.prefilter == prefilter::var ? "the VAR prefilter's residuals of " + subject
                               : e.transform == transform::diff       ? "the differences of " + subject
                               : e.transform == transform::log_diff ? "the log differences of " + subject
                                                                    : "the values of " + subject;
    // The clause explains why the minimum is one higher under a transform; too_short uses it.
    const std::string used_up = e.transform == transform::diff       ? " (the differences are one value shorter)"
                                : e.transform == transform::log_diff ? " (the log differences are one value shorter)"
                                                                     : "";
    switch (e.kind) {
        case error_kind::lengths_differ:
            // For a conditioning series, length is its own and limit is that of the tested series.
            // In the sentence below they are the lengths of the first and second series.
            if (condition > 0)
                return subject + " differs in length from the series (" + values(e.length) + " and " +
                       values(e.limit) + ")";
            return (named ? first + " and " + second : std::string("the two series")) +
                   " differ in length (" + values(e.length) + " and " + values(e.limit) + ")";
        case error_kind::too_short:
            return "the series hold " + values(e.length) + "; at least " + std::to_string(e.limit) + " are needed" +
                   used_up +
                   (e.prefilter == prefilter::var
                        ? " (the VAR prefilter uses up its lags and fits more rows than its unknowns)"
                        : "");
        case error_kind::too_long:
            // The option field is set only under lcg15, and its presence adds the part on
            // switching to the wide source. When it is empty the sentence ends at the limit, as no
            // option would raise it.
            return "the series hold " + values(e.length) + "; at most " + std::to_string(e.limit) +
                   " can be tested" +
                   (e.option.empty() ? std::string()
                                     : " with " + or_default(w.option, e.option) + " " +
                                           random_source_name(random_source::lcg15) + " (the default); " +
                                           or_default(w.option, e.option) + " " +
                                           random_source_name(random_source::wide) + " takes up to " +
                                           std::to_string(WIDE_SERIES_LENGTH_MAX));
        case error_kind::not_finite:
            return subject + " holds " + shortest(e.offending) + " at " +
                   or_default(w.position, "index " + std::to_string(e.index)) +
                   "; every value must be a finite number";
        case error_kind::not_positive:
            return subject + " holds " + shortest(e.offending) + " at " +
                   or_default(w.position, "index " + std::to_string(e.index)) + "; " +
                   transform_name(transform::log_diff) + " needs every value above 0";
        case error_kind::all_equal:
            return tested + " are all equal; there is nothing to " + (condition > 0 ? "condition on" : "test");
        case error_kind::not_standardizable:
            // The advice depends on the transform. Subtracting a constant from a series leaves its
            // differences as they were, so that remedy is offered only when no transform was asked
            // for.
            return tested + " cannot be standardized exactly (mean " + six_digits(e.mean) +
                   ", standard deviation " + six_digits(e.standard_deviation) +
                   (e.transform == transform::none ? "); subtract a constant near the mean or rescale them"
                                                   : "); their spread is too small against their mean, or its "
                                                     "square is out of the range of a double");
        case error_kind::bad_option:
            return or_default(w.option, e.option) + " must be " + e.range + " (it is " + e.value + ")";
        case error_kind::singular_prefilter:
            return "the VAR prefilter" + (named ? " of " + first + " and " + second : std::string()) +
                   " cannot be fitted: the series" +
                   (e.transform == transform::diff       ? "' differences"
                    : e.transform == transform::log_diff ? "' log differences"
                                                         : "") +
                   " and their past values are linearly dependent, or nearly (a pivot of its least squares is "
                   "not above 2^-40 of its diagonal entry); drop a series that another determines";
        case error_kind::out_of_memory:
        case error_kind::cancelled:
            break;
    }
    // Sentences without facts to word: the one the error was made with.
    const std::string said = e.what();
    // worded puts this prefix in front of whatever describe returns. Without cutting it off here,
    // wording a cancelled error of pair 3 a second time would give "pair 3: pair 3: ...".
    const std::string prefix = e.pair >= 0 ? "pair " + std::to_string(e.pair) + ": " : std::string();
    return said.compare(0, prefix.size(), prefix) == 0 ? said.substr(prefix.size()) : said;
}

error option_error(const std::string &name, const std::string &value) {
    // The error is returned, not thrown, so the caller chooses when to throw it. The value is
    // taken as text, which also serves input that never became a number.
    error e(error_kind::bad_option, std::string());
    e.option = name;
    e.range = range_of(name);
    e.value = value;
    return worded(e);
}

std::int32_t wrap_seed(std::int64_t seed) {
    // Keeps the low 32 bits: conversion to unsigned is modulo 2^32, and the last cast reads them
    // as a signed number. 4294967297 becomes 1, 2147483648 becomes -2147483648, and -1 stays -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed)));
}

std::int32_t seed_from_text(const std::string &text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // False from the start when nothing follows the optional sign, so an empty text, "+" and "-"
    // are refused like a text with a letter in it.
    bool digits = i < text.size();
    std::uint32_t value = 0;
    // The value is built in unsigned arithmetic, which wraps modulo 2^32 at each digit, so a
    // number of any length is accepted and agrees with wrap_seed where both apply: "4294967297"
    // gives 1. A space or any other character that is not a digit ends the loop and refuses the
    // text.
    for (; i < text.size() && digits; ++i) {
        if (text[i] < '0' || text[i] > '9') digits = false;
        else value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (!digits) {
        // The message shows at most the first 40 bytes, so a very long argument doesn't flood it.
        std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        throw option_error("seed", shown);
    }
    // Subtracting from zero in unsigned arithmetic negates modulo 2^32: "-1" becomes 4294967295,
    // which the cast below reads as -1.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::string result_line(const lag_result &r) {
    std::string line = "l=" + std::to_string(r.lag) + " p-value = ";
    // A p-value of NaN gets a fixed spelling, for the same reason as in shortest.
    if (std::isnan(r.p_value)) return line + "nan";
    char text[64];
    // Six decimals are always written, with a point in every locale: lag 2 with 0.03125 gives "l=2
    // p-value = 0.031250". A p-value lies between 0 and 1, so the buffer is ample; a p-value below
    // half a millionth prints as 0.000000.
    const auto end = std::to_chars(text, text + sizeof text, r.p_value, std::chars_format::fixed, 6).ptr;
    return line.append(text, end);
}

const char *version() { return NPGC_VERSION_STRING; }

}  // namespace npgc
