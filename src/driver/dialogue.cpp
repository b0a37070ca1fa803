#include "driver/driver.h"

#include <cstdlib>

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

// Control bytes from a file or an answer are shown as \xNN so that an error
// line stays one line and cannot drive the terminal.
std::string shown(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int error(std::FILE *err, const std::string &message) {
    std::fprintf(err, "Error: %s. Exiting...\n", message.c_str());
    return 1;
}

int unable_to_open(std::FILE *err) {
    std::fputs("Error: unable to open file. Exiting...\n", err);
    return 1;
}

int prompt(std::FILE *out, const char *text) {
    std::fputs(text, out);
    return std::fflush(out);
}

// Reports why read_series refused a file.
int read_error(std::FILE *err, const std::string &name, const read_failure &failure) {
    std::string message;
    switch (failure.kind) {
        case READ_NOT_A_NUMBER:
            message.append("'").append(shown(failure.token)).append("' in ");
            break;
        case READ_TOO_LONG:
            message.append("a token in ");
            break;
        case READ_TOO_MANY:
            message.append("file ").append(shown(name)).append(" holds more than ");
            message.append(std::to_string(SERIES_CAPACITY)).append(" values");
            return error(err, message);
        default:
            return unable_to_open(err);
    }
    message.append("file ").append(shown(name)).append(", line ");
    message.append(std::to_string(failure.line));
    if (failure.kind == READ_NOT_A_NUMBER) {
        message.append(", is not a number");
    } else {
        message.append(", is longer than ").append(std::to_string(TOKEN_LIMIT));
        message.append(" characters");
    }
    return error(err, message);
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
    input->statistics = static_cast<double *>(std::malloc(BOOTSTRAP_COUNT * sizeof(double)));
    if (input->statistics == nullptr) {
        std::fputs("Malloc failed...\n", err);
        return 1;
    }

    std::string name;
    prompt(out, "Input file 1: ");
    if (!read_answer(in, &name)) return error(err, "input ended before the first file name");
    std::FILE *first_file = nullptr;
    if (open_and_read(err, name, input->first.values, &first_file, &input->n) != 0) return 1;
    std::fprintf(out, "%d data read\n", input->n);

    prompt(out, "Input file 2: ");
    const bool have_second = read_answer(in, &name);
    // The first file stays open until the second name has been read.
    std::fclose(first_file);
    if (!have_second) return error(err, "input ended before the second file name");
    std::FILE *second_file = nullptr;
    int second_count = 0;
    if (open_and_read(err, name, input->second.values, &second_file, &second_count) != 0)
        return 1;
    std::fclose(second_file);
    std::fprintf(out, "%d data read\n", second_count);
    std::fflush(out);

    if (second_count != input->n) {
        std::fputs("Error: data number mismatch. Exiting...\n", err);
        return 1;
    }
    if (input->n < MIN_SERIES_LENGTH) {
        std::string message("the series hold ");
        message.append(std::to_string(input->n)).append(" values; at least ");
        message.append(std::to_string(MIN_SERIES_LENGTH)).append(" are needed");
        return error(err, message);
    }

    std::string seed;
    prompt(out, "seed:");
    if (!read_answer(in, &seed)) return error(err, "input ended before the seed");
    if (seed.size() > ANSWER_LIMIT) {
        std::string message("seed '");
        message.append(shown(seed.substr(0, 40))).append("...' is longer than ");
        return error(err, message.append(std::to_string(ANSWER_LIMIT)).append(" characters"));
    }
    if (!parse_seed(seed, &input->seed)) {
        std::string message("seed '");
        message.append(shown(seed.substr(0, 40))).append(seed.size() > 40 ? "..." : "");
        return error(err, message.append("' is not an integer"));
    }
    return 0;
}
