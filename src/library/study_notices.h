// The notices of a study's results, apart from the scan, so that a test can
// hold each condition against results it makes itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "npgc/npgc.h"

namespace npgc::detail {

// The notices run_study gives for these pairs and their results (scanned
// with opts), with a family of `family` tests: every kind but
// column_left_out and rows_dropped, in study_result's order.
std::vector<notice> study_notices(std::span<const named_pair> pairs, std::span<const result> results,
                                  const options &opts, std::optional<adjustment> a, std::int64_t family);

}  // namespace npgc::detail
