// The json report: one object, of one pair (its inputs, figures and lags)
// or of every pair of a table (its columns, their KPSS statistics, and
// every pair's lags).
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "messages.h"

namespace npgc::cli {

namespace {

std::string json_of_one(const report_input &input, const result &r) {
    const options &o = input.scan_options;
    std::string t = "{\"version\": " + json_string(NPGC_VERSION_STRING) + ", \"inputs\": [";
    for (std::size_t i = 0; i < input.inputs.size(); ++i)
        t += (i ? ", " : "") + json_string(input.inputs[i]);
    t += "], \"n\": " + std::to_string(input.n) + ", \"tested_length\": " +
         std::to_string(r.tested_length) + ", \"seed\": " + std::to_string(input.seed);
    t += ", \"kpss_statistics\": [" + json_number(r.kpss_first) + ", " + json_number(r.kpss_second) + "]";
    t += ", \"autocorrelations\": [" + json_number(r.autocorrelation_first) + ", " +
         json_number(r.autocorrelation_second) + "], \"correlation\": " + json_number(r.correlation);
    t += ", \"options\": {\"replicates\": " + std::to_string(o.replicates) +
         ", \"max_lag\": " + std::to_string(o.max_lag) + ", \"epsilon\": " + json_real(o.epsilon) +
         ", \"restart_probability\": " + json_real(o.restart_probability) +
         ", \"stop_after\": " + std::to_string(o.stop_after) +
         ", \"transform\": " + json_string(transform_name(o.transform)) +
         ", \"null\": " + json_string(null_name(o.null)) + ", \"conditions\": " + json_list(input.conditions) +
         ", \"condition_lags\": " + std::to_string(o.condition_lags) +
         ", \"prefilter\": " + json_string(prefilter_name(o.prefilter)) +
         ", \"prefilter_lags\": " + std::to_string(o.prefilter_lags) +
         ", \"random_source\": " + json_string(random_source_name(o.random_source)) + "}";
    const bool adjusted = !input.p_adjusted.empty();
    if (adjusted)
        t += std::string(", \"adjustment\": ") + json_string(adjustment_spelling(input.adjusted_by)) +
             ", \"tests\": " + std::to_string(input.family);
    t += ", \"lags\": [";
    for (std::size_t i = 0; i < r.lags.size(); ++i) t += (i ? ",\n  " : "\n  ") + json_lag(input, r, i);
    return t + "\n]}\n";
}

// The KPSS statistic of each column tested (made.kept), as tested in the
// first pair that holds it (with --drop-missing, on that pair's rows).
std::vector<double> column_kpss(const column_pairs &made, const std::vector<result> &results) {
    std::vector<double> kpss(made.kept.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<bool> found(made.kept.size(), false);
    for (std::size_t k = 0; k < made.pairs.size() && k < results.size(); ++k) {
        const int columns[2] = {made.pairs[k].first_column, made.pairs[k].second_column};
        const double statistics[2] = {results[k].kpss_first, results[k].kpss_second};
        for (int s = 0; s < 2; ++s) {
            const auto at = std::find(made.kept.begin(), made.kept.end(), columns[s]) - made.kept.begin();
            if (found[static_cast<std::size_t>(at)]) continue;
            found[static_cast<std::size_t>(at)] = true;
            kpss[static_cast<std::size_t>(at)] = statistics[s];
        }
    }
    return kpss;
}

std::string json_of_many(const results_view &v) {
    const std::string &table = v.table;
    const std::vector<std::string> &tested = v.tested;
    const column_pairs &made = *v.made;
    const std::vector<report_input> &reports = v.reports;
    const std::vector<result> &results = v.results;
    const std::int32_t seed = v.seed;
    const options &o = reports[0].scan_options;
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    std::string t = "{\"version\": " + json_string(NPGC_VERSION_STRING) + ", \"table\": " + json_string(table) +
                    ", \"columns\": [";
    for (std::size_t i = 0; i < tested.size(); ++i) t += (i ? ", " : "") + json_string(tested[i]);
    t += "], \"kpss_statistics\": [";
    const std::vector<double> kpss = column_kpss(made, results);
    for (std::size_t i = 0; i < kpss.size(); ++i) t += (i ? ", " : "") + json_number(kpss[i]);
    t += "], \"seed\": " + std::to_string(seed);
    t += ", \"options\": {\"replicates\": " + std::to_string(o.replicates) +
         ", \"max_lag\": " + std::to_string(o.max_lag) + ", \"epsilon\": " + json_real(o.epsilon) +
         ", \"restart_probability\": " + json_real(o.restart_probability) +
         ", \"stop_after\": " + std::to_string(o.stop_after) +
         ", \"transform\": " + json_string(transform_name(o.transform)) +
         ", \"null\": " + json_string(null_name(o.null)) + ", \"conditions\": " + json_list(reports[0].conditions) +
         ", \"condition_lags\": " + std::to_string(o.condition_lags) +
         ", \"prefilter\": " + json_string(prefilter_name(o.prefilter)) +
         ", \"prefilter_lags\": " + std::to_string(o.prefilter_lags) +
         ", \"random_source\": " + json_string(random_source_name(o.random_source)) + "}";
    if (adjusted)
        t += std::string(", \"adjustment\": ") + json_string(adjustment_spelling(reports[0].adjusted_by)) +
             ", \"tests\": " + std::to_string(reports[0].family);
    t += ", \"lags\": [";
    bool first_object = true;
    for (std::size_t k = 0; k < reports.size(); ++k) {
        for (std::size_t i = 0; i < results[k].lags.size(); ++i) {
            t += first_object ? "\n  " : ",\n  ";
            first_object = false;
            t += json_lag(reports[k], results[k], i);
        }
    }
    return t + "\n]}\n";
}

}  // namespace

std::string json_results(const results_view &v) {
    return v.many ? json_of_many(v) : json_of_one(v.reports[0], v.results[0]);
}

}  // namespace npgc::cli
