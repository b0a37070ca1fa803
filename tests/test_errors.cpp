// Errors as data: the fields a front end words its messages from, the
// sentence describe() makes for the subjects it names, and a pair's error in
// scan_many, which names the pair without any check being run again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "npgc/npgc.h"

using namespace npgc;

namespace {

using fixtures::noise;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Runs check() and hands back the error it throws as a copy, so its fields can be read after the
// handler ends. An exception of another type passes through and ends the test.
error caught(const std::vector<double> &x, const std::vector<double> &y, const options &o = {}) {
    try {
        check(x, y, o);
    } catch (const error &e) {
        return e;
    }
    // Reached only when check() accepts the input. The failure is recorded without stopping the
    // test, and the cancelled error below merely gives the caller something to compare.
    ADD_FAILURE() << "no error";
    return error(error_kind::cancelled, "none");
}

// Works on its own copy of the series, so the caller's stays as it was and can serve later rows.
// The index must lie within the series; nothing checks it.
std::vector<double> at(std::vector<double> v, std::size_t i, double value) {
    v[i] = value;
    return v;
}

TEST(Errors, FieldsAndSentencesForTheCallersSubjects) {
    const std::vector<double> x = noise(50, 1), y = noise(50, 2);
    options few;
    few.replicates = 0;
    const wording files{"file egg.txt", "file chicken.txt", "line 12", "--replicates"};
    struct row {
        const char *name;
        error e;
        const char *library;  // what(): the library's own words
        const char *worded;   // describe(e, files)
    } rows[] = {
        {"lengths", caught(x, noise(49, 2)), "the two series differ in length (50 values and 49 values)",
         "file egg.txt and file chicken.txt differ in length (50 values and 49 values)"},
        {"too short", caught(noise(6, 1), noise(6, 2)), "the series hold 6 values; at least 7 are needed",
         "the series hold 6 values; at least 7 are needed"},
        {"not finite", caught(x, at(y, 4, -INF)), "series 2 holds -inf at index 4; every value must be a finite number",
         "file chicken.txt holds -inf at line 12; every value must be a finite number"},
        {"all equal", caught(std::vector<double>(50, 3.0), y),
         "the values of series 1 are all equal; there is nothing to test",
         "the values of file egg.txt are all equal; there is nothing to test"},
        {"option", caught(x, y, few), "replicates must be from 1 to 32767 (it is 0)",
         "--replicates must be from 1 to 32767 (it is 0)"},
    };
    for (const row &r : rows) {
        // Both sides are C strings, so EXPECT_EQ would compare addresses rather than text.
        EXPECT_STREQ(r.e.what(), r.library) << r.name;
        EXPECT_EQ(describe(r.e), r.library) << r.name;
        EXPECT_EQ(describe(r.e, files), r.worded) << r.name;
        // check() sees a single pair, so there is no position in a list to report and pair stays
        // -1.
        EXPECT_EQ(r.e.pair, -1) << r.name;
    }
    // What limit means depends on the kind: here it is the other series' length, for a short
    // series the least length allowed.
    EXPECT_EQ(rows[0].e.length, 50);
    EXPECT_EQ(rows[0].e.limit, 49);
    EXPECT_EQ(rows[1].e.length, 6);
    EXPECT_EQ(rows[1].e.limit, 7);
    EXPECT_EQ(rows[2].e.series, 2);
    EXPECT_EQ(rows[2].e.index, 4);
    // An infinity can be compared this way; a NaN is unequal even to itself.
    EXPECT_EQ(rows[2].e.offending, -INF);
    EXPECT_EQ(rows[4].e.option, "replicates");
    EXPECT_EQ(rows[4].e.value, "0");
    EXPECT_EQ(rows[4].e.range, "from 1 to 32767");

    // All zeros, so the series is also constant; the length must be what gets reported.
    std::vector<double> long_series(32768, 0.0);
    const error too_long = caught(long_series, long_series);
    EXPECT_EQ(too_long.kind, error_kind::too_long);
    EXPECT_EQ(too_long.length, 32768);
    EXPECT_EQ(too_long.limit, SERIES_LENGTH_MAX);
}

TEST(Errors, OptionErrorsForValuesAnOptionCannotHold) {
    // The value travels as text because 10^20 fits no 64-bit integer, yet the message must quote
    // it in full.
    const error e = option_error("replicates", "100000000000000000000");
    EXPECT_EQ(e.kind, error_kind::bad_option);
    EXPECT_EQ(e.option, "replicates");
    EXPECT_STREQ(e.what(), "replicates must be from 1 to 32767 (it is 100000000000000000000)");
    EXPECT_THROW(scanner(-1), error);
    try {
        scanner s(THREADS_MAX + 1);
    } catch (const error &thrown) {
        EXPECT_EQ(thrown.option, "threads");
        EXPECT_EQ(thrown.value, std::to_string(THREADS_MAX + 1));
    }
}

// The result is the low 32 bits read as a signed number: 4294967295 is 2^32 - 1 and gives -1,
// while 2147483648 is 2^31 and gives the lowest int32. The twenty-digit row exceeds 64 bits, so
// the digits cannot simply be read into one integer first.
TEST(Errors, SeedsWrapModulo2To32) {
    struct row {
        const char *text;
        std::int32_t seed;
    } rows[] = {{"0", 0},
                {"42", 42},
                {"-1", -1},
                {"+7", 7},
                {"4294967295", -1},
                {"4294967296", 0},
                {"2147483648", -2147483647 - 1},
                {"99999999999999999999", 1661992959},
                {"-4294967297", -1}};
    for (const row &r : rows) EXPECT_EQ(seed_from_text(r.text), r.seed) << r.text;
    // The whole text must be an optional sign and decimal digits; blanks, fractions, exponents and
    // hex prefixes are refused.
    for (const char *bad : {"", "-", "+", "1.5", " 1", "1 ", "0x10", "1e3"}) {
        try {
            seed_from_text(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::bad_option) << bad;
            EXPECT_EQ(e.option, "seed") << bad;
        }
    }
    EXPECT_EQ(wrap_seed(4294967295LL), -1);
    EXPECT_EQ(wrap_seed(-4294967297LL), -1);
    EXPECT_EQ(wrap_seed(1LL << 40), 0);
    // -2^63 is a multiple of 2^32, so nothing remains.
    EXPECT_EQ(wrap_seed(std::numeric_limits<std::int64_t>::min()), 0);
}

// The pair at fault is a field of the error, found by the one check
// scan_many makes, whatever the other pairs hold.
TEST(Errors, ScanManyNamesThePairAtFault) {
    const std::vector<double> x = noise(40, 1), y = noise(40, 2);
    const std::vector<double> bad = at(y, 7, NaN), short_x = noise(30, 3);
    struct row {
        const char *name;
        std::vector<pair_input> pairs;
        // Counted from 0, whereas series counts from 1. In the first row pairs 2 and 3 both hold
        // the NaN, and the earlier one is named. A length mismatch belongs to no single series or
        // value, hence series 0 and index -1.
        std::ptrdiff_t pair;
        error_kind kind;
        int series;
        std::ptrdiff_t index;
    } rows[] = {
        {"third pair, second series", {{x, y, 1}, {y, x, 2}, {x, bad, 3}, {bad, x, 4}}, 2, error_kind::not_finite,
         2, 7},
        {"first pair", {{bad, y, 1}, {x, y, 2}}, 0, error_kind::not_finite, 1, 7},
        {"lengths in the second", {{x, y, 1}, {short_x, y, 2}}, 1, error_kind::lengths_differ, 0, -1},
    };
    // One scanner serves every row, so it must remain usable after scan_many throws.
    scanner s(2);
    for (const row &r : rows) {
        try {
            s.scan_many(r.pairs);
            ADD_FAILURE() << r.name;
        } catch (const error &e) {
            EXPECT_EQ(e.pair, r.pair) << r.name;
            EXPECT_EQ(e.kind, r.kind) << r.name;
            EXPECT_EQ(e.series, r.series) << r.name;
            EXPECT_EQ(e.index, r.index) << r.name;
            // what() carries the pair prefix, as in "pair 2: ", while describe() leaves it out for
            // the caller to word.
            const std::string prefix = "pair " + std::to_string(r.pair) + ": ";
            EXPECT_EQ(std::string(e.what()), prefix + describe(e)) << r.name;
        }
    }
}

}  // namespace
