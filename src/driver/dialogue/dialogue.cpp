#include "dialogue/dialogue.h"
#include "messages.h"
#include "reader/series.h"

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
                message.append(std::to_string(e.length)).append(e.length == 1 ? " value" : " values");
                message.append("; at least ");
                message.append(std::to_string(e.limit)).append(" are needed");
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
                  std::FILE **file, int *count, series_layout *layout) {
    *file = names_a_file(name) ? std::fopen(name.c_str(), "rb") : nullptr;
    if (*file == nullptr) return unable_to_open(err);
    read_failure failure;
    *count = read_series(*file, series, SERIES_CAPACITY, &failure, layout);
    if (*count < 0) {
        std::fclose(*file);
        *file = nullptr;
        return read_error(err, name, failure);
    }
    return 0;
}

// After a count line: a file whose lines (nine in ten of them at least) hold
// the same count of numbers was most likely a table, which the dialogue
// reads as one series.
void say_if_table(std::FILE *out, const std::string &name, const series_layout &layout,
                  int *output_errno) {
    if (!looks_like_table(layout)) return;
    const std::string differing =
        layout.differing == 0 ? std::string()
                              : " (" + std::to_string(layout.differing) + " of its " + std::to_string(layout.rows) +
                                    " lines with another count of numbers: " + differing_lines_text(layout) + ")";
    say(out, "Note: file " + shown(name) + " looks like a table of " + std::to_string(layout.common) +
                 " columns" + differing + ", read row by row as one series; to test two of its columns, run npgc "
                 "--columns A,B " + shown(name) + "\n",
        output_errno);
}

}  // namespace

int run_dialogue(std::FILE *in, std::FILE *out, std::FILE *err, run_input *input) {
    int *output_errno = &input->output_errno;

    std::string first_name;
    say(out, "Input file 1: ", output_errno);
    if (!read_answer(in, &first_name)) return fail(err, "input ended before the first file name");
    std::FILE *first_file = nullptr;
    series_layout layout;
    if (open_and_read(err, first_name, input->first.values, &first_file, &input->n, &layout) != 0)
        return 1;
    say(out, count_line(input->n), output_errno);
    say_if_table(out, first_name, layout, output_errno);

    std::string second_name;
    say(out, "Input file 2: ", output_errno);
    const bool have_second = read_answer(in, &second_name);
    // The first file stays open until the second name has been read.
    std::fclose(first_file);
    if (!have_second) return fail(err, "input ended before the second file name");
    std::FILE *second_file = nullptr;
    int second_count = 0;
    if (open_and_read(err, second_name, input->second.values, &second_file, &second_count,
                      &layout) != 0)
        return 1;
    std::fclose(second_file);
    say(out, count_line(second_count), output_errno);
    say_if_table(out, second_name, layout, output_errno);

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
