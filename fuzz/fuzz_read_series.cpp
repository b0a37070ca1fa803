// Feeds arbitrary bytes to read_series as the content of a file and checks
// what must hold for every input:
//   - no crash, no read or write outside the series buffer (the buffer holds
//     exactly SERIES_CAPACITY doubles, so AddressSanitizer sees an overrun);
//   - the result is a count in 0..SERIES_CAPACITY or -1 with a failure kind;
//   - the result, the failure kind, its line and its shown token are the ones
//     a separate tokenizer and grammar check below predict;
//   - when every token is a number, the values equal bit for bit what strtod
//     gives for the same tokens.
// The tokenizer and the grammar here are written apart from the reader's on
// purpose: they are the oracle.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace {

struct token_span {
    std::size_t begin;
    std::size_t length;
    int line;
};

bool separates(unsigned char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != 0; }

std::vector<token_span> split(const std::uint8_t *data, std::size_t size) {
    std::vector<token_span> tokens;
    int line = 1;
    std::size_t i = 0;
    while (i < size) {
        if (separates(data[i])) {
            // A line ends at LF, at CR, or at the pair CR LF.
            line += data[i] == '\r' || (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'));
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
    const int count = read_series(file, series.get(), &failure);
    std::fclose(file);

    // What the reader must have done: take the tokens in order and stop at the
    // first one that is too long, not a number, or one number too many.
    const std::vector<token_span> tokens = split(content.data(), size);
    read_failure_kind expected = READ_OK;
    std::size_t stop = 0;
    for (; stop < tokens.size(); ++stop) {
        const token_span &t = tokens[stop];
        if (t.length > static_cast<std::size_t>(TOKEN_LIMIT)) {
            expected = READ_TOO_LONG;
            break;
        }
        if (!grammatical(content.data() + t.begin, t.length)) {
            expected = READ_NOT_A_NUMBER;
            break;
        }
        if (stop == static_cast<std::size_t>(SERIES_CAPACITY)) {
            expected = READ_TOO_MANY;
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
    return 0;
}
