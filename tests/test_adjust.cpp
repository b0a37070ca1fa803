// Adjusted p-values: a table of vectors with their figures worked by hand
// (each written as the operations R's p.adjust makes), the refusals, and,
// where Rscript is found, bit for bit against R's own stats::p.adjust.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "npgc/npgc.h"

using namespace npgc;

namespace {

// Checks adjust_p_values in three ways: against expectations built from floating-point
// expressions, against inputs it must refuse, and against the output of a generated R script. The
// p vectors in cases() serve twice, first with their expected results and then, through
// vectors_for_r(), as input for R. Both comparisons end in expect_bits, which tolerates no
// rounding difference, so the order of operations in an expected value matters as much as its
// size. The R check writes a script, runs it, and reads its output back in the same nested order
// of vector and method.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// NaN never equals itself, so two NaNs are matched first, whatever their payloads. The signbit
// test then separates 0.0 from -0.0, which == treats as equal.
bool same_bits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b)); }

// The first entry that differs, and how many do.
void expect_bits(const std::vector<double> &expected, const std::vector<double> &got, const std::string &what) {
    // Equal sizes keep expected[i] in range below. A fatal failure here leaves only this helper,
    // so the calling test goes on to its next vector.
    ASSERT_EQ(expected.size(), got.size()) << what;
    std::size_t differ = 0, first = 0;
    // The && evaluates differ++ only for entries that differ, so differ counts them all while
    // first is set once, when the count was still 0.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!same_bits(expected[i], got[i]) && differ++ == 0) first = i;
    if (differ > 0) {
        char text[160];
        // %a writes the double exactly in hexadecimal, so a difference in the last bit is visible
        // in the message.
        std::snprintf(text, sizeof text, "%zu of %zu entries differ, the first at %zu: expected %a, got %a", differ,
                      got.size(), first, expected[first], got[first]);
        ADD_FAILURE() << what << ": " << text;
    }
}

const char *name_of(adjustment a) {
    switch (a) {
        case adjustment::holm: return "holm";
        case adjustment::benjamini_hochberg: return "BH";
        case adjustment::bonferroni: return "bonferroni";
    }
    // Reached only by a value that matches no enumerator.
    return "?";
}

// The three expected vectors follow the input order of p, not the sorted order, and have its
// length, with NaN kept in place.
struct adjust_case {
    const char *name;
    std::vector<double> p;
    std::vector<double> bonferroni, holm, benjamini_hochberg;
};

// Holm: sort ascending, multiply the i-th by m - i + 1, running maximum, cap
// at 1. BH: sort descending, multiply the value of rank i by (m / i),
// running minimum, cap at 1.
const std::vector<adjust_case> &cases() {
    // The quotient is rounded before it multiplies p. Computing 4 * p / 3 instead rounds at other
    // points and could differ in the last bit.
    static const double third = 4.0 / 3.0;  // m / i for m = 4, i = 3
    static const std::vector<adjust_case> table = {
        {"four distinct values",
         {0.01, 0.04, 0.03, 0.005},
         {4 * 0.01, 4 * 0.04, 4 * 0.03, 4 * 0.005},
         // ascending 0.005 0.01 0.03 0.04 times 4 3 2 1: 0.02 0.03 0.06 0.04; running maximum
         {3 * 0.01, 2 * 0.03, 2 * 0.03, 4 * 0.005},
         // descending 0.04 0.03 0.01 0.005 times 1, 4/3, 2, 4; running minimum
         {std::min(std::min(0.04, third * 0.03), 2 * 0.01), 0.04, std::min(0.04, third * 0.03),
          std::min(std::min(std::min(0.04, third * 0.03), 2 * 0.01), 4 * 0.005)}},
        {"all equal (ties)",
         {0.02, 0.02, 0.02},
         {3 * 0.02, 3 * 0.02, 3 * 0.02},
         {3 * 0.02, 3 * 0.02, 3 * 0.02},  // 3p, then 2p and p under the running maximum
         {0.02, 0.02, 0.02}},             // p (3 / 3), then 1.5p and 3p under the running minimum
        {"ties among others",
         {0.3, 0.1, 0.3, 0.05},
         {1.0, 4 * 0.1, 1.0, 4 * 0.05},  // 1.2 capped
         // ascending 0.05 0.1 0.3 0.3 times 4 3 2 1: 0.2 0.3 0.6 0.3
         {2 * 0.3, 3 * 0.1, 2 * 0.3, 4 * 0.05},
         // descending 0.3 0.3 0.1 0.05 times 1, 4/3, 2, 4: 0.3 0.4 0.2 0.2
         {0.3, 2 * 0.1, 0.3, std::min(2 * 0.1, 4 * 0.05)}},
        {"NaN entries stay NaN and do not count",
         {NaN, 0.5, 0.1, NaN},
         {NaN, 1.0, 2 * 0.1, NaN},
         {NaN, 0.5, 2 * 0.1, NaN},
         {NaN, 0.5, 2 * 0.1, NaN}},
        {"m = 1", {0.3}, {0.3}, {0.3}, {0.3}},
        {"m = 1 among NaN", {NaN, 0.7, NaN}, {NaN, 0.7, NaN}, {NaN, 0.7, NaN}, {NaN, 0.7, NaN}},
        {"none", {}, {}, {}, {}},
        {"all NaN", {NaN, NaN}, {NaN, NaN}, {NaN, NaN}, {NaN, NaN}},
        {"values at 1",
         {1.0, 1.0, 0.6},
         {1.0, 1.0, 1.0},
         {1.0, 1.0, 1.0},  // 1.8, 2, 1: capped
         {1.0, 1.0, 1.0}},  // 1, 1.5, 1.8 under the running minimum: 1
        {"1e-300 and 0",
         {1e-300, 0.5, 0.0},
         {3 * 1e-300, 1.0, 0.0},
         {2 * 1e-300, 0.5, 0.0},  // ascending 0 1e-300 0.5 times 3 2 1
         // descending 0.5 1e-300 0 times 1, 1.5, 3
         {1.5 * 1e-300, 0.5, 0.0}},
    };
    return table;
}

TEST(Adjust, TableOfVectors) {
    for (const adjust_case &c : cases()) {
        expect_bits(c.bonferroni, adjust_p_values(c.p, adjustment::bonferroni), std::string(c.name) + ", bonferroni");
        expect_bits(c.holm, adjust_p_values(c.p, adjustment::holm), std::string(c.name) + ", holm");
        expect_bits(c.benjamini_hochberg, adjust_p_values(c.p, adjustment::benjamini_hochberg),
                    std::string(c.name) + ", benjamini_hochberg");
    }
}

TEST(Adjust, RefusesValuesOutsideZeroToOne) {
    struct refusal {
        std::vector<double> p;
        // Zero-based position in p as passed. NaN entries are counted, so INF after one NaN is at
        // 1.
        std::ptrdiff_t index;
        // The text expected in the error's value field. The last row needs 17 significant digits,
        // because the next double above 1 would print as 1 with fewer.
        const char *value;
    } refusals[] = {
        {{0.5, 1.5}, 1, "1.5"},
        {{-0.1, 0.2}, 0, "-0.1"},
        {{NaN, INF}, 1, "inf"},
        {{-INF}, 0, "-inf"},
        {{0.2, std::nextafter(1.0, 2.0)}, 1, "1.0000000000000002"},
    };
    for (adjustment a : {adjustment::holm, adjustment::benjamini_hochberg, adjustment::bonferroni}) {
        for (const refusal &r : refusals) {
            try {
                adjust_p_values(r.p, a);
                // Runs only if the call returned normally. An exception of another type is not
                // caught here and fails the whole test.
                ADD_FAILURE() << name_of(a) << " " << r.value << ": not refused";
            } catch (const error &e) {
                EXPECT_EQ(e.kind, error_kind::bad_option);
                EXPECT_EQ(e.option, "p");
                EXPECT_EQ(e.value, r.value);
                EXPECT_EQ(e.index, r.index);
                EXPECT_NE(std::string(e.what()).find("p must be from 0 to 1"), std::string::npos) << e.what();
            }
        }
    }
    try {
        // The p value is valid, so the refusal can come only from the adjustment.
        adjust_p_values(std::vector<double>{0.5}, static_cast<adjustment>(17));
        ADD_FAILURE() << "an adjustment the enum does not name: not refused";
    } catch (const error &e) {
        EXPECT_EQ(e.kind, error_kind::bad_option);
        EXPECT_EQ(e.option, "adjustment");
    }
}

// The vectors for R: the table's, and a longer one with ties, NaN and the
// ends of the range.
std::vector<std::vector<double>> vectors_for_r() {
    std::vector<std::vector<double>> all;
    for (const adjust_case &c : cases()) all.push_back(c.p);
    std::vector<double> long_one;
    for (int k = 0; k < 300; ++k) {
        // 1009 is prime and does not divide 7919, so the 300 values of u are distinct and lie in 0
        // to 1008. For k = 0, u is 13, no divisor below matches, and the entry is (13 / 1009)
        // cubed, about 2.1e-6.
        const int u = (k * 7919 + 13) % 1009;
        if (u % 97 == 0) long_one.push_back(NaN);
        else if (u % 89 == 0) long_one.push_back(1.0);
        else if (u % 83 == 0) long_one.push_back(1e-300);
        else long_one.push_back(std::pow(u / 1009.0, 3.0) / ((k % 5) + 1));  // small values, some ties
    }
    // Repeats every seventh entry, up to index 273, so only the first 300 are copied. This
    // guarantees exact ties and brings the length to 340.
    for (int k = 0; k < 40; ++k) long_one.push_back(long_one[static_cast<std::size_t>(k) * 7]);
    all.push_back(long_one);
    return all;
}

TEST(Adjust, AgreesWithRBitForBit) {
#if NPGC_EMULATED || defined(_WIN32)
    GTEST_SKIP() << "R is not run under an emulator";
#else
    if (std::system("Rscript -e 'invisible(stats::p.adjust)' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Rscript not found";
    const std::string dir = testing::TempDir();
    const std::string script = dir + "npgc_adjust.R", output = dir + "npgc_adjust.out";
    const std::vector<std::vector<double>> vectors = vectors_for_r();
    {
        // The enclosing block closes the stream, flushing the script to disk before Rscript opens
        // it.
        std::ofstream r(script);
        // Each call prints one line, even for an empty vector, so the reader can pair lines with
        // vectors by position.
        r << "show <- function(x) cat(if (length(x)) sprintf('%a', x) else character(0), '\\n')\n";
        for (const std::vector<double> &v : vectors) {
            r << "p <- c(";
            for (std::size_t i = 0; i < v.size(); ++i) {
                char text[40];
                // R spells it NaN, whereas %a would give nan, which R would take for a variable
                // name.
                if (std::isnan(v[i])) std::snprintf(text, sizeof text, "NaN");
                else std::snprintf(text, sizeof text, "%a", v[i]);
                r << (i ? ", " : "") << text;
            }
            // This method order must match the loop that reads the results.
            r << ")\nfor (m in c('bonferroni', 'holm', 'BH')) show(stats::p.adjust(p, m))\n";
        }
    }
    // A failure here returns from the test before the removals at its end, leaving the script and
    // output in place.
    ASSERT_EQ(std::system(("Rscript --vanilla '" + script + "' > '" + output + "'").c_str()), 0);
    std::ifstream in(output);
    for (const std::vector<double> &v : vectors) {
        for (adjustment a : {adjustment::bonferroni, adjustment::holm, adjustment::benjamini_hochberg}) {
            std::string line;
            // One line is consumed per vector and method, so the 11 vectors need 33 lines.
            ASSERT_TRUE(std::getline(in, line)) << "R's output ends early";
            std::vector<double> from_r;
            const char *at = line.c_str();
            for (;;) {
                while (*at == ' ') ++at;
                if (*at == '\0') break;
                char *end = nullptr;
                from_r.push_back(std::strtod(at, &end));
                // strtod leaves end at the start when it finds no number. Without this check,
                // unreadable text would loop forever.
                ASSERT_NE(end, at) << line;
                at = end;
            }
            expect_bits(from_r, adjust_p_values(v, a), std::string("against R, ") + name_of(a) + ", " +
                                                            std::to_string(v.size()) + " values");
        }
    }
    std::remove(script.c_str());
    std::remove(output.c_str());
#endif
}

}  // namespace
