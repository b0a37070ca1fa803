// The library as its clients meet it: the checks and their errors, the
// scanner and its many pairs, progress and cancellation, exceptions from
// the callback, scans from several threads at once, and fork after a scan.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "dialogue_cases.h"
#include "library/fast_scan.h"
#include "library/memory_budget.h"
#include "library/schedule.h"
#include "library/threads.h"
#include "npgc/npgc.h"
#include "stats/engine/engine.h"
#include "stats/random.h"

using namespace npgc;

namespace {

using fixtures::noise;
using fixtures::read_example;

// y driven by x's past, so the negative lags have something to find.
std::vector<double> driven_by(const std::vector<double> &x, int seed) {
    const std::vector<double> e = noise(static_cast<int>(x.size()), seed);
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 1; t < x.size(); ++t) y[t] = 0.4 * y[t - 1] + 0.7 * x[t - 1] + 0.3 * e[t];
    return y;
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void expect_same(const result &a, const result &b, const std::string &what) {
    ASSERT_EQ(a.lags.size(), b.lags.size()) << what;
    for (std::size_t i = 0; i < a.lags.size(); ++i) {
        EXPECT_EQ(a.lags[i].lag, b.lags[i].lag) << what;
        EXPECT_TRUE(same(a.lags[i].p_value, b.lags[i].p_value)) << what << " lag " << a.lags[i].lag;
        EXPECT_TRUE(same(a.lags[i].statistic, b.lags[i].statistic)) << what << " lag " << a.lags[i].lag;
        EXPECT_EQ(a.lags[i].defined_replicates, b.lags[i].defined_replicates) << what;
    }
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(Library, BadInputsAndOptionsThrowTheirKind) {
    const std::vector<double> x = noise(50, 1), y = noise(50, 2);
    auto with = [](auto change) {
        options o;
        change(o);
        return o;
    };
    auto at = [](std::vector<double> v, std::size_t i, double value) {
        v[i] = value;
        return v;
    };
    std::vector<double> huge = noise(50, 3);
    for (std::size_t i = 0; i < huge.size(); ++i) huge[i] = (i % 2 ? 1e200 : -1e200) * (1 + huge[i]);
    // A spread near 3e-161: the squares of the deviations are subnormal.
    std::vector<double> tiny = noise(50, 4);
    for (double &v : tiny) v *= 1e-160;
    struct bad_case {
        const char *name;
        std::vector<double> first, second;
        options opts;
        error_kind kind;
        int series;
        std::ptrdiff_t index;
        const char *says;  // part of the sentence
    } cases[] = {
        {"0 replicates", x, y, with([](options &o) { o.replicates = 0; }), error_kind::bad_option, 0, -1,
         "replicates must be from 1 to 32767"},
        {"32768 replicates", x, y, with([](options &o) { o.replicates = 32768; }), error_kind::bad_option,
         0, -1, "replicates"},
        {"max_lag 0", x, y, with([](options &o) { o.max_lag = 0; }), error_kind::bad_option, 0, -1,
         "max_lag must be from 1 to 63"},
        {"max_lag 64", x, y, with([](options &o) { o.max_lag = 64; }), error_kind::bad_option, 0, -1, "max_lag"},
        {"epsilon 0", x, y, with([](options &o) { o.epsilon = 0; }), error_kind::bad_option, 0, -1, "epsilon"},
        {"epsilon inf", x, y, with([](options &o) { o.epsilon = INF; }), error_kind::bad_option, 0, -1,
         "(it is inf)"},
        {"epsilon nan", x, y, with([](options &o) { o.epsilon = NaN; }), error_kind::bad_option, 0, -1,
         "epsilon"},
        {"restart 0", x, y, with([](options &o) { o.restart_probability = 0; }), error_kind::bad_option, 0,
         -1, "restart_probability"},
        {"restart 1.5", x, y, with([](options &o) { o.restart_probability = 1.5; }),
         error_kind::bad_option, 0, -1, "(it is 1.5)"},
        {"restart nan", x, y, with([](options &o) { o.restart_probability = NaN; }),
         error_kind::bad_option, 0, -1, "restart_probability"},
        {"threads -1", x, y, with([](options &o) { o.threads = -1; }), error_kind::bad_option, 0, -1, "threads"},
        {"threads 1025", x, y, with([](options &o) { o.threads = 1025; }), error_kind::bad_option, 0, -1,
         "threads"},
        {"an option before the lengths", x, noise(49, 2), with([](options &o) { o.max_lag = 0; }),
         error_kind::bad_option, 0, -1, "max_lag"},
        {"lengths differ", x, noise(49, 2), options{}, error_kind::lengths_differ, 0, -1,
         "(50 values and 49 values)"},
        {"6 values for max_lag 5", noise(6, 1), noise(6, 2), options{}, error_kind::too_short, 0, -1,
         "the series hold 6 values; at least 7 are needed"},
        {"21 values for max_lag 20", noise(21, 1), noise(21, 2), with([](options &o) { o.max_lag = 20; }),
         error_kind::too_short, 0, -1, "at least 22"},
        {"32768 values", noise(32768, 1), noise(32768, 2), options{}, error_kind::too_long, 0, -1,
         "at most 32767"},
        {"NaN in the first", at(x, 4, NaN), y, options{}, error_kind::not_finite, 1, 4, "series 1 holds nan at index 4"},
        {"infinity in the second", x, at(y, 0, -INF), options{}, error_kind::not_finite, 2, 0,
         "series 2 holds -inf at index 0"},
        {"NaN in both: the first named", at(x, 9, NaN), at(y, 1, NaN), options{}, error_kind::not_finite,
         1, 9, "series 1"},
        {"the second all equal", x, std::vector<double>(50, 3.5), options{}, error_kind::all_equal, 2, -1,
         "the values of series 2 are all equal"},
        {"the first all equal, the second not finite", std::vector<double>(50, 0.0), at(y, 3, NaN),
         options{}, error_kind::all_equal, 1, -1, "series 1"},
        {"squares overflow", huge, y, options{}, error_kind::not_standardizable, 1, -1,
         "cannot be standardized exactly"},
        {"squares underflow in the second", x, tiny, options{}, error_kind::not_standardizable, 2, -1,
         "the values of series 2 cannot be standardized exactly"},
    };
    for (const auto &c : cases) {
        for (int through_scan = 0; through_scan < 2; ++through_scan) {
            try {
                if (through_scan)
                    scan(c.first, c.second, 1, c.opts);
                else
                    check(c.first, c.second, c.opts);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const error &e) {
                EXPECT_EQ(e.kind, c.kind) << c.name << ": " << e.what();
                EXPECT_EQ(e.series, c.series) << c.name;
                EXPECT_EQ(e.index, c.index) << c.name;
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
                if (c.kind == error_kind::not_standardizable) {
                    // The true figures: finite, and a spread that is not 0.
                    EXPECT_TRUE(std::isfinite(e.mean)) << c.name;
                    EXPECT_TRUE(std::isfinite(e.standard_deviation) && e.standard_deviation > 0)
                        << c.name << ": " << e.standard_deviation;
                } else {
                    EXPECT_TRUE(std::isnan(e.mean) && std::isnan(e.standard_deviation)) << c.name;
                }
            }
        }
    }
    // The shortest series for each max_lag, and the longest, pass.
    EXPECT_NO_THROW(check(noise(3, 1), noise(3, 2), with([](options &o) { o.max_lag = 1; })));
    EXPECT_NO_THROW(check(noise(32767, 1), noise(32767, 2), options{}));
    EXPECT_STREQ(error_kind_name(error_kind::not_standardizable), "not_standardizable");
    // Clients may catch it as the standard exception it is.
    EXPECT_THROW(check(x, y, with([](options &o) { o.replicates = 0; })), std::runtime_error);
}

// Every fact of two errors' facts is the same (NaN as NaN).
void expect_same_facts(const error_facts &a, const error_facts &b, const std::string &what) {
    EXPECT_EQ(a.kind, b.kind) << what;
    EXPECT_EQ(a.series, b.series) << what;
    EXPECT_EQ(a.index, b.index) << what;
    EXPECT_TRUE(same(a.mean, b.mean)) << what;
    EXPECT_TRUE(same(a.standard_deviation, b.standard_deviation)) << what;
    EXPECT_EQ(a.pair, b.pair) << what;
    EXPECT_EQ(a.option, b.option) << what;
    EXPECT_EQ(a.value, b.value) << what;
    EXPECT_EQ(a.range, b.range) << what;
    EXPECT_TRUE(same(a.offending, b.offending)) << what;
    EXPECT_EQ(a.length, b.length) << what;
    EXPECT_EQ(a.limit, b.limit) << what;
    EXPECT_EQ(a.transform, b.transform) << what;
}

// An error's facts are one value: facts() holds every field as the error
// has it, an error made of them and its sentence is the same error, and one
// assignment copies all of them. The errors have each field set somewhere.
TEST(Library, AnErrorsFactsAreOneValue) {
    const std::vector<double> x = noise(50, 1), y = noise(50, 2);
    std::vector<double> far = noise(50, 3), nan_at_3 = y;
    for (double &v : far) v = 1e6 + std::abs(v);
    std::vector<double> zero_at_9 = far;
    zero_at_9[9] = 0.0;
    nan_at_3[3] = NaN;
    options log_diff, diff, bad;
    log_diff.transform = transform::log_diff;
    diff.transform = transform::diff;
    bad.restart_probability = 1.5;
    std::vector<double> huge = noise(50, 5);
    for (std::size_t i = 0; i < huge.size(); ++i) huge[i] = (i % 2 ? 1e200 : -1e200) * (1 + huge[i]);
    const std::vector<pair_input> pairs = {{x, y, 1}, {x, nan_at_3, 2}};
    struct failing {
        const char *name;
        std::function<void()> call;
    } calls[] = {
        {"not_positive under log_diff", [&] { check(far, zero_at_9, log_diff); }},
        {"lengths under diff", [&] { check(x, noise(49, 2), diff); }},
        {"a bad option", [&] { check(x, y, bad); }},
        {"not standardizable", [&] { check(x, huge, {}); }},
        {"a pair of scan_many", [&] { scanner(1).scan_many(pairs); }},
        {"an adjustment's p-value", [&] { adjust_p_values(std::vector<double>{0.5, 2.0}, adjustment::holm); }},
    };
    std::vector<error> errors;
    for (const failing &c : calls) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const error &e) {
            errors.push_back(e);
        }
    }
    ASSERT_EQ(errors.size(), std::size(calls));
    EXPECT_EQ(errors[0].offending, 0.0);
    EXPECT_EQ(errors[0].transform, transform::log_diff);
    EXPECT_EQ(errors[1].limit, 49);
    EXPECT_EQ(errors[2].option, "restart_probability");
    EXPECT_TRUE(std::isfinite(errors[3].standard_deviation));
    EXPECT_EQ(errors[4].pair, 1);
    EXPECT_EQ(errors[5].index, 1);
    for (std::size_t k = 0; k < errors.size(); ++k) {
        const error &e = errors[k];
        const std::string what = calls[k].name;
        const error_facts &f = e.facts();
        EXPECT_EQ(static_cast<const void *>(&f), static_cast<const void *>(static_cast<const error_facts *>(&e)))
            << what;
        const error rebuilt(f, e.what());
        expect_same_facts(rebuilt, e, what);
        EXPECT_STREQ(rebuilt.what(), e.what()) << what;
        // One assignment, over another error's facts.
        error other(error_kind::cancelled, "the scan was cancelled");
        static_cast<error_facts &>(other) = e.facts();
        expect_same_facts(other.facts(), e.facts(), what);
        EXPECT_EQ(describe(other), describe(e)) << what;
    }
    // Facts that are not set are as an error without them has them.
    expect_same_facts(error_facts{}, error(error_kind::lengths_differ, "").facts(), "defaults");
}

// A study of many pairs: scan_many gives for each pair what scan gives,
// whether whole pairs run side by side (41 pairs on 4 threads: 40 side by
// side, 1 on the whole pool) or one after another (3 pairs), and for each
// way of sharing out a 7-thread scanner that its policy sets: 7 groups of
// one thread (35 pairs side by side, 6 on the pool), 3 groups of 3, 2 and 2
// threads (39 and 2), 2 groups of 4 and 3 (40 and 1), the whole pool for
// each pair, and its own choice with each verdict; with 3 pairs, 3 groups
// of 3, 2 and 2 threads, or 2 groups of 4 and 3 and 1 pair on the pool.
// Each way is the one taken, as the scanner's record counts it.
TEST(Library, ScanManyEqualsScanPairByPair) {
    std::vector<std::vector<double>> xs, ys;
    std::vector<pair_input> pairs;
    for (int i = 0; i < 41; ++i) {
        const int n = 30 + (i * 37) % 200;
        xs.push_back(noise(n, 100 + i));
        ys.push_back(driven_by(xs.back(), 200 + i));
    }
    for (int i = 0; i < 41; ++i) pairs.push_back(pair_input{xs[i], ys[i], 7 * i - 20});
    options opts;
    opts.replicates = 150;
    opts.max_lag = 3;
    scanner many(4);
    EXPECT_EQ(many.threads(), 4);
    for (std::size_t count : {std::size_t{41}, std::size_t{3}}) {
        const std::vector<result> all = many.scan_many(std::span(pairs).first(count), opts);
        ASSERT_EQ(all.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            expect_same(scan(xs[i], ys[i], pairs[i].seed, opts), all[i], "pair " + std::to_string(i));
    }
    // The scanner's single scans, too.
    expect_same(scan(xs[5], ys[5], 9), many.scan(xs[5], ys[5], 9), "scanner.scan");

    // Each way of sharing out a 7-thread scanner, as its policy sets it,
    // with what its record counts: the pairs side by side (from least to
    // most), the most groups of threads side by side at once, and the runs
    // side by side that timed themselves against the pool; every other
    // pair one after another.
    scanner seven(7);
    detail::scan_policy &policy = detail::scanner_seams::policy(seven);
    std::vector<result> expected;
    for (int i = 0; i < 41; ++i) expected.push_back(scan(xs[i], ys[i], pairs[i].seed, opts));
    using detail::forced_verdict;
    constexpr forced_verdict own = forced_verdict::none;
    struct sharing {
        const char *name;
        int per_pair;
        forced_verdict verdict;
        std::size_t count;
        int side_least, side_most, groups, timed;
    } ways[] = {
        // Groups of about the threads a pair, in whole rounds, the rest on the pool.
        {"1 thread a pair", 1, own, 41, 35, 35, 7, 0},
        {"1 thread a pair", 1, own, 10, 7, 7, 7, 0},
        {"1 thread a pair", 1, own, 3, 3, 3, 3, 0},
        {"2 threads a pair", 2, own, 41, 39, 39, 3, 0},  // groups of 3, 2 and 2 threads
        {"2 threads a pair", 2, own, 10, 9, 9, 3, 0},
        {"2 threads a pair", 2, own, 3, 3, 3, 3, 0},
        {"3 threads a pair", 3, own, 41, 40, 40, 2, 0},  // groups of 4 and 3
        {"3 threads a pair", 3, own, 10, 10, 10, 2, 0},
        {"3 threads a pair", 3, own, 3, 2, 2, 2, 0},
        {"the whole pool a pair", 7, own, 41, 0, 0, 0, 0},
        {"the whole pool a pair", 7, own, 10, 0, 0, 0, 0},
        {"the whole pool a pair", 7, own, 3, 0, 0, 0, 0},
        // Its own choice: for these short pairs, side by side without
        // measuring (35, then 6 in groups of 2, 2, 1, 1, 1 and 1 threads).
        // 10 pairs: 7 side by side, then 3 groups of 3, 2 and 2 threads. 3
        // pairs: 3 groups.
        {"its own choice", 0, own, 41, 41, 41, 7, 0},
        {"its own choice", 0, own, 10, 10, 10, 7, 0},
        {"its own choice", 0, own, 3, 3, 3, 3, 0},
        // Measuring, after 2 pairs on the pool and with 35 side by side:
        // all 35 side by side, then 4 in groups of 2, 2, 2 and 1 threads;
        // or, timing themselves, stopped once 14 are done (the other six
        // groups finishing a pair each at most), the rest on the pool.
        // Fewer than three rounds (10 pairs, 3) are not measured.
        {"measured, side by side", 0, forced_verdict::side_by_side, 41, 39, 39, 7, 0},
        {"measured, side by side", 0, forced_verdict::side_by_side, 10, 10, 10, 7, 0},
        {"measured, side by side", 0, forced_verdict::side_by_side, 3, 3, 3, 3, 0},
        {"measured, on the pool", 0, forced_verdict::whole_pool, 41, 14, 20, 7, 1},
        {"measured, on the pool", 0, forced_verdict::whole_pool, 10, 10, 10, 7, 0},
        {"measured, on the pool", 0, forced_verdict::whole_pool, 3, 3, 3, 3, 0},
    };
    for (const sharing &way : ways) {
        const std::string what = std::string(way.name) + ", " + std::to_string(way.count) + " pairs";
        detail::schedule_record record;
        policy.threads_per_pair = way.per_pair;
        policy.verdict = way.verdict;
        policy.record = &record;
        const std::vector<result> all = seven.scan_many(std::span(pairs).first(way.count), opts);
        policy.record = nullptr;
        ASSERT_EQ(all.size(), way.count);
        for (std::size_t i = 0; i < way.count; ++i)
            expect_same(expected[i], all[i], what + ", pair " + std::to_string(i));
        const int side = record.side_by_side.load();
        EXPECT_GE(side, way.side_least) << what;
        EXPECT_LE(side, way.side_most) << what;
        EXPECT_EQ(record.one_after_another.load(), static_cast<int>(way.count) - side) << what;
        EXPECT_EQ(record.most_groups.load(), way.groups) << what;
        EXPECT_EQ(record.timed.load(), way.timed) << what;
        EXPECT_LE(record.most_side_by_side.load(), way.groups) << what;
        EXPECT_EQ(record.most_side_by_side.load() > 0, side > 0) << what;
    }
    // A policy is its scanner's alone: beside one that puts every pair on
    // the whole pool, another scanner makes its own choice.
    policy.threads_per_pair = 7;
    {
        scanner other(7);
        detail::schedule_record record;
        detail::scanner_seams::policy(other).record = &record;
        other.scan_many(pairs, opts);
        EXPECT_EQ(record.side_by_side.load(), 41);
        EXPECT_EQ(record.most_groups.load(), 7);
    }
    policy = detail::scan_policy{};

    // Every pair is checked before any work; the error names the pair.
    std::vector<double> constant(60, 1.0);
    pairs[2] = pair_input{constant, ys[2], 1};
    try {
        many.scan_many(pairs, opts);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.kind, error_kind::lengths_differ) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("pair 2: ", 0), 0u) << e.what();
    }
}

// Progress comes on the calling thread, rises to the totals, and returning
// false cancels the scan within a chunk; everything is released (the
// sanitizer run shows no leak) and the next scan runs as usual.
TEST(Library, ProgressReportsAndCancels) {
    const std::vector<double> x = noise(300, 4), y = driven_by(x, 5);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<progress_info> seen;
    options opts;
    opts.replicates = 250;
    opts.max_lag = 2;
    opts.progress = [&](const progress_info &p) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        seen.push_back(p);
        return true;
    };
    const result r = scan(x, y, 3, opts);
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].replicates_done, seen[i - 1].replicates_done);
        EXPECT_GE(seen[i].lags_done, seen[i - 1].lags_done);
    }
    EXPECT_EQ(seen.back().lags_done, 5);
    EXPECT_EQ(seen.back().lag_count, 5);
    EXPECT_EQ(seen.back().replicates_done, 5 * 250);
    EXPECT_EQ(seen.back().replicates_total, 5 * 250);
    EXPECT_GE(seen.size(), 12u);  // three chunks for each of the four tested lags

    for (int stop_after : {1, 5}) {
        int calls = 0;
        options cancelling = opts;
        cancelling.progress = [&](const progress_info &) { return ++calls < stop_after; };
        try {
            scan(x, y, 3, cancelling);
            ADD_FAILURE() << "not cancelled";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::cancelled);
        }
        EXPECT_EQ(calls, stop_after);
    }
    options plain = opts;
    plain.progress = nullptr;
    expect_same(r, scan(x, y, 3, plain), "after cancelling");

    // The same through scan_many, side by side and one after another.
    scanner many(3);
    std::vector<pair_input> pairs(7, pair_input{x, y, 3});
    for (int stop_after : {1, 4}) {
        int calls = 0;
        options cancelling = opts;
        cancelling.progress = [&](const progress_info &) { return ++calls < stop_after; };
        EXPECT_THROW(many.scan_many(pairs, cancelling), error);
    }
    const std::vector<result> all = many.scan_many(pairs, plain);
    for (const result &one : all) expect_same(r, one, "scan_many after cancelling");

    // The last figures scan_many reports are the whole run's, whichever
    // thread finished the last pair (a progress bar ends at 100%).
    for (int round = 0; round < 20; ++round) {
        progress_info last{};
        options counting = opts;
        counting.replicates = 20;
        counting.progress = [&](const progress_info &p) {
            last = p;
            return true;
        };
        many.scan_many(pairs, counting);
        EXPECT_EQ(last.replicates_done, last.replicates_total) << "round " << round;
        EXPECT_EQ(last.lags_done, last.lag_count) << "round " << round;
        EXPECT_EQ(last.replicates_total, 7 * 5 * 20);
    }
}

struct callback_failure {
    int code;
};

// Whatever the callback throws comes out unchanged, once every thread has
// stopped.
TEST(Library, AnExceptionFromProgressPropagatesUnchanged) {
    const std::vector<double> x = noise(400, 6), y = driven_by(x, 7);
    options opts;
    opts.threads = 3;
    int calls = 0;
    opts.progress = [&](const progress_info &) -> bool {
        if (++calls == 4) throw callback_failure{42};
        return true;
    };
    try {
        scan(x, y, 1, opts);
        ADD_FAILURE() << "nothing thrown";
    } catch (const callback_failure &f) {
        EXPECT_EQ(f.code, 42);
    }
    scanner many(2);
    calls = 0;
    std::vector<pair_input> pairs(6, pair_input{x, y, 1});
    EXPECT_THROW(many.scan_many(pairs, opts), callback_failure);
    opts.progress = nullptr;
    expect_same(scan(x, y, 1, opts), many.scan(x, y, 1, opts), "after the exception");
}

// Scans from several threads at once, each with threads of its own, and
// scanners used by one thread each, give what scans one after another give.
TEST(Library, ConcurrentScansGiveTheSerialResults) {
    std::vector<std::vector<double>> xs, ys;
    std::vector<result> serial;
    for (int i = 0; i < 6; ++i) {
        xs.push_back(noise(120 + 40 * i, 30 + i));
        ys.push_back(driven_by(xs.back(), 40 + i));
        serial.push_back(scan(xs[i], ys[i], i));
    }
    std::vector<result> parallel(6), scanned(6);
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            options opts;
            opts.threads = 2;
            parallel[i] = scan(xs[i], ys[i], i, opts);
            scanner own(2);
            scanned[i] = own.scan(xs[i], ys[i], i);
        });
    }
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < 6; ++i) {
        expect_same(serial[i], parallel[i], "scan " + std::to_string(i));
        expect_same(serial[i], scanned[i], "scanner " + std::to_string(i));
    }
}

// A scan or scan_many of a scanner while it is scanning, from its progress
// callback or from another thread, is refused with logic_error, and the
// running scan's results stay whole; npgc::scan and a fresh scanner may run
// inside the callback and give their own right numbers.
TEST(Library, ScannerRefusesAScanWhileScanning) {
    const std::vector<double> x = noise(600, 51), y = driven_by(x, 52);
    const std::vector<double> a = noise(100, 53), b = driven_by(a, 54);
    options opts;
    opts.max_lag = 2;
    const result outer_expected = scan(x, y, 5, opts);
    const result inner_expected = scan(a, b, 6, opts);
    const std::vector<pair_input> outer_pairs(8, pair_input{x, y, 5});
    const std::vector<pair_input> inner_pairs(2, pair_input{a, b, 6});
    scanner s(4);
    enum class call { scan, scan_many };
    for (call outer : {call::scan, call::scan_many}) {
        for (call inner : {call::scan, call::scan_many}) {
            for (bool from_thread : {false, true}) {
                const std::string name = std::string(outer == call::scan ? "scan" : "scan_many") + " with " +
                                         (inner == call::scan ? "scan" : "scan_many") +
                                         (from_thread ? " from another thread" : " from its callback");
                int tries = 0;
                std::string refused;
                auto nested = [&] {
                    try {
                        if (inner == call::scan)
                            s.scan(a, b, 6, opts);
                        else
                            s.scan_many(inner_pairs, opts);
                        refused = "not refused";
                    } catch (const std::logic_error &e) {
                        refused = e.what();
                    }
                };
                options watched = opts;
                watched.progress = [&](const progress_info &) {
                    if (tries++ == 1) {  // once, in the middle of the scan
                        if (from_thread) {
                            std::thread other(nested);
                            other.join();
                        } else {
                            nested();
                        }
                    }
                    return true;
                };
                if (outer == call::scan) {
                    expect_same(outer_expected, s.scan(x, y, 5, watched), name);
                } else {
                    const std::vector<result> all = s.scan_many(outer_pairs, watched);
                    for (const result &r : all) expect_same(outer_expected, r, name);
                }
                EXPECT_GE(tries, 2) << name;
                EXPECT_NE(refused.find(inner == call::scan ? "npgc::scanner::scan:" : "npgc::scanner::scan_many:"),
                          std::string::npos)
                    << name << ": " << refused;
                EXPECT_NE(refused.find("while the same scanner is scanning"), std::string::npos) << name;
            }
        }
    }
    // The scanner is free again once its scan is over.
    expect_same(inner_expected, s.scan(a, b, 6, opts), "after the refusals");

    // npgc::scan and a scanner of its own inside the callback.
    std::optional<result> plain, fresh;
    options watched = opts;
    watched.progress = [&](const progress_info &) {
        if (!plain) {
            plain = scan(a, b, 6, opts);
            scanner own(2);
            fresh = own.scan(a, b, 6, opts);
        }
        return true;
    };
    expect_same(outer_expected, s.scan(x, y, 5, watched), "outer, with scans inside");
    ASSERT_TRUE(plain && fresh);
    expect_same(inner_expected, *plain, "npgc::scan inside the callback");
    expect_same(inner_expected, *fresh, "a fresh scanner inside the callback");
}

// Eight threads calling one scanner at once: each call either scans, giving
// scan's numbers, or is refused with logic_error; none corrupts another.
TEST(Library, OneScannerCalledFromEightThreads) {
    const std::vector<double> x = noise(400, 91), y = driven_by(x, 92);
    const result expected = scan(x, y, 4);
    const std::vector<pair_input> pairs(5, pair_input{x, y, 4});
    scanner shared(4);
    std::atomic<int> scanned{0}, refused{0};
    std::vector<std::thread> callers;
    std::vector<std::string> wrong(8);
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) {
                try {
                    if ((t + k) % 2 == 0) {
                        const result r = shared.scan(x, y, 4);
                        if (r.lags.size() != expected.lags.size()) wrong[t] = "scan: lag count";
                        for (std::size_t i = 0; i < r.lags.size() && wrong[t].empty(); ++i)
                            if (!same(r.lags[i].p_value, expected.lags[i].p_value)) wrong[t] = "scan: p-value";
                    } else {
                        for (const result &r : shared.scan_many(pairs))
                            for (std::size_t i = 0; i < r.lags.size() && wrong[t].empty(); ++i)
                                if (!same(r.lags[i].p_value, expected.lags[i].p_value)) wrong[t] = "scan_many: p-value";
                    }
                    ++scanned;
                } catch (const std::logic_error &) {
                    ++refused;
                }
            }
        });
    }
    for (std::thread &c : callers) c.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], "") << "thread " << t;
    EXPECT_GE(scanned.load(), 1);
    EXPECT_EQ(scanned.load() + refused.load(), 24);
    expect_same(expected, shared.scan(x, y, 4), "afterwards");
}

// A moved-from scanner has no threads and refuses to scan; the scanner it
// moved to scans as it did.
TEST(Library, AMovedFromScannerRefusesToScan) {
    const std::vector<double> x = noise(80, 61), y = driven_by(x, 62);
    const std::vector<pair_input> pairs(3, pair_input{x, y, 1});
    scanner first(3);
    scanner second(std::move(first));
    scanner third(1);
    third = std::move(second);
    for (scanner *gone : {&first, &second}) {
        EXPECT_EQ(gone->threads(), 0);
        EXPECT_THROW(gone->scan(x, y, 1), std::logic_error);
        EXPECT_THROW(gone->scan_many(pairs), std::logic_error);
        try {
            gone->scan(x, y, 1);
        } catch (const std::logic_error &e) {
            EXPECT_NE(std::string(e.what()).find("moved from"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(third.threads(), 3);
    expect_same(scan(x, y, 1), third.scan(x, y, 1), "the scanner moved to");
    first = std::move(third);  // a moved-from scanner may be assigned to
    expect_same(scan(x, y, 1), first.scan(x, y, 1), "assigned to again");
}

// Destroying, assigning to or moving from a scanner from its own callback
// ends the process through std::terminate. Death tests need fork (not under
// wine or an emulator).
TEST(Library, DestroyingOrAssigningAScanningScannerTerminates) {
#if NPGC_EMULATED || defined(_WIN32) || !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "death tests need a native POSIX platform";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<double> x = noise(200, 71), y = driven_by(x, 72);
    const std::vector<pair_input> pairs(6, pair_input{x, y, 1});
    enum class misuse { destroy, assign_to, move_from };
    for (misuse m : {misuse::destroy, misuse::assign_to, misuse::move_from}) {
        for (bool many : {false, true}) {
            auto run = [&] {
                auto s = std::make_unique<scanner>(3);
                std::optional<scanner> taker;
                options opts;
                opts.progress = [&](const progress_info &) {
                    if (m == misuse::destroy) s.reset();
                    if (m == misuse::assign_to) *s = scanner(1);
                    if (m == misuse::move_from) taker.emplace(std::move(*s));
                    return true;
                };
                if (many)
                    s->scan_many(pairs, opts);
                else
                    s->scan(x, y, 1, opts);
            };
            EXPECT_DEATH(run(), "") << static_cast<int>(m) << (many ? " scan_many" : " scan");
        }
    }
#endif
}

// The NPGC_THREADS variable: blanks around a whole number allowed; empty,
// blank or 0 caps nothing; anything else is refused with bad_option.
TEST(Library, ThreadsVariableIsParsedStrictly) {
    const char *saved = std::getenv("NPGC_THREADS");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    auto set = [](const std::optional<std::string> &value) {
#if defined(_WIN32)
        _putenv_s("NPGC_THREADS", value ? value->c_str() : "");
#else
        if (value)
            setenv("NPGC_THREADS", value->c_str(), 1);
        else
            unsetenv("NPGC_THREADS");
#endif
    };
    const int cpus = cpus_available();
    const std::vector<double> x = noise(60, 81), y = driven_by(x, 82);
    struct threads_case {
        const char *text;
        int cap;  // 0: nothing capped; -1: refused
    } cases[] = {
        {"4", 4}, {" 4", 4}, {"4 ", 4}, {"\t4\n", 4}, {"  12  ", 12}, {"1", 1}, {"007", 7}, {"1024", 1024},
        {"", 0}, {"   ", 0}, {"0", 0}, {"1025", -1}, {"-1", -1}, {"+4", -1}, {"4x", -1}, {"4 4", -1},
        {"0x10", -1}, {"4.0", -1}, {"1e2", -1}, {"99999999999999999999", -1}, {"four", -1},
    };
    for (const threads_case &c : cases) {
        set(std::string(c.text));
        const std::string name = std::string("NPGC_THREADS='") + c.text + "'";
        if (c.cap < 0) {
            try {
                detail::automatic_thread_limit();
                ADD_FAILURE() << name << ": not refused";
            } catch (const error &e) {
                EXPECT_EQ(e.kind, error_kind::bad_option) << name;
                EXPECT_EQ(e.option, "NPGC_THREADS") << name;
                EXPECT_EQ(e.value, c.text) << name;
            }
            EXPECT_THROW(scan(x, y, 1), error) << name;
            EXPECT_THROW(scanner(0), error) << name;
            // An explicit thread count does not read the variable.
            options two;
            two.threads = 2;
            EXPECT_NO_THROW(scan(x, y, 1, two)) << name;
        } else {
            const int expected = c.cap == 0 ? cpus : std::min(c.cap, cpus);
            EXPECT_EQ(detail::automatic_thread_limit(), expected) << name;
            EXPECT_EQ(scanner(0).threads(), expected) << name;
        }
    }
    set(before);
    if (!before) {
        EXPECT_EQ(detail::automatic_thread_limit(), cpus);
    }
}

// The memory cap: with room for three threads' blocks, scan_many on a
// 16-thread scanner scans at most three pairs side by side, and scan and
// the scanner's scans run on fewer threads; every result stays scan's.
TEST(Library, MemoryCapLimitsThreadsNotResults) {
    std::vector<std::vector<double>> xs, ys;
    std::vector<pair_input> pairs;
    int longest = 0;
    for (int i = 0; i < 40; ++i) {
        const int n = 100 + (i * 53) % 200;
        longest = std::max(longest, n);
        xs.push_back(noise(n, 300 + i));
        ys.push_back(driven_by(xs.back(), 400 + i));
    }
    for (int i = 0; i < 40; ++i) pairs.push_back(pair_input{xs[i], ys[i], 3 * i + 1});
    options opts;
    opts.max_lag = 2;
    opts.replicates = 120;
    std::vector<result> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(scan(xs[i], ys[i], pairs[i].seed, opts));

    const std::size_t system = detail::memory_cap();
    EXPECT_GT(system, 0u);
    const std::size_t one = detail::scan_memory::bytes_for(longest, 1);
    scanner s(16);
    detail::scan_policy &policy = detail::scanner_seams::policy(s);
    struct cap_case {
        const char *name;
        std::size_t cap;
        int most;  // pairs side by side at most
    } cases[] = {
        {"three threads' memory", 3 * one + one / 2, 3},
        {"less than one thread's", one / 2, 0},
        {"the system's", 0, 16},
    };
    for (const cap_case &c : cases) {
        detail::schedule_record record;
        policy.memory_cap = c.cap;
        policy.record = &record;
        const std::vector<result> all = s.scan_many(pairs, opts);
        policy.record = nullptr;
        const int most = record.most_side_by_side.load();
        EXPECT_LE(most, c.most) << c.name;
        EXPECT_LE(record.most_groups.load(), c.most) << c.name;
        if (c.most > 0) {
            EXPECT_GE(most, 1) << c.name;
        }
        for (int i = 0; i < 40; ++i) expect_same(expected[i], all[i], std::string(c.name) + " pair " + std::to_string(i));
        // npgc::scan's way under the same cap.
        options many_threads = opts;
        many_threads.threads = 16;
        expect_same(expected[7],
                    detail::unchecked_scan(xs[7].data(), ys[7].data(), static_cast<int>(xs[7].size()), pairs[7].seed,
                                           many_threads, policy),
                    std::string(c.name) + " scan");
        expect_same(expected[9], s.scan(xs[9], ys[9], pairs[9].seed, opts), std::string(c.name) + " scanner.scan");
    }
    // The policy's cap was the scanner's alone.
    EXPECT_EQ(detail::memory_cap(), system);
}

// The memory cap decides how many pairs go side by side: on a 4-thread
// scanner, 8 short pairs go in 4 groups of one thread; within the blocks
// of two groups of two threads, but not of 4 groups of one thread or of
// groups of 2, 1 and 1, they go in 2 groups; within less than the blocks
// of two groups of one thread, one after another.
TEST(Library, MemoryCapLimitsThePairsSideBySide) {
    const int n = 200;
    std::vector<std::vector<double>> xs, ys;
    std::vector<pair_input> pairs;
    for (int i = 0; i < 8; ++i) {
        xs.push_back(noise(n, 700 + i));
        ys.push_back(driven_by(xs.back(), 800 + i));
    }
    for (int i = 0; i < 8; ++i) pairs.push_back(pair_input{xs[i], ys[i], 11 * i - 3});
    options opts;
    opts.max_lag = 2;
    opts.replicates = 49;
    std::vector<result> expected;
    for (int i = 0; i < 8; ++i) expected.push_back(scan(xs[i], ys[i], pairs[i].seed, opts));
    const std::size_t one = detail::scan_memory::bytes_for(n, 1), two = detail::scan_memory::bytes_for(n, 2);
    ASSERT_GT(4 * one, 2 * two);    // 4 groups of one thread pass the cap of two groups of two
    ASSERT_GT(two + 2 * one, 2 * two);  // and so do groups of 2, 1 and 1
    struct cap_case {
        const char *name;
        std::size_t cap;
        int groups, side_by_side;
    } cases[] = {
        {"the system's", 0, 4, 8},
        {"two groups of two threads", 2 * two, 2, 8},
        {"less than two threads", 2 * one - 1, 0, 0},
    };
    for (const cap_case &c : cases) {
        scanner s(4);
        detail::schedule_record record;
        detail::scan_policy &policy = detail::scanner_seams::policy(s);
        policy.memory_cap = c.cap;
        policy.record = &record;
        const std::vector<result> all = s.scan_many(pairs, opts);
        for (int i = 0; i < 8; ++i)
            expect_same(expected[i], all[i], std::string(c.name) + ", pair " + std::to_string(i));
        EXPECT_EQ(record.most_groups.load(), c.groups) << c.name;
        EXPECT_EQ(record.side_by_side.load(), c.side_by_side) << c.name;
        EXPECT_EQ(record.one_after_another.load(), 8 - c.side_by_side) << c.name;
        EXPECT_LE(record.most_side_by_side.load(), c.groups) << c.name;
    }
}

// The measured choice: pairs long enough to keep the pool busy, three
// rounds of them and more, are measured: 2 on the whole pool, timed, then
// 6 side by side, which compare their speed with the pool's once 4 are
// done and go on or leave the rest to the pool. Either way the results
// are scan's.
TEST(Library, ScanManyMeasuresLongPairs) {
    const int n = 500;
    std::vector<std::vector<double>> xs, ys;
    std::vector<pair_input> pairs;
    for (int i = 0; i < 8; ++i) {
        xs.push_back(noise(n, 900 + i));
        ys.push_back(driven_by(xs.back(), 950 + i));
    }
    for (int i = 0; i < 8; ++i) pairs.push_back(pair_input{xs[i], ys[i], 5 * i + 2});
    options opts;
    opts.max_lag = 1;
    opts.replicates = 9;
    scanner s(2);
    detail::schedule_record record;
    detail::scanner_seams::policy(s).record = &record;
    const std::vector<result> all = s.scan_many(pairs, opts);
    for (int i = 0; i < 8; ++i)
        expect_same(scan(xs[i], ys[i], pairs[i].seed, opts), all[i], "pair " + std::to_string(i));
    EXPECT_EQ(record.timed.load(), 1);
    const int side = record.side_by_side.load();
    EXPECT_GE(side, 4);
    EXPECT_LE(side, 6);
    EXPECT_EQ(record.one_after_another.load(), 8 - side);
    EXPECT_EQ(record.most_groups.load(), 2);
}

#if defined(__linux__)
// The cgroup limit behind the memory cap, read from a tree of cgroup files
// made for the test: a group's own limit or a tighter one above it, v2 and
// v1, and files that hold no limit.
TEST(Library, CgroupMemoryLimitIsTheTightestAboveTheGroup) {
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "npgc_cgroups";
    std::filesystem::remove_all(root);
    auto put = [&](const std::string &file, const std::string &text) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text << "\n";
    };
    put("memory.max", "max");
    put("a/memory.max", "1073741824");
    put("a/b/memory.max", "max");
    put("a/b/c/memory.max", "2147483648");
    put("junk/memory.max", "12ab");
    put("unified/u/memory.max", "2048");
    put("memory/memory.limit_in_bytes", "9223372036854771712");
    put("memory/x/memory.limit_in_bytes", "536870912");
    // v1's "no limit" is a figure; where a size_t cannot hold it (32-bit
    // targets) it is no limit at all, as "max" is.
    const std::size_t v1_unlimited =
        9223372036854771712ull < std::numeric_limits<std::size_t>::max()
            ? static_cast<std::size_t>(9223372036854771712ull)
            : 0;
    struct cgroup_case {
        const char *cgroups;
        std::size_t limit;
    } cases[] = {
        {"0::/a/b\n", 1073741824},          // the parent's
        {"0::/a/b/\n", 1073741824},         // a trailing slash
        {"0::/a/b/c\n", 1073741824},        // the tighter of its own and its parent's
        {"0::/a\n", 1073741824},
        {"0::/\n", 0},                      // "max" at the root
        {"0::/junk\n", 0},                  // not a number
        {"0::/missing/group\n", 0},         // no files
        {"0::/u\n", 2048},                  // under unified/
        {"4:memory:/x\n0::/\n", 536870912},  // v1
        {"4:cpu,memory,pids:/x\n", 536870912},
        {"4:cpu:/x\n", 0},                  // no memory controller
        {"4:memory:/\n", v1_unlimited},
        {"", 0},
        {"nonsense\n", 0},
    };
    for (const cgroup_case &c : cases)
        EXPECT_EQ(detail::cgroup_memory_limit(c.cgroups, root.string()), c.limit) << c.cgroups;
    std::filesystem::remove_all(root);
}
#endif

#if !defined(_WIN32)
// Nothing runs between calls, so a process may fork after a scan and the
// child scan as the parent did.
TEST(Library, ForkAfterAScan) {
    const std::vector<double> x = read_example("dax.txt"), y = read_example("ftse.txt");
    std::vector<double> a(x.begin(), x.begin() + 600), b(y.begin(), y.begin() + 600);
    const result parent = scan(a, b, 11);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const result again = scan(a, b, 11);
        bool equal = again.lags.size() == parent.lags.size();
        for (std::size_t i = 0; equal && i < again.lags.size(); ++i)
            equal = same(again.lags[i].p_value, parent.lags[i].p_value);
        _exit(equal ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(Library, VersionIsTheProjects) {
    EXPECT_STREQ(version(), NPGC_VERSION_STRING);
    EXPECT_EQ(std::to_string(NPGC_VERSION_MAJOR) + "." + std::to_string(NPGC_VERSION_MINOR) + "." +
                  std::to_string(NPGC_VERSION_PATCH),
              version());
}

}  // namespace
