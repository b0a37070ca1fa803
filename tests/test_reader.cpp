// The number reader and the seed parser: what they accept, what they refuse,
// and where they say the fault is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "driver/driver.h"

using namespace npgc;

namespace {

const double LARGEST = std::numeric_limits<double>::max();

// 2^1024 - 2^970, written out: halfway between the largest double and 2^1024.
// It and everything above it round to an infinity (a tie goes to the even
// 2^1024).
const std::string HALFWAY_TO_OVERFLOW =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497792";

// A stream holding exactly the given bytes (NUL bytes included).
std::FILE *stream_of(const std::string &bytes) {
    std::FILE *f = fixtures::scratch_stream();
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
        {"largest double", "1.7976931348623158e308", {LARGEST}},
        {"largest negative double", "-1.7976931348623158e308", {-LARGEST}},
        // 2^1024 - 2^970 less one: just below the halfway point between the
        // largest double and 2^1024, so it rounds down to the largest double.
        {"just below halfway to 2^1024", HALFWAY_TO_OVERFLOW.substr(0, 308) + "1", {LARGEST}},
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

// Reads the case's bytes and expects them refused as kind, at its line with
// its token shown; returns what the reader said.
read_result expect_refused(const invalid_case &c, read_failure_kind kind) {
    const read_result r = read_bytes(c.text);
    EXPECT_EQ(r.count, -1) << c.name;
    EXPECT_EQ(r.failure.kind, kind) << c.name;
    EXPECT_EQ(r.failure.line, c.line) << c.name;
    EXPECT_EQ(r.failure.token, c.token) << c.name;
    return r;
}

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
    for (const auto &c : cases) expect_refused(c, READ_NOT_A_NUMBER);
}

// A number whose correctly rounded value is an infinity is refused; the
// largest double and everything that rounds to it, and every underflow, are
// read (see ValidForms).
TEST(ReadSeries, ValuesTooLargeForADoubleAreRefused) {
    const invalid_case cases[] = {
        {"huge positive", "1e400", 1, "1e400"},
        {"huge negative", "1\n2\n-1e400\n", 3, "-1e400"},
        {"huge mantissa", std::string(400, '9'), 1, std::string(40, '9') + "..."},
        {"just above the largest double", "1.7976931348623159e308", 1, "1.7976931348623159e308"},
        {"negative, just above", "0 -1.7976931348623159e308", 1, "-1.7976931348623159e308"},
        {"exactly halfway ties to 2^1024", HALFWAY_TO_OVERFLOW, 1, HALFWAY_TO_OVERFLOW.substr(0, 40) + "..."},
        {"huge with a point and exponent", ".1e310", 1, ".1e310"},
        {"exponent of many digits", "1e" + std::string(300, '9'), 1, "1e" + std::string(38, '9') + "..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expect_refused(c, READ_TOO_LARGE).failure.hint, HINT_NONE) << c.name;
}

std::string numbers(int count);

// The capacity is checked before the value: a too-large number beyond the
// capacity is reported as one value too many, within it as too large.
TEST(ReadSeries, CapacityIsCheckedBeforeTheValue) {
    const read_result beyond = read_bytes(numbers(SERIES_CAPACITY) + "1e400\n");
    EXPECT_EQ(beyond.count, -1);
    EXPECT_EQ(beyond.failure.kind, READ_TOO_MANY);
    const read_result last = read_bytes(numbers(SERIES_CAPACITY - 1) + "1e400\n");
    EXPECT_EQ(last.count, -1);
    EXPECT_EQ(last.failure.kind, READ_TOO_LARGE);
    EXPECT_EQ(last.failure.line, (SERIES_CAPACITY - 1) / 10 + 1);
}

// A UTF-8 byte-order mark at the very start is not data; a UTF-16 or UTF-32
// mark refuses the file before anything is read. Marks anywhere else, and
// parts of marks, are bytes of a token like any other.
TEST(ReadSeries, ByteOrderMarks) {
    const std::string BOM = "\xef\xbb\xbf";
    const valid_case read[] = {
        {"UTF-8 mark", BOM + "1\n2.5\n-3\n", {1, 2.5, -3}},
        {"UTF-8 mark and CRLF", BOM + "1\r\n2\r\n", {1, 2}},
        {"UTF-8 mark alone", BOM, {}},
        {"UTF-8 mark then blanks", BOM + "\n \t\n", {}},
        {"UTF-8 mark then a blank first", BOM + " 7", {7}},
    };
    for (const auto &c : read) {
        const read_result r = read_bytes(c.text);
        ASSERT_EQ(r.count, static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(r.failure.kind, READ_OK) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(r.values[i], c.expected[i]) << c.name;
    }
    const std::string refused[] = {
        std::string("\xff\xfe", 2),                          // UTF-16, little-endian
        std::string("\xff\xfe" "1\0\n\0", 6),                // with its text
        std::string("\xfe\xff\0" "1\0\n", 6),                // UTF-16, big-endian
        std::string("\xff\xfe\0\0" "1\0\0\0", 8),            // UTF-32, little-endian
        std::string("\0\0\xfe\xff\0\0\0" "1", 8),            // UTF-32, big-endian
    };
    for (const auto &text : refused) {
        const read_result r = read_bytes(text);
        EXPECT_EQ(r.count, -1) << text.size();
        EXPECT_EQ(r.failure.kind, READ_NOT_TEXT) << text.size();
    }
    const invalid_case tokens[] = {
        {"UTF-8 mark after a number", "1\n" + BOM + "2\n", 2, BOM + "2"},
        {"two UTF-8 marks", BOM + BOM + "1", 1, BOM + "1"},
        {"line count after the mark", BOM + "1\n2\nx\n", 3, "x"},
        {"part of a UTF-8 mark", "\xef\xbb" "1\n", 1, "\xef\xbb" "1"},
        {"lone FF", "\xff\n", 1, "\xff"},
        {"FE then digits", "\xfe" "12", 1, "\xfe" "12"},
        {"FF FE after the start", "1 \xff\xfe", 1, "\xff\xfe"},
        {"part of the UTF-32 mark", std::string("\0\0\xfe", 3), 1, std::string("\0\0\xfe", 3)},
    };
    for (const auto &c : tokens) expect_refused(c, READ_NOT_A_NUMBER);
}

// ------------------------------------------------------------------ hints

struct hint_case {
    std::string token;
    long long line;
    token_hint hint;
};

// The first rule that matches gives the hint, letters compared without
// regard to case; a token that matches none gets none.
TEST(TokenHint, Table) {
    const hint_case cases[] = {
        // missing values
        {"NA", 11, HINT_MISSING}, {"na", 2, HINT_MISSING}, {"N/A", 3, HINT_MISSING},
        {"n/a", 3, HINT_MISSING}, {"#N/A", 4, HINT_MISSING}, {"NaN", 5, HINT_MISSING},
        {"nan", 1, HINT_MISSING}, {"NAN", 6, HINT_MISSING}, {"null", 7, HINT_MISSING},
        {"NULL", 1, HINT_MISSING}, {"None", 8, HINT_MISSING}, {"-", 9, HINT_MISSING},
        {"\"\"", 10, HINT_MISSING}, {"''", 1, HINT_MISSING},
        // infinities
        {"inf", 2, HINT_INFINITY}, {"Inf", 1, HINT_INFINITY}, {"INFINITY", 3, HINT_INFINITY},
        {"+inf", 4, HINT_INFINITY}, {"-Inf", 5, HINT_INFINITY},
        // numbers in quotes
        {"\"1.5\"", 2, HINT_QUOTES}, {"'1.5'", 3, HINT_QUOTES}, {"\"-2e3\"", 1, HINT_QUOTES},
        {"\"7\"", 9, HINT_QUOTES},
        // commas
        {"1,5", 2, HINT_COMMA}, {"1,234.5", 3, HINT_COMMA}, {"3581,418591", 1, HINT_COMMA},
        {"-0,5", 4, HINT_COMMA}, {"1,2,3", 5, HINT_COMMA}, {"1,", 6, HINT_COMMA},
        // dates
        {"2020-01-31", 2, HINT_DATE}, {"31/01/2020", 3, HINT_DATE}, {"01.02.2020", 1, HINT_DATE},
        {"1930-1", 4, HINT_DATE}, {"12/31", 5, HINT_DATE}, {"1.5.3", 1, HINT_DATE},
        // a word on line 1: a header
        {"eggs", 1, HINT_HEADER}, {"Year", 1, HINT_HEADER}, {"year,eggs", 1, HINT_HEADER},
        {"\"value\"", 1, HINT_HEADER}, {"x1", 1, HINT_HEADER}, {"12abc", 1, HINT_HEADER},
        // no hint
        {"eggs", 2, HINT_NONE}, {"12abc", 3, HINT_NONE}, {"+", 1, HINT_NONE}, {".", 1, HINT_NONE},
        {"--1", 1, HINT_NONE}, {"5%", 1, HINT_NONE}, {"\"1.5'", 2, HINT_NONE},
        {"\"\"1.5\"\"", 2, HINT_NONE}, {"\"1,5\"", 2, HINT_NONE}, {"\"abc\"", 2, HINT_NONE},
        {"-2020-01-31", 2, HINT_NONE}, {"2020-01-", 2, HINT_NONE}, {"2020--01", 2, HINT_NONE},
        {"1;5", 2, HINT_NONE}, {"\xff\xfe\x01", 1, HINT_NONE}, {"\xef\xbb\xbf" "1", 1, HINT_NONE},
        {"nana", 2, HINT_NONE}, {"infinite", 2, HINT_NONE}, {"-infinity", 2, HINT_NONE},
        {"\"", 2, HINT_NONE}, {"'", 2, HINT_NONE}, {"\"\"\"", 2, HINT_NONE},
        {std::string("NA\0", 3), 2, HINT_NONE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hint_for_token(c.token.data(), static_cast<int>(c.token.size()), c.line), c.hint)
            << "'" << c.token << "' on line " << c.line;
}

// The reader gives the hint of the whole token, not of its shortened form,
// and only for a token that is not a number.
TEST(TokenHint, TheReaderHintsOnTheWholeToken) {
    const std::string commas = "1,000,000,000,000,000,000,000,000,000,000,000,000.5";
    const read_result r = read_bytes("1\n" + commas + "\n");
    EXPECT_EQ(r.failure.kind, READ_NOT_A_NUMBER);
    EXPECT_EQ(r.failure.token, commas.substr(0, 40) + "...");
    EXPECT_EQ(r.failure.hint, HINT_COMMA);
    // Cut to 40 bytes, the token below ends in digits; whole, it is a word.
    const read_result word = read_bytes("1\n" + std::string(45, '1') + "x\n");
    EXPECT_EQ(word.failure.hint, HINT_NONE);
    EXPECT_EQ(read_bytes("NA\n").failure.hint, HINT_MISSING);
    EXPECT_EQ(read_bytes("Year\n1930\n").failure.hint, HINT_HEADER);
    EXPECT_EQ(read_bytes("\xef\xbb\xbf" "Year\n1930\n").failure.hint, HINT_HEADER);
    EXPECT_EQ(read_bytes("1\nYear\n").failure.hint, HINT_NONE);
    EXPECT_EQ(read_bytes("1e400\n").failure.hint, HINT_NONE);
}

TEST(ReadSeries, LongBadTokenIsShortenedInTheReport) {
    std::string token(101, '1');
    token[0] = 'x';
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
                            "1.7976931348623158e308", "2.2250738585072011e-308", "-7.", ".000001e+6"};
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

// ------------------------------------------------------------- the layout

namespace {

series_layout layout_of(const std::string &bytes) {
    std::vector<double> buffer(SERIES_CAPACITY);
    read_failure failure;
    series_layout layout;
    std::FILE *f = stream_of(bytes);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return layout;
    EXPECT_GE(read_series(f, buffer.data(), SERIES_CAPACITY, &failure, &layout), 0);
    std::fclose(f);
    return layout;
}

// Lines of two numbers, one number on the lines given.
std::string pairs(int lines, const std::vector<int> &single) {
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        bool one = false;
        for (int s : single) one = one || s == line;
        text += one ? "1\n" : "1 2\n";
    }
    return text;
}

}  // namespace

TEST(SeriesLayout, NineLinesInTenOfOneCountLookLikeATable) {
    struct case_t {
        const char *name;
        std::string text;
        long long rows, columns, common, differing;
        std::vector<long long> differing_lines;
        bool table;
        std::string named;  // differing_lines_text
    };
    const std::vector<case_t> cases = {
        {"exactly regular", pairs(8, {}), 8, 2, 2, 0, {}, true, ""},
        {"one column", pairs(8, {1, 2, 3, 4, 5, 6, 7, 8}), 8, 1, 1, 0, {}, false, ""},
        {"one line", "1 2 3\n", 1, 3, 3, 0, {}, false, ""},
        {"nine in ten", pairs(10, {4}), 10, -1, 2, 1, {4}, true, "line 4"},
        {"eight in ten", pairs(10, {4, 7}), 10, -1, 0, 0, {}, false, ""},
        {"the last line shorter: a wrapped series", pairs(10, {10}), 10, -1, 2, 1, {10}, false, "line 10"},
        {"the last line longer", pairs(10, {}) + "1 2 3\n", 11, -1, 2, 1, {11}, true, "line 11"},
        {"the last line shorter and another", pairs(20, {2, 20}), 20, -1, 2, 2, {2, 20}, true,
         "lines 2 and 20"},
        {"three differ", pairs(30, {2, 5, 9}), 30, -1, 2, 3, {2, 5, 9}, true, "lines 2, 5 and 9"},
        {"four differ", pairs(40, {2, 5, 9, 11}), 40, -1, 2, 4, {2, 5, 9}, true, "lines 2, 5, 9, ..."},
        {"blank lines are not lines of numbers", "1 2\n\n\n1 2\n", 2, 2, 2, 0, {}, true, ""},
    };
    for (const case_t &c : cases) {
        const series_layout l = layout_of(c.text);
        EXPECT_EQ(l.rows, c.rows) << c.name;
        EXPECT_EQ(l.columns, c.columns) << c.name;
        EXPECT_EQ(l.common, c.common) << c.name;
        EXPECT_EQ(l.differing, c.differing) << c.name;
        for (std::size_t i = 0; i < c.differing_lines.size(); ++i)
            EXPECT_EQ(l.differing_lines[i], c.differing_lines[i]) << c.name;
        EXPECT_EQ(looks_like_table(l), c.table) << c.name;
        EXPECT_EQ(differing_lines_text(l), c.named) << c.name;
    }
}
