// The checks every scan makes before any work, and the error they throw.
#include <charconv>
#include <cmath>
#include <string>

#include "stats/float_evaluation.h"
#include "library/scan_core.h"
#include "stats/statistic.h"

namespace npgc {

namespace {

// A figure in a sentence: the shortest decimal that reads back as x, with
// the non-finite values spelt out, so no locale or C library changes it.
std::string shortest(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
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
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

[[noreturn]] void bad_option(const std::string &name, const std::string &range, const std::string &value) {
    throw error(error_kind::bad_option, name + " must be " + range + " (it is " + value + ")");
}

std::string values(std::size_t n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

void check_one_series(const double *values_of, int n, int series) {
    const std::string name = "series " + std::to_string(series);
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(values_of[i])) {
            throw error(error_kind::not_finite,
                        name + " holds " + shortest(values_of[i]) + " at index " + std::to_string(i) +
                            "; every value must be a finite number",
                        series, i);
        }
    }
    bool all_equal = true;
    for (int i = 1; i < n && all_equal; ++i) all_equal = values_of[i] == values_of[0];
    if (all_equal) {
        throw error(error_kind::all_equal,
                    "the values of " + name + " are all equal; there is nothing to test", series);
    }
    const series_moments moments = moments_of(values_of, n);
    if (standardizes_exactly(moments)) return;
    const double mean = moments.mean;
    const double deviation = std::sqrt(moments.two_pass_variance);
    throw error(error_kind::not_standardizable,
                "the values of " + name + " cannot be standardized exactly (mean " + six_digits(mean) +
                    ", standard deviation " + six_digits(deviation) +
                    "); subtract a constant near the mean or rescale them",
                series, -1, mean, deviation);
}

}  // namespace

error::error(error_kind kind_, const std::string &message, int series_, std::ptrdiff_t index_,
             double mean_, double standard_deviation_)
    : std::runtime_error(message),
      kind(kind_),
      series(series_),
      index(index_),
      mean(mean_),
      standard_deviation(standard_deviation_) {}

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
    }
    return "unknown";
}

void check(const options &opts) {
    if (opts.replicates < REPLICATES_MIN || opts.replicates > REPLICATES_MAX)
        bad_option("replicates", "from 1 to " + std::to_string(REPLICATES_MAX), std::to_string(opts.replicates));
    if (opts.max_lag < MAX_LAG_MIN || opts.max_lag > MAX_LAG_MAX)
        bad_option("max_lag", "from 1 to " + std::to_string(MAX_LAG_MAX), std::to_string(opts.max_lag));
    if (!(std::isfinite(opts.epsilon) && opts.epsilon > 0))
        bad_option("epsilon", "a finite number above 0", shortest(opts.epsilon));
    if (!(opts.restart_probability > 0 && opts.restart_probability <= 1))
        bad_option("restart_probability", "above 0 and at most 1", shortest(opts.restart_probability));
    if (opts.threads < 0 || opts.threads > THREADS_MAX)
        bad_option("threads", "0 (automatic) or from 1 to " + std::to_string(THREADS_MAX),
                   std::to_string(opts.threads));
}

void check(std::span<const double> first, std::span<const double> second, const options &opts) {
    detail::check_series(first.data(), first.size(), second.data(), second.size(), opts);
}

namespace detail {

void check_series(const double *first, std::size_t first_length, const double *second,
                  std::size_t second_length, const options &opts) {
    check(opts);
    if (first_length != second_length) {
        throw error(error_kind::lengths_differ, "the two series differ in length (" + values(first_length) +
                                                    " and " + values(second_length) + ")");
    }
    const std::size_t needed = static_cast<std::size_t>(opts.max_lag) + 2;
    if (first_length < needed) {
        throw error(error_kind::too_short, "the series hold " + values(first_length) + "; at least " +
                                               std::to_string(needed) + " are needed");
    }
    if (first_length > static_cast<std::size_t>(SERIES_LENGTH_MAX)) {
        throw error(error_kind::too_long, "the series hold " + values(first_length) + "; at most " +
                                              std::to_string(SERIES_LENGTH_MAX) + " can be tested");
    }
    const int n = static_cast<int>(first_length);
    check_one_series(first, n, 1);
    check_one_series(second, n, 2);
}

}  // namespace detail

std::string result_line(const lag_result &r) {
    std::string line = "l=" + std::to_string(r.lag) + " p-value = ";
    if (std::isnan(r.p_value)) return line + "nan";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, r.p_value, std::chars_format::fixed, 6).ptr;
    return line.append(text, end);
}

const char *version() { return NPGC_VERSION_STRING; }

}  // namespace npgc
