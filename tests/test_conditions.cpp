// Conditioning series through the library: the fast scan against the plain
// one given conditions (thread counts, chunk plans, the sequential rule, the
// residual null), the properties the statistic promises bit for bit, the
// draws, the transform, scan_many and the study, and every check with the
// error naming the condition at fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "library/scan_core.h"
#include "library/schedule.h"
#include "npgc/npgc.h"

using namespace npgc;

namespace {

using fixtures::noise;
using fixtures::read_example;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Every field of every lag, bit for bit.
void expect_same_results(const result &want, const result &got, const std::string &what) {
    ASSERT_EQ(want.lags.size(), got.lags.size()) << what;
    for (std::size_t i = 0; i < want.lags.size(); ++i) {
        const lag_result &a = want.lags[i], &b = got.lags[i];
        EXPECT_EQ(a.lag, b.lag) << what;
        EXPECT_TRUE(same(a.p_value, b.p_value))
            << what << " lag " << a.lag << ": p " << a.p_value << " against " << b.p_value;
        EXPECT_TRUE(same(a.statistic, b.statistic))
            << what << " lag " << a.lag << ": statistic " << a.statistic << " against " << b.statistic;
        EXPECT_EQ(a.defined_replicates, b.defined_replicates) << what << " lag " << a.lag;
        EXPECT_EQ(a.replicates_used, b.replicates_used) << what << " lag " << a.lag;
        EXPECT_EQ(a.has_null, b.has_null) << what << " lag " << a.lag;
    }
}

// A pair and its conditioning series.
struct conditioned_case {
    std::string name;
    std::vector<double> first, second;
    std::vector<std::vector<double>> conditions;

    std::vector<std::span<const double>> spans() const {
        return std::vector<std::span<const double>>(conditions.begin(), conditions.end());
    }
};

// Z drives both: X[t] = 0.3 X[t-1] + 0.6 Z[t-1] + e, Y[t] = 0.3 Y[t-1] +
// 0.6 Z[t-2] + v, so that X and Y are linked only through Z.
conditioned_case common_driver(int n, int seed) {
    const std::vector<double> z = noise(n, seed), e = noise(n, seed + 1), v = noise(n, seed + 2);
    std::vector<double> x(n, 0.0), y(n, 0.0);
    for (int t = 2; t < n; ++t) {
        x[t] = 0.3 * x[t - 1] + 0.6 * z[t - 1] + e[t];
        y[t] = 0.3 * y[t - 1] + 0.6 * z[t - 2] + v[t];
    }
    return {"common driver, n=" + std::to_string(n), x, y, {z}};
}

std::vector<conditioned_case> cases() {
    std::vector<conditioned_case> all;
    all.push_back(common_driver(61, 3));
    {
        conditioned_case c = common_driver(80, 7);
        c.name = "three conditions, n=80";
        c.conditions.push_back(noise(80, 70));
        c.conditions.push_back(noise(80, 71));
        all.push_back(c);
    }
    {
        const std::vector<double> egg = read_example("egg.txt"), chicken = read_example("chicken.txt");
        all.push_back({"egg, chicken given noise", egg, chicken, {noise(static_cast<int>(egg.size()), 5)}});
    }
    {
        std::vector<double> dax = read_example("dax.txt"), ftse = read_example("ftse.txt");
        dax.resize(64);
        ftse.resize(64);
        std::vector<double> lagged(64, 0.0);
        for (int t = 1; t < 64; ++t) lagged[t] = dax[t - 1] + ftse[t - 1];
        all.push_back({"dax, ftse given their lagged sum (first 64)", dax, ftse, {lagged}});
    }
    // Few distinct values in every series: ties among distances and statistics.
    {
        const int n = 47;
        std::vector<double> x(n), y(n), z(n), w(n);
        for (int t = 0; t < n; ++t) {
            x[t] = (t * 7) % 3;
            y[t] = (t * 5 + 1) % 4 / 2.0;
            z[t] = (t * 3) % 5 * 0.5;
            w[t] = t % 2;
        }
        all.push_back({"discrete, n=47", x, y, {z, w}});
    }
    // Conditions the checks refuse (through the unchecked entry): a NaN
    // (the direct comparison, a NaN difference never far) and a constant one
    // (NaN throughout once standardized).
    {
        const int n = 50;
        std::vector<double> with_nan = noise(n, 40);
        with_nan[11] = NaN;
        all.push_back({"NaN and constant conditions, n=50", noise(n, 41), noise(n, 42),
                       {with_nan, std::vector<double>(n, 3.0)}});
    }
    all.push_back({"shortest, n=9", noise(9, 3), noise(9, 4), {noise(9, 5)}});
    return all;
}

options with_lags(int max_lag, int condition_lags, options o = {}) {
    o.max_lag = max_lag;
    o.condition_lags = condition_lags;
    return o;
}

// The fast scan against the plain one given conditions: on 1, 2, 3 and 8
// threads and in chunks of 1, 3 and 7 rows, the condition lags each lag's m,
// fewer, and more than the largest lag (its first pairs at t = K).
TEST(Conditions, PlainAndFastGiveTheSameResults) {
    for (const auto &c : cases()) {
        const int n = static_cast<int>(c.first.size());
        const std::vector<std::span<const double>> z = c.spans();
        for (const options &opts : {with_lags(5, 0), with_lags(3, 1), with_lags(2, 6)}) {
            if (n < std::max(opts.max_lag, opts.condition_lags) + 2) continue;
            for (int seed : {1, -5}) {
                const std::string what = c.name + ", max_lag " + std::to_string(opts.max_lag) + ", K " +
                                         std::to_string(opts.condition_lags) + ", seed " + std::to_string(seed);
                const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, seed, opts, z);
                for (int threads : {1, 2, 3, 8}) {
                    options on = opts;
                    on.threads = threads;
                    expect_same_results(plain, detail::unchecked_scan(c.first.data(), c.second.data(), n, seed, on, z),
                                        what + ", " + std::to_string(threads) + " threads");
                }
                for (int most : {1, 3, 7})
                    expect_same_results(plain,
                                        detail::chunked_scan(c.first.data(), c.second.data(), n, seed, opts, most, z),
                                        what + ", chunks of " + std::to_string(most));
            }
        }
    }
}

// The sequential rule and the residual null given conditions, each and
// together, against the plain scan, whole and in chunks.
TEST(Conditions, SequentialRuleAndResidualNullGiveThePlainScansResults) {
    options sequential = with_lags(5, 0), residual = with_lags(5, 2), both = with_lags(3, 0);
    sequential.stop_after = 3;
    sequential.replicates = 199;
    residual.null = both.null = null_model::residual;
    both.stop_after = 5;
    for (const auto &c : cases()) {
        const int n = static_cast<int>(c.first.size());
        const std::vector<std::span<const double>> z = c.spans();
        for (const options &opts : {sequential, residual, both}) {
            const std::string what = c.name + ", stop_after " + std::to_string(opts.stop_after) + ", null " +
                                     null_name(opts.null);
            const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, 11, opts, z);
            for (int threads : {1, 3}) {
                options on = opts;
                on.threads = threads;
                expect_same_results(plain, detail::unchecked_scan(c.first.data(), c.second.data(), n, 11, on, z),
                                    what + ", " + std::to_string(threads) + " threads");
            }
            for (int most : {1, 7})
                expect_same_results(plain, detail::chunked_scan(c.first.data(), c.second.data(), n, 11, opts, most, z),
                                    what + ", chunks of " + std::to_string(most));
        }
    }
}

// A condition equal to a lag's target, over the lag's own m past values
// (condition_lags 0), gives exactly the unconditioned statistic and p-value
// at that lag: the second series at negative lags, the first at positive
// ones. One equal to its source gives an observed statistic of exactly 0
// wherever the lag has one. Under every null and transform, and through
// npgc::scan, the scanner and the plain scan alike.
TEST(Conditions, TheTargetAsConditionChangesNothingAndTheSourceLeavesNothing) {
    const conditioned_case pairs[] = {common_driver(120, 17),
                                      {"egg, chicken", read_example("egg.txt"), read_example("chicken.txt"), {}}};
    options levels, changes, residual;
    changes.transform = transform::log_diff;
    residual.null = null_model::residual;
    scanner pool(3);
    int zeros = 0;
    for (const auto &c : pairs) {
        const int n = static_cast<int>(c.first.size());
        for (const options &opts : {levels, changes, residual}) {
            if (opts.transform == transform::log_diff && *std::min_element(c.first.begin(), c.first.end()) <= 0)
                continue;
            const std::string what = c.name + ", " + transform_name(opts.transform) + ", " + null_name(opts.null);
            const result plain = scan(c.first, c.second, 9, opts);
            const std::span<const double> first[] = {c.first}, second[] = {c.second};
            const result given_first = scan(c.first, c.second, 9, opts, first);
            const result given_second = pool.scan(c.first, c.second, 9, opts, second);
            ASSERT_EQ(given_first.lags.size(), plain.lags.size());
            for (std::size_t i = 0; i < plain.lags.size(); ++i) {
                const int lag = plain.lags[i].lag;
                if (lag == 0) continue;
                // The target at lag l: series 2 for l < 0, series 1 for l > 0.
                const result &as_target = lag < 0 ? given_second : given_first;
                const result &as_source = lag < 0 ? given_first : given_second;
                const std::string at = what + ", lag " + std::to_string(lag);
                EXPECT_TRUE(same(as_target.lags[i].statistic, plain.lags[i].statistic)) << at;
                EXPECT_TRUE(same(as_target.lags[i].p_value, plain.lags[i].p_value)) << at;
                EXPECT_EQ(as_target.lags[i].defined_replicates, plain.lags[i].defined_replicates) << at;
                const double s = as_source.lags[i].statistic;
                EXPECT_TRUE(std::isnan(s) || (s == 0.0 && !std::signbit(s))) << at << ": " << s;
                zeros += s == 0.0;
            }
            if (opts.transform == transform::none) {
                const std::vector<std::span<const double>> z(first, first + 1);
                expect_same_results(detail::plain_scan(c.first.data(), c.second.data(), n, 9, opts, z), given_first,
                                    what + ", plain given the first");
            }
        }
    }
    EXPECT_GT(zeros, 40);
}

// The order of the conditions never changes a bit: every order of three,
// through scan and scan_many.
TEST(Conditions, TheOrderOfTheConditionsChangesNothing) {
    conditioned_case c = common_driver(90, 23);
    c.conditions.push_back(noise(90, 24));
    std::vector<double> discrete(90);
    for (int t = 0; t < 90; ++t) discrete[t] = (t * 7) % 4;
    c.conditions.push_back(discrete);
    options opts = with_lags(4, 2);
    opts.epsilon = 1.5;
    std::vector<int> order = {0, 1, 2};
    std::vector<result> results;
    do {
        std::vector<std::span<const double>> z;
        for (int j : order) z.push_back(c.conditions[j]);
        results.push_back(scan(c.first, c.second, 3, opts, z));
    } while (std::next_permutation(order.begin(), order.end()));
    ASSERT_EQ(results.size(), 6u);
    for (std::size_t k = 1; k < results.size(); ++k)
        expect_same_results(results[0], results[k], "order " + std::to_string(k));
    int defined = 0;
    for (const lag_result &l : results[0].lags) defined += !std::isnan(l.statistic);
    EXPECT_GE(defined, 6);
}

// Conditions change no draw: after every lag the random source stands where
// it stands without them, under both nulls. The statistics do change.
TEST(Conditions, TheDrawsAreThoseWithoutConditions) {
    int differ = 0;
    for (const auto &c : cases()) {
        const int n = static_cast<int>(c.first.size());
        for (null_model null : {null_model::source, null_model::residual}) {
            options opts = with_lags(4, 0);
            opts.null = null;
            std::vector<std::uint32_t> without, with;
            const result a = detail::plain_scan(c.first.data(), c.second.data(), n, 5, opts, &without);
            const result b = detail::plain_scan(c.first.data(), c.second.data(), n, 5, opts, &with, c.spans());
            EXPECT_EQ(without, with) << c.name;
            for (std::size_t i = 0; i < a.lags.size(); ++i) differ += !same(a.lags[i].statistic, b.lags[i].statistic);
        }
    }
    EXPECT_GT(differ, 40);
}

std::vector<double> changes_of(const std::vector<double> &v, bool logarithms) {
    std::vector<double> d(v.size() - 1);
    for (std::size_t i = 1; i < v.size(); ++i)
        d[i - 1] = logarithms ? std::log(v[i]) - std::log(v[i - 1]) : v[i] - v[i - 1];
    return d;
}

// The conditions are transformed as the series are: a scan under diff is a
// scan of the differences, conditions included. The result records the
// conditions and the condition lags.
TEST(Conditions, ConditionsAreTransformedAsTheSeriesAre) {
    const conditioned_case c = common_driver(150, 31);
    options diff = with_lags(3, 4);
    diff.transform = transform::diff;
    const std::span<const double> z[] = {c.conditions[0]};
    const result r = scan(c.first, c.second, 8, diff, z);
    const std::vector<double> dz = changes_of(c.conditions[0], false);
    const std::span<const double> changed[] = {dz};
    const result by_hand = scan(changes_of(c.first, false), changes_of(c.second, false), 8, with_lags(3, 4), changed);
    expect_same_results(by_hand, r, "diff");
    EXPECT_EQ(r.tested_length, 149);
    EXPECT_EQ(r.conditions, 1);
    EXPECT_EQ(r.condition_lags, 4);
    const result none = scan(c.first, c.second, 8);
    EXPECT_EQ(none.conditions, 0);
    EXPECT_EQ(none.condition_lags, 0);
    // A transformed condition equal to the transformed target.
    const std::span<const double> target[] = {c.second};
    const result given = scan(c.first, c.second, 8, with_lags(3, 0, diff), target);
    const result plain = scan(c.first, c.second, 8, with_lags(3, 0, diff));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(same(given.lags[i].p_value, plain.lags[i].p_value)) << "lag " << given.lags[i].lag;
        EXPECT_TRUE(same(given.lags[i].statistic, plain.lags[i].statistic)) << "lag " << given.lags[i].lag;
    }
}

// scan_many gives each pair's scan given its own conditions (some pairs
// with none), side by side and one after another; the study gives it too.
TEST(Conditions, ScanManyAndTheStudyEqualSingleScans) {
    std::vector<conditioned_case> all;
    for (int n : {30, 61, 130, 200}) all.push_back(common_driver(n, n));
    all[1].conditions.push_back(noise(61, 3));
    all[2].conditions.clear();
    std::vector<std::vector<std::span<const double>>> spans;
    for (const auto &c : all) spans.push_back(c.spans());
    std::vector<pair_input> pairs;
    for (std::size_t i = 0; i < all.size(); ++i)
        pairs.push_back(pair_input{all[i].first, all[i].second, static_cast<std::int32_t>(i) * 7 - 3, spans[i]});
    const options opts = with_lags(3, 0);
    std::vector<result> singles;
    for (const pair_input &p : pairs) singles.push_back(scan(p.first, p.second, p.seed, opts, p.conditions));
    using detail::forced_verdict;
    for (forced_verdict verdict : {forced_verdict::side_by_side, forced_verdict::whole_pool}) {
        for (int threads : {1, 3, 8}) {
            scanner pool(threads);
            detail::scanner_seams::policy(pool).verdict = verdict;
            const std::vector<result> many = pool.scan_many(pairs, opts);
            ASSERT_EQ(many.size(), pairs.size());
            for (std::size_t i = 0; i < many.size(); ++i) {
                const std::string what = "pair " + std::to_string(i) + ", " + std::to_string(threads) + " threads";
                expect_same_results(singles[i], many[i], what);
                EXPECT_EQ(many[i].conditions, static_cast<int>(all[i].conditions.size())) << what;
            }
        }
    }
    std::vector<named_pair> named;
    for (std::size_t i = 0; i < all.size(); ++i) {
        named_pair p;
        p.first = "x";
        p.second = "y";
        p.x = all[i].first;
        p.y = all[i].second;
        p.seed = pairs[i].seed;
        p.conditions = spans[i];
        for (std::size_t j = 0; j < spans[i].size(); ++j) p.condition_names.push_back("z" + std::to_string(j + 1));
        named.push_back(p);
    }
    const study_result study = run_study(named, opts, adjustment::holm);
    ASSERT_EQ(study.results.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        expect_same_results(singles[i], study.results[i], "study pair " + std::to_string(i));
}

// A scan's block holds room for its own conditions: a scanner's kept
// memory grows for a pair with more of them, pairs side by side get room
// for the most any of them has, and a memory cap counts them; none of it
// changes a result.
TEST(Conditions, MemoryFollowsTheConditions) {
    std::vector<conditioned_case> all;
    for (int i = 0; i < 10; ++i) {
        conditioned_case c = common_driver(150 + 23 * i, 100 + i);
        for (int j = 0; j < i % 4; ++j) c.conditions.push_back(noise(150 + 23 * i, 200 + 10 * i + j));
        if (i % 4 == 0) c.conditions.clear();
        all.push_back(c);
    }
    std::vector<std::vector<std::span<const double>>> spans;
    for (const auto &c : all) spans.push_back(c.spans());
    std::vector<pair_input> pairs;
    for (std::size_t i = 0; i < all.size(); ++i)
        pairs.push_back(pair_input{all[i].first, all[i].second, static_cast<std::int32_t>(i), spans[i]});
    std::vector<result> expected;
    for (const pair_input &p : pairs) expected.push_back(scan(p.first, p.second, p.seed, {}, p.conditions));
    // One scanner, pairs one at a time: without conditions first, then with
    // more and more of them.
    scanner s(4);
    for (std::size_t i : {0, 1, 2, 3, 4, 7}) {
        const pair_input &p = pairs[i];
        expect_same_results(expected[i], s.scan(p.first, p.second, p.seed, {}, p.conditions),
                            "one at a time, pair " + std::to_string(i));
    }
    EXPECT_GT(detail::scan_memory::bytes_for(400, 2, 0, 3), detail::scan_memory::bytes_for(400, 2, 0, 1));
    EXPECT_GT(detail::scan_memory::bytes_for(400, 2, 0, 1), detail::scan_memory::bytes_for(400, 2));
    const int longest = 150 + 23 * 9;
    const std::size_t one = detail::scan_memory::bytes_for(longest, 1, 0, 3);
    for (std::size_t cap : {std::size_t{0}, 3 * one + one / 2, one / 2}) {
        detail::scanner_seams::policy(s).memory_cap = cap;
        detail::scanner_seams::policy(s).verdict = detail::forced_verdict::side_by_side;
        const std::vector<result> many = s.scan_many(pairs);
        for (std::size_t i = 0; i < pairs.size(); ++i)
            expect_same_results(expected[i], many[i], "cap " + std::to_string(cap) + ", pair " + std::to_string(i));
    }
}

// ------------------------------------------------------------ the checks

error caught(const std::vector<double> &x, const std::vector<double> &y, const options &o,
             const std::vector<std::vector<double>> &conditions) {
    const std::vector<std::span<const double>> z(conditions.begin(), conditions.end());
    try {
        check(x, y, o, z);
    } catch (const error &e) {
        // scan makes the same checks and throws the same error.
        try {
            scan(x, y, 1, o, z);
            ADD_FAILURE() << "scan refused nothing: " << e.what();
        } catch (const error &again) {
            EXPECT_STREQ(again.what(), e.what());
            EXPECT_EQ(again.condition, e.condition);
        }
        return e;
    }
    ADD_FAILURE() << "no error";
    return error(error_kind::cancelled, "none");
}

std::vector<double> at(std::vector<double> v, std::size_t i, double value) {
    v[i] = value;
    return v;
}

// Each check on a condition, with the facts and the library's sentence
// and the sentence for the caller's names; the options and lengths first,
// then series 1, series 2 and the conditions in turn.
TEST(Conditions, EveryCheckNamesTheConditionAtFault) {
    const std::vector<double> x = noise(50, 1), y = noise(50, 2), z = noise(50, 3), w = noise(50, 4);
    options lags_without, too_many_lags, diff, log_diff, short_lags;
    lags_without.condition_lags = 3;
    too_many_lags.condition_lags = 64;
    diff.transform = transform::diff;
    log_diff.transform = transform::log_diff;
    short_lags.condition_lags = 6;
    const std::vector<std::vector<double>> seventeen(17, z);
    std::vector<double> positive(50), huge(50);
    for (int i = 0; i < 50; ++i) {
        positive[i] = 2.0 + x[i];
        huge[i] = i % 2 == 0 ? 1.5e308 : -1.5e308;
    }
    struct row {
        const char *name;
        error e;
        error_kind kind;
        int series, condition;
        std::ptrdiff_t index;
        const char *library;
    } rows[] = {
        {"seventeen conditions", caught(x, y, {}, seventeen), error_kind::bad_option, 0, 0, -1,
         "conditions must be at most 16 (it is 17)"},
        {"condition lags without a condition", caught(x, y, lags_without, {}), error_kind::bad_option, 0, 0, -1,
         "condition_lags must be 0 (the lag's) unless there is a conditioning series (it is 3)"},
        {"condition lags out of range", caught(x, y, too_many_lags, {z}), error_kind::bad_option, 0, 0, -1,
         "condition_lags must be from 0 (the lag's) to 63 (it is 64)"},
        {"a condition's length", caught(x, y, {}, {z, noise(49, 5)}), error_kind::lengths_differ, 0, 2, -1,
         "condition 2 differs in length from the series (49 values and 50 values)"},
        {"the series' lengths first", caught(x, noise(49, 2), {}, {noise(48, 5)}), error_kind::lengths_differ, 0, 0,
         -1, "the two series differ in length (50 values and 49 values)"},
        {"too short for the condition lags", caught(noise(7, 1), noise(7, 2), short_lags, {noise(7, 3)}),
         error_kind::too_short, 0, 0, -1, "the series hold 7 values; at least 8 are needed"},
        {"too short under diff", caught(noise(8, 1), noise(8, 2), with_lags(5, 6, diff), {noise(8, 3)}),
         error_kind::too_short, 0, 0, -1,
         "the series hold 8 values; at least 9 are needed (the differences are one value shorter)"},
        {"not finite", caught(x, y, {}, {z, at(w, 4, NaN)}), error_kind::not_finite, 0, 2, 4,
         "condition 2 holds nan at index 4; every value must be a finite number"},
        {"series before conditions", caught(x, at(y, 9, NaN), {}, {at(z, 2, NaN)}), error_kind::not_finite, 2, 0, 9,
         "series 2 holds nan at index 9; every value must be a finite number"},
        {"all equal", caught(x, y, {}, {std::vector<double>(50, 4.0)}), error_kind::all_equal, 0, 1, -1,
         "the values of condition 1 are all equal; there is nothing to condition on"},
        {"all equal changes", caught(x, y, diff, {z, std::vector<double>(50, 4.0)}), error_kind::all_equal, 0, 2, -1,
         "the differences of condition 2 are all equal; there is nothing to condition on"},
        {"not standardizable", caught(x, y, {}, {at(std::vector<double>(50, 1e8), 3, 1e8 + 1e-7)}),
         error_kind::not_standardizable, 0, 1, -1, nullptr},
        {"differences beyond a double", caught(x, y, diff, {huge}), error_kind::not_standardizable, 0, 1, -1,
         nullptr},
        {"not positive", caught(positive, positive, log_diff, {positive, at(positive, 6, 0.0)}),
         error_kind::not_positive, 0, 2, 6,
         "condition 2 holds 0 at index 6; log-diff needs every value above 0"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(r.e.kind, r.kind) << r.name << ": " << r.e.what();
        EXPECT_EQ(r.e.series, r.series) << r.name;
        EXPECT_EQ(r.e.condition, r.condition) << r.name;
        EXPECT_EQ(r.e.index, r.index) << r.name;
        if (r.library != nullptr) {
            EXPECT_STREQ(r.e.what(), r.library) << r.name;
        }
        EXPECT_EQ(describe(r.e), r.e.what()) << r.name;
    }
    EXPECT_EQ(rows[0].e.option, "conditions");
    EXPECT_EQ(rows[1].e.option, "condition_lags");
    EXPECT_EQ(rows[2].e.option, "condition_lags");
    EXPECT_EQ(rows[3].e.length, 49);
    EXPECT_EQ(rows[3].e.limit, 50);
    EXPECT_EQ(rows[5].e.limit, 8);
    EXPECT_TRUE(std::string(rows[11].e.what()).rfind("the values of condition 1 cannot be standardized", 0) == 0)
        << rows[11].e.what();
    EXPECT_TRUE(std::string(rows[12].e.what()).rfind("the differences of condition 1 cannot be standardized", 0) == 0)
        << rows[12].e.what();
    // The caller's names for the conditions, and for the rest as before.
    wording names{"column x", "column y", "line 6", "--condition-lags", {"column mkt", ""}};
    EXPECT_EQ(describe(rows[7].e, names), "condition 2 holds nan at line 6; every value must be a finite number");
    names.conditions[1] = "column oil";
    EXPECT_EQ(describe(rows[7].e, names), "column oil holds nan at line 6; every value must be a finite number");
    EXPECT_EQ(describe(rows[3].e, names), "column oil differs in length from the series (49 values and 50 values)");
    EXPECT_EQ(describe(rows[9].e, names), "the values of column mkt are all equal; there is nothing to condition on");
    EXPECT_EQ(describe(rows[1].e, names),
              "--condition-lags must be 0 (the lag's) unless there is a conditioning series (it is 3)");
    EXPECT_EQ(describe(rows[8].e, names), "column y holds nan at line 6; every value must be a finite number");
    // Sixteen conditions are allowed; condition lags up to 63 with one.
    const std::vector<std::span<const double>> sixteen(16, std::span<const double>(z));
    EXPECT_NO_THROW(check(x, y, {}, sixteen));
    options most;
    most.condition_lags = 63;
    const std::vector<double> long_x = noise(65, 1), long_y = noise(65, 2), long_z = noise(65, 3);
    const std::span<const double> one[] = {long_z};
    EXPECT_NO_THROW(check(long_x, long_y, most, one));
    EXPECT_THROW(check(noise(64, 1), noise(64, 2), most, one), error);
}

// check_lengths gives check's errors from the lengths alone, the
// conditions' among them, in the same order and words.
TEST(Conditions, CheckLengthsIsCheckOfTheLengths) {
    struct row {
        std::size_t first, second;
        std::vector<std::size_t> conditions;
        options opts;
    } rows[] = {
        {50, 50, {49}, {}},
        {50, 50, {50, 50, 51}, {}},
        {49, 50, {48}, {}},
        {7, 7, {7}, with_lags(5, 6)},
        {8, 8, {8}, with_lags(5, 6, options{.transform = transform::diff})},
        {50, 50, {}, with_lags(5, 2)},
        {50, 50, std::vector<std::size_t>(17, 50), {}},
    };
    for (const row &r : rows) {
        std::vector<std::vector<double>> z;
        for (std::size_t length : r.conditions) z.push_back(noise(static_cast<int>(length), 9));
        const error want = caught(noise(static_cast<int>(r.first), 1), noise(static_cast<int>(r.second), 2), r.opts, z);
        try {
            check_lengths(r.first, r.second, r.opts, r.conditions);
            ADD_FAILURE() << "no error for " << want.what();
        } catch (const error &got) {
            EXPECT_STREQ(got.what(), want.what());
            EXPECT_EQ(got.kind, want.kind) << want.what();
            EXPECT_EQ(got.condition, want.condition) << want.what();
            EXPECT_EQ(got.length, want.length) << want.what();
            EXPECT_EQ(got.limit, want.limit) << want.what();
        }
    }
    const std::vector<std::size_t> fine = {50, 50};
    EXPECT_NO_THROW(check_lengths(50, 50, with_lags(5, 9), fine));
}

// scan_many names the pair whose condition is at fault, and the condition.
TEST(Conditions, ScanManyNamesThePairAndTheCondition) {
    const std::vector<double> x = noise(40, 1), y = noise(40, 2), z = noise(40, 3);
    const std::vector<double> bad = at(z, 5, NaN);
    const std::span<const double> good[] = {z}, faulty[] = {z, bad};
    const pair_input pairs[] = {{x, y, 1, good}, {y, x, 2, {}}, {x, y, 3, faulty}};
    scanner s(2);
    try {
        s.scan_many(pairs);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.pair, 2);
        EXPECT_EQ(e.condition, 2);
        EXPECT_EQ(e.index, 5);
        EXPECT_STREQ(e.what(), "pair 2: condition 2 holds nan at index 5; every value must be a finite number");
    }
    // Condition lags above 0 for a pair without conditions.
    try {
        s.scan_many(pairs, with_lags(5, 2));
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.pair, 1);
        EXPECT_EQ(e.option, "condition_lags");
    }
}

}  // namespace
