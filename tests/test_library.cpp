// The library as its clients meet it: the checks and their errors, the
// scanner and its many pairs, progress and cancellation, exceptions from
// the callback, scans from several threads at once, and fork after a scan.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "dialogue_cases.h"
#include "npgc/npgc.h"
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

// A study of many pairs: scan_many gives for each pair what scan gives,
// whether whole pairs run side by side (41 pairs on 4 threads: 40 side by
// side, 1 on the whole pool) or one after another (3 pairs).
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
