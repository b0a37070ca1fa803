// Changes of levels: a scan under diff or log-diff is the scan of the
// series transformed by hand; refusals and errors count the values as
// passed; with none every bit is as without the option.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "library/scan_core.h"
#include "npgc/npgc.h"
#include "stats/logarithm.h"

using namespace npgc;

namespace {

using fixtures::noise;

// Stands for "no single offending value" in the refusal table below, and has to be compared
// through same(), because NaN == NaN is false.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Compares the bit patterns, so 0.0 and -0.0 count as different although == calls them equal. Two
// NaNs match whatever their payload bits are.
bool same(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y || (std::isnan(a) && std::isnan(b));
}

// The sizes are asserted first because the loop indexes b by a's count. A failed ASSERT returns
// from this helper only, and the calling test goes on. Only the per-lag figures are compared: the
// recorded transform, tested length and KPSS statistics are left to the callers, since a
// transformed scan and its hand-made counterpart record different transforms.
void expect_same_lags(const result &a, const result &b, const std::string &what) {
    ASSERT_EQ(a.lags.size(), b.lags.size()) << what;
    for (std::size_t i = 0; i < a.lags.size(); ++i) {
        EXPECT_EQ(a.lags[i].lag, b.lags[i].lag) << what;
        EXPECT_TRUE(same(a.lags[i].p_value, b.lags[i].p_value)) << what << " lag " << a.lags[i].lag;
        EXPECT_TRUE(same(a.lags[i].statistic, b.lags[i].statistic)) << what << " lag " << a.lags[i].lag;
        EXPECT_EQ(a.lags[i].defined_replicates, b.lags[i].defined_replicates) << what;
    }
}

// Prices: positive levels whose returns are noise; the second driven by the
// first's past returns.
std::vector<double> prices(int n, int seed, const std::vector<double> *driver = nullptr) {
    const std::vector<double> e = noise(n, seed);
    std::vector<double> p(n);
    double level = 100.0;
    for (int t = 0; t < n; ++t) {
        double r = 0.02 * e[t];
        // Adds half of the driver's return from t - 1 to t: a driver going from 100 to 102 adds
        // 0.01 to r. The first step has no earlier driver value, hence t > 0. The driver must hold
        // at least n values.
        if (driver != nullptr && t > 0) r = r + 0.5 * ((*driver)[t] / (*driver)[t - 1] - 1.0);
        // The level stays above 0, as log-diff needs, as long as r stays above -1.
        level = level * (1.0 + r);
        p[t] = level;
    }
    return p;
}

// Gives one value fewer than x, later minus earlier: {1, 3, 2} under diff becomes {2, -1}. The
// logarithms are taken one by one and then subtracted, because the log of the ratio could round
// differently and the results are compared bit for bit. Anything but diff takes the log branch, so
// none must not be passed.
std::vector<double> by_hand(const std::vector<double> &x, transform t) {
    std::vector<double> d;
    for (std::size_t i = 1; i < x.size(); ++i)
        d.push_back(t == transform::diff ? x[i] - x[i - 1] : portable_log(x[i]) - portable_log(x[i - 1]));
    return d;
}

TEST(Transform, NamesAndSpellings) {
    struct row {
        transform t;
        const char *name;
    } rows[] = {{transform::none, "none"}, {transform::diff, "diff"}, {transform::log_diff, "log-diff"}};
    // Each name must survive the round trip from value to text and back.
    for (const row &r : rows) {
        EXPECT_STREQ(transform_name(r.t), r.name);
        EXPECT_EQ(parse_transform(r.name), r.t);
    }
    // Near misses in case, spacing and separator: the parser has to match the whole spelling
    // exactly and hand the rejected text back unchanged in the error's value.
    for (const char *bad : {"", "log_diff", "Diff", " diff", "diff ", "log", "logdiff"}) {
        try {
            parse_transform(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::bad_option) << bad;
            EXPECT_EQ(e.option, "transform") << bad;
            EXPECT_EQ(e.value, bad);
            EXPECT_EQ(std::string(e.what()),
                      "transform must be none, diff or log-diff (it is " + std::string(bad) + ")");
        }
    }
    options o;
    EXPECT_EQ(o.transform, transform::none);
    // parse_transform gives no way to reach this value, so it is made by a cast and check() is
    // called directly. The error then reports the number as text.
    o.transform = static_cast<transform>(3);
    try {
        check(o);
        ADD_FAILURE() << "accepted transform 3";
    } catch (const error &e) {
        EXPECT_EQ(e.option, "transform");
        EXPECT_EQ(e.value, "3");
    }
    EXPECT_STREQ(error_kind_name(error_kind::not_positive), "not_positive");
}

// Through scan, the scanner's scan and scan_many (side by side and one
// after another): the scan of the series transformed by hand, the record of
// the transform, the tested length and the KPSS statistics of the
// transformed series.
TEST(Transform, AScanUnderATransformIsTheScanOfTheTransformedSeries) {
    // 260 levels give 259 changes, which is the tested_length expected below.
    const std::vector<double> x = prices(260, 1), y = prices(260, 2, &x);
    options opts;
    opts.replicates = 49;
    opts.max_lag = 3;
    scanner two(2);
    for (transform t : {transform::diff, transform::log_diff}) {
        const std::string what = transform_name(t);
        const std::vector<double> dx = by_hand(x, t), dy = by_hand(y, t);
        // The reference runs with opts, whose transform is still none, on series already
        // transformed. It uses the same seed, 5, as the scans below; another seed would draw other
        // replicates and the p-values would not agree.
        const result expected = scan(dx, dy, 5, opts);
        options under = opts;
        under.transform = t;
        const result r = scan(x, y, 5, under);
        expect_same_lags(r, expected, what);
        EXPECT_EQ(r.transform, t) << what;
        EXPECT_EQ(r.tested_length, 259) << what;
        EXPECT_TRUE(same(r.kpss_first, kpss_statistic(dx))) << what;
        EXPECT_TRUE(same(r.kpss_second, kpss_statistic(dy))) << what;

        const result on_scanner = two.scan(x, y, 5, under);
        expect_same_lags(on_scanner, expected, what + " scanner");
        EXPECT_TRUE(same(on_scanner.kpss_second, r.kpss_second)) << what;
        for (std::size_t count : {std::size_t{4}, std::size_t{1}}) {
            // All pairs are copies of one input with one seed, so every result must equal the same
            // reference whatever its place in the batch.
            const std::vector<pair_input> pairs(count, pair_input{x, y, 5});
            const std::vector<result> all = two.scan_many(pairs, under);
            // Without this an empty answer would pass, since the loop below would have nothing to
            // check.
            ASSERT_EQ(all.size(), count);
            for (const result &one : all) {
                expect_same_lags(one, expected, what + " scan_many");
                EXPECT_EQ(one.tested_length, 259);
                EXPECT_EQ(one.transform, t);
                EXPECT_TRUE(same(one.kpss_first, r.kpss_first));
                EXPECT_TRUE(same(one.kpss_second, r.kpss_second));
            }
        }
    }
}

// With none, given or not, every bit is as the scan without transforms (the
// unchecked scan of the series as passed).
TEST(Transform, NoneChangesNothing) {
    const std::vector<double> x = noise(150, 7), y = noise(150, 8);
    options defaults;
    options none;
    none.transform = transform::none;
    const result plain = detail::unchecked_scan(x.data(), y.data(), 150, 3, defaults);
    // The option left at its default, set to none explicitly, and set to none through a scanner.
    for (const result &r : {scan(x, y, 3), scan(x, y, 3, none), scanner(2).scan(x, y, 3, none)}) {
        expect_same_lags(r, plain, "none");
        EXPECT_EQ(r.tested_length, 150);
        EXPECT_TRUE(same(r.kpss_first, kpss_statistic(x)));
    }
}

// Refusals under a transform, through check() and scan(): each error's
// index counts the values as passed, and its sentence says what was
// tested.
TEST(Transform, RefusalsCountTheValuesAsPassed) {
    const std::vector<double> x = prices(40, 1), y = prices(40, 2);
    // Takes the series by value, so x and y stay intact for the other rows and calls can be nested
    // to plant two bad values in one series.
    auto at = [](std::vector<double> v, std::size_t i, double value) {
        v[i] = value;
        return v;
    };
    auto under = [](transform t, int max_lag = DEFAULT_MAX_LAG) {
        options o;
        o.transform = t;
        o.max_lag = max_lag;
        return o;
    };
    std::vector<double> trend(40), one_jump(40, 0.0);
    // Multiples of 3 this small are exact in a double, so every difference is exactly 3 and the
    // differences really are all equal.
    for (int i = 0; i < 40; ++i) trend[i] = 3.0 * i;
    // Each level is itself finite, so the series passes the finiteness check and is refused only
    // for its differences.
    one_jump[20] = 1e308;  // differences 1e308, -2e308 (beyond a double) and 1e308
    one_jump[21] = -1e308;
    // The tested series needs max_lag + 2 values. With the default max_lag of 5 that is 7
    // differences, hence 8 levels: eight_x just passes and its first 7 values are one too few.
    const std::vector<double> eight_x = prices(8, 3), eight_y = prices(8, 4);
    const std::vector<double> seven_x(eight_x.begin(), eight_x.begin() + 7),
        seven_y(eight_y.begin(), eight_y.begin() + 7);
    // Where an error concerns the pair as a whole, series is 0. Where it concerns no single value,
    // index is -1 and offending is NaN.
    struct row {
        const char *name;
        std::vector<double> first, second;
        options opts;
        error_kind kind;
        int series;
        std::ptrdiff_t index;
        double offending;
        const char *says;  // the whole sentence
    } rows[] = {
        {"zero under log-diff", at(x, 5, 0.0), y, under(transform::log_diff), error_kind::not_positive, 1, 5, 0.0,
         "series 1 holds 0 at index 5; log-diff needs every value above 0"},
        {"negative in the second", x, at(y, 0, -3.0), under(transform::log_diff), error_kind::not_positive, 2, 0,
         -3.0, "series 2 holds -3 at index 0; log-diff needs every value above 0"},
        {"the last value negative", x, at(y, 39, -0.5), under(transform::log_diff), error_kind::not_positive, 2,
         39, -0.5, "series 2 holds -0.5 at index 39; log-diff needs every value above 0"},
        {"a NaN before a negative: finiteness first", at(at(x, 3, -1.0), 9, NaN), y, under(transform::log_diff),
         error_kind::not_finite, 1, 9, NaN, "series 1 holds nan at index 9; every value must be a finite number"},
        {"an infinity under diff", x, at(y, 7, INF), under(transform::diff), error_kind::not_finite, 2, 7, INF,
         "series 2 holds inf at index 7; every value must be a finite number"},
        {"7 values for max_lag 5 under diff", seven_x, seven_y, under(transform::diff), error_kind::too_short, 0,
         -1, NaN, "the series hold 7 values; at least 8 are needed (the differences are one value shorter)"},
        {"3 values for max_lag 1 under log-diff", {1.0, 2.0, 3.0}, {1.0, 3.0, 2.0}, under(transform::log_diff, 1),
         error_kind::too_short, 0, -1, NaN,
         "the series hold 3 values; at least 4 are needed (the log differences are one value shorter)"},
        {"a trend's differences all equal", trend, y, under(transform::diff), error_kind::all_equal, 1, -1, NaN,
         "the differences of series 1 are all equal; there is nothing to test"},
        {"a difference beyond a double", x, one_jump, under(transform::diff), error_kind::not_standardizable, 2,
         -1, NaN, nullptr},
        {"lengths as passed", x, prices(39, 2), under(transform::diff), error_kind::lengths_differ, 0, -1, NaN,
         "the two series differ in length (40 values and 39 values)"},
    };
    for (const row &r : rows) {
        // Each row goes through check() and then scan(), which must refuse it with the same error.
        for (int through_scan = 0; through_scan < 2; ++through_scan) {
            try {
                if (through_scan)
                    scan(r.first, r.second, 1, r.opts);
                else
                    check(r.first, r.second, r.opts);
                ADD_FAILURE() << r.name << ": no error";
            } catch (const error &e) {
                EXPECT_EQ(e.kind, r.kind) << r.name << ": " << e.what();
                EXPECT_EQ(e.series, r.series) << r.name;
                EXPECT_EQ(e.index, r.index) << r.name;
                // same() lets an expected NaN match, which EXPECT_EQ on doubles would not.
                EXPECT_TRUE(same(e.offending, r.offending)) << r.name << ": " << e.offending;
                EXPECT_EQ(e.transform, r.opts.transform) << r.name;
                // Null for the difference beyond a double; the start of that sentence is checked
                // after the loop.
                if (r.says != nullptr) {
                    EXPECT_STREQ(e.what(), r.says) << r.name;
                }
            }
        }
    }
    // The true figures of differences beyond a double: finite.
    try {
        check(x, one_jump, under(transform::diff));
    } catch (const error &e) {
        // The 39 differences are 1e308, -2e308, 1e308 and 36 zeros: their mean is 0 and their
        // standard deviation about 3.9e307. Their squares lie far beyond a double, so figures
        // computed the plain way would come out infinite.
        EXPECT_TRUE(std::isfinite(e.mean) && std::isfinite(e.standard_deviation) && e.standard_deviation > 1e307)
            << e.what();
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the figures after it open.
        EXPECT_EQ(std::string(e.what()).rfind("the differences of series 2 cannot be standardized exactly", 0), 0u)
            << e.what();
    }
    // Negative values are fine under diff; the shortest series pass.
    EXPECT_NO_THROW(check(at(x, 5, -4.0), y, under(transform::diff)));
    EXPECT_NO_THROW(check(eight_x, eight_y, under(transform::diff)));
    // With max_lag 1 three log differences are enough, so four levels pass where the table's three
    // were refused.
    EXPECT_NO_THROW(check(std::vector<double>{1.0, 2.0, 3.0, 5.0}, std::vector<double>{1.0, 3.0, 2.0, 2.5},
                          under(transform::log_diff, 1)));
    // Without a transform a trend passes, and constant values have the
    // sentence they always had.
    EXPECT_NO_THROW(check(trend, y, options{}));
    try {
        // The sentence must speak of the values and not of differences, as no transform is set.
        check(std::vector<double>(40, 1.0), y, options{});
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_STREQ(e.what(), "the values of series 1 are all equal; there is nothing to test");
        EXPECT_EQ(e.transform, transform::none);
    }
}

// A front end's words for the place, and the pair of scan_many at fault.
TEST(Transform, ErrorsInTheCallersWordsAndPairs) {
    const std::vector<double> x = prices(40, 1), y = prices(40, 2);
    std::vector<double> bad = y;
    bad[12] = -3.0;
    options o;
    o.transform = transform::log_diff;
    try {
        check(bad, x, o);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        // The wording replaces both the series' name and the place: "series 1" becomes 'x' and
        // "index 12" becomes the date. The bad series is passed first here, so the first name is
        // the one used.
        EXPECT_EQ(describe(e, wording{"'x'", "'y'", "2020-01-03", ""}),
                  "'x' holds -3 at 2020-01-03; log-diff needs every value above 0");
    }
    scanner s(2);
    // Pairs are counted from 0, so the third is pair 2. The two before it are valid, which shows
    // that the error names the pair at fault and not simply the first.
    const std::vector<pair_input> pairs{{x, y, 1}, {x, y, 2}, {x, bad, 3}};
    try {
        s.scan_many(pairs, o);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.pair, 2);
        EXPECT_EQ(e.kind, error_kind::not_positive);
        EXPECT_EQ(e.series, 2);
        EXPECT_EQ(e.index, 12);
        // The sentence is the one a single scan gives, with the pair put in front.
        EXPECT_STREQ(e.what(), "pair 2: series 2 holds -3 at index 12; log-diff needs every value above 0");
    }
}

}  // namespace
