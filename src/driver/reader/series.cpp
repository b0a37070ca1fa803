#include "messages.h"
#include "reader/series.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

namespace npgc {

namespace {

// How much of a bad token an error message shows.
constexpr int SHOWN_TOKEN_LENGTH = 40;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int fail(read_failure *failure, read_failure_kind kind, long long line, const char *token,
         int length) {
    failure->kind = kind;
    failure->line = line;
    const int shown = length < SHOWN_TOKEN_LENGTH ? length : SHOWN_TOKEN_LENGTH;
    failure->token.assign(token, shown);
    if (length > shown) failure->token += "...";
    failure->hint = kind == READ_NOT_A_NUMBER ? hint_for_token(token, length, line) : HINT_NONE;
    return -1;
}

// The bytes of a file, with the first few, looked at for a byte-order mark,
// handed back before the rest of the stream, and the rest read a block at a
// time rather than a locked call per byte.
constexpr int READ_BLOCK = 16384;

struct byte_source {
    std::FILE *file;
    int head[4];
    int head_length = 0;
    int head_next = 0;
    unsigned char block[READ_BLOCK];
    int block_length = 0;
    int block_next = 0;
};

int next_byte(byte_source *source) {
    if (source->head_next < source->head_length) return source->head[source->head_next++];
    if (source->block_next == source->block_length) {
        source->block_length = static_cast<int>(std::fread(source->block, 1, READ_BLOCK, source->file));
        source->block_next = 0;
        if (source->block_length == 0) return EOF;
    }
    return source->block[source->block_next++];
}

// Reads the first bytes of the file. Returns false for a UTF-16 mark (FF FE
// or FE FF, which also begins the UTF-32 little-endian mark FF FE 00 00) or
// the UTF-32 big-endian mark 00 00 FE FF; otherwise leaves in the head the
// bytes that are data, without a UTF-8 mark EF BB BF.
bool take_byte_order_mark(byte_source *source) {
    int *b = source->head;
    int &n = source->head_length;
    while (n < 4) {
        const int c = std::getc(source->file);
        if (c == EOF) break;
        b[n++] = c;
    }
    if (n >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff))) return false;
    if (n == 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xfe && b[3] == 0xff) return false;
    if (n >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) source->head_next = 3;
    return true;
}

}  // namespace

// The double a number token denotes, correctly rounded: an infinity exactly
// when the value is too large for a double, 0 or a subnormal when it is too
// small. strtod does this; std::from_chars does it several times faster
// where the library has it for doubles, and any token it does not take
// whole and in range goes to strtod, so both give the same value.
double number_value(const char *token, int length) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    const char *start = token[0] == '+' ? token + 1 : token;  // from_chars takes no '+'
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(start, token + length, value);
    if (r.ec == std::errc{} && r.ptr == token + length) return value;
#else
    (void)length;
#endif
    return std::strtod(token, nullptr);
}

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool is_number_token(const char *s, int length) {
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

bool looks_like_table(const series_layout &layout) {
    return layout.rows >= 2 && layout.common >= 2 && !layout.last_shorter;
}

std::string differing_lines_text(const series_layout &layout) {
    if (layout.differing == 0) return "";
    const long long named = layout.differing < 3 ? layout.differing : 3;
    std::string text = named == 1 ? "line " : "lines ";
    for (long long i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == named && layout.differing <= 3 ? " and " : ", ";
        text += std::to_string(layout.differing_lines[i]);
    }
    if (layout.differing > 3) text += ", ...";
    return text;
}

namespace {

// The common count of the lines (line, count) and the lines that differ
// from it, into *layout.
void find_common_count(const std::vector<std::pair<long long, long long>> &lines, series_layout *layout) {
    // The count held by a majority, if one is (Boyer and Moore's vote), then
    // whether nine in ten lines hold it.
    long long candidate = 0, votes = 0;
    for (const auto &l : lines) {
        if (votes == 0) candidate = l.second;
        votes += l.second == candidate ? 1 : -1;
    }
    long long holding = 0;
    for (const auto &l : lines) holding += l.second == candidate;
    const long long total = static_cast<long long>(lines.size());
    if (total == 0 || 10 * holding < 9 * total) return;
    layout->common = candidate;
    for (const auto &l : lines) {
        if (l.second == candidate) continue;
        if (layout->differing < 3) layout->differing_lines[layout->differing] = l.first;
        ++layout->differing;
    }
    layout->last_shorter = layout->differing == 1 && lines.back().second < candidate &&
                           layout->differing_lines[0] == lines.back().first;
}

}  // namespace

int read_series(std::FILE *file, double *series, read_failure *failure) {
    return read_series(file, series, SERIES_CAPACITY, failure, nullptr);
}

int read_series(std::FILE *file, double *series, int capacity, read_failure *failure,
                series_layout *layout) {
    char token[TOKEN_LIMIT + 1];
    int count = 0;
    series_layout lines;
    long long last_line = 0;  // the line of the last number read
    long long on_line = 0;    // numbers read on it
    std::vector<std::pair<long long, long long>> counts;  // (line, numbers on it), with a layout
    const auto end_of_row = [&lines, &on_line, &counts, &last_line, layout] {
        if (on_line == 0) return;
        lines.columns = lines.rows == 0 || lines.columns == on_line ? on_line : -1;
        ++lines.rows;
        if (layout != nullptr) counts.emplace_back(last_line, on_line);
    };
    long long line = 1;  // a file of blank lines can hold more than 2^31 of them
    byte_source source;
    source.file = file;
    // An editor on Windows may begin a file with a UTF-8 mark, which is not
    // data; a UTF-16 or UTF-32 file holds no number this reader could read.
    if (!take_byte_order_mark(&source)) return fail(failure, READ_NOT_TEXT, 1, token, 0);
    // A line ends at LF, at CR, or at the pair CR LF, so Unix, Windows and old
    // Mac files all report the lines an editor shows.
    bool after_cr = false;
    int c = next_byte(&source);
    while (c != EOF) {
        if (is_blank(c)) {
            if (c == '\r' || (c == '\n' && !after_cr)) ++line;
            after_cr = c == '\r';
            c = next_byte(&source);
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
            c = next_byte(&source);
        }
        token[length] = '\0';
        if (!is_number_token(token, length))
            return fail(failure, READ_NOT_A_NUMBER, line, token, length);
        if (count == capacity) return fail(failure, READ_TOO_MANY, line, token, length);
        const double value = number_value(token, length);
        if (std::isinf(value)) return fail(failure, READ_TOO_LARGE, line, token, length);
        series[count++] = value;
        if (line != last_line) {
            end_of_row();
            last_line = line;
            on_line = 0;
        }
        ++on_line;
    }
    if (std::ferror(file)) return fail(failure, READ_IO_ERROR, line, token, 0);
    end_of_row();
    if (layout != nullptr) {
        find_common_count(counts, &lines);
        lines.counts = std::move(counts);
        *layout = lines;
    }
    failure->kind = READ_OK;
    failure->hint = HINT_NONE;
    return count;
}

bool parse_seed(const std::string &token, int *seed) {
    try {
        *seed = seed_from_text(token);
        return true;
    } catch (const error &) {
        return false;
    }
}

}  // namespace npgc
