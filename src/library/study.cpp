// A study: the pairs of a table's columns, every pair through one scanner,
// the family of their tests adjusted together, and the notices on them.
#include <cmath>
#include <string>
#include <vector>

#include "library/study_notices.h"
#include "library/threads.h"

namespace npgc {

namespace {

bool holds_a_value(std::span<const double> values) {
    for (const double x : values)
        if (!std::isnan(x)) return true;
    return false;
}

}  // namespace

study_result run_study(scanner &s, std::span<const named_pair> pairs, const options &opts,
                       std::optional<adjustment> a) {
    // Refusals that are no pair's: before any pair's, and before any work.
    check(opts);
    if (a.has_value()) adjust_p_values({}, *a);
    std::vector<result> results;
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
    if (results.size() != pairs.size()) throw option_error("results", std::to_string(results.size()));
    study_result study;
    study.results = std::move(results);
    // The family: every tested lag of every pair, in order; those with a
    // p-value count.
    std::vector<double> p;
    for (const result &r : study.results)
        for (const lag_result &l : r.lags)
            if (l.lag != 0) p.push_back(l.p_value);
    for (const double x : p) study.family += std::isnan(x) ? 0 : 1;
    if (a.has_value()) {
        const std::vector<double> adjusted = adjust_p_values(p, *a);
        std::size_t next = 0;
        study.p_adjusted.reserve(study.results.size());
        for (const result &r : study.results) {
            std::vector<double> lags(r.lags.size(), std::numeric_limits<double>::quiet_NaN());
            for (std::size_t j = 0; j < r.lags.size(); ++j)
                if (r.lags[j].lag != 0) lags[j] = adjusted[next++];
            study.p_adjusted.push_back(std::move(lags));
        }
    }
    study.notices = detail::study_notices(pairs, study.results, opts, a, study.family);
    return study;
}

study_result run_study(std::span<const named_pair> pairs, const options &opts, std::optional<adjustment> a) {
    check(opts);
    // A study of one pair runs on the threads npgc::scan would take for it;
    // more pairs on every CPU the process may use.
    int threads = opts.threads;
    if (threads == 0 && pairs.size() == 1) {
        const std::size_t n = pairs[0].x.size() < pairs[0].y.size() ? pairs[0].x.size() : pairs[0].y.size();
        threads = detail::scan_threads(static_cast<int>(n < SERIES_LENGTH_MAX ? n : SERIES_LENGTH_MAX), 0);
    }
    scanner s(threads);
    return run_study(s, pairs, opts, a);
}

column_pairs pairs_of_columns(std::span<const named_column> columns, std::int32_t seed, bool drop_missing) {
    column_pairs out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const named_column &column = columns[i];
        const bool not_numbers = !column.not_a_number.empty();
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
            p.seed = wrap_seed(static_cast<std::int64_t>(seed) + static_cast<std::int64_t>(k));
            p.first_column = out.kept[i];
            p.second_column = out.kept[j];
            out.pairs.push_back(std::move(p));
            out.rows.emplace_back();
            stored.push_back(-1);
            if (!drop_missing || a.values.size() != b.values.size()) continue;
            std::ptrdiff_t dropped = 0, first_dropped = -1;
            for (std::size_t r = 0; r < a.values.size(); ++r) {
                if (!std::isnan(a.values[r]) && !std::isnan(b.values[r])) continue;
                if (dropped++ == 0) first_dropped = static_cast<std::ptrdiff_t>(r);
            }
            if (dropped == 0) continue;
            std::vector<double> x, y;
            std::vector<std::ptrdiff_t> &rows = out.rows.back();
            for (std::size_t r = 0; r < a.values.size(); ++r) {
                if (std::isnan(a.values[r]) || std::isnan(b.values[r])) continue;
                x.push_back(a.values[r]);
                y.push_back(b.values[r]);
                rows.push_back(static_cast<std::ptrdiff_t>(r));
            }
            stored.back() = static_cast<std::ptrdiff_t>(out.storage.size());
            out.storage.push_back(std::move(x));
            out.storage.push_back(std::move(y));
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
        out.pairs[k].x = out.storage[static_cast<std::size_t>(stored[k])];
        out.pairs[k].y = out.storage[static_cast<std::size_t>(stored[k]) + 1];
    }
    return out;
}

}  // namespace npgc
