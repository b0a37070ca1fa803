// Feeds arbitrary bytes to read_series as the content of a file and checks
// what must hold for every input:
//   - no crash, no read or write outside the series buffer (the buffer holds
//     exactly SERIES_CAPACITY doubles, so AddressSanitizer sees an overrun);
//   - the result is a count in 0..SERIES_CAPACITY or -1 with a failure kind;
//   - the result, the failure kind, its line, its shown token and its hint are
//     the ones a separate model below predicts: a byte-order mark check, a
//     tokenizer, a grammar, a decimal comparison with the overflow threshold
//     and a hint classifier;
//   - when every token is a number, the values equal bit for bit what strtod
//     gives for the same tokens, and the layout (lines with numbers, and the
//     count on each when they all hold the same) is the model's.
// The model here is written apart from the reader's on purpose: it is the
// oracle.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"

using namespace npgc;

namespace {

struct token_span {
    std::size_t begin;
    std::size_t length;
    int line;
};

bool separates(unsigned char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != 0; }

// The tokens of data[start..size).
std::vector<token_span> split(const std::uint8_t *data, std::size_t start, std::size_t size) {
    std::vector<token_span> tokens;
    int line = 1;
    std::size_t i = start;
    while (i < size) {
        if (separates(data[i])) {
            // A line ends at LF, at CR, or at the pair CR LF.
            line += data[i] == '\r' || (data[i] == '\n' && (i == start || data[i - 1] != '\r'));
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < size && !separates(data[i])) ++i;
        tokens.push_back({begin, i - begin, line});
    }
    return tokens;
}

// A small state machine over the number grammar: sign? (digits ('.' digits?)?
// | '.' digits) (('e'|'E') sign? digits)?
bool grammatical(const std::uint8_t *s, std::size_t n) {
    enum { START, SIGNED, INT, POINT_FIRST, POINT_AFTER, FRACTION, EXP, EXP_SIGN, EXP_DIGITS };
    int state = START;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = s[i];
        const bool digit = c >= '0' && c <= '9';
        const bool sign = c == '+' || c == '-';
        const bool point = c == '.';
        const bool e = c == 'e' || c == 'E';
        switch (state) {
            case START:
                state = sign ? SIGNED : digit ? INT : point ? POINT_FIRST : -1;
                break;
            case SIGNED:
                state = digit ? INT : point ? POINT_FIRST : -1;
                break;
            case INT:
                state = digit ? INT : point ? POINT_AFTER : e ? EXP : -1;
                break;
            case POINT_FIRST:  // a point with no digit before it needs one after
                state = digit ? FRACTION : -1;
                break;
            case POINT_AFTER:
            case FRACTION:
                state = digit ? FRACTION : e ? EXP : -1;
                break;
            case EXP:
                state = sign ? EXP_SIGN : digit ? EXP_DIGITS : -1;
                break;
            case EXP_SIGN:
            case EXP_DIGITS:
                state = digit ? EXP_DIGITS : -1;
                break;
        }
        if (state < 0) return false;
    }
    return state == INT || state == POINT_AFTER || state == FRACTION || state == EXP_DIGITS;
}

bool starts_with(const std::uint8_t *data, std::size_t size, const char *mark, std::size_t length) {
    return size >= length && std::memcmp(data, mark, length) == 0;
}

// The decimal digits of 2^1024 - 2^970 = (2^54 - 1) * 2^970, halfway between
// the largest double and 2^1024: the least value that rounds to an infinity.
std::string overflow_threshold_digits() {
    std::vector<int> digits;  // least significant first
    for (std::uint64_t v = (std::uint64_t{1} << 54) - 1; v != 0; v /= 10)
        digits.push_back(static_cast<int>(v % 10));
    for (int k = 0; k < 970; ++k) {
        int carry = 0;
        for (int &d : digits) {
            const int twice = 2 * d + carry;
            d = twice % 10;
            carry = twice / 10;
        }
        if (carry != 0) digits.push_back(carry);
    }
    std::string text;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) text.push_back(static_cast<char>('0' + *d));
    return text;
}

// Whether a grammatical token's value rounds to an infinity: written as
// 0.S x 10^P with S free of leading and trailing zeros, it does exactly
// when it is at least the threshold 0.T x 10^309.
bool too_large(const std::string &token) {
    static const std::string threshold = overflow_threshold_digits();
    const std::size_t sign = token[0] == '+' || token[0] == '-' ? 1 : 0;
    const std::size_t e = std::min(token.find('e'), token.find('E'));
    const std::string mantissa = token.substr(sign, e == std::string::npos ? e : e - sign);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::string digits = mantissa.substr(0, point) + mantissa.substr(std::min(point + 1, mantissa.size()));
    long long exponent = 0;  // saturates: past 10^9 the answer no longer depends on it
    if (e != std::string::npos) {
        const bool negative = token[e + 1] == '-';
        for (std::size_t i = e + 1; i < token.size(); ++i)
            if (token[i] >= '0' && token[i] <= '9')
                exponent = std::min(exponent * 10 + (token[i] - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return false;  // zero
    const std::size_t last = digits.find_last_not_of('0');
    const std::string significant = digits.substr(first, last + 1 - first);
    const long long power = static_cast<long long>(point) - static_cast<long long>(first) + exponent;
    const long long threshold_power = static_cast<long long>(threshold.size());
    if (power != threshold_power) return power > threshold_power;
    return significant >= threshold;  // digit strings: a proper prefix is the smaller
}

std::string ascii_lower(const std::string &s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// Which hint a token that is not a number must carry, by the rules in their
// order: missing-value words, infinities, a quoted number, commas, dates, and
// on line 1 any other token with a letter.
token_hint expected_hint(const std::string &token, int line) {
    const std::string t = ascii_lower(token);
    for (const char *word : {"na", "n/a", "#n/a", "nan", "null", "none", "-", "\"\"", "''"})
        if (t == word) return HINT_MISSING;
    for (const char *word : {"inf", "infinity", "+inf", "-inf"})
        if (t == word) return HINT_INFINITY;
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front() &&
        grammatical(reinterpret_cast<const std::uint8_t *>(t.data()) + 1, t.size() - 2))
        return HINT_QUOTES;
    if (t.find(',') != std::string::npos && t.find_first_not_of("0123456789+-.,") == std::string::npos)
        return HINT_COMMA;
    // Split at every '-', '/' and '.': two groups or more, each of digits only.
    std::vector<std::string> groups(1);
    for (char c : t) {
        if (c == '-' || c == '/' || c == '.') groups.emplace_back();
        else groups.back().push_back(c);
    }
    bool date = groups.size() >= 2;
    for (const std::string &g : groups)
        date = date && !g.empty() && g.find_first_not_of("0123456789") == std::string::npos;
    if (date && !grammatical(reinterpret_cast<const std::uint8_t *>(t.data()), t.size()))
        return HINT_DATE;
    if (line == 1 && t.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        return HINT_HEADER;
    return HINT_NONE;
}

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "fuzz_read_series: %s\n", what);
    std::abort();
}

constexpr std::size_t SHOWN = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<std::uint8_t> content(data, data + size);
    std::FILE *file = fmemopen(content.empty() ? nullptr : content.data(), size, "r");
    if (file == nullptr) fault("fmemopen failed");
    // Exactly the capacity, on the heap, so that one double too many is seen.
    std::unique_ptr<double[]> series(new double[SERIES_CAPACITY]);
    read_failure failure;
    series_layout layout;
    const int count = read_series(file, series.get(), SERIES_CAPACITY, &failure, &layout);
    std::fclose(file);

    // A UTF-16 mark (which begins the UTF-32 little-endian one too) or the
    // UTF-32 big-endian mark: refused before anything is read.
    const std::uint8_t *bytes = content.data();
    if (starts_with(bytes, size, "\xff\xfe", 2) || starts_with(bytes, size, "\xfe\xff", 2) ||
        starts_with(bytes, size, "\0\0\xfe\xff", 4)) {
        if (count != -1 || failure.kind != READ_NOT_TEXT) fault("UTF-16 or UTF-32 file not refused");
        if (failure.hint != HINT_NONE) fault("hint on a refused file");
        return 0;
    }
    // What the reader must have done: skip a UTF-8 mark at the start, take the
    // tokens in order and stop at the first one that is too long, not a
    // number, one number too many, or too large for a double.
    const std::size_t start = starts_with(bytes, size, "\xef\xbb\xbf", 3) ? 3 : 0;
    const std::vector<token_span> tokens = split(bytes, start, size);
    read_failure_kind expected = READ_OK;
    std::size_t stop = 0;
    for (; stop < tokens.size(); ++stop) {
        const token_span &t = tokens[stop];
        if (t.length > static_cast<std::size_t>(TOKEN_LIMIT)) {
            expected = READ_TOO_LONG;
            break;
        }
        if (!grammatical(bytes + t.begin, t.length)) {
            expected = READ_NOT_A_NUMBER;
            break;
        }
        if (stop == static_cast<std::size_t>(SERIES_CAPACITY)) {
            expected = READ_TOO_MANY;
            break;
        }
        if (too_large(std::string(reinterpret_cast<const char *>(bytes) + t.begin, t.length))) {
            expected = READ_TOO_LARGE;
            break;
        }
    }

    if (count < -1 || count > SERIES_CAPACITY) fault("count out of range");
    if (expected == READ_OK) {
        if (count != static_cast<int>(tokens.size())) fault("valid input not read whole");
        if (failure.kind != READ_OK) fault("success with a failure kind");
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const std::string text(reinterpret_cast<const char *>(content.data()) +
                                       tokens[i].begin,
                                   tokens[i].length);
            if (bits(series[i]) != bits(std::strtod(text.c_str(), nullptr)))
                fault("value differs from strtod");
        }
        // The layout: tokens counted line by line.
        long long rows = 0, columns = 0, on_line = 0;
        std::vector<std::pair<long long, long long>> lines;  // (line, tokens on it)
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            ++on_line;
            if (i + 1 < tokens.size() && tokens[i + 1].line == tokens[i].line) continue;
            columns = rows == 0 || columns == on_line ? on_line : -1;
            ++rows;
            lines.emplace_back(tokens[i].line, on_line);
            on_line = 0;
        }
        if (layout.rows != rows || layout.columns != columns) fault("wrong layout");
        // The common count: one that at least nine in ten lines hold, found
        // by counting every count.
        std::map<long long, long long> holding;
        for (const auto &l : lines) ++holding[l.second];
        long long common = 0;
        for (const auto &h : holding)
            if (10 * h.second >= 9 * rows) common = h.first;
        std::vector<long long> differing;
        for (const auto &l : lines)
            if (common != 0 && l.second != common) differing.push_back(l.first);
        if (layout.common != common) fault("wrong common count");
        if (layout.differing != static_cast<long long>(differing.size())) fault("wrong count of differing lines");
        for (std::size_t i = 0; i < differing.size() && i < 3; ++i)
            if (layout.differing_lines[i] != differing[i]) fault("wrong differing line");
        const bool wrapped = differing.size() == 1 && differing[0] == lines.back().first &&
                             lines.back().second < common;
        if (looks_like_table(layout) != (rows >= 2 && common >= 2 && !wrapped)) fault("wrong table guess");
        return 0;
    }
    if (count != -1) fault("bad input not refused");
    if (failure.kind != expected) fault("wrong failure kind");
    const token_span &t = tokens[stop];
    if (failure.line != t.line) fault("wrong failure line");
    std::string shown(reinterpret_cast<const char *>(content.data()) + t.begin,
                      t.length < SHOWN ? t.length : SHOWN);
    if (t.length > SHOWN) shown += "...";
    if (failure.token != shown) fault("wrong failure token");
    const token_hint hint =
        expected == READ_NOT_A_NUMBER
            ? expected_hint(std::string(reinterpret_cast<const char *>(bytes) + t.begin, t.length), t.line)
            : HINT_NONE;
    if (failure.hint != hint) fault("wrong hint");
    return 0;
}
