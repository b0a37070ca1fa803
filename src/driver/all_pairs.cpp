// --all-pairs: every pair of a table's columns in one run through one
// scanner, and the adjustment of the p-values over every tested lag.
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "driver.h"

namespace npgc::cli {

// Runs one scan over every pair of a table's chosen columns and gives the results as text, CSV or
// JSON. run_all_pairs reads the table, settles the header and the columns, loads the numbers,
// builds one pair_data for each unordered pair, passes them to one scan_many call, then warns,
// adjusts the p-values and writes the output. Pairs, inputs, reports and results run in parallel
// there: index k is the same pair in each of them. The adjustment has to come before the
// formatters, which look at the first report to decide whether adjusted values are printed. A
// pair's numbers are indexes into the columns kept for testing, not into the table.
bool adjustment_of(const command &c, adjustment *a) {
    adjust_rule rule = c.adjust;
    // Automatic depends on the kind of run: many columns at once get Benjamini-Hochberg, a run
    // without all_pairs gets no adjustment.
    if (rule == adjust_rule::automatic) rule = c.all_pairs ? adjust_rule::bh : adjust_rule::none;
    switch (rule) {
        case adjust_rule::holm: *a = adjustment::holm; return true;
        case adjust_rule::bh: *a = adjustment::benjamini_hochberg; return true;
        case adjust_rule::bonferroni: *a = adjustment::bonferroni; return true;
        // No adjustment was asked for: *a is left unset, so a caller may read it only after a true
        // return.
        default: return false;
    }
}

const char *adjustment_spelling(adjustment a) {
    switch (a) {
        case adjustment::holm: return "holm";
        case adjustment::benjamini_hochberg: return "bh";
        case adjustment::bonferroni: return "bonferroni";
    }
    // Reached only by a value that matches no case above; the switch has no default, so a compiler
    // can warn when a new enumerator is not handled.
    return "";
}

const char *adjustment_words(adjustment a) {
    switch (a) {
        case adjustment::holm: return "Holm";
        case adjustment::benjamini_hochberg: return "Benjamini-Hochberg";
        case adjustment::bonferroni: return "Bonferroni";
    }
    return "";
}

// Pools the p-values of all the results into one family, adjusts them together and deals them back
// to the reports. reports[i] must belong to results[i], and there must be at least as many reports
// as results.
void adjust_reports(const command &c, adjustment a, std::span<const result> results,
                    const std::vector<report_input *> &reports, std::FILE *err) {
    std::vector<double> p;
    // Lag 0 carries no test and stays out of the family. The values are gathered result by result
    // and lag by lag; the loop that deals them back must walk in the same order.
    for (const result &r : results)
        for (const lag_result &l : r.lags)
            if (l.lag != 0) p.push_back(l.p_value);
    const std::vector<double> adjusted = adjust_p_values(p, a);
    std::size_t tests = 0;
    // An undefined p-value (NaN) is passed to the adjustment with the rest, to keep the positions
    // aligned, but it is not counted as a test.
    for (double x : p) tests += std::isnan(x) ? 0 : 1;
    std::size_t next = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        report_input &report = *reports[i];
        // One slot for each lag, lag 0 included, so that p_adjusted[j] always goes with lags[j].
        // The slot of lag 0 keeps this NaN.
        report.p_adjusted.assign(results[i].lags.size(), std::numeric_limits<double>::quiet_NaN());
        // next runs on across the results and moves only at lags other than 0, just as the values
        // were gathered.
        for (std::size_t j = 0; j < results[i].lags.size(); ++j)
            if (results[i].lags[j].lag != 0) report.p_adjusted[j] = adjusted[next++];
        report.adjusted_by = a;
        report.tests = tests;
    }
    // The least p-value is 1 / (R + 1); a lone discovery at 0.05 among m
    // tests needs it at most 0.05 / m: R + 1 >= 20 m.
    const long long replicates = c.scan_options.replicates;
    const long long m = static_cast<long long>(tests);
    // With 99 replicates, 5 tests pass this check (100 >= 100) and 6 do not (100 < 120). With no
    // defined test there is nothing to warn of, and 0.05/m below would have no meaning.
    if (m == 0 || replicates + 1 >= 20 * m) return;
    // The smallest count that satisfies R + 1 >= 20 m: 6 tests need 119 replicates, since 1/120 is
    // 0.05/6.
    const long long needed = 20 * m - 1;
    const std::string start = "with " + std::to_string(replicates) + " replicates no p-value is below 1/" +
                              std::to_string(replicates + 1) + ", above 0.05/" + std::to_string(m) +
                              ": a lone discovery among " + std::to_string(m) +
                              " tests cannot pass at 0.05 whatever the adjustment";
    // Advises a replicate count only if it lies within the limit; beyond that only a smaller
    // family can help.
    if (needed <= REPLICATES_MAX)
        warn(err, c, start + "; it needs --replicates " + std::to_string(needed) +
                         " (20 m - 1), and --stop-after 10 keeps their cost down");
    else
        warn(err, c, start + ", and would need " + std::to_string(needed) + " replicates, more than " +
                         std::to_string(REPLICATES_MAX) +
                         "; test a smaller family (fewer columns, a smaller --max-lag)");
}

namespace {

// One column that takes part in the scan. values and missing grow together, one entry for each
// data row, so entry r is the same table row in every column.
struct column_data {
    std::string name;
    int index = 0;            // 0-based column of the table
    // False when name is the made-up "column N", which messages must print as it is, without
    // another "column" before it.
    bool header_named = false;
    std::vector<double> values;  // one per row of values, 0 where missing
    // 1 marks a missing cell. The flag is needed because the 0 stored in values could also be a
    // real value.
    std::vector<char> missing;
};

// Two columns with the rows in which both have a value. x, y and lines have equal lengths; a row
// dropped here may still be used by another pair.
struct pair_data {
    int first = 0, second = 0;  // into the columns tested
    std::vector<double> x, y;
    std::vector<long long> lines;  // the line of each value
    // first_dropped_line means something only when dropped is above 0.
    long long dropped = 0, first_dropped_line = 0;
};

// Tells a column number from a column name: only ASCII digits make a number, so "-1", "+2" and the
// empty string count as names. Nothing is said of the number's size.
bool is_digit_text(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string quoted_name(const std::string &s) { return "'" + shown(s) + "'"; }

// A column as a message names it: "column egg", or "column 3" in a table
// without a header.
std::string column_words(const column_data &column) {
    return column.header_named ? "column " + shown_name(column.name) : column.name;
}

// A pair as its messages name it: "columns a and b" ("column 2 and column 4"
// without a header).
std::string pair_name(const std::vector<column_data> &columns, const pair_data &p) {
    const column_data &a = columns[p.first], &b = columns[p.second];
    // The plural form needs a header name on both sides. If one header cell is empty, each column
    // is worded by itself, as in "column a and column 3".
    if (a.header_named && b.header_named) return "columns " + shown_name(a.name) + " and " + shown_name(b.name);
    return column_words(a) + " and " + column_words(b);
}

// Lays out the run's settings and then one line for each lag of each pair. The widths are measured
// over all pairs first, so that the columns line up from the first pair to the last.
std::string text_all_pairs(const command &c, const std::string &table,
                           const std::vector<column_data> &columns, const std::vector<pair_data> &pairs,
                           const std::vector<report_input> &reports, const std::vector<result> &results,
                           std::int32_t seed) {
    const options &o = c.scan_options;
    std::string t = "npgc " + std::string(NPGC_VERSION_STRING) + "\n";
    t += "table:   " + shown(table) + ", every pair of " + std::to_string(columns.size()) + " columns (" +
         std::to_string(pairs.size()) + (pairs.size() == 1 ? " pair" : " pairs") + "): ";
    for (std::size_t i = 0; i < columns.size(); ++i) t += (i ? ", " : "") + shown(columns[i].name);
    t += "\n";
    t += "seed " + std::to_string(seed) + " (pair k, from 0, has seed " + std::to_string(seed) +
         " + k), replicates " + std::to_string(o.replicates) + ", max lag " + std::to_string(o.max_lag) +
         ", epsilon " + shortest(o.epsilon) + ", restart probability " + shortest(o.restart_probability) +
         ", null " + null_name(o.null) +
         (o.stop_after > 0 ? ", stop after " + std::to_string(o.stop_after) : std::string()) +
         (o.transform != transform::none ? std::string(", transform ") + transform_name(o.transform)
                                         : std::string()) +
         "\n";
    // adjust_reports fills every report or is not called at all, so the first report can speak for
    // the rest.
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    if (adjusted)
        t += std::string("p-values adjusted by ") + adjustment_words(reports[0].adjusted_by) + " over " +
             std::to_string(reports[0].tests) + (reports[0].tests == 1 ? " test" : " tests") +
             " (every tested lag of every pair, both directions)\n";
    t += "negative lags: does first help predict second? positive lags: the reverse\n\n";
    // The count of replicates used gets its own column only when early stopping is on.
    const bool used = o.stop_after > 0;
    // The starting widths are the lengths of the headings themselves, so short names never make a
    // column narrower than its title.
    std::size_t widths[3] = {5, 6, 9};  // first, second, direction
    std::size_t n_width = 1, seed_width = 4;
    for (const report_input &report : reports) {
        n_width = std::max(n_width, std::to_string(report.n).size());
        seed_width = std::max(seed_width, std::to_string(report.seed).size());
    }
    for (const pair_data &p : pairs) {
        widths[0] = std::max(widths[0], shown(columns[p.first].name).size());
        widths[1] = std::max(widths[1], shown(columns[p.second].name).size());
        // One direction is enough to measure, as the reverse is made of the same two names and the
        // same arrow.
        widths[2] = std::max(widths[2], shown(columns[p.first].name + " -> " + columns[p.second].name).size());
    }
    std::string head = padded_right("first", widths[0]) + "  " + padded_right("second", widths[1]) + "  " +
                       padded_left("n", n_width) + "  " + padded_left("seed", seed_width) + "  " + padded_left("lag", 4) +
                       "  " + padded_right("direction", widths[2]) + "  " + padded_left("statistic", 12) +
                       "  " + padded_left("p-value", 8) + "  " +
                       (adjusted ? padded_left("adjusted", 8) + "  " : std::string()) +
                       padded_left("defined", 7) + (used ? "  " + padded_left("used", 7) : std::string());
    t += head + "\n";
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const report_input &report = reports[k];
        for (std::size_t i = 0; i < results[k].lags.size(); ++i) {
            const lag_result &l = results[k].lags[i];
            std::string row = padded_right(shown(report.first_name), widths[0]) + "  " +
                              padded_right(shown(report.second_name), widths[1]) + "  " +
                              padded_left(std::to_string(report.n), n_width) + "  " +
                              padded_left(std::to_string(report.seed), seed_width) + "  " +
                              padded_left(std::to_string(l.lag), 4) + "  ";
            // Lag 0 ends its line here, without figures.
            if (l.lag == 0) {
                row += "(no test)";
            } else {
                // The sign of the lag picks the direction: for columns a and b, lag -2 is "a -> b"
                // and lag 2 is "b -> a".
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

// Writes one row for each lag of each pair, with the pair's names, n, seed and null repeated on
// every row, so that a row can be read or filtered by itself.
std::string csv_all_pairs(const std::vector<report_input> &reports, const std::vector<result> &results) {
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    // The order of these names must match the order in which the rows are put together below;
    // p_adjusted appears in both places or in neither.
    std::string t = std::string("first,second,n,seed,null,lag,direction,statistic,p_value,") +
                    (adjusted ? "p_adjusted," : "") + "defined_replicates,replicates_used\n";
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const report_input &report = reports[k];
        // The part shared by all rows of a pair, built once. The null comes from the pair's own
        // result rather than from the options.
        const std::string identity = csv_field(shown(report.first_name)) + "," +
                                     csv_field(shown(report.second_name)) + "," + std::to_string(report.n) +
                                     "," + std::to_string(report.seed) + "," + null_name(results[k].null) + ",";
        for (std::size_t i = 0; i < results[k].lags.size(); ++i) {
            const lag_result &l = results[k].lags[i];
            // Lag 0 keeps its row but has an empty direction.
            const std::string direction = l.lag < 0   ? report.first_name + " -> " + report.second_name
                                          : l.lag > 0 ? report.second_name + " -> " + report.first_name
                                                      : std::string();
            t += identity + std::to_string(l.lag) + "," + csv_field(shown(direction)) + "," +
                 csv_number(l.statistic) + "," + csv_number(l.p_value) + "," +
                 (adjusted ? csv_number(report.p_adjusted[i]) + "," : std::string()) +
                 std::to_string(l.defined_replicates) + "," + std::to_string(l.replicates_used) + "\n";
        }
    }
    return t;
}

// Writes the settings once at the top and then one flat "lags" array over all pairs, in which each
// object repeats its pair's names, n, seed and null.
std::string json_all_pairs(const command &c, const std::string &table, const std::vector<column_data> &columns,
                           const std::vector<report_input> &reports, const std::vector<result> &results,
                           std::int32_t seed) {
    const options &o = c.scan_options;
    const bool adjusted = !reports.empty() && !reports[0].p_adjusted.empty();
    std::string t = "{\"version\": " + json_string(NPGC_VERSION_STRING) + ", \"table\": " + json_string(table) +
                    ", \"columns\": [";
    for (std::size_t i = 0; i < columns.size(); ++i) t += (i ? ", " : "") + json_string(columns[i].name);
    t += "], \"seed\": " + std::to_string(seed);
    t += ", \"options\": {\"replicates\": " + std::to_string(o.replicates) +
         ", \"max_lag\": " + std::to_string(o.max_lag) + ", \"epsilon\": " + json_real(o.epsilon) +
         ", \"restart_probability\": " + json_real(o.restart_probability) +
         ", \"stop_after\": " + std::to_string(o.stop_after) +
         ", \"transform\": " + json_string(transform_name(o.transform)) +
         ", \"null\": " + json_string(null_name(o.null)) + "}";
    // Both keys are absent, not null, when nothing was adjusted; the same holds for p_adjusted in
    // each object.
    if (adjusted)
        t += std::string(", \"adjustment\": ") + json_string(adjustment_spelling(reports[0].adjusted_by)) +
             ", \"tests\": " + std::to_string(reports[0].tests);
    t += ", \"lags\": [";
    // Declared outside the loop over the pairs, because the comma is also needed between the last
    // lag of one pair and the first lag of the next.
    bool first_object = true;
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const report_input &report = reports[k];
        for (std::size_t i = 0; i < results[k].lags.size(); ++i) {
            const lag_result &l = results[k].lags[i];
            t += first_object ? "\n  " : ",\n  ";
            first_object = false;
            // At lag 0 this holds the reverse direction, but it is not used: null is written in
            // its place below.
            const std::string direction = l.lag < 0 ? report.first_name + " -> " + report.second_name
                                                    : report.second_name + " -> " + report.first_name;
            t += "{\"first\": " + json_string(report.first_name) + ", \"second\": " +
                 json_string(report.second_name) + ", \"n\": " + std::to_string(report.n) +
                 ", \"seed\": " + std::to_string(report.seed) +
                 ", \"null\": " + json_string(null_name(results[k].null)) + ", \"lag\": " + std::to_string(l.lag) +
                 ", \"direction\": " + (l.lag == 0 ? std::string("null") : json_string(direction)) +
                 ", \"statistic\": " + json_number(l.statistic) + ", \"p_value\": " + json_number(l.p_value) +
                 (adjusted ? ", \"p_adjusted\": " + json_number(report.p_adjusted[i]) : std::string()) +
                 ", \"defined_replicates\": " + std::to_string(l.defined_replicates) +
                 ", \"replicates_used\": " + std::to_string(l.replicates_used) + "}";
        }
    }
    return t + "\n]}\n";
}

}  // namespace

// Does the whole --all-pairs run and returns the exit status. c.operands must hold the table's
// name. Messages and progress go to err; out is written only by the last statement, so a run that
// fails earlier leaves no partial result there.
int run_all_pairs(const command &c, std::FILE *in, std::FILE *out, std::FILE *err) {
    const std::string &operand = c.operands[0];
    const std::string name = message_name(operand);
    const table_request &request = c.columns;
    table_records table;
    {
        input_file f;
        std::string reason;
        if (!open_input(operand, in, &f, &reason)) return failure(err, name + ": " + reason);
        // Cleared so that a value left by an earlier call is not taken for an error of this read.
        errno = 0;
        if (!read_table_records(f.file, request, &table, &reason))
            return failure(err, name + (reason.rfind("line ", 0) == 0 ? ", " : ": ") + reason);
    }
    const auto &rows = table.fields;
    // Classifies a cell and throws its value away; the numbers themselves are stored later, once
    // the columns are settled.
    const auto kind = [&](const std::string &text) {
        double ignored;
        return read_table_cell(text, request.decimal_comma, &ignored);
    };

    // Line 1 names the columns when asked, when a column is named, or when a
    // cell of it that is not a number stands above a number.
    bool named = false;
    for (const std::string &column : c.column_list) named = named || !is_digit_text(column);
    bool header = request.header == header_rule::present || named;
    if (request.header == header_rule::automatic && !named && rows.size() > 1) {
        for (std::size_t i = 0; i < rows[0].size() && i < rows[1].size(); ++i)
            if (kind(rows[0][i]) == cell_kind::not_a_number && kind(rows[1][i]) == cell_kind::number)
                header = true;
    }
    std::vector<std::string> head;
    if (header) {
        // A copy, since a blank name may be put in front. With "egg,hen" above "a,5,6" head
        // becomes "", "egg", "hen", so that egg is column 2, where its numbers stand.
        head = rows[0];
        // A header one cell shorter than the rows: row names first, as R's
        // write.table writes them, without a header cell.
        if (rows.size() > 1 && rows[1].size() == head.size() + 1 &&
            (table.quoted[1][0] || kind(rows[1][0]) == cell_kind::not_a_number))
            head.insert(head.begin(), std::string());
    }
    const std::size_t first_row = header ? 1 : 0;
    // Taken after the blank name may have been added, so it counts the row names too. Without a
    // header the first row sets the width, which needs at least one record in the table.
    const std::size_t width = header ? head.size() : rows[0].size();
    const long long line_1 = table.lines[0];
    for (std::size_t r = first_row; r < rows.size(); ++r) {
        // Unquoted empty cells beyond the width are ignored: at width 3, "1,2,3,," has five cells
        // and passes. A quoted empty cell still counts. Rows that are too short pass here, and the
        // cells they lack are treated as missing later.
        std::size_t used = rows[r].size();
        while (used > width && !table.quoted[r][used - 1] && rows[r][used - 1].empty()) --used;
        if (used > width)
            return failure(err, name + ", line " + std::to_string(table.lines[r]) + " has " +
                                    std::to_string(used) + " cells, more than " +
                                    (header ? "the header's " : "line " + std::to_string(line_1) + "'s ") +
                                    std::to_string(width));
    }

    // The columns asked for, in their order.
    std::vector<int> chosen;
    // Without a list every column is a candidate, and those without numbers are left out further
    // down.
    if (c.column_list.empty()) {
        for (std::size_t i = 0; i < width; ++i) chosen.push_back(static_cast<int>(i));
    } else {
        for (const std::string &column : c.column_list) {
            if (is_digit_text(column)) {
                const long long number = parse_column_number(column);
                if (number > static_cast<long long>(width))
                    return failure(err, name + ", line " + std::to_string(line_1) + " has " +
                                            std::to_string(width) + (width == 1 ? " column" : " columns") +
                                            "; there is no column " + column);
                // Users count columns from 1, the table's rows are indexed from 0.
                chosen.push_back(static_cast<int>(number - 1));
                continue;
            }
            int found = -1;
            // Goes on after a match, because a second column of the same name makes the request
            // ambiguous and is refused rather than settled by position.
            for (std::size_t i = 0; i < head.size(); ++i) {
                if (head[i] != column) continue;
                if (found >= 0)
                    return failure(err, name + ", line " + std::to_string(line_1) + ": two columns are named " +
                                            quoted_name(column) + "; give a column number instead");
                found = static_cast<int>(i);
            }
            if (found < 0) {
                std::string names;
                // At most 20 names are listed, to keep the message readable for a wide table.
                for (std::size_t i = 0; i < head.size() && i < 20; ++i) names += (i ? ", " : "") + shown_name(head[i]);
                if (head.size() > 20) names += ", ...";
                return failure(err, name + ", line " + std::to_string(line_1) + " names no column " +
                                        quoted_name(column) + " (its columns: " + names + ")");
            }
            chosen.push_back(found);
        }
        // Compares the resolved positions rather than the spellings, so "2,egg" is refused when
        // egg is column 2. Each list entry has added exactly one position, so the same i and j
        // index column_list.
        for (std::size_t i = 0; i < chosen.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (chosen[i] == chosen[j])
                    return failure(err, name + ": --columns " + shown(c.column_list[j] + "," + c.column_list[i]) +
                                            " names one column twice: " + SAME_SERIES);
    }

    // The columns that hold numbers: a column whose first cell that is not
    // missing is not a number is left out, once, by name.
    std::vector<column_data> columns;
    for (const int index : chosen) {
        column_data column;
        column.index = index;
        // An empty header cell, such as the one added above row names, counts as no name: the
        // column is then called by its number, from 1.
        const std::string header_name = header && index < static_cast<int>(head.size()) ? head[index] : "";
        column.header_named = !header_name.empty();
        column.name = column.header_named ? header_name : "column " + std::to_string(index + 1);
        std::size_t r = first_row;
        // Finds the first row that has a value in this column; a row too short to reach it counts
        // as missing.
        while (r < rows.size() && (index >= static_cast<int>(rows[r].size()) ||
                                   kind(rows[r][index]) == cell_kind::missing))
            ++r;
        // A column of missing cells only is left out with a warning, not an error, even when it
        // was asked for by name.
        if (r == rows.size()) {
            warn(err, c, column_words(column) + " of " + name + " is left out: it holds no values");
            continue;
        }
        // Only the first value decides. A first value that is too large keeps the column in, and
        // the loading loop below then refuses it with its line; the same happens to text further
        // down a column of numbers.
        if (kind(rows[r][index]) == cell_kind::not_a_number) {
            const std::string &text = rows[r][index];
            warn(err, c, column_words(column) + " of " + name + " is left out: its first value, '" +
                             shown_token(text.substr(0, 40)) + (text.size() > 40 ? "..." : "") + "' on line " +
                             std::to_string(table.lines[r]) + ", is not a number");
            continue;
        }
        columns.push_back(std::move(column));
    }
    if (columns.size() < 2)
        return failure(err, name + ": " + (columns.empty() ? std::string("no column") : "only one column") +
                                " of it holds numbers; --all-pairs needs two or more");

    // Every value, row by row; a missing cell is refused unless
    // --drop-missing drops it pair by pair.
    for (std::size_t r = first_row; r < rows.size(); ++r) {
        const long long line = table.lines[r];
        for (column_data &column : columns) {
            // A row may end before this column. The cell is then read as empty text, and present
            // lets the message say that there is no cell rather than an empty one.
            const bool present = column.index < static_cast<int>(rows[r].size());
            const std::string text = present ? rows[r][column.index] : std::string();
            double value = 0.0;
            const cell_kind k = read_table_cell(text, request.decimal_comma, &value);
            const std::string where = name + ", line " + std::to_string(line) + ", column " +
                                      (column.header_named ? shown_name(column.name) : std::to_string(column.index + 1)) +
                                      ": ";
            if (k == cell_kind::missing) {
                if (!request.drop_missing)
                    return failure(err, where +
                                            (!present ? "no cell (the line has " + std::to_string(rows[r].size()) +
                                                            (rows[r].size() == 1 ? " column)" : " columns)")
                                             : text.empty() ? std::string("empty cell")
                                                            : "missing value '" + shown_token(text) + "'") +
                                            "; give --drop-missing to drop the rows with a missing cell");
                // The placeholder and its flag keep the rows aligned across the columns; skipping
                // the cell would shift every later value against its partners.
                column.values.push_back(0.0);
                column.missing.push_back(1);
                continue;
            }
            // In a column already accepted as numeric a bad cell stops the run, and --drop-missing
            // does not excuse it.
            if (k != cell_kind::number)
                return failure(err, where + "'" + shown_token(text.substr(0, 40)) + (text.size() > 40 ? "..." : "") +
                                        (k == cell_kind::too_large ? "' is too large for a double"
                                                                   : "' is not a number" +
                                                                         table_cell_hint(text, request.decimal_comma)));
            column.values.push_back(value);
            column.missing.push_back(0);
        }
    }

    // The pairs (1,2), (1,3), ..., (2,3), ..., each with its own rows.
    std::vector<pair_data> pairs;
    // n columns make n (n - 1) / 2 pairs, so 4 columns make 6. The order matters beyond the
    // display, as a pair's position sets its seed.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = i + 1; j < columns.size(); ++j) {
            pair_data p;
            p.first = static_cast<int>(i);
            p.second = static_cast<int>(j);
            for (std::size_t r = 0; r < columns[i].values.size(); ++r) {
                // A gap costs a row only in the pairs that use the column, so n may differ from
                // pair to pair.
                if (columns[i].missing[r] || columns[j].missing[r]) {
                    // The old count is 0 only at the first drop, which is when the line is
                    // recorded. Entry r was loaded from table row first_row + r.
                    if (p.dropped++ == 0) p.first_dropped_line = table.lines[first_row + r];
                    continue;
                }
                p.x.push_back(columns[i].values[r]);
                p.y.push_back(columns[j].values[r]);
                // Kept beside the values because, after drops, a position in x no longer tells the
                // table line.
                p.lines.push_back(table.lines[first_row + r]);
            }
            pairs.push_back(std::move(p));
        }
    }
    for (const pair_data &p : pairs)
        if (p.dropped > 0)
            std::fputs(("npgc: " + name + ", " + pair_name(columns, p) + ": dropped " + std::to_string(p.dropped) +
                        (p.dropped == 1 ? " row" : " rows") + " with a missing cell (the first on line " +
                        std::to_string(p.first_dropped_line) + ")\n")
                           .c_str(),
                       err);

    // One base seed serves the whole run. The outputs print it, so a run with a random seed can be
    // repeated by giving that seed.
    const std::int32_t seed = c.seed_given ? c.seed : random_seed();
    std::vector<pair_input> inputs;
    std::vector<report_input> reports;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const pair_data &p = pairs[k];
        // Added in 64 bits, since a seed near the top of the 32-bit range would overflow with k;
        // wrap_seed then brings the sum back to 32 bits.
        const std::int32_t pair_seed = wrap_seed(static_cast<std::int64_t>(seed) + static_cast<std::int64_t>(k));
        inputs.push_back(pair_input{p.x, p.y, pair_seed});
        report_input report;
        // reports is filled in the order of inputs, and the names are copied from the columns, so
        // a nameless column appears in the output as "column N".
        report.inputs = {operand, columns[p.first].name, columns[p.second].name};
        report.first_name = columns[p.first].name;
        report.second_name = columns[p.second].name;
        report.n = p.x.size();
        report.seed = pair_seed;
        report.scan_options = c.scan_options;
        reports.push_back(std::move(report));
    }

    std::vector<result> results;
    try {
        // A single scanner, with its thread setting, serves all the pairs.
        scanner pool(c.scan_options.threads);
        // Under the automatic rule progress shows only on a terminal and after PROGRESS_DELAY;
        // under the always rule it shows without delay wherever err leads.
        const bool automatic = c.progress == progress_rule::automatic && is_terminal(err);
        const bool shown_line = c.progress == progress_rule::always || automatic;
        progress_line line(err, shown_line,
                           automatic ? std::chrono::steady_clock::duration(PROGRESS_DELAY)
                                     : std::chrono::steady_clock::duration::zero());
        line.pairs = static_cast<int>(pairs.size());
        options opts = c.scan_options;
        // The callback holds a reference to line, so line has to outlive the scan; it is declared
        // before opts and lives to the end of the try block.
        if (shown_line) opts.progress = [&line](const progress_info &info) { return line.update(info); };
        // The results are used from here on as if in the order of inputs, results[k] being pair k.
        results = pool.scan_many(inputs, opts);
    } catch (const error &e) {
        wording w;
        if (!e.option.empty()) w.option = option_spelling(e.option);
        // An error that belongs to no pair is reported without the table's columns or lines.
        if (e.pair < 0 || e.pair >= static_cast<std::ptrdiff_t>(pairs.size())) return failure(err, describe(e, w));
        const pair_data &p = pairs[static_cast<std::size_t>(e.pair)];
        w.first = column_words(columns[p.first]);
        w.second = column_words(columns[p.second]);
        if (e.index >= 0 && e.index < static_cast<std::ptrdiff_t>(p.lines.size()))
            w.position = "line " + std::to_string(p.lines[static_cast<std::size_t>(e.index)]);
        return failure(err, name + ", " + pair_name(columns, p) + ": " + describe(e, w));
    } catch (const std::bad_alloc &) {
        return failure(err, "not enough memory for the scan");
    }

    // A pair whose epsilon tests nothing, and a column that does not look
    // stationary, once, whatever pairs it is in.
    command named_columns = c;
    named_columns.table = true;  // the warnings then name the table's columns
    // One flag for each tested column, since a column is in several pairs and would otherwise be
    // warned of again in each.
    std::vector<char> warned(columns.size(), 0);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        warn_of_epsilon(err, c, reports[k], results[k]);
        // A copy, so that blanking a statistic silences a warning without changing the result that
        // is printed.
        result levels = results[k];
        double *kpss[2] = {&levels.kpss_first, &levels.kpss_second};
        const int sides[2] = {pairs[k].first, pairs[k].second};
        for (int s = 0; s < 2; ++s) {
            // A column already warned of gets NaN, which is not above any threshold. At the first
            // high value the flag is set but the value stays in levels, so warn_of_levels still
            // sees it this once.
            if (warned[sides[s]]) *kpss[s] = std::numeric_limits<double>::quiet_NaN();
            if (*kpss[s] > KPSS_CRITICAL_1_PERCENT) warned[sides[s]] = 1;
        }
        warn_of_levels(err, named_columns, reports[k], levels);
        warn_of_null(err, named_columns, reports[k], results[k]);
    }

    // Read only when adjustment_of returns true; otherwise the reports keep p_adjusted empty and
    // the formatters leave that column out.
    adjustment a;
    if (adjustment_of(c, &a)) {
        std::vector<report_input *> pointers;
        // Pointers into reports, which must not grow while they are in use. Their order matches
        // results, as adjust_reports needs.
        for (report_input &report : reports) pointers.push_back(&report);
        adjust_reports(c, a, results, pointers, err);
    }
    std::string text;
    // The whole output is built in memory first, and any format other than CSV or JSON gives the
    // text table.
    switch (c.format) {
        case output_format::csv: text = csv_all_pairs(reports, results); break;
        case output_format::json: text = json_all_pairs(c, operand, columns, reports, results, seed); break;
        default: text = text_all_pairs(c, operand, columns, pairs, reports, results, seed); break;
    }
    return write_output(out, err, text);
}

}  // namespace npgc::cli
