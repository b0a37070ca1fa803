// The series a scan tests: checked as check() checks them and, under a
// transform, transformed; and their record in a result. Private to the
// library.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "npgc/npgc.h"

namespace npgc::detail {

// out[0..n-2] = the transform t (diff or log_diff) of values[0..n-1]:
// values[i+1] - values[i], or portable_log(values[i+1]) -
// portable_log(values[i]). n >= 2.
void transform_values(const double *values, int n, transform t, double *out);

// The checks of check(first, second, opts), in its order. Under a transform
// the series as tested are left in *first_tested and *second_tested; with
// none both are emptied. Throws npgc::error.
void check_and_transform(const double *first, std::size_t first_length, const double *second,
                         std::size_t second_length, const options &opts,
                         std::vector<double> *first_tested, std::vector<double> *second_tested);

// The checks kpss_statistic makes of one series, named series 1: too_short
// (fewer than 2 values), too_long, not_finite, all_equal,
// not_standardizable. Throws npgc::error.
void check_single_series(const double *values, std::size_t length);

// A pair as a scan tests it: checked when made (throwing npgc::error), the
// series as passed or their transformed copies.
class tested_pair {
public:
    tested_pair(std::span<const double> first, std::span<const double> second, const options &opts);
    const double *first() const { return first_.empty() ? given_first_.data() : first_.data(); }
    const double *second() const { return second_.empty() ? given_second_.data() : second_.data(); }
    int length() const { return length_; }
    // Sets r's transform, tested_length, KPSS statistics, null and linear
    // dependence figures.
    void record(result *r) const;

private:
    std::span<const double> given_first_, given_second_;
    npgc::transform transform_;
    npgc::null_model null_;
    std::vector<double> first_, second_;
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
