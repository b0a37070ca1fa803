#include "driver/driver.h"

#include <cstdint>
#include <cstdlib>

namespace {

// How much of a bad token an error message shows.
constexpr int SHOWN_TOKEN_LENGTH = 40;


bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool is_number(const char *s, int length) {
    int i = 0;
    if (i < length && (s[i] == '+' || s[i] == '-')) ++i;
    int digits = 0;
    while (i < length && is_digit(s[i])) ++i, ++digits;
    if (i < length && s[i] == '.') {
        ++i;
        while (i < length && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < length && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < length && (s[i] == '+' || s[i] == '-')) ++i;
        int exponent_digits = 0;
        while (i < length && is_digit(s[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == length;
}

int fail(read_failure *failure, read_failure_kind kind, long long line, const char *token,
         int length) {
    failure->kind = kind;
    failure->line = line;
    const int shown = length < SHOWN_TOKEN_LENGTH ? length : SHOWN_TOKEN_LENGTH;
    failure->token.assign(token, shown);
    if (length > shown) failure->token += "...";
    return -1;
}

}  // namespace

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int read_series(std::FILE *file, double *series, read_failure *failure) {
    char token[TOKEN_LIMIT + 1];
    int count = 0;
    long long line = 1;  // a file of blank lines can hold more than 2^31 of them
    // A line ends at LF, at CR, or at the pair CR LF, so Unix, Windows and old
    // Mac files all report the lines an editor shows.
    bool after_cr = false;
    int c = std::getc(file);
    while (c != EOF) {
        if (is_blank(c)) {
            if (c == '\r' || (c == '\n' && !after_cr)) ++line;
            after_cr = c == '\r';
            c = std::getc(file);
            continue;
        }
        after_cr = false;
        int length = 0;
        while (c != EOF && !is_blank(c)) {
            // Refused as soon as it passes the limit: a stream without blanks
            // (/dev/zero) may never end, and its length would overflow.
            if (length == TOKEN_LIMIT)
                return fail(failure, READ_TOO_LONG, line, token, length + 1);
            token[length++] = static_cast<char>(c);
            c = std::getc(file);
        }
        token[length] = '\0';
        if (!is_number(token, length))
            return fail(failure, READ_NOT_A_NUMBER, line, token, length);
        if (count == SERIES_CAPACITY) return fail(failure, READ_TOO_MANY, line, token, length);
        // The grammar above is a subset of what strtod takes, and strtod
        // rounds correctly, giving an infinity of the right sign on overflow.
        series[count++] = std::strtod(token, nullptr);
    }
    if (std::ferror(file)) return fail(failure, READ_IO_ERROR, line, token, 0);
    failure->kind = READ_OK;
    return count;
}

bool parse_seed(const std::string &token, int *seed) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i == token.size()) return false;
    std::uint32_t value = 0;
    for (; i < token.size(); ++i) {
        if (!is_digit(token[i])) return false;
        value = value * 10u + static_cast<std::uint32_t>(token[i] - '0');
    }
    if (negative) value = 0u - value;
    *seed = static_cast<int>(value);
    return true;
}
