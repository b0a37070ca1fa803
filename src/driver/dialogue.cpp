#include "driver/driver.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>


namespace npgc {

namespace {

// Longest answer read in full. No file name this long can be opened, and no
// seed needs it; a longer answer is read no further, so that endless input
// can neither exhaust memory nor keep the dialogue waiting.
constexpr std::size_t ANSWER_LIMIT = 4096;

// Reads one whitespace-separated answer, at most ANSWER_LIMIT + 1 bytes of
// it. Returns false at the end of input.
bool read_answer(std::FILE *in, std::string *answer) {
    answer->clear();
    int c = std::getc(in);
    while (is_blank(c)) c = std::getc(in);
    while (c != EOF && !is_blank(c)) {
        answer->push_back(static_cast<char>(c));
        if (answer->size() > ANSWER_LIMIT) break;
        c = std::getc(in);
    }
    return !answer->empty();
}

// A name longer than any path, or with a NUL byte in it, names no file; it
// is never handed to fopen, which would open a shorter name instead.
bool names_a_file(const std::string &name) {
    return name.size() <= ANSWER_LIMIT && name.find('\0') == std::string::npos;
}

void append_escaped(std::string *out, unsigned char c) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    *out += escaped;
}

// A token from a file or a seed answer, with every byte outside printable
// ASCII shown as \xNN: an error line stays one line, cannot drive the
// terminal, and shows a stray mark or a non-breaking space for what it is.
std::string shown_token(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) append_escaped(&out, c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 if none
// does: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(const std::string &s, std::size_t i) {
    struct lead_byte {
        unsigned char first, last;  // the lead bytes this row covers
        std::size_t length;
        unsigned char low, high;    // the range of the second byte
    };
    static const lead_byte LEADS[] = {
        {0x00, 0x7f, 1, 0, 0},
        {0xc2, 0xdf, 2, 0x80, 0xbf},
        {0xe0, 0xe0, 3, 0xa0, 0xbf}, {0xe1, 0xec, 3, 0x80, 0xbf},
        {0xed, 0xed, 3, 0x80, 0x9f}, {0xee, 0xef, 3, 0x80, 0xbf},
        {0xf0, 0xf0, 4, 0x90, 0xbf}, {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f},
    };
    const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    for (const lead_byte &lead : LEADS) {
        if (byte(i) < lead.first || byte(i) > lead.last) continue;
        if (lead.length == 1) return 1;
        if (i + lead.length > s.size() || byte(i + 1) < lead.low || byte(i + 1) > lead.high) return 0;
        for (std::size_t k = 2; k < lead.length; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
        return lead.length;
    }
    return 0;
}

// A file name as the user typed it, valid UTF-8 included. Control characters
// (below U+0020, U+007F, and U+0080..U+009F, which a terminal may obey) and
// bytes that are not valid UTF-8 are shown as \xNN, byte by byte.
std::string shown(const std::string &name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t length = utf8_length(name, i);
        const bool control = (length == 1 && (c < 0x20 || c == 0x7f)) ||
                             (length == 2 && c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0);
        if (length == 0 || control) {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k)
                append_escaped(&out, static_cast<unsigned char>(name[i + k]));
            i += length == 0 ? 1 : length;
        } else {
            out.append(name, i, length);
            i += length;
        }
    }
    return out;
}

int fail(std::FILE *err, const std::string &message) {
    std::fprintf(err, "Error: %s. Exiting...\n", message.c_str());
    return 1;
}

int unable_to_open(std::FILE *err) {
    std::fputs("Error: unable to open file. Exiting...\n", err);
    return 1;
}

// Writes a prompt or a count line and puts it on the terminal at once. The
// first failure's errno is kept in *output_errno: the dialogue goes on, and
// the failure is reported once the results are out.
void say(std::FILE *out, const std::string &text, int *output_errno) {
    errno = 0;
    if ((std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0 || std::ferror(out)) &&
        *output_errno == 0)
        *output_errno = errno != 0 ? errno : EIO;
}

std::string count_line(int count) { return std::to_string(count) + " data read\n"; }

// A figure in a message: %g, with the non-finite values spelt out the same
// way by every C library.
std::string figure(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// The library's checks of the two series, for the default options, as the
// dialogue's messages: the too-short line, or a series that cannot be used
// although every value was read, named by its file.
int unusable_series(std::FILE *err, const std::string &first_name, const std::string &second_name,
                    const run_input &input) {
    try {
        check(std::span<const double>(input.first.values, static_cast<std::size_t>(input.n)),
              std::span<const double>(input.second.values, static_cast<std::size_t>(input.n)),
              options{});
        return 0;
    } catch (const npgc::error &e) {
        const std::string &name = e.series == 2 ? second_name : first_name;
        switch (e.kind) {
            case error_kind::too_short: {
                std::string message("the series hold ");
                message.append(std::to_string(input.n)).append(input.n == 1 ? " value" : " values");
                message.append("; at least ");
                message.append(std::to_string(MIN_SERIES_LENGTH)).append(" are needed");
                return fail(err, message);
            }
            case error_kind::all_equal:
                return fail(err, "the values in file " + shown(name) +
                                      " are all equal; there is nothing to test");
            case error_kind::not_standardizable:
                return fail(err, "the values in file " + shown(name) +
                                      " cannot be standardized exactly (mean " + figure(e.mean) +
                                      ", standard deviation " + figure(e.standard_deviation) +
                                      "); subtract a constant near the mean or rescale them");
            default:
                return fail(err, e.what());
        }
    }
}

// The words a hint adds to "is not a number", in parentheses.
const char *hint_text(token_hint hint) {
    switch (hint) {
        case HINT_MISSING: return "missing values are not read; remove or fill them in both files";
        case HINT_INFINITY: return "infinities are not read";
        case HINT_QUOTES: return "quotes are not read; remove them";
        case HINT_COMMA:
            return "commas are not read: use a point for decimals, blanks between numbers, no "
                   "thousands separators";
        case HINT_DATE: return "dates are not read; keep only the column of values";
        case HINT_HEADER: return "a header line is not read; remove it";
        default: return nullptr;
    }
}

// Reports why read_series refused a file.
int read_error(std::FILE *err, const std::string &name, const read_failure &failure) {
    std::string message;
    switch (failure.kind) {
        case READ_NOT_A_NUMBER:
        case READ_TOO_LARGE:
            message.append("'").append(shown_token(failure.token)).append("' in ");
            break;
        case READ_TOO_LONG:
            message.append("a token in ");
            break;
        case READ_TOO_MANY:
            message.append("file ").append(shown(name)).append(" holds more than ");
            message.append(std::to_string(SERIES_CAPACITY)).append(" values");
            return fail(err, message);
        case READ_NOT_TEXT:
            message.append("file ").append(shown(name)).append(" is not plain text (it starts with a ");
            message.append("UTF-16 or UTF-32 byte-order mark); save it as plain text or UTF-8");
            return fail(err, message);
        default:
            return unable_to_open(err);
    }
    message.append("file ").append(shown(name)).append(", line ");
    message.append(std::to_string(failure.line));
    if (failure.kind == READ_NOT_A_NUMBER) {
        message.append(", is not a number");
        if (const char *hint = hint_text(failure.hint)) message.append(" (").append(hint).append(")");
    } else if (failure.kind == READ_TOO_LARGE) {
        message.append(", is too large for a double");
    } else {
        message.append(", is longer than ").append(std::to_string(TOKEN_LIMIT));
        message.append(" characters");
    }
    return fail(err, message);
}

// Opens and reads one input file into series; on success returns 0 with the
// count in *count and the stream still open in *file.
int open_and_read(std::FILE *err, const std::string &name, double *series,
                  std::FILE **file, int *count) {
    *file = names_a_file(name) ? std::fopen(name.c_str(), "rb") : nullptr;
    if (*file == nullptr) return unable_to_open(err);
    read_failure failure;
    *count = read_series(*file, series, &failure);
    if (*count < 0) {
        std::fclose(*file);
        *file = nullptr;
        return read_error(err, name, failure);
    }
    return 0;
}

}  // namespace

int run_dialogue(std::FILE *in, std::FILE *out, std::FILE *err, run_input *input) {
    int *output_errno = &input->output_errno;

    std::string first_name;
    say(out, "Input file 1: ", output_errno);
    if (!read_answer(in, &first_name)) return fail(err, "input ended before the first file name");
    std::FILE *first_file = nullptr;
    if (open_and_read(err, first_name, input->first.values, &first_file, &input->n) != 0) return 1;
    say(out, count_line(input->n), output_errno);

    std::string second_name;
    say(out, "Input file 2: ", output_errno);
    const bool have_second = read_answer(in, &second_name);
    // The first file stays open until the second name has been read.
    std::fclose(first_file);
    if (!have_second) return fail(err, "input ended before the second file name");
    std::FILE *second_file = nullptr;
    int second_count = 0;
    if (open_and_read(err, second_name, input->second.values, &second_file, &second_count) != 0)
        return 1;
    std::fclose(second_file);
    say(out, count_line(second_count), output_errno);

    if (second_count != input->n) {
        std::fputs("Error: data number mismatch. Exiting...\n", err);
        return 1;
    }
    if (unusable_series(err, first_name, second_name, *input) != 0) return 1;

    std::string seed;
    say(out, "seed:", output_errno);
    if (!read_answer(in, &seed)) return fail(err, "input ended before the seed");
    if (seed.size() > ANSWER_LIMIT) {
        std::string message("seed '");
        message.append(shown_token(seed.substr(0, 40))).append("...' is longer than ");
        return fail(err, message.append(std::to_string(ANSWER_LIMIT)).append(" characters"));
    }
    if (!parse_seed(seed, &input->seed)) {
        std::string message("seed '");
        message.append(shown_token(seed.substr(0, 40))).append(seed.size() > 40 ? "..." : "");
        return fail(err, message.append("' is not an integer"));
    }
    return 0;
}

int check_prompts_written(std::FILE *out, const run_input &input, std::FILE *err) {
    int failure = input.output_errno;
    errno = 0;
    if ((std::fflush(out) != 0 || std::ferror(out)) && failure == 0) failure = errno != 0 ? errno : EIO;
    if (failure == 0) return 0;
    return fail(err, std::string("the prompts could not be written (") + std::strerror(failure) + ")");
}

}  // namespace npgc
