// The text report: a heading and one table, of one pair's lags (with the
// p-values' resolution after it) or of every pair's (their names, n and
// seed first).
#include <algorithm>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "messages.h"

namespace npgc::cli {

std::string conditions_heading(const report_input &input) {
    if (input.conditions.empty()) return "";
    std::string t = "given: ";
    for (std::size_t i = 0; i < input.conditions.size(); ++i) t += (i ? ", " : "") + shown(input.conditions[i]);
    const int k = input.scan_options.condition_lags;
    return t + "; condition lags: " + (k == 0 ? std::string("the lag's") : std::to_string(k)) + "\n";
}

std::string prefilter_heading(const options &o, const std::vector<int> &lags) {
    if (o.prefilter == prefilter::none || lags.empty()) return "";
    const int low = *std::min_element(lags.begin(), lags.end()), high = *std::max_element(lags.begin(), lags.end());
    const std::string order = low == high ? std::to_string(low) : std::to_string(low) + ".." + std::to_string(high);
    return "prefilter: VAR(" + order + ") residuals (lags " +
           (o.prefilter_lags == 0 ? std::string(low == high ? "by BIC" : "by BIC, each pair's own") : "given") + ")\n";
}

namespace {

std::string text_of_one(const report_input &input, const result &r) {
    const options &o = input.scan_options;
    std::string t = "npgc " + std::string(NPGC_VERSION_STRING) + "\n";
    if (input.inputs.size() == 3) {
        t += "table:   " + shown(input.inputs[0]) + ", columns " + shown(input.inputs[1]) + " and " +
             shown(input.inputs[2]) + "\n";
    } else {
        t += "first:   " + shown(input.inputs[0]) + "\n";
        t += "second:  " + shown(input.inputs[1]) + "\n";
    }
    t += "n " + std::to_string(input.n) + ", seed " + std::to_string(input.seed) + ", replicates " +
         std::to_string(o.replicates) + ", max lag " + std::to_string(o.max_lag) + ", epsilon " +
         shortest(o.epsilon) + ", restart probability " + shortest(o.restart_probability) +
         ", null " + null_name(r.null) +
         (o.stop_after > 0 ? ", stop after " + std::to_string(o.stop_after) : std::string()) +
         (o.random_source != random_source::lcg15 ? std::string(", random source ") + random_source_name(o.random_source)
                                                  : std::string()) +
         (r.transform != transform::none
              ? std::string(", transform ") + transform_name(r.transform) + " (" +
                    std::to_string(r.tested_length) + " values tested)"
              : std::string()) +
         "\n";
    t += conditions_heading(input) + prefilter_heading(o, {r.prefilter_lags});
    const bool used = o.stop_after > 0;  // the replicates each lag drew, when they differ
    const bool adjusted = !input.p_adjusted.empty();
    if (adjusted)
        t += std::string("p-values adjusted by ") + adjustment_words(input.adjusted_by) + " over " +
             std::to_string(input.family) + (input.family == 1 ? " test" : " tests") +
             " (every tested lag, both directions)\n";
    t += "negative lags: does " + shown(input.first_name) + " help predict " +
         shown(input.second_name) + "? positive lags: the reverse\n\n";
    std::size_t width = 9;  // "direction"
    for (const lag_result &l : r.lags) width = std::max(width, shown(direction(input, l.lag)).size());
    t += padded_left("lag", 4) + "  " + padded_right("direction", width) + "  " +
         padded_left("statistic", 12) + "  " + padded_left("p-value", 8) + "  " +
         (adjusted ? padded_left("adjusted", 8) + "  " : std::string()) + padded_left("defined", 7) + (used ? "  " + padded_left("used", 7) : std::string()) + "\n";
    for (std::size_t i = 0; i < r.lags.size(); ++i) {
        const lag_result &l = r.lags[i];
        std::string row = padded_left(lag_text(l.lag), 4) + "  ";
        if (l.lag == 0) {
            row += padded_right("(no test)", width) + "  " + padded_left("", 12) + "  " +
                   padded_left("", 8) + "  " + padded_left("", 7);
        } else {
            row += padded_right(shown(direction(input, l.lag)), width) + "  " +
                   padded_left(figure(l.statistic), 12) + "  " +
                   padded_left(p_value_text(l.p_value), 8) + "  " +
                   (adjusted ? padded_left(p_value_text(input.p_adjusted[i]), 8) + "  " : std::string()) +
                   padded_left(std::to_string(l.defined_replicates), 7);
            if (used) row += "  " + padded_left(std::to_string(l.replicates_used), 7);
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        t += row + "\n";
    }
    // What a p-value can be: its resolution and its least value.
    t += "\np-values are multiples of 1/(V + 1), V the defined replicates";
    t += used ? "; a stopped lag's is H / V.\n" : ".\n";
    t += "The smallest possible is 1/(" + std::to_string(o.replicates) + " + 1) = " +
         figure(1.0 / (o.replicates + 1.0)) + ".\n";
    return t;
}

std::string text_of_many(const results_view &v) {
    const std::string &table = v.table;
    const std::vector<std::string> &tested = v.tested;
    const std::vector<report_input> &reports = v.reports;
    const std::vector<result> &results = v.results;
    const std::int32_t seed = v.seed;
    const options &o = reports[0].scan_options;
    std::string t = "npgc " + std::string(NPGC_VERSION_STRING) + "\n";
    t += "table:   " + shown(table) + ", every pair of " + std::to_string(tested.size()) + " columns (" +
         std::to_string(reports.size()) + (reports.size() == 1 ? " pair" : " pairs") + "): ";
    for (std::size_t i = 0; i < tested.size(); ++i) t += (i ? ", " : "") + shown(tested[i]);
    t += "\n";
    t += "seed " + std::to_string(seed) + " (pair k, from 0, has seed " + std::to_string(seed) +
         " + k), replicates " + std::to_string(o.replicates) + ", max lag " + std::to_string(o.max_lag) +
         ", epsilon " + shortest(o.epsilon) + ", restart probability " + shortest(o.restart_probability) +
         ", null " + null_name(o.null) +
         (o.stop_after > 0 ? ", stop after " + std::to_string(o.stop_after) : std::string()) +
         (o.random_source != random_source::lcg15 ? std::string(", random source ") + random_source_name(o.random_source)
                                                  : std::string()) +
         (o.transform != transform::none
              ? std::string(", transform ") + transform_name(o.transform) + " (n - 1 values tested)"
              : std::string()) +
         "\n";
    std::vector<int> prefilter_lags;
    for (const result &r : results) prefilter_lags.push_back(r.prefilter_lags);
    t += conditions_heading(reports[0]) + prefilter_heading(o, prefilter_lags);
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    if (adjusted)
        t += std::string("p-values adjusted by ") + adjustment_words(reports[0].adjusted_by) + " over " +
             std::to_string(reports[0].family) + (reports[0].family == 1 ? " test" : " tests") +
             " (every tested lag of every pair, both directions)\n";
    t += "negative lags: does first help predict second? positive lags: the reverse\n\n";
    const bool used = o.stop_after > 0;
    std::size_t widths[3] = {5, 6, 9};  // first, second, direction
    std::size_t n_width = 1, seed_width = 4;
    for (const report_input &report : reports) {
        n_width = std::max(n_width, std::to_string(report.n).size());
        seed_width = std::max(seed_width, std::to_string(report.seed).size());
        widths[0] = std::max(widths[0], shown(report.first_name).size());
        widths[1] = std::max(widths[1], shown(report.second_name).size());
        widths[2] = std::max(widths[2], shown(report.first_name + " -> " + report.second_name).size());
    }
    std::string head = padded_right("first", widths[0]) + "  " + padded_right("second", widths[1]) + "  " +
                       padded_left("n", n_width) + "  " + padded_left("seed", seed_width) + "  " + padded_left("lag", 4) +
                       "  " + padded_right("direction", widths[2]) + "  " + padded_left("statistic", 12) +
                       "  " + padded_left("p-value", 8) + "  " +
                       (adjusted ? padded_left("adjusted", 8) + "  " : std::string()) +
                       padded_left("defined", 7) + (used ? "  " + padded_left("used", 7) : std::string());
    t += head + "\n";
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const report_input &report = reports[k];
        for (std::size_t i = 0; i < results[k].lags.size(); ++i) {
            const lag_result &l = results[k].lags[i];
            std::string row = padded_right(shown(report.first_name), widths[0]) + "  " +
                              padded_right(shown(report.second_name), widths[1]) + "  " +
                              padded_left(std::to_string(report.n), n_width) + "  " +
                              padded_left(std::to_string(report.seed), seed_width) + "  " +
                              padded_left(std::to_string(l.lag), 4) + "  ";
            if (l.lag == 0) {
                row += "(no test)";
            } else {
                const std::string direction = l.lag < 0 ? report.first_name + " -> " + report.second_name
                                                        : report.second_name + " -> " + report.first_name;
                row += padded_right(shown(direction), widths[2]) + "  " + padded_left(figure(l.statistic), 12) +
                       "  " + padded_left(p_value_text(l.p_value), 8) + "  " +
                       (adjusted ? padded_left(p_value_text(report.p_adjusted[i]), 8) + "  " : std::string()) +
                       padded_left(std::to_string(l.defined_replicates), 7);
                if (used) row += "  " + padded_left(std::to_string(l.replicates_used), 7);
            }
            while (!row.empty() && row.back() == ' ') row.pop_back();
            t += row + "\n";
        }
    }
    return t;
}

}  // namespace

std::string text_results(const results_view &v) {
    return v.many ? text_of_many(v) : text_of_one(v.reports[0], v.results[0]);
}

}  // namespace npgc::cli
