// The study layer: a table of studies held against single scans and
// adjust_p_values; each notice's condition over results made here; the
// sentences, held word for word against what the built command line prints
// for the same inputs; the pairs of a table's columns; check_lengths
// against check(); error kinds by name.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "driver/formats/formats.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/reader/table.h"
#include "driver/run.h"
#include "driver/driver.h"
#include "library/study_notices.h"
#include "npgc/npgc.h"

using namespace npgc;
using namespace npgc::fixtures;

namespace {

// NaN plays three parts in these tests: an empty cell of a column, a statistic that has no value,
// and the p-value of lag 0. It is unequal to itself, so wherever one may appear the comparison
// goes through same_bits or std::isnan, not EXPECT_EQ.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Stricter than == in one way and looser in another: 0.0 and -0.0 differ here though == calls them
// equal, while two NaNs match whatever their payload bits, though == never matches them.
bool same_bits(double a, double b) { return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b)); }

// Every field of two results, to the bit.
void expect_same_result(const result &expected, const result &got, const std::string &what) {
    // The ASSERT keeps the loop inside both vectors. It returns from this helper only, so the
    // calling test goes on with its next check after a mismatch.
    ASSERT_EQ(expected.lags.size(), got.lags.size()) << what;
    for (std::size_t i = 0; i < got.lags.size(); ++i) {
        const lag_result &e = expected.lags[i], &g = got.lags[i];
        EXPECT_EQ(e.lag, g.lag) << what;
        // A p-value or a statistic may be NaN in both results, at lag 0 for one; the bitwise
        // comparison counts that as agreement.
        EXPECT_TRUE(same_bits(e.p_value, g.p_value)) << what << ", lag " << e.lag;
        EXPECT_TRUE(same_bits(e.statistic, g.statistic)) << what << ", lag " << e.lag;
        EXPECT_EQ(e.defined_replicates, g.defined_replicates) << what << ", lag " << e.lag;
        EXPECT_EQ(e.replicates_used, g.replicates_used) << what << ", lag " << e.lag;
        EXPECT_EQ(e.has_null, g.has_null) << what << ", lag " << e.lag;
    }
    EXPECT_EQ(expected.tested_length, got.tested_length) << what;
    EXPECT_TRUE(same_bits(expected.kpss_first, got.kpss_first)) << what;
    EXPECT_TRUE(same_bits(expected.kpss_second, got.kpss_second)) << what;
    EXPECT_TRUE(same_bits(expected.correlation, got.correlation)) << what;
}

// A random walk of n steps from the run's own generator, with a drift that
// keeps its KPSS statistic well above the critical value.
std::vector<double> walk(int n, int seed) {
    std::vector<double> v = noise(n, seed);
    // Sums in place, so the loop has to run upwards: v[i - 1] is already a sum when v[i] takes it
    // in. The drift alone adds 0.05 * (n - 1), which is 9.95 by the last step of a walk of 200.
    for (int i = 1; i < n; ++i) v[i] += v[i - 1] + 0.05;
    return v;
}

// The shortest decimal that reads back as x: the command line reads back
// exactly the values the library is given here.
std::string decimal(double x) {
    // std::to_chars without a format writes the shortest text that round-trips and ends it with no
    // NUL, so the string is built from the start and the returned end pointer. A double needs at
    // most 24 characters in that form, well within 64.
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// ---- a table of columns, for the library and as a file for the tool

struct table_column {
    std::string name;
    std::vector<double> values;  // NaN: an empty cell
    std::string text;            // not empty: every cell holds this text
};

// Turns the test's table into what pairs_of_columns takes, in the same order, so an index into one
// is an index into the other. Each caller keeps the table alive for as long as it uses the
// columns.
std::vector<named_column> named_columns(const std::vector<table_column> &table) {
    std::vector<named_column> columns;
    for (const table_column &c : table) {
        named_column n;
        n.name = c.name;
        n.values = c.values;
        if (!c.text.empty()) {
            n.not_a_number = shown_token(c.text);
            n.not_a_number_row = 0;
        }
        columns.push_back(n);
    }
    return columns;
}

// The same table as named_columns gives the library, written for the tool to read. The caller
// chooses the number of rows, and a column shorter than that is filled up with empty cells.
std::string csv_text(const std::vector<table_column> &table, std::size_t rows) {
    std::string t;
    // The separator goes before each name but the first, so the header has no trailing comma; the
    // rows below follow the same rule.
    for (std::size_t j = 0; j < table.size(); ++j) t += (j ? "," : "") + table[j].name;
    t += "\n";
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 0; j < table.size(); ++j) {
            if (j) t += ",";
            const table_column &c = table[j];
            // Text wins over values, which lets a text column leave its values empty and still
            // fill all the rows. A NaN or a row past the column's end writes nothing, leaving an
            // empty cell between the commas.
            if (!c.text.empty()) t += c.text;
            else if (r < c.values.size() && !std::isnan(c.values[r])) t += decimal(c.values[r]);
        }
        t += "\n";
    }
    return t;
}

// One value to a line, each line ended by a newline. There is no form for a missing value here, so
// the series passed in are complete.
std::string series_text(const std::vector<double> &v) {
    std::string t;
    for (double x : v) t += decimal(x) + "\n";
    return t;
}

// ---- the command line's words, as its warnings name things today

// An option as the command line spells it.
std::string cli_option(const std::string &name, const std::string &value) {
    // An empty value means the sentence names the option alone, such as one to be raised or
    // lowered. Otherwise the value follows after a space, as a user would type it.
    const std::string spelt = cli::option_spelling(name);
    return value.empty() ? spelt : spelt + " " + value;
}

// The notices of two files, named as the command line names them.
notice_wording file_wording(const std::string &first, const std::string &second) {
    // Two forms of each name are filled in. first and second name the series in the body of a
    // sentence, while first_name and second_name are the ones set around an arrow, as in 'SMI' ->
    // 'DAX'.
    notice_wording w;
    w.first = cli::message_name(first);
    w.second = cli::message_name(second);
    w.first_name = shown(first);
    w.second_name = shown(second);
    w.option = cli_option;
    return w;
}

// A table's column in a warning: "t.csv column a" ("t.csv column 3" without a header).
std::string column_subject(const std::string &table, const std::string &column) {
    // rfind with position 0 can match only at the start, so this asks whether the name begins with
    // "column ". Without that test an unnamed third column would come out as "t.csv column column
    // 3".
    return cli::message_name(table) + (column.rfind("column ", 0) == 0 ? " " : " column ") + shown_name(column);
}

// The lines the command line writes on standard error for a study of a
// table: its notices in order, each worded for the table.
std::string table_lines(const std::string &table, const std::vector<notice> &notices) {
    std::string lines;
    // The wording is made afresh for each notice, so names set for one notice cannot show up in
    // the sentence of the next.
    for (const notice &n : notices) {
        notice_wording w;
        w.option = cli_option;
        w.position = "line " + std::to_string(n.row + 2);  // line 1 is the header
        // This kind concerns a single column, so only n.first is used, and the table is named
        // after the column rather than before it.
        if (n.kind == notice_kind::column_left_out) {
            w.first = "column " + shown_name(n.first) + " of " + cli::message_name(table);
            lines += "npgc: warning: " + describe(n, w) + "\n";
            continue;
        }
        // Dropped rows are reported without the word "warning", and the prefix already names the
        // table and both columns. The sentence itself then needs only the position from the
        // wording.
        if (n.kind == notice_kind::rows_dropped) {
            lines += "npgc: " + cli::message_name(table) + ", columns " + shown_name(n.first) + " and " +
                     shown_name(n.second) + ": " + describe(n, w) + "\n";
            continue;
        }
        // The remaining kinds share one form. too_few_replicates comes through here as well,
        // although it belongs to the whole study and its pair is -1.
        w.first = column_subject(table, n.first);
        w.second = column_subject(table, n.second);
        w.first_name = shown(n.first);
        w.second_name = shown(n.second);
        lines += "npgc: warning: " + describe(n, w) + "\n";
    }
    return lines;
}

// Two files have no columns to leave out and no rows dropped between them, so each notice is
// worded as a warning and needs none of table_lines' branches.
std::string file_lines(const std::string &first, const std::string &second, const std::vector<notice> &notices) {
    std::string lines;
    for (const notice &n : notices) lines += "npgc: warning: " + describe(n, file_wording(first, second)) + "\n";
    return lines;
}

// Keeps order and repeats, so comparing the result with an expected list checks how many notices
// there are and in which order, not just which kinds occur.
std::vector<notice_kind> kinds_of(const std::vector<notice> &notices) {
    std::vector<notice_kind> kinds;
    for (const notice &n : notices) kinds.push_back(n.kind);
    return kinds;
}

// The csv the tool writes, as rows of named fields (no field here is quoted).
std::vector<std::map<std::string, std::string>> csv_rows(const std::string &text) {
    std::vector<std::vector<std::string>> lines;
    std::size_t start = 0;
    // Only text ended by a newline becomes a line; anything after the last newline is ignored. The
    // increment uses the end found by the condition, so start is always the character after a
    // newline.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> fields;
        const std::string line = text.substr(start, end - start);
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
            fields.push_back(line.substr(from, comma - from));
        // What follows the last comma is a field too, even when empty. The line "1,0.5," therefore
        // gives three fields, the last one "", and an empty p-value in the last column is not
        // lost.
        fields.push_back(line.substr(from));
        lines.push_back(fields);
    }
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::map<std::string, std::string> row;
        // A row shorter than the header simply lacks the later names. The at() calls in
        // expect_csv_matches then throw, which fails the test instead of comparing against an
        // invented empty value.
        for (std::size_t j = 0; j < lines[0].size() && j < lines[i].size(); ++j) row[lines[0][j]] = lines[i][j];
        rows.push_back(row);
    }
    return rows;
}

double csv_value(const std::string &field) {
    // The csv leaves the field of an undefined p-value empty, so it has to become NaN before
    // same_bits can match it with the library's.
    if (field.empty()) return NaN;
    return std::strtod(field.c_str(), nullptr);  // libc++ 14 has no from_chars for doubles
}

// The tool's csv against the study, row by row: seeds, p-values and, where
// adjusted, the adjusted p-values, to the bit.
void expect_csv_matches(const std::string &csv, const study_result &study, const std::string &what) {
    // One row counter runs through all pairs and all their lags, so the csv must list pair 0's
    // lags first, then pair 1's, and so on, in the order of study.results. Nothing is looked up by
    // name, and a swapped pair shows as wrong values.
    const auto rows = csv_rows(csv);
    std::size_t row = 0;
    for (std::size_t k = 0; k < study.results.size(); ++k) {
        for (std::size_t i = 0; i < study.results[k].lags.size(); ++i, ++row) {
            // Stops before indexing past the end when the csv has too few rows. Too many rows are
            // caught by the count after the loops.
            ASSERT_LT(row, rows.size()) << what;
            const auto &fields = rows[row];
            const lag_result &l = study.results[k].lags[i];
            EXPECT_EQ(fields.at("lag"), std::to_string(l.lag)) << what;
            EXPECT_TRUE(same_bits(csv_value(fields.at("p_value")), l.p_value)) << what << ", row " << row;
            // Without an adjustment the study's p_adjusted is empty and must not be indexed, so
            // the csv's adjusted column is looked at only when there is one.
            if (!study.p_adjusted.empty()) {
                EXPECT_TRUE(same_bits(csv_value(fields.at("p_adjusted")), study.p_adjusted[k][i]))
                    << what << ", row " << row;
            }
        }
    }
    // After the loops row equals the number of lag results in the study. A csv with further rows
    // would have passed all the checks above and fails only here.
    EXPECT_EQ(row, rows.size()) << what;
}

// The premise of a comparison with today's command line: no notice of the
// two kinds it does not know yet.
void expect_only_todays_kinds(const std::vector<notice> &notices, const std::string &what) {
    for (const notice &n : notices) {
        // This kind depends on the data, so a case that raises it by chance needs other noise
        // seeds; the message says so to whoever meets it.
        EXPECT_NE(n.kind, notice_kind::persistent_comovement) << what << ": pick other inputs";
        EXPECT_NE(n.kind, notice_kind::no_null) << what;
    }
}

// ---------------------------------------------------------------- studies against scans

struct study_case {
    // Shown through SCOPED_TRACE, so a failure deep in the shared loop tells which case it belongs
    // to.
    const char *name;
    std::vector<table_column> table;
    options opts;
    // With nullopt the study must return no adjusted p-values at all, rather than a copy of the
    // plain ones.
    std::optional<adjustment> a;
    bool drop_missing = false;
    std::vector<int> kept;                   // the columns pairs_of_columns keeps
    std::vector<notice_kind> column_notices;  // its notices, in order
    bool needs_replicates = false;           // a too_few_replicates notice ends the study's notices
};

// Sets the two options that nearly all cases vary and leaves the others at their defaults. Both
// parameters are ints, so a swapped call would compile: replicates come first, max_lag second.
options with(int replicates, int max_lag) {
    options o;
    o.replicates = replicates;
    o.max_lag = max_lag;
    return o;
}

// Each column of noise has a seed of its own, so no two columns are equal and a pair matched with
// the wrong column changes the values compared.
std::vector<study_case> study_cases() {
    const int n = 60;
    std::vector<double> gappy = noise(n, 31);
    // The two gaps are in the middle column of the last case. Pairs (0, 1) and (1, 2) each lose
    // rows 4 and 17 and keep 58 of 60, while pair (0, 2) loses none; that is why the case expects
    // two rows_dropped notices for three pairs.
    gappy[4] = NaN;
    gappy[17] = NaN;
    // The replicates are chosen around 20 * m - 1 for a family of m p-values. Three pairs at
    // max_lag 2 give at most 3 * 4 = 12, which needs 239, so 299 raises no advice. Three pairs at
    // max_lag 3 give up to 18, which needs 359, so 19 replicates do.
    return {
        {"one pair, no adjustment", {{"a", noise(n, 1), ""}, {"b", noise(n, 2), ""}}, with(19, 3), std::nullopt,
         false, {0, 1}, {}, false},
        {"one pair, holm (a family of its lags)", {{"a", noise(n, 1), ""}, {"b", noise(n, 2), ""}}, with(199, 3),
         adjustment::holm, false, {0, 1}, {}, false},
        {"three pairs, bh",
         {{"a", noise(n, 3), ""}, {"b", noise(n, 4), ""}, {"c", noise(n, 5), ""}},
         with(299, 2), adjustment::benjamini_hochberg, false, {0, 1, 2}, {}, false},
        {"columns left out",
         {{"a", noise(n, 6), ""}, {"words", {}, "abc"}, {"b", noise(n, 7), ""},
          {"empty", std::vector<double>(n, NaN), ""}, {"c", noise(n, 8), ""}},
         with(299, 2), adjustment::bonferroni, false, {0, 2, 4},
         {notice_kind::column_left_out, notice_kind::column_left_out}, false},
        {"a family that needs more replicates",
         {{"a", noise(n, 9), ""}, {"b", noise(n, 10), ""}, {"c", noise(n, 11), ""}},
         with(19, 3), adjustment::benjamini_hochberg, false, {0, 1, 2}, {}, true},
        {"rows dropped pair by pair",
         {{"a", noise(n, 12), ""}, {"gappy", gappy, ""}, {"c", noise(n, 13), ""}},
         with(299, 2), adjustment::holm, true, {0, 1, 2},
         {notice_kind::rows_dropped, notice_kind::rows_dropped}, false},
    };
}

TEST(Study, EachStudyIsItsPairsScannedAloneAndAdjustedTogether) {
    // One scanner serves all the cases in turn, so anything a study left behind in it would show
    // as a difference in the next case.
    scanner pool(3);
    for (const study_case &c : study_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<named_column> columns = named_columns(c.table);
        const std::int32_t seed = 2147483646;  // pair k's seed wraps past 2^31 - 1
        // The library makes the pairs from the columns here, and the checks below rebuild the same
        // list from c.kept and the table alone.
        const column_pairs made = pairs_of_columns(columns, seed, c.drop_missing);
        EXPECT_EQ(made.kept, c.kept);
        EXPECT_EQ(kinds_of(made.notices), c.column_notices);
        // Each unordered pair of kept columns occurs once: 3 kept columns give 3 * 2 / 2 = 3
        // pairs, 2 give 1. It is an ASSERT because the loops below index made.pairs by that count.
        ASSERT_EQ(made.pairs.size(), c.kept.size() * (c.kept.size() - 1) / 2);

        // The pairs in order (0, 1), (0, 2), ..., (1, 2), ..., seed + k.
        std::size_t k = 0;
        // k is advanced by the inner loop only and is never reset, so it numbers the pairs across
        // both loops.
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            for (std::size_t j = i + 1; j < c.kept.size(); ++j, ++k) {
                const named_pair &p = made.pairs[k];
                EXPECT_EQ(p.first, c.table[c.kept[i]].name);
                EXPECT_EQ(p.second, c.table[c.kept[j]].name);
                // These are indices into the whole table, not into the kept columns. In the case
                // with columns left out, the first pair is columns 0 and 2, because column 1 holds
                // words.
                EXPECT_EQ(p.first_column, c.kept[i]);
                EXPECT_EQ(p.second_column, c.kept[j]);
                // The sum is made in 64 bits because it can exceed an int32: for k = 2 it is
                // 2147483648, one past the largest. Only wrap_seed brings it back into range.
                EXPECT_EQ(p.seed, wrap_seed(std::int64_t{seed} + static_cast<std::int64_t>(k)));
                // Each value is its row's, in both columns.
                ASSERT_EQ(p.x.size(), p.y.size());
                // v counts the pair's remaining values and made.row gives the table's row each
                // came from. With rows 4 and 17 dropped, v = 3 is row 3, v = 4 is row 5 and v = 16
                // is row 18. A shift in one series against the other would break the lags, and
                // shows here.
                for (std::size_t v = 0; v < p.x.size(); ++v) {
                    const auto r = static_cast<std::size_t>(made.row(k, static_cast<std::ptrdiff_t>(v)));
                    EXPECT_TRUE(same_bits(p.x[v], c.table[c.kept[i]].values[r]));
                    EXPECT_TRUE(same_bits(p.y[v], c.table[c.kept[j]].values[r]));
                    EXPECT_FALSE(std::isnan(p.x[v]) || std::isnan(p.y[v]));
                }
            }

        // Here all the pairs go through the scanner in one call; the loop below compares them with
        // scans made one at a time.
        const study_result study = run_study(pool, made.pairs, c.opts, c.a);
        ASSERT_EQ(study.results.size(), made.pairs.size());
        std::vector<double> p;
        for (std::size_t q = 0; q < made.pairs.size(); ++q) {
            const named_pair &pair = made.pairs[q];
            // The reference is a plain scan with the pair's own seed, outside the scanner.
            // Agreement to the bit means a pair's result depends on neither its neighbours nor the
            // order in which the work was done.
            const result alone = scan(pair.x, pair.y, pair.seed, c.opts);
            expect_same_result(alone, study.results[q], "pair " + std::to_string(q));
            // Lag 0 has no test, so its NaN must not enter the family. The p-values are gathered
            // pair by pair with lags rising, and the walk through the adjusted values below relies
            // on that order.
            for (const lag_result &l : alone.lags)
                if (l.lag != 0) p.push_back(l.p_value);
        }
        // The family counts only p-values that exist. A lag with an undefined p-value still takes
        // a place in p, but does not make the correction stricter for the others.
        std::int64_t family = 0;
        for (double x : p) family += std::isnan(x) ? 0 : 1;
        EXPECT_EQ(study.family, family);
        // A family of 0 would let the comparison above hold without testing anything, so each case
        // has to produce at least one p-value.
        EXPECT_GT(family, 0);
        if (!c.a.has_value()) {
            EXPECT_TRUE(study.p_adjusted.empty());
        } else {
            const std::vector<double> adjusted = adjust_p_values(p, *c.a);
            ASSERT_EQ(study.p_adjusted.size(), study.results.size());
            // An index into the adjusted values, which have no place for lag 0. It moves only when
            // a lag other than 0 is read, mirroring the way p was filled.
            std::size_t next = 0;
            for (std::size_t q = 0; q < study.results.size(); ++q) {
                ASSERT_EQ(study.p_adjusted[q].size(), study.results[q].lags.size());
                for (std::size_t i = 0; i < study.results[q].lags.size(); ++i) {
                    // At max_lag 2 a pair has five entries but four adjusted values. Entry 2 is
                    // lag 0 and expects NaN, and entry 3 then takes the third adjusted value, not
                    // the fourth.
                    const double expected = study.results[q].lags[i].lag == 0 ? NaN : adjusted[next++];
                    EXPECT_TRUE(same_bits(study.p_adjusted[q][i], expected)) << "pair " << q << ", entry " << i;
                }
            }
            // If the walk used fewer values than the adjustment returned, the two orders have
            // drifted apart, even though each single comparison may have matched.
            EXPECT_EQ(next, adjusted.size());
        }
        // This advice concerns the whole study and comes after the notices of the pairs, so
        // looking at the last notice is enough. The empty check comes first because back() on an
        // empty vector is undefined.
        const bool needs = !study.notices.empty() && study.notices.back().kind == notice_kind::too_few_replicates;
        EXPECT_EQ(needs, c.needs_replicates);
        if (needs) {
            EXPECT_EQ(study.notices.back().family, family);
            // The replicates plus one must reach 20 times the family. A full family of 18 needs
            // 359, and the case that expects this notice has 19.
            EXPECT_EQ(study.notices.back().needed, 20 * family - 1);
            EXPECT_EQ(study.notices.back().replicates, c.opts.replicates);
        }
    }
}

TEST(Study, EveryPairIsCheckedBeforeAnyWork) {
    // constant is built with parentheses and so holds 50 values of 2.5. Braces would give a vector
    // of the two values 50 and 2.5.
    const std::vector<double> a = noise(50, 1), b = noise(50, 2), c = noise(50, 3), constant(50, 2.5);
    struct bad_case {
        const char *name;
        std::vector<named_pair> pairs;
        options opts;
        std::optional<adjustment> a;
        error_kind kind;
        // The index of the refused pair in the list passed in, or -1 when the error belongs to the
        // options or the adjustment rather than to a pair.
        std::ptrdiff_t pair;
        // 1 or 2 for the series at fault within the pair, and 0 when neither can be singled out,
        // as when the two lengths differ.
        int series;
    };
    options few = with(9, 2);
    options bad_replicates = few;
    bad_replicates.replicates = 0;
    // One value fewer than the others, so the pair is refused for its lengths alone.
    const std::vector<double> short_one(a.begin(), a.begin() + 49);
    // In the first two cases the bad pair comes last, so a study that checked pairs as it reached
    // them would already have worked on the earlier ones. The last two also hold a constant
    // series, which shows that a bad option or adjustment is reported before any pair's data.
    const std::vector<bad_case> cases = {
        {"the last pair's second series is constant",
         {{"a", "b", a, b, 1}, {"a", "c", a, c, 2}, {"b", "k", b, constant, 3}}, few, adjustment::holm,
         error_kind::all_equal, 2, 2},
        {"the last pair's lengths differ",
         {{"a", "b", a, b, 1}, {"c", "s", c, short_one, 2}}, few, std::nullopt, error_kind::lengths_differ, 1, 0},
        {"an option: no pair's fault",
         {{"a", "b", a, b, 1}, {"b", "k", b, constant, 3}}, bad_replicates, std::nullopt, error_kind::bad_option,
         -1, 0},
        {"an adjustment the enum does not name",
         {{"a", "b", a, b, 1}, {"b", "k", b, constant, 3}}, few, static_cast<adjustment>(7),
         error_kind::bad_option, -1, 0},
    };
    scanner pool(2);
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        options watched = c.opts;
        // Counts the progress calls and returns true each time. Only the copy in watched has the
        // callback, so the scan_many call further down does not touch the counter.
        watched.progress = [&calls](const progress_info &) { return ++calls > 0; };
        try {
            run_study(pool, c.pairs, watched, c.a);
            // Reached only if run_study returns. ADD_FAILURE records that and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, c.kind) << e.what();
            EXPECT_EQ(e.pair, c.pair) << e.what();
            EXPECT_EQ(e.series, c.series) << e.what();
            // The pair's error is scan_many's, so pairs[e.pair] names it.
            if (c.pair >= 0) {
                // The same pairs without their names. An equal message from scan_many shows that
                // the study reports the pair by its position and leaves the text of the error
                // unchanged.
                std::vector<pair_input> inputs;
                for (const named_pair &p : c.pairs) inputs.push_back({p.x, p.y, p.seed});
                try {
                    pool.scan_many(inputs, c.opts);
                    ADD_FAILURE() << "scan_many took the pairs";
                } catch (const error &m) {
                    EXPECT_STREQ(e.what(), m.what());
                }
            }
        }
        // Stands after the try block so that it also runs when the error was caught. A single
        // progress call would mean that scanning had begun before all the pairs were checked.
        EXPECT_EQ(calls, 0) << "work began before the refusal";
    }
    // The scanner is whole afterwards.
    const std::vector<named_pair> good = {{"a", "b", a, b, 1}};
    EXPECT_EQ(run_study(pool, good, few).results.size(), 1u);
}

TEST(Study, NoPairsIsAnEmptyStudyAndAStudyWithoutAScannerIsTheSame) {
    // An adjustment is asked for on purpose: with no pairs the family is 0, and that must not turn
    // into advice about replicates.
    const study_result none = run_study(std::span<const named_pair>(), with(9, 2), adjustment::holm);
    EXPECT_TRUE(none.results.empty());
    EXPECT_TRUE(none.notices.empty());
    EXPECT_EQ(none.family, 0);

    const std::vector<double> a = noise(40, 5), b = noise(40, 6);
    const std::vector<named_pair> pairs = {{"a", "b", a, b, -7}};
    // The options ask for 2 threads, while the shared scanner below is made with 1. The results
    // have to be the same to the bit all the same.
    options two = with(49, 2);
    two.threads = 2;
    scanner pool(1);
    const study_result own = run_study(pairs, two, adjustment::holm);
    const study_result shared = run_study(pool, pairs, two, adjustment::holm);
    expect_same_result(own.results[0], shared.results[0], "one pair");
    EXPECT_EQ(own.family, shared.family);
}

TEST(Study, ColumnsAreLeftOutByTheCommandLinesRuleOnly) {
    const std::vector<double> a = noise(30, 1), b = noise(30, 2), constant(30, 1.0);
    // Missing in 29 rows, with a single number on the last. A rule that looked only at the first
    // rows would wrongly take this column for empty.
    std::vector<double> one_value(30, NaN);
    one_value[29] = 4.0;
    const std::vector<double> empty;
    std::vector<named_column> columns = {
        {"a", a, "", -1},
        {"none", empty, "", -1},                     // no rows at all
        {"text", a, "'x'", 3},                       // values ignored: its first value is not a number
        {"k", constant, "", -1},                     // kept: the scan refuses it, the pairing does not
        {"late", one_value, "", -1},                 // one value on the last row: kept
        {"b", b, "", -1},
    };
    const column_pairs made = pairs_of_columns(columns, 0);
    // The indices are those of the list above, so they have a gap where columns 1 and 2 were left
    // out.
    EXPECT_EQ(made.kept, (std::vector<int>{0, 3, 4, 5}));
    ASSERT_EQ(made.notices.size(), 2u);
    EXPECT_EQ(made.notices[0].column, 1);
    EXPECT_EQ(made.notices[0].reason, left_out_reason::no_values);
    EXPECT_EQ(made.notices[0].first, "none");
    EXPECT_EQ(made.notices[1].column, 2);
    EXPECT_EQ(made.notices[1].reason, left_out_reason::not_numbers);
    EXPECT_EQ(made.notices[1].text, "'x'");
    EXPECT_EQ(made.notices[1].row, 3);
    // Without a wording the sentence uses the bare column name. The next one sets quotes of its
    // own around the text; the text given here already has a pair, hence the doubled quotes, and
    // the row is shown as stored, from 0.
    EXPECT_EQ(describe(made.notices[0]), "none is left out: it holds no values");
    EXPECT_EQ(describe(made.notices[1]), "text is left out: its first value, ''x'' on row 3, is not a number");
    EXPECT_EQ(made.pairs.size(), 6u);
    // Without drop_missing a missing value reaches the scan, which refuses it.
    try {
        // The column that is nearly all NaN is in these pairs too, but the constant column k is
        // the second one kept, so pair 0 is a with k and its refusal is the one reported.
        run_study(made.pairs, with(9, 2));
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.kind, error_kind::all_equal);  // pair 0: a and k
        EXPECT_EQ(e.pair, 0);
    }
    // Fewer than two columns kept: no pairs.
    const std::vector<named_column> lone = {{"a", a, "", -1}, {"none", empty, "", -1}};
    // One column is left after the empty one goes, and one column makes 1 * 0 / 2 = 0 pairs. That
    // is an empty list, not an error.
    EXPECT_TRUE(pairs_of_columns(lone, 0).pairs.empty());
    // Columns of different lengths are paired as they are, rows and all.
    std::vector<double> gappy = noise(20, 3);
    // The gap makes sure there is a row that could be dropped. Rows of columns with different
    // lengths do not correspond, so even with drop_missing on nothing is removed and no notice is
    // made.
    gappy[2] = NaN;
    const std::vector<named_column> uneven = {{"a", a, "", -1}, {"g", gappy, "", -1}};
    const column_pairs kept = pairs_of_columns(uneven, 0, true);
    ASSERT_EQ(kept.pairs.size(), 1u);
    EXPECT_EQ(kept.pairs[0].x.size(), 30u);
    EXPECT_EQ(kept.pairs[0].y.size(), 20u);
    EXPECT_TRUE(kept.notices.empty());
    // A moved column_pairs keeps its pairs' values.
    std::vector<double> gap = a;
    // Only row 0 of g is missing, yet the whole row goes: b loses its first value too, so both
    // series start at row 1 and have 29 values. The pair therefore holds values with the gap taken
    // out, and these must outlive the move.
    gap[0] = NaN;
    const std::vector<named_column> dropped = {{"g", gap, "", -1}, {"b", b, "", -1}};
    column_pairs first = pairs_of_columns(dropped, 0, true);
    const column_pairs moved = std::move(first);
    ASSERT_EQ(moved.pairs[0].x.size(), 29u);
    EXPECT_EQ(moved.pairs[0].x[0], a[1]);
    EXPECT_EQ(moved.pairs[0].y[0], b[1]);
    // Position 0 of pair 0 maps to row 1 after the move as well, so the map of rows travels along
    // with the values.
    EXPECT_EQ(moved.row(0, 0), 1);
    ASSERT_EQ(moved.notices.size(), 1u);
    EXPECT_EQ(moved.notices[0].dropped, 1);
    EXPECT_EQ(moved.notices[0].row, 0);
}

// Where every column is taken, the columns of a time or an index are not
// series: by their name (any case), an empty name, or equal rising steps.
TEST(Study, ColumnsOfATimeOrAnIndexAreNotSeries) {
    const std::vector<double> a = noise(30, 1), b = noise(30, 2);
    std::vector<double> counting(30), years(30), falling(30), uneven(30), gappy(30), close(30);
    // years starts at 1991 + 130 / 260 = 1991.500000, then 1991.503846, 1991.507692, 1991.511538
    // and 1991.515385. The steps are 0.003846 three times and then 0.003847, so a test for exactly
    // equal steps would miss this column.
    for (int i = 0; i < 30; ++i) {
        counting[static_cast<std::size_t>(i)] = i + 1;
        // time(EuStockMarkets) written with six decimals, its steps equal only to 1e-6.
        years[static_cast<std::size_t>(i)] = std::stod(std::to_string(1991.0 + (130 + i) / 260.0).substr(0, 16));
        // The steps are equal but negative. An index has to rise, so this one stays a series.
        falling[static_cast<std::size_t>(i)] = 30 - i;
        // The squares rise in steps of 1, 3, 5 and so on: rising alone is not enough, the steps
        // have to be equal.
        uneven[static_cast<std::size_t>(i)] = i * i;
        gappy[static_cast<std::size_t>(i)] = i;
        // Equal steps but for one, off by far more than 1e-9 of the values.
        close[static_cast<std::size_t>(i)] = 100.0 + i + (i == 17 ? 1e-5 : 0.0);
    }
    // The other values are 0 to 29 in equal steps, so without this gap the column would be left
    // out like counting.
    gappy[5] = NaN;
    struct series_case {
        const char *name;
        std::span<const double> values;
        std::string not_a_number;
        bool series;
        // Read only where series is false; the entries for real series put no_values here just to
        // fill the field.
        left_out_reason reason;
    };
    // The columns a and b hold plain noise, so an entry with a under another name is decided by
    // that name alone. tiny takes the values 1 and 2 of counting: two values have one step, which
    // says nothing about equal steps.
    const series_case cases[] = {
        {"a", a, "", true, left_out_reason::no_values},
        {"Date", a, "", false, left_out_reason::time_name},  // by name, whatever it holds
        {"YEAR", a, "", false, left_out_reason::time_name},
        {"t", a, "", false, left_out_reason::time_name},
        {"id", a, "", false, left_out_reason::time_name},
        {"", a, "", false, left_out_reason::row_names},
        {"step", counting, "", false, left_out_reason::equal_steps},
        {"when", years, "", false, left_out_reason::equal_steps},
        {"falling", falling, "", true, left_out_reason::no_values},
        {"uneven", uneven, "", true, left_out_reason::no_values},
        {"gappy", gappy, "", true, left_out_reason::no_values},  // a missing value: not judged by its steps
        {"close", close, "", true, left_out_reason::no_values},
        {"time", a, "'x'", true, left_out_reason::no_values},   // not numbers: pairs_of_columns' own
        {"tiny", std::span<const double>(counting).first(2), "", true, left_out_reason::no_values},
        {"b", b, "", true, left_out_reason::no_values},
    };
    std::vector<named_column> columns;
    // The row of the first text value is -1 where there is none and 0 for the one column given as
    // text.
    for (const series_case &c : cases) columns.push_back({c.name, c.values, c.not_a_number, c.not_a_number.empty() ? -1 : 0});
    const std::vector<notice> found = columns_not_series(columns);
    // Walks the notices in step with the entries marked as no series. A column flagged by mistake
    // shifts the walk and fails the index check at that point, and one flagged after the last
    // expected entry is caught by the count after the loop.
    std::size_t next = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].series) continue;
        ASSERT_LT(next, found.size()) << cases[i].name;
        EXPECT_EQ(found[next].kind, notice_kind::column_left_out) << cases[i].name;
        EXPECT_EQ(found[next].column, static_cast<int>(i)) << cases[i].name;
        EXPECT_EQ(found[next].reason, cases[i].reason) << cases[i].name;
        EXPECT_EQ(found[next].first, cases[i].name);
        ++next;
    }
    EXPECT_EQ(next, found.size());

    // pairs_of_columns leaves them out only when every column is taken, its
    // notices in the columns' order.
    const std::vector<named_column> table = {
        {"year", counting, "", -1}, {"a", a, "", -1}, {"text", a, "'x'", 2}, {"b", b, "", -1}};
    EXPECT_EQ(pairs_of_columns(table, 0).kept, (std::vector<int>{0, 1, 3}));
    // The arguments after the seed are: no rows dropped, no condition columns, and every column
    // taken. Only the last differs in effect from the call above, which keeps the year because the
    // caller is taken to have chosen it.
    const column_pairs every = pairs_of_columns(table, 0, false, {}, true);
    EXPECT_EQ(every.kept, (std::vector<int>{1, 3}));
    // The two notices come from different rules, the name of column 0 and the text of column 2,
    // and still have to come out in column order.
    ASSERT_EQ(every.notices.size(), 2u);
    EXPECT_EQ(every.notices[0].column, 0);
    EXPECT_EQ(every.notices[0].reason, left_out_reason::time_name);
    EXPECT_EQ(every.notices[1].column, 2);
    EXPECT_EQ(every.notices[1].reason, left_out_reason::not_numbers);
    ASSERT_EQ(every.pairs.size(), 1u);
    // Seeds count the pairs that are made, so the only pair, columns 1 and 3, gets the starting
    // seed itself.
    EXPECT_EQ(every.pairs[0].seed, 0);
    EXPECT_EQ(describe(every.notices[0]),
              "year is left out: its name is that of a time or an index, not a series; to test it, give it in --columns");
    notice_wording w;
    w.first = "column 'year'";
    // The sentence asks the wording for the option's name without its dashes, so a front end with
    // another syntax gets its own spelling in the advice.
    w.option = [](const std::string &name, const std::string &) { return name + "="; };
    EXPECT_EQ(describe(every.notices[0], w),
              "column 'year' is left out: its name is that of a time or an index, not a series; to test it, give it in "
              "columns=");
}

// ---------------------------------------------------------------- conditions

// A result of max_lag 2 with the given statistics at lags -2, -1, 1, 2.
result made_result(double s_2, double s_1, double s1, double s2) {
    result r;
    // The slot for lag l is l + 2, so slot 2 is lag 0 and stays NaN. The arguments come in the
    // order of rising lags: first the two of the first series towards the second, then the two of
    // the opposite direction.
    const double statistics[5] = {s_2, s_1, NaN, s1, s2};
    for (int lag = -2; lag <= 2; ++lag) {
        lag_result l;
        l.lag = lag;
        l.statistic = statistics[lag + 2];
        // The p-value stays 0.5 even where the statistic is NaN, so a notice that depends on the
        // statistic has to look at the statistic and not infer it from the p-value.
        l.p_value = lag == 0 ? NaN : 0.5;
        r.lags.push_back(l);
    }
    // From here on the values are too small to raise any notice, so a case changes just the fields
    // whose condition it tests.
    r.kpss_first = 0.1;
    r.kpss_second = 0.1;
    r.tested_length = 100;
    r.autocorrelation_first = 0.1;
    r.autocorrelation_second = 0.1;
    r.correlation = 0.0;
    return r;
}

TEST(Study, EachNoticeHasItsCondition) {
    const options o = with(99, 2);
    // Column indices of -1 mark series that are not columns of a table. Two such pairs are never
    // taken to share a series, so each gets its own warning.
    const named_pair ab{"a", "b", {}, {}, 0, -1, -1};
    struct condition_case {
        const char *name;
        std::vector<named_pair> pairs;
        std::vector<result> results;
        std::optional<adjustment> a;
        std::int64_t family;
        std::vector<notice_kind> kinds;
    };
    result undefined_first = made_result(NaN, NaN, 0.1, 0.2);       // a -> b tested nothing
    result zero_second = made_result(0.1, 0.2, 0.0, 0.0);           // b -> a: every statistic 0
    result mixed = made_result(NaN, 0.0, 0.0, NaN);                 // NaN and 0 together: no notice
    result levels = made_result(0.1, 0.2, 0.3, 0.4);
    levels.kpss_first = 0.74;
    // Equality must not raise the notice, so among the two series of levels only the first is
    // reported. both_levels raises the second above the value as well.
    levels.kpss_second = KPSS_CRITICAL_1_PERCENT;  // at the critical value: not above it
    result both_levels = levels;
    both_levels.kpss_second = 2.0;
    result nan_kpss = made_result(0.1, 0.2, 0.3, 0.4);
    nan_kpss.kpss_first = NaN;
    result comoving = made_result(0.1, 0.2, 0.3, 0.4);
    comoving.autocorrelation_first = 0.95;
    comoving.autocorrelation_second = 0.9;
    comoving.correlation = 0.8;
    comoving.tested_length = 2000;
    // Checks the premise with the library's own test, so that the case fails here, and plainly, if
    // the thresholds move and these numbers no longer qualify.
    ASSERT_TRUE(source_null_may_mislead(0.95, 0.9, 0.8, 2000));
    result comoving_residual = comoving;
    comoving_residual.null = null_model::residual;
    result no_fit = made_result(0.1, 0.2, 0.3, 0.4);
    no_fit.null = null_model::residual;
    // Indices 0 and 4 are lags -2 and 2, the outermost on either side. Their p-values are cleared
    // as well, which leaves the family of 2 that the case gives.
    no_fit.lags[0].has_null = false;
    no_fit.lags[4].has_null = false;
    no_fit.lags[0].p_value = NaN;
    no_fit.lags[4].p_value = NaN;
    result lag_0_only = made_result(0.1, 0.2, 0.3, 0.4);
    lag_0_only.lags[2].has_null = false;  // lag 0 has no test: nothing to say
    // The last two numbers are column indices, and a warning about a series is given once per
    // column. For c0c2 and then c1c2 with both series above the critical value, columns 0 and 2
    // are reported first, then column 1; column 2 is not repeated, which makes three notices.
    const named_pair c0c1{"a", "b", {}, {}, 0, 0, 1}, c0c2{"a", "c", {}, {}, 1, 0, 2}, c1c2{"b", "c", {}, {}, 2, 1, 2};
    // The family is set by hand and need not match the results. With 99 replicates a family of 5
    // just passes, since 99 + 1 = 20 * 5, and 6 is the first to need more. An empty family asks
    // for nothing.
    const std::vector<condition_case> cases = {
        {"every statistic of a direction undefined", {ab}, {undefined_first}, std::nullopt, 4,
         {notice_kind::degenerate_epsilon}},
        {"every statistic of a direction 0", {ab}, {zero_second}, std::nullopt, 4, {notice_kind::degenerate_epsilon}},
        {"undefined and 0 mixed", {ab}, {mixed}, std::nullopt, 4, {}},
        {"a KPSS statistic above the critical value, one at it", {ab}, {levels}, std::nullopt, 4,
         {notice_kind::non_stationary}},
        {"a NaN KPSS statistic", {ab}, {nan_kpss}, std::nullopt, 4, {}},
        {"one column in two pairs: once", {c0c1, c0c2}, {levels, levels}, std::nullopt, 8,
         {notice_kind::non_stationary}},
        {"each its own series: once per pair", {ab, ab}, {levels, levels}, std::nullopt, 8,
         {notice_kind::non_stationary, notice_kind::non_stationary}},
        {"column 2 first as series 2, then as series 2 again", {c0c2, c1c2}, {both_levels, both_levels},
         std::nullopt, 8, {notice_kind::non_stationary, notice_kind::non_stationary, notice_kind::non_stationary}},
        {"persistent and comoving under the default null", {ab}, {comoving}, std::nullopt, 4,
         {notice_kind::persistent_comovement}},
        {"persistent and comoving under the residual null", {ab}, {comoving_residual}, std::nullopt, 4, {}},
        {"lags without a null", {ab}, {no_fit}, std::nullopt, 2, {notice_kind::no_null}},
        {"lag 0 without a null", {ab}, {lag_0_only}, std::nullopt, 4, {}},
        {"a family of 5 with 99 replicates", {ab}, {levels}, adjustment::holm, 5, {notice_kind::non_stationary}},
        {"a family of 6 with 99 replicates: 100 < 120", {ab}, {levels}, adjustment::holm, 6,
         {notice_kind::non_stationary, notice_kind::too_few_replicates}},
        {"the same without an adjustment", {ab}, {levels}, std::nullopt, 6, {notice_kind::non_stationary}},
        {"an empty family", {ab}, {mixed}, adjustment::bonferroni, 0, {}},
    };
    for (const condition_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<notice> got = detail::study_notices(c.pairs, c.results, o, c.a, c.family);
        EXPECT_EQ(kinds_of(got), c.kinds);
    }

    // The figures each kind carries.
    const std::vector<named_pair> one = {ab};
    // Expects exactly one notice and hands it back. When there is none it returns an empty notice,
    // so the checks that follow fail rather than read past the end of the vector.
    auto only = [&](const result &r, std::optional<adjustment> a = std::nullopt, std::int64_t family = 4) {
        std::vector<notice> got = detail::study_notices(one, std::vector<result>{r}, o, a, family);
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? notice{} : got[0];
    };
    const notice undefined = only(undefined_first);
    // -1 is the direction from the first series to the second, held by the negative lags, and 1 is
    // the opposite one.
    EXPECT_EQ(undefined.direction, -1);
    EXPECT_TRUE(undefined.undefined);
    EXPECT_EQ(undefined.epsilon, o.epsilon);
    EXPECT_EQ(undefined.pair, 0);
    EXPECT_EQ(undefined.first, "a");
    const notice zero = only(zero_second);
    EXPECT_EQ(zero.direction, 1);
    EXPECT_FALSE(zero.undefined);
    EXPECT_FALSE(zero.stopped);
    EXPECT_NE(describe(zero).find("the p-values are only tie-break draws"), std::string::npos);
    // Under stop_after a lag whose statistic is 0 stops at its first H
    // defined replicates (p = H / V = 1, no tie-share draw); one that never
    // had H defined went on to the end and drew.
    {
        options sequential = o;
        sequential.stop_after = 3;
        result stopped = zero_second, one_went_on = zero_second;
        // The affected direction, lags 1 and 2, has exactly 3 defined replicates, the number given
        // as stop_after. The other direction is left at 99 and must not matter.
        for (lag_result &l : stopped.lags) l.defined_replicates = l.lag > 0 ? 3 : 99;
        // Lag 2 has only 2 defined replicates, fewer than 3, so it did not stop early. One such
        // lag is enough to make the sentence about every p-value being 1 untrue, so stopped has to
        // be false.
        for (lag_result &l : one_went_on.lags) l.defined_replicates = l.lag == 2 ? 2 : 3;
        const auto sequential_notice = [&](const result &r) {
            const std::vector<notice> got = detail::study_notices(one, std::vector<result>{r}, sequential,
                                                                  std::nullopt, 4);
            EXPECT_EQ(got.size(), 1u);
            return got.empty() ? notice{} : got[0];
        };
        const notice all_stopped = sequential_notice(stopped);
        EXPECT_TRUE(all_stopped.stopped);
        EXPECT_EQ(describe(all_stopped).find("tie-break"), std::string::npos) << describe(all_stopped);
        EXPECT_NE(describe(all_stopped).find("every p-value is 1"), std::string::npos);
        EXPECT_FALSE(sequential_notice(one_went_on).stopped);
        result undefined_sequential = undefined_first;
        // All lags have 3 defined replicates here, but the statistics of the direction are
        // undefined rather than 0, and stopped describes only the case of 0.
        for (lag_result &l : undefined_sequential.lags) l.defined_replicates = 3;
        EXPECT_FALSE(sequential_notice(undefined_sequential).stopped);
    }
    const notice level = only(levels);
    EXPECT_EQ(level.series, 1);
    EXPECT_EQ(level.kpss, 0.74);
    EXPECT_EQ(level.transform, transform::none);
    const notice together = only(comoving);
    EXPECT_EQ(together.autocorrelation_first, 0.95);
    EXPECT_EQ(together.autocorrelation_second, 0.9);
    EXPECT_EQ(together.correlation, 0.8);
    EXPECT_EQ(together.tested_length, 2000);
    EXPECT_EQ(only(no_fit).lags, (std::vector<int>{-2, 2}));
    // The mixed result raises no notice of its own, so the single notice here is the advice for
    // the study.
    const std::vector<notice> advice = detail::study_notices(one, std::vector<result>{mixed}, o, adjustment::holm, 6);
    ASSERT_EQ(advice.size(), 1u);
    EXPECT_EQ(advice[0].kind, notice_kind::too_few_replicates);
    EXPECT_EQ(advice[0].pair, -1);
    EXPECT_EQ(advice[0].family, 6);
    EXPECT_EQ(advice[0].needed, 119);
    EXPECT_EQ(advice[0].replicates, 99);
    // 20 m - 1 replicates are enough: 119 + 1 = 20 * 6.
    const std::vector<notice> enough =
        detail::study_notices(one, std::vector<result>{mixed}, with(119, 2), adjustment::holm, 6);
    EXPECT_TRUE(enough.empty());
}

TEST(Study, PersistentComovingSeriesGetTheNoticeFromARealScan) {
    // Two AR(0.95) series with shocks correlated 0.8.
    const int n = 1000;
    const std::vector<double> u = noise(n, 41), e = noise(n, 42);
    std::vector<double> x(n), y(n);
    for (int t = 0; t < n; ++t) {
        // 0.8 and 0.6 are chosen because 0.64 + 0.36 = 1: the second shock keeps the variance of
        // the first, and its correlation with it is 0.8.
        const double shock_x = u[t], shock_y = 0.8 * u[t] + 0.6 * e[t];
        // The first value is the shock alone, because there is no earlier one to carry over.
        x[t] = (t > 0 ? 0.95 * x[t - 1] : 0.0) + shock_x;
        y[t] = (t > 0 ? 0.95 * y[t - 1] : 0.0) + shock_y;
    }
    const std::vector<named_pair> pairs = {{"x", "y", x, y, 3}};
    const study_result study = run_study(pairs, with(9, 2));
    const result &r = study.results[0];
    // Makes sure that these seeds really give series of the kind described, so a missing notice
    // points at the notice and not at the data.
    ASSERT_TRUE(source_null_may_mislead(r.autocorrelation_first, r.autocorrelation_second, r.correlation,
                                        r.tested_length));
    bool found = false;
    // Persistent series can also raise other notices, such as the one for a high KPSS statistic,
    // so the loop picks out the one kind and ignores the rest.
    for (const notice &said : study.notices) {
        if (said.kind != notice_kind::persistent_comovement) continue;
        found = true;
        EXPECT_EQ(said.pair, 0);
        EXPECT_EQ(said.autocorrelation_first, r.autocorrelation_first);
        EXPECT_EQ(said.autocorrelation_second, r.autocorrelation_second);
        EXPECT_EQ(said.correlation, r.correlation);
        EXPECT_EQ(said.tested_length, n);
    }
    // Under the residual null the same series get no such notice.
    options residual = with(9, 2);
    residual.null = null_model::residual;
    for (const notice &said : run_study(pairs, residual).notices)
        EXPECT_NE(said.kind, notice_kind::persistent_comovement);
    // The loop over the notices checks nothing when the kind is absent, so this is what makes its
    // absence a failure.
    EXPECT_TRUE(found);
}

// ---------------------------------------------------------------- sentences

TEST(Study, SentencesOfTheNewNotices) {
    notice together;
    together.kind = notice_kind::persistent_comovement;
    together.first = "X";
    together.second = "Y";
    // The sentence rounds to two decimals: 0.914 becomes 0.91, 0.876 becomes 0.88 and 0.6249
    // becomes 0.62.
    together.autocorrelation_first = 0.914;
    together.autocorrelation_second = 0.876;
    together.correlation = 0.6249;
    EXPECT_EQ(describe(together),
              "X and Y are persistent and move together at the same time (autocorrelations 0.91 and 0.88, "
              "same-time correlation 0.62); the default null may find causality that is not there: give "
              "--null residual");
    // A negative correlation keeps its sign, and two decimals are written even when the last is 0.
    together.correlation = -0.5;
    notice_wording python;
    // Names in the wording replace those in the notice, so X and Y do not appear in the second
    // sentence.
    python.first = "'x'";
    python.second = "'y'";
    python.option = [](const std::string &name, const std::string &value) {
        return value.empty() ? name : name + "='" + value + "'";
    };
    EXPECT_EQ(describe(together, python),
              "'x' and 'y' are persistent and move together at the same time (autocorrelations 0.91 and 0.88, "
              "same-time correlation -0.50); the default null may find causality that is not there: give "
              "null='residual'");

    notice none;
    none.kind = notice_kind::no_null;
    none.first = "a";
    none.second = "b";
    // One, two and three lags need different grammar: "at lag 5" with "the lag", "at lags -5 and
    // 4" with "these lags", and commas before the last "and" from three on.
    none.lags = {5};
    EXPECT_EQ(describe(none),
              "at lag 5 of a and b the residual null's regression on the target had no fit, so the lag has no "
              "p-value");
    none.lags = {-5, 4};
    EXPECT_EQ(describe(none),
              "at lags -5 and 4 of a and b the residual null's regression on the target had no fit, so these "
              "lags have no p-value");
    none.lags = {-5, -4, 5};
    EXPECT_EQ(describe(none, python),
              "at lags -5, -4 and 5 of 'x' and 'y' the residual null's regression on the target had no fit, so "
              "these lags have no p-value");
}

TEST(Study, EveryOptionInASentenceComesFromTheWording) {
    // A spelling no front end uses, so that a spelling the library wrote
    // itself would show.
    notice_wording w;
    w.option = [](const std::string &name, const std::string &value) { return "<" + name + ":" + value + ">"; };
    std::vector<notice> notices(8);
    notices[0].kind = notice_kind::degenerate_epsilon;
    // Two notices of one kind, since the sentence differs between undefined statistics and
    // statistics of 0, and both have to ask the wording for epsilon.
    notices[0].undefined = true;
    notices[1].kind = notice_kind::degenerate_epsilon;
    notices[2].kind = notice_kind::non_stationary;
    notices[3].kind = notice_kind::non_stationary;
    // With no transform the advice is log-diff; with diff already in use the sentence mentions
    // diff itself. Both need the wording.
    notices[3].transform = transform::diff;
    notices[4].kind = notice_kind::persistent_comovement;
    notices[5].kind = notice_kind::too_few_replicates;
    notices[5].needed = 119;
    notices[6].kind = notice_kind::too_few_replicates;
    // One more than the tool accepts, so the sentence must not advise that many replicates; the
    // list below expects max_lag alone for it.
    notices[6].needed = REPLICATES_MAX + 1;
    notices[7].kind = notice_kind::no_null;
    // Growing the vector keeps the eight notices set above and adds two with default fields.
    notices.resize(10);
    notices[8].kind = notice_kind::sparse_conditions;
    notices[9].kind = notice_kind::sparse_conditions;
    notices[9].condition_lags = 1;
    // Entry i holds the spellings expected in the sentence of notice i. The empty entry belongs to
    // no_null, for which no option is required.
    const std::vector<std::vector<std::string>> spelt = {
        {"<epsilon:>"}, {"<epsilon:>"}, {"<transform:log-diff>"}, {"<transform:diff>"},
        {"<null:residual>"}, {"<replicates:119>", "<stop_after:10>", "<max_lag:>"}, {"<max_lag:>"}, {},
        {"<condition_lags:1>", "<epsilon:>"}, {"<condition_lags:1>", "<epsilon:>"}};
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const std::string sentence = describe(notices[i], w);
        // A double dash could come only from the library writing a command-line option by itself,
        // since the wording above never produces one.
        EXPECT_EQ(sentence.find("--"), std::string::npos) << sentence;
        for (const std::string &s : spelt[i]) EXPECT_NE(sentence.find(s), std::string::npos) << sentence;
    }
}

// ---------------------------------------------------------------- against the command line

// Runs the tool on the files of a case; the exit status must be 0.
run_result tool(const folder &d, const std::string &arguments) {
    const run_result r = run_program(d, arguments);
    // On failure the arguments and the tool's own error text are shown. It is an EXPECT, so the
    // result is still returned and the caller's comparisons run as well.
    EXPECT_EQ(r.status, 0) << arguments << "\n" << r.err;
    return r;
}

TEST(Study, TwoFilesWordedAsTheCommandLineWordsThem) {
    folder d;
    struct file_case {
        const char *name;
        std::vector<double> first, second;
        std::string arguments;  // besides --seed and the files
        options opts;
        std::optional<adjustment> a;
        std::vector<notice_kind> kinds;
    };
    const int n = 200;
    std::vector<double> curved(n);
    const std::vector<double> bumps = noise(n, 55);
    // A quadratic trend survives one differencing: the step from t to t + 1 is 0.02 * t + 0.01,
    // rising from 0.01 to 3.97 over the series. That is why the diff case still expects the
    // warning.
    for (int t = 0; t < n; ++t) curved[t] = 0.01 * t * t + bumps[t];
    // Each set of options repeats the arguments of its case in the library's form. The two have to
    // be changed together, or the study and the tool run different scans.
    options tiny = with(19, 2), huge = with(19, 2), changes = with(19, 2), holm = with(9, 3);
    tiny.epsilon = 1e-9;
    huge.epsilon = 1e9;
    changes.transform = transform::diff;
    // An unsuitable epsilon spoils both directions, so those cases expect the notice twice. The
    // first case has a family of up to 6, which asks for 119 replicates against the 9 given.
    const std::vector<file_case> cases = {
        {"a random walk, adjusted by holm with too few replicates", walk(n, 50), noise(n, 51),
         "--replicates 9 --max-lag 3 --adjust holm", holm, adjustment::holm,
         {notice_kind::non_stationary, notice_kind::too_few_replicates}},
        {"the walk second", noise(n, 52), walk(n, 53), "--replicates 19 --max-lag 2", with(19, 2), std::nullopt,
         {notice_kind::non_stationary}},
        {"an epsilon too small", noise(n, 54), noise(n, 56), "--replicates 19 --max-lag 2 --epsilon 1e-9", tiny,
         std::nullopt, {notice_kind::degenerate_epsilon, notice_kind::degenerate_epsilon}},
        {"an epsilon too large", noise(n, 57), noise(n, 58), "--replicates 19 --max-lag 2 --epsilon 1e9", huge,
         std::nullopt, {notice_kind::degenerate_epsilon, notice_kind::degenerate_epsilon}},
        {"non-stationary even under diff", curved, noise(n, 59), "--replicates 19 --max-lag 2 --transform diff",
         changes, std::nullopt, {notice_kind::non_stationary}},
    };
    int serial = 0;
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = d.at("first" + std::to_string(serial) + ".txt");
        // The number is raised only here, after the first name has used it, so both files of a
        // case carry the same one.
        const std::string second = d.at("second" + std::to_string(serial++) + ".txt");
        write_file(first, series_text(c.first));
        write_file(second, series_text(c.second));
        // The same number is written in the arguments passed to the tool below; the p-values agree
        // only while the two match.
        const std::int32_t seed = 811;
        // The paths serve as the names of the series, because the tool's warnings about two files
        // name the files.
        const std::vector<named_pair> pairs = {{first, second, c.first, c.second, seed}};
        const study_result study = run_study(pairs, c.opts, c.a);
        expect_only_todays_kinds(study.notices, c.name);
        EXPECT_EQ(kinds_of(study.notices), c.kinds);
        const run_result r = tool(d, "--seed 811 --format csv " + c.arguments + " " + quoted(first) + " " + quoted(second));
        // The whole of standard error is compared, so an extra line, a missing one or a different
        // order fails as surely as a changed word.
        EXPECT_EQ(r.err, file_lines(first, second, study.notices));
        expect_csv_matches(r.out, study, c.name);
    }
}

TEST(Study, ATableWordedAsTheCommandLineWordsIt) {
    folder d;
    const int n = 90;
    std::vector<double> gappy = noise(n, 64);
    gappy[6] = NaN;
    gappy[40] = NaN;
    struct table_case {
        const char *name;
        std::vector<table_column> table;
        std::string arguments;  // besides --seed, --all-pairs and the table
        options opts;
        std::optional<adjustment> a;
        bool drop_missing;
        std::vector<notice_kind> kinds;  // the columns' notices, then the study's
    };
    options advice = with(19, 2), holm = with(299, 2), wide = with(1, MAX_LAG_MAX);
    wide.epsilon = 3;
    std::vector<table_column> seven;
    // Seven columns make 21 pairs, and 63 lags on each side give up to 21 * 126 = 2646 p-values.
    // Those would need 20 * 2646 - 1 = 52919 replicates, far more than the one given.
    for (int k = 0; k < 7; ++k) seven.push_back({"s" + std::to_string(k), noise(200, 70 + k), ""});
    // Only n1, rw and n2 can be paired, which gives three pairs. The walk is in two of them and is
    // expected to be warned about once, because both pairs refer to the same column.
    const std::vector<table_column> walk_in_three_pairs = {
        {"n1", noise(n, 60), ""}, {"txt", {}, "abc"}, {"rw", walk(n, 61), ""},
        {"m", std::vector<double>(n, NaN), ""}, {"n2", noise(n, 62), ""}};
    // The gaps are in the middle column, so two of the three pairs lose rows and the pair of a
    // with b keeps all 90.
    const std::vector<table_column> with_gaps = {
        {"a", noise(n, 63), ""}, {"g", gappy, ""}, {"b", noise(n, 65), ""}};
    // The cases without --adjust expect Benjamini-Hochberg, the adjustment the tool applies to all
    // pairs unless told otherwise.
    const std::vector<table_case> cases = {
        {"columns left out, a walk warned once, too few replicates", walk_in_three_pairs,
         "--replicates 19 --max-lag 2", advice, adjustment::benjamini_hochberg, false,
         {notice_kind::column_left_out, notice_kind::column_left_out, notice_kind::non_stationary,
          notice_kind::too_few_replicates}},
        {"rows dropped pair by pair, holm", with_gaps, "--replicates 299 --max-lag 2 --adjust holm --drop-missing",
         holm, adjustment::holm, true, {notice_kind::rows_dropped, notice_kind::rows_dropped}},
        {"a family past the most replicates", seven, "--replicates 1 --max-lag 63 --epsilon 3", wide,
         adjustment::benjamini_hochberg, false, {notice_kind::too_few_replicates}},
    };
    int serial = 0;
    for (const table_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = d.at("table" + std::to_string(serial++) + ".csv");
        std::size_t rows = 0;
        // The longest column sets the number of rows. The text column has no values of its own and
        // gets its text in each of those rows.
        for (const table_column &column : c.table) rows = std::max(rows, column.values.size());
        write_file(table, csv_text(c.table, rows));
        const std::vector<named_column> columns = named_columns(c.table);
        const column_pairs made = pairs_of_columns(columns, 4242, c.drop_missing);
        const study_result study = run_study(made.pairs, c.opts, c.a);
        expect_only_todays_kinds(study.notices, c.name);
        // The tool reports on the columns before it scans, so their notices have to come before
        // those of the study.
        std::vector<notice> notices = made.notices;
        notices.insert(notices.end(), study.notices.begin(), study.notices.end());
        EXPECT_EQ(kinds_of(notices), c.kinds);
        // Confirms that this case reaches the wording for a family too large for any permitted
        // number of replicates, which a smaller family would miss.
        if (c.kinds.back() == notice_kind::too_few_replicates && c.opts.max_lag == MAX_LAG_MAX) {
            EXPECT_GT(notices.back().needed, REPLICATES_MAX) << "the case must pass the most replicates";
        }
        const run_result r = tool(d, "--seed 4242 --all-pairs --format csv " + c.arguments + " " + quoted(table));
        EXPECT_EQ(r.err, table_lines(table, notices));
        expect_csv_matches(r.out, study, c.name);
    }
}

TEST(Study, ThePairAtFaultIsTheOneTheCommandLineNames) {
    folder d;
    const int n = 40;
    const std::vector<table_column> table = {
        {"a", noise(n, 80), ""}, {"b", noise(n, 81), ""}, {"k", std::vector<double>(n, 3.0), ""}};
    const std::string path = d.at("constant.csv");
    write_file(path, csv_text(table, n));
    const std::vector<named_column> columns = named_columns(table);
    // The pairs are (a, b), (a, k) and (b, k). The constant column k is in the last two, so the
    // error has to name the first of them, a and k.
    const column_pairs made = pairs_of_columns(columns, 0);
    try {
        run_study(made.pairs, with(9, 2), adjustment::benjamini_hochberg);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        // The pair is -1 for an error that belongs to no pair, and the cast to an unsigned index
        // below would turn that into a huge number.
        ASSERT_GE(e.pair, 0);
        const named_pair &p = made.pairs[static_cast<std::size_t>(e.pair)];
        wording w;
        w.first = "column " + shown_name(p.first);
        w.second = "column " + shown_name(p.second);
        // Calls run_program directly, because the tool helper expects status 0 and this run has to
        // fail.
        const run_result r = run_program(d, "--seed 0 --all-pairs --replicates 9 --max-lag 2 " + quoted(path));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "npgc: " + cli::message_name(path) + ", columns " + p.first + " and " + p.second + ": " +
                             describe(e, w) + "\n");
    }
}

// ---------------------------------------------------------------- errors as data

TEST(Study, ErrorKindsByName) {
    std::vector<std::string> names;
    for (const error_kind kind : ERROR_KINDS) {
        const std::string name = error_kind_name(kind);
        EXPECT_NE(name, "unknown");
        const std::optional<error_kind> back = error_kind_from_name(name);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(*back, kind) << name;
        // Two kinds with one name would make the way back ambiguous, so each name is compared with
        // all the earlier ones.
        for (const std::string &other : names) EXPECT_NE(other, name);
        names.push_back(name);
    }
    // The list is the whole enum: numbered from 0, and nothing past it.
    for (std::size_t k = 0; k < std::size(ERROR_KINDS); ++k)
        EXPECT_EQ(static_cast<std::size_t>(ERROR_KINDS[k]), k);
    EXPECT_STREQ(error_kind_name(static_cast<error_kind>(std::size(ERROR_KINDS))), "unknown");
    // The name has to match exactly, in case, spacing and underscores. "unknown" is what the other
    // function returns for a value outside the enum, and it must not turn into a kind.
    for (const char *text : {"unknown", "", "Lengths_differ", "lengths_differ ", "lengths-differ"})
        EXPECT_FALSE(error_kind_from_name(text).has_value()) << text;
}

// ---------------------------------------------------------------- conditioning series

// A result of max_lag 3 with conditions, its statistics at lags -3..-1 and
// 1..3.
result conditioned_result(std::vector<double> first_to_second, std::vector<double> second_to_first,
                          int conditions = 1) {
    result r;
    for (int lag = -3; lag <= 3; ++lag) {
        lag_result l;
        l.lag = lag;
        // Both lists run with rising lag: -3 to -1 use indices 0 to 2 of the first, and 1 to 3 use
        // indices 0 to 2 of the second.
        l.statistic = lag < 0 ? first_to_second[static_cast<std::size_t>(lag + 3)]
                              : lag > 0 ? second_to_first[static_cast<std::size_t>(lag - 1)] : NaN;
        l.p_value = lag == 0 || std::isnan(l.statistic) ? NaN : 0.5;
        r.lags.push_back(l);
    }
    r.kpss_first = r.kpss_second = 0.1;
    r.tested_length = 100;
    r.autocorrelation_first = r.autocorrelation_second = 0.1;
    r.correlation = 0.0;
    r.conditions = conditions;
    return r;
}

TEST(Study, ConditionsWithoutAStatisticAtMostLagsHaveTheirNotice) {
    const options o = with(99, 3);
    // The pair carries a condition's name but no values, since the notices are made from finished
    // results. The number of conditions comes from the result instead.
    const named_pair ab{"a", "b", {}, {}, 0, -1, -1, {}, {"mkt"}};
    struct sparse_case {
        const char *name;
        result r;
        std::vector<notice_kind> kinds;
        std::vector<int> lags;  // the first notice's lags, for sparse_conditions
    };
    // The rule is judged for each direction on its own: two undefined lags of three are most, one
    // is not. With conditions, undefined lags are put down to the conditions, while statistics of
    // 0 are still epsilon's. Without conditions only a direction that is undefined throughout gets
    // a notice.
    const std::vector<sparse_case> cases = {
        {"two of three lags of a -> b", conditioned_result({NaN, 0.1, NaN}, {0.1, 0.2, 0.3}),
         {notice_kind::sparse_conditions}, {-3, -1}},
        {"every lag of b -> a", conditioned_result({0.1, 0.2, 0.3}, {NaN, NaN, NaN}),
         {notice_kind::sparse_conditions}, {1, 2, 3}},
        {"both directions, in order", conditioned_result({NaN, NaN, 0.1}, {NaN, NaN, NaN}),
         {notice_kind::sparse_conditions, notice_kind::sparse_conditions}, {-3, -2}},
        {"one of three: no notice", conditioned_result({NaN, 0.1, 0.2}, {0.1, NaN, 0.3}), {}, {}},
        {"every statistic 0 with conditions: epsilon's", conditioned_result({0.0, 0.0, 0.0}, {0.1, 0.2, 0.3}),
         {notice_kind::degenerate_epsilon}, {}},
        {"every lag undefined without conditions: epsilon's",
         conditioned_result({NaN, NaN, NaN}, {0.1, 0.2, 0.3}, 0), {notice_kind::degenerate_epsilon}, {}},
        {"most lags undefined without conditions: no notice",
         conditioned_result({NaN, NaN, 0.1}, {0.1, 0.2, 0.3}, 0), {}, {}},
    };
    for (const sparse_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<named_pair> pairs = {ab};
        const std::vector<notice> got = detail::study_notices(pairs, std::vector<result>{c.r}, o, std::nullopt, 4);
        EXPECT_EQ(kinds_of(got), c.kinds);
        if (got.empty() || got[0].kind != notice_kind::sparse_conditions) continue;
        EXPECT_EQ(got[0].lags, c.lags);
        // The count covers the lags of one direction, so it is 3 for a max_lag of 3 and not 6.
        EXPECT_EQ(got[0].tested, 3);
        EXPECT_EQ(got[0].conditions, 1);
        EXPECT_EQ(got[0].condition_names, std::vector<std::string>{"mkt"});
        EXPECT_EQ(got[0].epsilon, o.epsilon);
        EXPECT_EQ(got[0].pair, 0);
    }
}

TEST(Study, SentencesOfTheConditionsNotice) {
    notice n;
    n.kind = notice_kind::sparse_conditions;
    n.first = "DAX";
    n.second = "SMI";
    n.direction = -1;
    // When the lags listed are as many as those tested, the sentence says "no lag" instead of
    // counting them.
    n.lags = {-3, -2, -1};
    n.tested = 3;
    n.epsilon = 0.5;
    n.conditions = 2;
    n.condition_names = {"mkt", "oil"};
    EXPECT_EQ(describe(n),
              "given mkt and oil, no lag of DAX -> SMI has a statistic: at epsilon 0.5 too few delay vectors are "
              "close in so many dimensions (the target's past and as many past values of each condition as the "
              "lag); fewer past values of each condition (--condition-lags 1) or a larger --epsilon may give one");
    n.direction = 1;
    n.lags = {2, 3};
    // condition_lags was left at its default before, which the sentence words as "as many past
    // values of each condition as the lag"; a set number is given as it is.
    n.condition_lags = 4;
    // Without names the sentence falls back on the number of conditions, "2 conditions".
    n.condition_names = {};
    notice_wording python;
    python.first_name = "'DAX'";
    python.second_name = "'SMI'";
    python.option = [](const std::string &name, const std::string &value) {
        return value.empty() ? name : name + "=" + value;
    };
    EXPECT_EQ(describe(n, python),
              "given 2 conditions, 2 of the 3 lags of 'SMI' -> 'DAX' have no statistic: at epsilon 0.5 too few delay "
              "vectors are close in so many dimensions (the target's past and 4 past values of each condition); "
              "fewer past values of each condition (condition_lags=1) or a larger epsilon may give one");
    // One past value is the least there can be, so the sentence must stop advising fewer and
    // suggests fewer conditions instead. It also changes to the singular "1 past value".
    n.condition_lags = 1;
    n.conditions = 1;
    python.conditions = {"'z'"};
    EXPECT_EQ(describe(n, python),
              "given 'z', 2 of the 3 lags of 'SMI' -> 'DAX' have no statistic: at epsilon 0.5 too few delay vectors "
              "are close in so many dimensions (the target's past and 1 past value of each condition); even at "
              "condition_lags=1, a larger epsilon or fewer conditions may give one");
}

TEST(Study, ARealScanWithTooManyConditionsGetsTheNotice) {
    const int n = 80;
    const std::vector<double> x = noise(n, 41), y = noise(n, 42);
    // Holds the values of the six conditions for the whole test; the pair is given them only once
    // all are made.
    std::vector<std::vector<double>> zs;
    for (int j = 0; j < 6; ++j) zs.push_back(noise(n, 50 + j));
    named_pair p{"x", "y", x, y, 7};
    // No names are added, so the notice has to speak of "6 conditions".
    for (const std::vector<double> &z : zs) p.conditions.push_back(z);
    options o = with(19, 3);
    o.epsilon = 0.5;
    const study_result study = run_study(std::vector<named_pair>{p}, o);
    ASSERT_EQ(study.results.size(), 1u);
    int undefined_first = 0;
    // Adds 1 for each negative lag whose statistic is NaN, counting the undefined lags from x to
    // y.
    for (const lag_result &l : study.results[0].lags) undefined_first += l.lag < 0 && std::isnan(l.statistic);
    // The notice needs most of the three lags to be undefined, so at least 2. Checked first, so
    // that a change in the data is not mistaken for a missing notice.
    ASSERT_GE(undefined_first, 2) << "the fixture no longer leaves most lags without a statistic";
    ASSERT_FALSE(study.notices.empty());
    const notice &first = study.notices[0];
    EXPECT_EQ(first.kind, notice_kind::sparse_conditions);
    EXPECT_EQ(first.direction, -1);
    EXPECT_EQ(first.conditions, 6);
    EXPECT_EQ(static_cast<int>(first.lags.size()), undefined_first);
    // The same undefined statistics must not be explained a second time as a bad epsilon.
    for (const notice &each : study.notices) EXPECT_NE(each.kind, notice_kind::degenerate_epsilon);
    EXPECT_NE(describe(first).find("given 6 conditions, "), std::string::npos) << describe(first);
}

TEST(Study, ConditionColumnsConditionEveryPairAndAreNotPaired) {
    const int n = 60;
    std::vector<double> a = noise(n, 61), mkt = noise(n, 62), b = noise(n, 63), c = noise(n, 64);
    // Row 3 is missing in the condition and so affects all the pairs, while row 7 is missing in b
    // and affects only the pairs with b. The pair of a with c therefore drops one row and the
    // other two drop two.
    mkt[3] = NaN;
    b[7] = NaN;
    const std::vector<named_column> columns = {{"a", a, "", -1}, {"mkt", mkt, "", -1}, {"b", b, "", -1},
                                               {"c", c, "", -1}};
    const std::vector<int> given = {1};
    const column_pairs made = pairs_of_columns(columns, 5, true, given);
    // The condition column is missing from the kept ones, and the three notices below are all
    // about dropped rows: using a column as a condition does not count as leaving it out.
    EXPECT_EQ(made.kept, (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(made.pairs.size(), 3u);
    // Each pair drops the rows missing in its columns or in mkt.
    const std::vector<std::vector<std::ptrdiff_t>> dropped = {{3, 7}, {3}, {3, 7}};
    ASSERT_EQ(made.notices.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const named_pair &p = made.pairs[k];
        EXPECT_EQ(p.condition_names, std::vector<std::string>{"mkt"});
        ASSERT_EQ(p.conditions.size(), 1u);
        ASSERT_EQ(p.conditions[0].size(), p.x.size());
        EXPECT_EQ(p.x.size(), static_cast<std::size_t>(n) - dropped[k].size());
        EXPECT_EQ(made.notices[k].kind, notice_kind::rows_dropped);
        EXPECT_EQ(made.notices[k].dropped, static_cast<std::ptrdiff_t>(dropped[k].size()));
        // The notice carries the first row dropped, which is row 3 in each pair because of mkt,
        // whatever else was dropped after it.
        EXPECT_EQ(made.notices[k].row, 3);
        for (std::size_t v = 0; v < p.x.size(); ++v) {
            // The condition has to lose the same rows as the two series, or its values would stand
            // beside the wrong times. Reading all of them back through one map of rows checks
            // that.
            const auto r = static_cast<std::size_t>(made.row(k, static_cast<std::ptrdiff_t>(v)));
            EXPECT_TRUE(same_bits(p.conditions[0][v], mkt[r]));
            EXPECT_TRUE(same_bits(p.x[v], columns[static_cast<std::size_t>(p.first_column)].values[r]));
        }
    }
    // The study of them is each pair scanned given mkt.
    const options o = with(19, 2);
    const study_result study = run_study(made.pairs, o);
    for (std::size_t k = 0; k < 3; ++k) {
        const named_pair &p = made.pairs[k];
        // The reference scan is given the pair's conditions too; without them it would be a
        // different test with other p-values.
        const result alone = scan(p.x, p.y, p.seed, o, p.conditions);
        expect_same_result(alone, study.results[k], "pair " + std::to_string(k));
        EXPECT_EQ(study.results[k].conditions, 1);
    }
    // Without drop_missing the pairs are the columns as given, mkt's NaN
    // the scan's not_finite naming the condition.
    const column_pairs as_given = pairs_of_columns(columns, 5, false, given);
    ASSERT_EQ(as_given.pairs.size(), 3u);
    // Comparing addresses shows that the pair looks at the caller's own values when no rows are
    // dropped, so those values have to outlive the pairs.
    EXPECT_EQ(as_given.pairs[1].conditions[0].data(), mkt.data());
    try {
        // Takes only the pair of a with c. Neither has a gap, so the NaN that is refused can only
        // be the one in mkt.
        run_study(std::span<const named_pair>(as_given.pairs).subspan(1, 1), o);
        ADD_FAILURE() << "a NaN in a condition was taken";
    } catch (const error &e) {
        EXPECT_EQ(e.kind, error_kind::not_finite);
        // Conditions are numbered from 1, like the two series, while the index of the value within
        // it counts from 0.
        EXPECT_EQ(e.condition, 1);
        EXPECT_EQ(e.index, 3);
    }
    // Refused: an index outside the columns, one given twice, too many.
    const std::vector<std::vector<int>> refused = {{4}, {-1}, {1, 1}, std::vector<int>(CONDITIONS_MAX + 1, 0)};
    // Four columns have indices 0 to 3, so 4 is the first one outside. The last list is too long
    // and also repeats index 0; either way it is the same option that is refused.
    for (const std::vector<int> &bad : refused) {
        try {
            (void)pairs_of_columns(columns, 5, true, bad);
            ADD_FAILURE() << "conditions taken";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::bad_option);
            EXPECT_EQ(e.option, "conditions");
        }
    }
}

TEST(Study, NoticeKindsByName) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < std::size(NOTICE_KINDS); ++k) {
        // The list must follow the enum's numbering from 0 without gaps, so that the value just
        // past its end is a kind without a name.
        EXPECT_EQ(static_cast<std::size_t>(NOTICE_KINDS[k]), k);
        const std::string name = notice_kind_name(NOTICE_KINDS[k]);
        EXPECT_NE(name, "unknown");
        for (const std::string &other : names) EXPECT_NE(other, name);
        names.push_back(name);
    }
    EXPECT_STREQ(notice_kind_name(static_cast<notice_kind>(std::size(NOTICE_KINDS))), "unknown");
    EXPECT_STREQ(notice_kind_name(notice_kind::persistent_comovement), "persistent_comovement");
    notice unknown;
    unknown.kind = static_cast<notice_kind>(std::size(NOTICE_KINDS));
    // Asking for the name of an unknown kind gives "unknown", but no sentence could be true of it,
    // so describe throws.
    EXPECT_THROW(describe(unknown), error);
}

void expect_same_error(const error &expected, const error &got, const std::string &what) {
    EXPECT_EQ(expected.kind, got.kind) << what;
    EXPECT_STREQ(expected.what(), got.what()) << what;
    EXPECT_EQ(expected.series, got.series) << what;
    EXPECT_EQ(expected.index, got.index) << what;
    EXPECT_EQ(expected.pair, got.pair) << what;
    EXPECT_EQ(expected.option, got.option) << what;
    EXPECT_EQ(expected.value, got.value) << what;
    EXPECT_EQ(expected.range, got.range) << what;
    EXPECT_EQ(expected.length, got.length) << what;
    EXPECT_EQ(expected.limit, got.limit) << what;
    EXPECT_EQ(expected.transform, got.transform) << what;
    // These three are doubles and may be NaN in an error that does not use them, which EXPECT_EQ
    // would report as a difference even between equal errors.
    EXPECT_TRUE(same_bits(expected.mean, got.mean)) << what;
    EXPECT_TRUE(same_bits(expected.standard_deviation, got.standard_deviation)) << what;
    EXPECT_TRUE(same_bits(expected.offending, got.offending)) << what;
}

TEST(Study, CheckLengthsIsCheckOfTheLengthsInItsOrder) {
    struct lengths_case {
        std::size_t first, second;
        options opts;
        std::optional<error_kind> kind;  // nullopt: the lengths pass
    };
    options diff = with(99, 5), bad = with(0, 5), lag_1 = with(99, 1);
    diff.transform = transform::diff;
    const std::size_t most = SERIES_LENGTH_MAX;
    // A series has to hold at least max_lag + 2 values: 7 for a max_lag of 5 and 3 for a max_lag
    // of 1. A diff transform shortens the series by one, so it needs 8 where 7 were enough.
    const std::vector<lengths_case> cases = {
        {7, 7, with(99, 5), std::nullopt},
        {6, 6, with(99, 5), error_kind::too_short},
        {0, 0, with(99, 5), error_kind::too_short},
        {7, 7, diff, error_kind::too_short},          // a transform uses up a value
        {8, 8, diff, std::nullopt},
        {3, 3, lag_1, std::nullopt},
        {7, 8, with(99, 5), error_kind::lengths_differ},
        {2, 9, with(99, 5), error_kind::lengths_differ},  // lengths_differ before too_short
        {most, most, with(99, 5), std::nullopt},
        {most + 1, most + 1, with(99, 5), error_kind::too_long},
        {most + 1, 5, with(99, 5), error_kind::lengths_differ},  // before too_long
        {2, 9, bad, error_kind::bad_option},                      // the options first
    };
    for (const lengths_case &c : cases) {
        const std::string what = std::to_string(c.first) + " and " + std::to_string(c.second);
        // One buffer as long as the longer series serves both spans. Its values are all zero, so
        // check has something to refuse once the lengths have passed.
        const std::vector<double> zeros(std::max(c.first, c.second));
        std::optional<error> from_check;
        try {
            check(std::span<const double>(zeros.data(), c.first), std::span<const double>(zeros.data(), c.second),
                  c.opts);
        } catch (const error &e) {
            from_check = e;
        }
        ASSERT_TRUE(from_check.has_value()) << what;  // zeros are all equal at least
        try {
            check_lengths(c.first, c.second, c.opts);
            EXPECT_FALSE(c.kind.has_value()) << what;
            // When check_lengths accepts, check must have got past the lengths too, and its
            // complaint is then the next one, about equal values.
            EXPECT_EQ(from_check->kind, error_kind::all_equal) << what;
        } catch (const error &e) {
            ASSERT_TRUE(c.kind.has_value()) << what << ": " << e.what();
            EXPECT_EQ(e.kind, *c.kind) << what;
            // The message and all the fields are compared, not just the kind, so a caller can
            // check lengths early and still report exactly what the full check would say.
            expect_same_error(*from_check, e, what);
        }
    }
    // Lengths no series here could have: the same rule and fields.
    if constexpr (sizeof(std::size_t) >= 8) {
        // 2 to the power of 40 is 1099511627776, the number in the message. No series of that
        // length is made, because check_lengths needs only the lengths.
        const auto huge = static_cast<std::size_t>(std::uint64_t{1} << 40);
        try {
            check_lengths(huge, huge, {});
            ADD_FAILURE() << "no error";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::too_long);
            // The length comes back as a signed 64-bit number; kept in 32 bits, 2 to the power of
            // 40 would turn into 0.
            EXPECT_EQ(e.length, static_cast<std::ptrdiff_t>(huge));
            EXPECT_EQ(e.limit, SERIES_LENGTH_MAX);
            EXPECT_EQ(std::string(e.what()), "the series hold 1099511627776 values; at most 32767 can be tested with random_source lcg15 "
                                               "(the default); random_source wide takes up to 1048576");
        }
    }
}

}  // namespace
