// A study: the pairs of a table's columns, every pair through one scanner,
// the family of their tests adjusted together, and the notices on them.
#include <cmath>
#include <string>
#include <vector>

#include "library/study_notices.h"
#include "library/threads.h"

namespace npgc {

namespace {

// An empty column gives false, just as one holding nothing but NaN does, so pairs_of_columns
// leaves both out with the reason no_values.
bool holds_a_value(std::span<const double> values) {
    for (const double x : values)
        if (!std::isnan(x)) return true;
    return false;
}

// The facts are wrapped twice: a temporary error with no message lets describe word the text from
// them, and the error thrown carries both the facts and that text.
[[noreturn]] void bad_conditions(const std::string &value, const std::string &range) {
    error_facts f;
    f.kind = error_kind::bad_option;
    f.option = "conditions";
    f.value = value;
    f.range = range;
    throw error(f, describe(error(f, std::string())));
}

}  // namespace

study_result run_study(scanner &s, std::span<const named_pair> pairs, const options &opts,
                       std::optional<adjustment> a) {
    // Refusals that are no pair's: before any pair's, and before any work.
    check(opts);
    // Run on an empty family with its result discarded, this call matters only for what it throws,
    // so an adjustment it refuses is refused before the scan instead of after it.
    if (a.has_value()) adjust_p_values({}, *a);
    std::vector<result> results;
    // With no pairs the scanner is not called; the empty results still match the empty pairs in
    // study_of_results.
    if (!pairs.empty()) {
        std::vector<pair_input> inputs;
        inputs.reserve(pairs.size());
        for (const named_pair &p : pairs) inputs.push_back(pair_input{p.x, p.y, p.seed, p.conditions});
        results = s.scan_many(inputs, opts);
    }
    return study_of_results(pairs, opts, std::move(results), a);
}

study_result study_of_results(std::span<const named_pair> pairs, const options &opts, std::vector<result> results,
                              std::optional<adjustment> a) {
    check(opts);
    if (a.has_value()) adjust_p_values({}, *a);
    // results[i] is read as the result of pairs[i], so the counts must agree.
    if (results.size() != pairs.size()) throw option_error("results", std::to_string(results.size()));
    study_result study;
    study.results = std::move(results);
    // The family: every tested lag of every pair, in order; those with a
    // p-value count.
    std::vector<double> p;
    // The adjusted values are handed back below by walking the results in this same order. With
    // lags -1, 0, 1 in each of two results, p holds four entries, and the second result's lag -1
    // is p[2].
    for (const result &r : study.results)
        for (const lag_result &l : r.lags)
            if (l.lag != 0) p.push_back(l.p_value);
    // A NaN p-value is left out of the count but keeps its place in p, so the positions still line
    // up with the lags.
    for (const double x : p) study.family += std::isnan(x) ? 0 : 1;
    if (a.has_value()) {
        const std::vector<double> adjusted = adjust_p_values(p, *a);
        std::size_t next = 0;
        study.p_adjusted.reserve(study.results.size());
        for (const result &r : study.results) {
            // Each row is as long as its result's lags, and lag 0 keeps the NaN it starts with
            // because it has no entry in adjusted. The cursor next runs on across results and must
            // not be reset for each one.
            std::vector<double> lags(r.lags.size(), std::numeric_limits<double>::quiet_NaN());
            for (std::size_t j = 0; j < r.lags.size(); ++j)
                if (r.lags[j].lag != 0) lags[j] = adjusted[next++];
            study.p_adjusted.push_back(std::move(lags));
        }
    }
    // Read from study.results, since results was moved from above.
    study.notices = detail::study_notices(pairs, study.results, opts, a, study.family);
    return study;
}

study_result run_study(std::span<const named_pair> pairs, const options &opts, std::optional<adjustment> a) {
    check(opts);
    // A study of one pair runs on the threads npgc::scan would take for it;
    // more pairs on every CPU the process may use.
    int threads = opts.threads;
    if (threads == 0 && pairs.size() == 1) {
        // The shorter series sets the length, and it is capped at SERIES_LENGTH_MAX while still a
        // size_t, so the cast to int cannot lose a huge length.
        const std::size_t n = pairs[0].x.size() < pairs[0].y.size() ? pairs[0].x.size() : pairs[0].y.size();
        threads = detail::scan_threads(static_cast<int>(n < SERIES_LENGTH_MAX ? n : SERIES_LENGTH_MAX), 0);
    }
    scanner s(threads);
    return run_study(s, pairs, opts, a);
}

// The pairs hold views, not copies: where no row is dropped they point at the columns' own values,
// which must then outlive the result, and otherwise into out.storage.
column_pairs pairs_of_columns(std::span<const named_column> columns, std::int32_t seed, bool drop_missing,
                              std::span<const int> conditions, bool every_column) {
    if (conditions.size() > static_cast<std::size_t>(CONDITIONS_MAX))
        bad_conditions(std::to_string(conditions.size()), "at most " + std::to_string(CONDITIONS_MAX));
    std::vector<bool> conditioning(columns.size(), false);
    for (const int c : conditions) {
        // The range tests come first because the last one indexes with c. The flag set below
        // catches repeats: conditions {2, 2} are refused at the second 2.
        if (c < 0 || static_cast<std::size_t>(c) >= columns.size() || conditioning[static_cast<std::size_t>(c)])
            bad_conditions(std::to_string(c), "distinct columns of the table");
        conditioning[static_cast<std::size_t>(c)] = true;
    }
    column_pairs out;
    // A conditioning column is named by the caller, so it is never judged
    // a time or an index.
    std::vector<notice> not_series;
    if (every_column)
        for (notice &n : columns_not_series(columns))
            if (!conditioning[static_cast<std::size_t>(n.column)]) not_series.push_back(std::move(n));
    std::size_t next_not_series = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const named_column &column = columns[i];
        if (conditioning[i]) continue;
        const bool not_numbers = !column.not_a_number.empty();
        // One cursor walks not_series beside the columns, so its entries must come in ascending
        // column order. Conditioning columns were filtered out of it above; one left in would
        // never be matched, because the loop skips those columns, and the cursor would stay stuck
        // on it.
        if (next_not_series < not_series.size() && not_series[next_not_series].column == static_cast<int>(i)) {
            out.notices.push_back(not_series[next_not_series++]);
            continue;
        }
        if (!not_numbers && holds_a_value(column.values)) {
            out.kept.push_back(static_cast<int>(i));
            continue;
        }
        notice n;
        n.kind = notice_kind::column_left_out;
        n.column = static_cast<int>(i);
        n.first = column.name;
        n.reason = not_numbers ? left_out_reason::not_numbers : left_out_reason::no_values;
        if (not_numbers) {
            n.text = column.not_a_number;
            n.row = column.not_a_number_row;
        }
        out.notices.push_back(std::move(n));
    }
    // Where each pair's own values are: an index into storage, or -1 for
    // the columns' own.
    std::vector<std::ptrdiff_t> stored;
    // Each unordered pair is taken once: kept columns 0, 1, 2 give (0,1), (0,2), (1,2) as pairs 0,
    // 1, 2.
    for (std::size_t i = 0; i < out.kept.size(); ++i) {
        for (std::size_t j = i + 1; j < out.kept.size(); ++j) {
            const named_column &a = columns[static_cast<std::size_t>(out.kept[i])];
            const named_column &b = columns[static_cast<std::size_t>(out.kept[j])];
            const std::size_t k = out.pairs.size();
            named_pair p;
            p.first = a.name;
            p.second = b.name;
            p.x = a.values;
            p.y = b.values;
            // The sum is made in 64 bits, so a seed near the 32-bit limit does not overflow before
            // wrap_seed. From seed 10, pair 2 gets 12.
            p.seed = wrap_seed(static_cast<std::int64_t>(seed) + static_cast<std::int64_t>(k));
            p.first_column = out.kept[i];
            p.second_column = out.kept[j];
            // The pair's columns: its two, then its conditions.
            std::vector<std::span<const double>> all = {a.values, b.values};
            for (const int c : conditions) {
                const named_column &z = columns[static_cast<std::size_t>(c)];
                p.conditions.push_back(z.values);
                p.condition_names.push_back(z.name);
                all.push_back(z.values);
            }
            out.pairs.push_back(std::move(p));
            // pairs, rows and stored grow together, so k indexes all three. An empty rows entry
            // goes with a pair that had no rows dropped.
            out.rows.emplace_back();
            stored.push_back(-1);
            bool same_length = true;
            for (const std::span<const double> values : all) same_length = same_length && values.size() == a.values.size();
            // missing() reads every series at the same row, so it needs equal lengths. A pair of
            // unequal lengths keeps its values as they are and gets no notice.
            if (!drop_missing || !same_length) continue;
            const auto missing = [&all](std::size_t r) {
                for (const std::span<const double> values : all)
                    if (std::isnan(values[r])) return true;
                return false;
            };
            std::ptrdiff_t dropped = 0, first_dropped = -1;
            for (std::size_t r = 0; r < a.values.size(); ++r) {
                if (!missing(r)) continue;
                if (dropped++ == 0) first_dropped = static_cast<std::ptrdiff_t>(r);
            }
            if (dropped == 0) continue;
            std::vector<std::vector<double>> kept_values(all.size());
            std::vector<std::ptrdiff_t> &rows = out.rows.back();
            // A row goes from all the series at once, which keeps them aligned. For x = {1, NaN,
            // 3} and y = {4, 5, 6} the copies are {1, 3} and {4, 6}, rows is {0, 2}, and the
            // notice has dropped 1 and row 1.
            for (std::size_t r = 0; r < a.values.size(); ++r) {
                if (missing(r)) continue;
                for (std::size_t v = 0; v < all.size(); ++v) kept_values[v].push_back(all[v][r]);
                rows.push_back(static_cast<std::ptrdiff_t>(r));
            }
            // Taken before the copies are appended, so it is the index of the first series; the
            // second and then the conditions follow it, as the last loop expects.
            stored.back() = static_cast<std::ptrdiff_t>(out.storage.size());
            for (std::vector<double> &values : kept_values) out.storage.push_back(std::move(values));
            notice n;
            n.kind = notice_kind::rows_dropped;
            n.pair = static_cast<int>(k);
            n.first = a.name;
            n.second = b.name;
            n.dropped = dropped;
            n.row = first_dropped;
            out.notices.push_back(std::move(n));
        }
    }
    // The pairs' spans into storage, once it no longer grows.
    for (std::size_t k = 0; k < out.pairs.size(); ++k) {
        if (stored[k] < 0) continue;
        const auto at = static_cast<std::size_t>(stored[k]);
        named_pair &p = out.pairs[k];
        p.x = out.storage[at];
        p.y = out.storage[at + 1];
        for (std::size_t j = 0; j < p.conditions.size(); ++j) p.conditions[j] = out.storage[at + 2 + j];
    }
    return out;
}

}  // namespace npgc
