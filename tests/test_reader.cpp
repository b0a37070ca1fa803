// The number reader and the seed parser: what they accept, what they refuse,
// and where they say the fault is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

// A stream holding exactly the given bytes (NUL bytes included).
std::FILE *stream_of(const std::string &bytes) {
    std::FILE *f = std::tmpfile();
    if (f == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

struct read_result {
    int count;
    read_failure failure;
    std::vector<double> values;  // the first count values
};

// Reads bytes into a full-capacity series followed by guard values, and fails
// the test if anything is written past the capacity.
read_result read_bytes(const std::string &bytes) {
    const double GUARD = -777.25;
    std::vector<double> buffer(SERIES_CAPACITY + 16, GUARD);
    read_result r;
    std::FILE *f = stream_of(bytes);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return r;
    r.count = read_series(f, buffer.data(), &r.failure);
    std::fclose(f);
    for (int i = SERIES_CAPACITY; i < SERIES_CAPACITY + 16; ++i)
        EXPECT_EQ(buffer[i], GUARD) << "written past the capacity at " << i;
    if (r.count > 0) r.values.assign(buffer.begin(), buffer.begin() + r.count);
    return r;
}

bool same_double(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

struct valid_case {
    const char *name;
    std::string text;
    std::vector<double> expected;
};

TEST(ReadSeries, ValidForms) {
    const valid_case cases[] = {
        {"empty", "", {}},
        {"only blanks", " \t\r\n\v\f\n", {}},
        {"leading dot", ".5", {0.5}},
        {"trailing dot", "5.", {5.0}},
        {"negative zero", "-0", {-0.0}},
        {"plus and exponent", "+1e0", {1.0}},
        {"capital exponent", "2E-1", {0.2}},
        {"exponent with plus", "1.5e+2", {150.0}},
        {"many digits", "3.14159265358979323846264338327950288", {3.141592653589793}},
        {"leading zeros", "007 -000.50", {7.0, -0.5}},
        {"huge positive", "1e400", {INF}},
        {"huge negative", "-1e400", {-INF}},
        {"huge mantissa", std::string(400, '9'), {INF}},
        {"tiny to zero", "1e-400", {0.0}},
        {"tiny negative to -0", "-1e-400", {-0.0}},
        // Subnormals: the correctly rounded value, as strtod gives it.
        {"smallest subnormal", "4.9406564584124654e-324", {std::strtod("4.9406564584124654e-324", nullptr)}},
        {"subnormal", "2.5e-320", {std::strtod("2.5e-320", nullptr)}},
        {"half of smallest rounds to 0", "2.4703282292062327e-324", {0.0}},
        // Any of the six blank characters separates numbers; no newline at
        // the end is needed.
        {"CRLF lines", "1\r\n2\r\n3", {1, 2, 3}},
        {"every blank", "1\t2\v3\f4 5\r6\n7", {1, 2, 3, 4, 5, 6, 7}},
        {"many per line", "  1  2\t\t3\n\n\n4  ", {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        const read_result r = read_bytes(c.text);
        ASSERT_EQ(r.count, static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(r.failure.kind, READ_OK) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(same_double(r.values[i], c.expected[i]))
                << c.name << " [" << i << "]: got " << r.values[i] << ", want " << c.expected[i];
    }
    ASSERT_GT(std::strtod("4.9406564584124654e-324", nullptr), 0.0);  // really a subnormal
}

struct invalid_case {
    const char *name;
    std::string text;
    int line;
    std::string token;
};

TEST(ReadSeries, InvalidTokensAreRefusedWithTheirLine) {
    const invalid_case cases[] = {
        {"word", "1\n2\nabc\n4", 3, "abc"},
        {"decimal comma", "1,5", 1, "1,5"},
        {"inf", "1 inf", 1, "inf"},
        {"infinity", "-infinity", 1, "-infinity"},
        {"nan", "\n\nnan", 3, "nan"},
        {"hexadecimal", "0x10", 1, "0x10"},
        {"hex float", "0x1p3", 1, "0x1p3"},
        {"two points", "1.5.3", 1, "1.5.3"},
        {"empty exponent", "1e", 1, "1e"},
        {"exponent sign only", "1e+", 1, "1e+"},
        {"exponent without mantissa", "e5", 1, "e5"},
        {"fractional exponent", "1e2.5", 1, "1e2.5"},
        {"lone plus", "+", 1, "+"},
        {"lone minus", "3\n-\n", 2, "-"},
        {"lone dot", ".", 1, "."},
        {"signed dot", "-.", 1, "-."},
        {"double sign", "--1", 1, "--1"},
        {"trailing garbage", "12abc", 1, "12abc"},
        {"unit suffix", "5%", 1, "5%"},
        // A NUL byte inside a token must not end it early: "1\0" is no "1".
        {"NUL inside", std::string("1\0", 2), 1, std::string("1\0", 2)},
        {"binary bytes", "1\n\xff\xfe\x01", 2, "\xff\xfe\x01"},
        // A line ends at LF, at CR or at CR LF, as an editor shows it.
        {"CRLF line count", "1\r\n2\r\nx\r\n", 3, "x"},
        {"bare CR line count", "1\r2\r\rx\r", 4, "x"},
        {"mixed line ends", "1\n2\r\n3\r4\n\rx", 6, "x"},
        {"after valid lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10 11 oops", 10, "oops"},
    };
    for (const auto &c : cases) {
        const read_result r = read_bytes(c.text);
        EXPECT_EQ(r.count, -1) << c.name;
        EXPECT_EQ(r.failure.kind, READ_NOT_A_NUMBER) << c.name;
        EXPECT_EQ(r.failure.line, c.line) << c.name;
        EXPECT_EQ(r.failure.token, c.token) << c.name;
    }
}

TEST(ReadSeries, LongBadTokenIsShortenedInTheReport) {
    const std::string token = "x" + std::string(100, '1');
    const read_result r = read_bytes("1\n" + token);
    EXPECT_EQ(r.failure.kind, READ_NOT_A_NUMBER);
    EXPECT_EQ(r.failure.line, 2);
    EXPECT_EQ(r.failure.token, token.substr(0, 40) + "...");
}

std::string numbers(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i % 97) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

TEST(ReadSeries, CapacityIsExactlyTheLimit) {
    const read_result full = read_bytes(numbers(SERIES_CAPACITY));
    ASSERT_EQ(full.count, 10803);
    EXPECT_EQ(full.values[10802], 10802 % 97);

    const read_result over = read_bytes(numbers(SERIES_CAPACITY + 1));
    EXPECT_EQ(over.count, -1);
    EXPECT_EQ(over.failure.kind, READ_TOO_MANY);

    // Blanks after the last value do not count as values.
    const read_result trailing = read_bytes(numbers(SERIES_CAPACITY) + "\n\n   \r\n");
    EXPECT_EQ(trailing.count, 10803);
}

// A bad token beyond the capacity is still a bad token, but the reader may
// stop at the capacity first; either refusal is fine, a count is not.
TEST(ReadSeries, GarbageAfterFullCapacityIsRefused) {
    const read_result r = read_bytes(numbers(SERIES_CAPACITY) + " zzz");
    EXPECT_EQ(r.count, -1);
    EXPECT_TRUE(r.failure.kind == READ_NOT_A_NUMBER || r.failure.kind == READ_TOO_MANY);
}

TEST(ReadSeries, TokenLengthLimit) {
    // Exactly TOKEN_LIMIT characters is still a number: 4095 zeros then 1.
    const std::string at_limit = std::string(TOKEN_LIMIT - 1, '0') + "1";
    const read_result ok = read_bytes("2\n" + at_limit + "\n3");
    ASSERT_EQ(ok.count, 3);
    EXPECT_EQ(ok.values[1], 1.0);

    // One more character is refused, with the line of the token.
    const read_result too_long = read_bytes("2\n4\n" + std::string(TOKEN_LIMIT + 1, '5'));
    EXPECT_EQ(too_long.count, -1);
    EXPECT_EQ(too_long.failure.kind, READ_TOO_LONG);
    EXPECT_EQ(too_long.failure.line, 3);

    // A very long token (1 MB) neither overruns nor hangs.
    const read_result huge = read_bytes(std::string(1 << 20, '7'));
    EXPECT_EQ(huge.failure.kind, READ_TOO_LONG);
    EXPECT_EQ(huge.failure.line, 1);
}

TEST(ReadSeries, ValuesEqualStrtodOfTheirTokens) {
    const char *tokens[] = {"0.1", "-2.5e-3", "123456789012345678901234567890", "1.7976931348623157e308",
                            "1.7976931348623159e308", "2.2250738585072011e-308", "-7.", ".000001e+6"};
    std::string text;
    for (const char *t : tokens) text += std::string(t) + "\n";
    const read_result r = read_bytes(text);
    ASSERT_EQ(r.count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(same_double(r.values[i], std::strtod(tokens[i], nullptr))) << tokens[i];
}

// ------------------------------------------------------------- parse_seed

TEST(ParseSeed, Table) {
    struct {
        std::string token;
        bool ok;
        int seed;
    } cases[] = {
        {"0", true, 0},
        {"1", true, 1},
        {"42", true, 42},
        {"+5", true, 5},
        {"-1", true, -1},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"2147483648", true, -2147483647 - 1},
        {"-2147483648", true, -2147483647 - 1},
        {"4294967295", true, -1},
        {"4294967296", true, 0},
        {"4294967297", true, 1},  // wraps modulo 2^32: seed 1
        {"-4294967297", true, -1},
        {"18446744073709551617", true, 1},  // 2^64 + 1
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {" 1", false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const auto &c : cases) {
        int seed = 12345;
        EXPECT_EQ(parse_seed(c.token, &seed), c.ok) << "'" << c.token << "'";
        if (c.ok) {
            EXPECT_EQ(seed, c.seed) << "'" << c.token << "'";
        }
    }
}

}  // namespace
