// The formats of a run's results, one pair's or many: the choice of
// format, the dialogue's lines (one pair only), csv and json lines.
#include <string>
#include <vector>

#include "formats/formats.h"

namespace npgc::cli {

// One header line, then every pair's rows in order: the same for one pair
// and for many.
std::string csv_results(const results_view &v) {
    const std::vector<report_input> &reports = v.reports;
    const std::vector<result> &results = v.results;
    std::string t = csv_header(!reports.empty() && !reports[0].p_adjusted.empty());
    for (std::size_t k = 0; k < reports.size(); ++k) t += csv_rows(reports[k], results[k]);
    return t;
}

std::string jsonl_results(const results_view &v) {
    std::string t;
    for (std::size_t k = 0; k < v.reports.size(); ++k)
        for (std::size_t i = 0; i < v.results[k].lags.size(); ++i) t += json_lag(v.reports[k], v.results[k], i) + "\n";
    return t;
}

std::string format_results(output_format format, const results_view &v) {
    switch (format) {
        case output_format::lines: {
            std::string t;
            for (const lag_result &l : v.results[0].lags) t += result_line(l) + "\n";
            return t;
        }
        case output_format::csv: return csv_results(v);
        case output_format::json: return json_results(v);
        case output_format::jsonl: return jsonl_results(v);
        case output_format::text: break;
    }
    return text_results(v);
}

std::string format_report(output_format format, const report_input &input, const result &r) {
    const std::vector<report_input> reports = {input};
    const std::vector<result> results = {r};
    return format_results(format, results_view{"", {}, nullptr, reports, results, input.seed, false});
}

}  // namespace npgc::cli
