// The formats of --all-pairs: text, csv and json over the pairs of a table.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "messages.h"

namespace npgc::cli {

namespace {

// The KPSS statistic of each column tested (made.kept), as tested in the
// first pair that holds it (with --drop-missing, on that pair's rows).
std::vector<double> column_kpss(const column_pairs &made, const std::vector<result> &results) {
    // Both vectors are indexed by position in made.kept, not by column number. A column that no
    // pair reaches keeps NaN.
    std::vector<double> kpss(made.kept.size(), std::numeric_limits<double>::quiet_NaN());
    // A separate flag marks a column as done, because NaN cannot: a first statistic that is itself
    // NaN must still count as found, or a later pair would replace it.
    std::vector<bool> found(made.kept.size(), false);
    // The loop stops at the shorter of the two lists, so a pair without a result is never read.
    for (std::size_t k = 0; k < made.pairs.size() && k < results.size(); ++k) {
        const int columns[2] = {made.pairs[k].first_column, made.pairs[k].second_column};
        const double statistics[2] = {results[k].kpss_first, results[k].kpss_second};
        for (int s = 0; s < 2; ++s) {
            // Turns a column number into its position in made.kept: with kept = {0, 2, 5}, column
            // 5 gives 2. Every column of a pair must be in made.kept, since a failed search gives
            // kept.size(), one past the end of both vectors.
            const auto at = std::find(made.kept.begin(), made.kept.end(), columns[s]) - made.kept.begin();
            if (found[static_cast<std::size_t>(at)]) continue;
            found[static_cast<std::size_t>(at)] = true;
            kpss[static_cast<std::size_t>(at)] = statistics[s];
        }
    }
    return kpss;
}

}  // namespace

// Writes the settings once as a heading, then measures every report to fix the column widths, and
// only then builds the header and rows. reports and results run in parallel: results[k] must exist
// for each report k and belong to the same pair.
std::string text_all_pairs(const command &c, const std::string &table, const std::vector<std::string> &tested,
                           const std::vector<report_input> &reports, const std::vector<result> &results,
                           std::int32_t seed) {
    const options &o = c.scan_options;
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
         (o.transform != transform::none
              ? std::string(", transform ") + transform_name(o.transform) + " (n - 1 values tested)"
              : std::string()) +
         "\n";
    // The first report decides for the whole table. The rows below index p_adjusted by lag
    // position, so with an adjustment every report needs one entry per lag of its result, with a
    // slot for lag 0 as well.
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    if (adjusted)
        t += std::string("p-values adjusted by ") + adjustment_words(reports[0].adjusted_by) + " over " +
             std::to_string(reports[0].family) + (reports[0].family == 1 ? " test" : " tests") +
             " (every tested lag of every pair, both directions)\n";
    t += "negative lags: does first help predict second? positive lags: the reverse\n\n";
    const bool used = o.stop_after > 0;
    // The starting widths are the lengths of the header words, so short names cannot make a column
    // narrower than its title.
    std::size_t widths[3] = {5, 6, 9};  // first, second, direction
    std::size_t n_width = 1, seed_width = 4;
    for (const report_input &report : reports) {
        n_width = std::max(n_width, std::to_string(report.n).size());
        seed_width = std::max(seed_width, std::to_string(report.seed).size());
        widths[0] = std::max(widths[0], shown(report.first_name).size());
        widths[1] = std::max(widths[1], shown(report.second_name).size());
        // One direction is enough to measure, because the reverse joins the same two names with
        // the same arrow: "egg -> chicken" and "chicken -> egg" both take 14 characters. The names
        // are joined before shown is applied, as in the rows.
        widths[2] = std::max(widths[2], shown(report.first_name + " -> " + report.second_name).size());
    }
    // The header repeats the order, widths and two-space gaps of the rows below. A column added,
    // moved or widened here must be changed there too, or the table no longer lines up.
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
                // Lag 0 has no direction, so this text takes the direction column's place and the
                // row ends there, without statistic or p-values.
                row += "(no test)";
            } else {
                // The sign of the lag picks the predictor: at lag -2 the first series predicts the
                // second, at lag 2 the second predicts the first.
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

// The header's adjusted columns follow the first report alone, so all reports must agree on having
// an adjustment. With no reports the result is just the plain header.
std::string csv_all_pairs(const std::vector<report_input> &reports, const std::vector<result> &results) {
    std::string t = csv_header(!reports.empty() && !reports[0].p_adjusted.empty());
    for (std::size_t k = 0; k < reports.size(); ++k) t += csv_rows(reports[k], results[k]);
    return t;
}

// Builds a single object: the settings and column data come first, then one flat array with the
// lags of all pairs, pair after pair. As in the text table, results[k] must belong to reports[k].
std::string json_all_pairs(const command &c, const std::string &table, const std::vector<std::string> &tested,
                           const column_pairs &made, const std::vector<report_input> &reports,
                           const std::vector<result> &results, std::int32_t seed) {
    const options &o = c.scan_options;
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    std::string t = "{\"version\": " + json_string(NPGC_VERSION_STRING) + ", \"table\": " + json_string(table) +
                    ", \"columns\": [";
    for (std::size_t i = 0; i < tested.size(); ++i) t += (i ? ", " : "") + json_string(tested[i]);
    t += "], \"kpss_statistics\": [";
    // These values follow the order of made.kept, while the names above follow tested. A reader
    // can match them by position only if the caller passes both in the same order.
    const std::vector<double> kpss = column_kpss(made, results);
    for (std::size_t i = 0; i < kpss.size(); ++i) t += (i ? ", " : "") + json_number(kpss[i]);
    t += "], \"seed\": " + std::to_string(seed);
    t += ", \"options\": {\"replicates\": " + std::to_string(o.replicates) +
         ", \"max_lag\": " + std::to_string(o.max_lag) + ", \"epsilon\": " + json_real(o.epsilon) +
         ", \"restart_probability\": " + json_real(o.restart_probability) +
         ", \"stop_after\": " + std::to_string(o.stop_after) +
         ", \"transform\": " + json_string(transform_name(o.transform)) +
         ", \"null\": " + json_string(null_name(o.null)) + "}";
    // Without an adjustment both keys are left out, not written as null.
    if (adjusted)
        t += std::string(", \"adjustment\": ") + json_string(adjustment_spelling(reports[0].adjusted_by)) +
             ", \"tests\": " + std::to_string(reports[0].family);
    t += ", \"lags\": [";
    // The flag spans both loops, so the comma stays right even if the first pair has no lags; a
    // test on k and i both being 0 would not.
    bool first_object = true;
    for (std::size_t k = 0; k < reports.size(); ++k) {
        for (std::size_t i = 0; i < results[k].lags.size(); ++i) {
            t += first_object ? "\n  " : ",\n  ";
            first_object = false;
            t += json_lag(reports[k], results[k], i);
        }
    }
    // With no lags at all the array closes empty, which is still valid json.
    return t + "\n]}\n";
}

}  // namespace npgc::cli
