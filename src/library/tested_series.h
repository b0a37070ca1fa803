// The series a scan tests: checked as check() checks them and, under a
// transform, transformed; and their record in a result. Private to the
// library.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "npgc/npgc.h"

namespace npgc::detail {

// out[0..n-2] = the transform t (diff or log_diff) of values[0..n-1]:
// values[i+1] - values[i], or portable_log(values[i+1]) -
// portable_log(values[i]). n >= 2.
void transform_values(const double *values, int n, transform t, double *out);

// What the VAR prefilter fitted: the order and its condition estimate.
struct prefilter_record {
    int lags = 0;
    double condition = std::numeric_limits<double>::quiet_NaN();
};

// The checks of check(first, second, opts, conditions), in its order. Under
// a transform or the VAR prefilter the series as tested are left in
// *first_tested and *second_tested, and each condition's in
// (*conditions_tested)[j] (when given); with neither they are all emptied.
// Under the prefilter, *record (when given) is set. Throws npgc::error.
void check_and_transform(const double *first, std::size_t first_length, const double *second,
                         std::size_t second_length, const options &opts,
                         std::vector<double> *first_tested, std::vector<double> *second_tested,
                         condition_series conditions = {},
                         std::vector<std::vector<double>> *conditions_tested = nullptr,
                         prefilter_record *record = nullptr);

// The checks of check_lengths(), in its order: the options, the conditions'
// count and condition_lags, lengths_differ, too_short, too_long. Throws
// npgc::error.
void check_options_and_lengths(std::size_t first_length, std::size_t second_length, const options &opts,
                               std::span<const std::size_t> condition_lengths);

// The checks kpss_statistic makes of one series, named series 1: too_short
// (fewer than 2 values), too_long, not_finite, all_equal,
// not_standardizable. Throws npgc::error.
void check_single_series(const double *values, std::size_t length);

// A pair as a scan tests it: checked when made (throwing npgc::error), the
// series and its conditions as passed or their transformed copies.
class tested_pair {
public:
    tested_pair(std::span<const double> first, std::span<const double> second, const options &opts,
                condition_series conditions = {});
    tested_pair(tested_pair &&) = default;
    tested_pair(const tested_pair &) = delete;
    tested_pair &operator=(const tested_pair &) = delete;
    tested_pair &operator=(tested_pair &&) = delete;
    const double *first() const { return first_.empty() ? given_first_.data() : first_.data(); }
    const double *second() const { return second_.empty() ? given_second_.data() : second_.data(); }
    int length() const { return length_; }
    // The conditioning series as tested, length() values each.
    condition_series conditions() const { return conditions_; }
    // Sets r's transform, tested_length, KPSS statistics, null, random source, linear
    // dependence figures and conditions.
    void record(result *r) const;

private:
    std::span<const double> given_first_, given_second_;
    npgc::transform transform_;
    npgc::null_model null_;
    npgc::random_source source_;
    int condition_lags_;
    npgc::prefilter prefilter_;
    prefilter_record fit_;
    std::vector<double> first_, second_;
    // The transformed copies of the conditions (under a transform), and the
    // conditions as tested: those copies or the series as passed.
    std::vector<std::vector<double>> transformed_conditions_;
    std::vector<std::span<const double>> conditions_;
    int length_;
};

// The pairs of scan_many, every one checked before any work (the error
// naming the pair at fault) and then transformed: inputs() are the pairs as
// tested, with their seeds.
class tested_pairs {
public:
    tested_pairs(std::span<const pair_input> pairs, const options &opts);
    std::span<const pair_input> inputs() const { return inputs_; }
    // Sets each result's record, as tested_pair::record does.
    void record(std::vector<result> *results) const;

private:
    std::vector<tested_pair> pairs_;
    std::vector<pair_input> inputs_;
};

}  // namespace npgc::detail
