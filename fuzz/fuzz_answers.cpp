// Feeds arbitrary answers to the dialogue and arbitrary tokens to the seed
// parser. The first byte picks the mode:
//   even: the rest is the dialogue's standard input. File names resolve in an
//         empty temporary folder that holds only the small files made below;
//         every '/' of the input becomes '_', so no other file can be named,
//         and the dialogue only ever opens files for reading.
//   odd:  the rest is one seed token for parse_seed.
// Checks: no crash or leak; the dialogue returns 0 with the right count and
// seed, or 1 with exactly one error line, in the order the dialogue asks;
// parse_seed accepts exactly [+-]?[0-9]+ and gives the decimal value modulo
// 2^32 as a signed 32-bit value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"

using namespace npgc;

namespace {

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "fuzz_answers: %s\n", what);
    std::abort();
}

// The files of the temporary folder. count < 0: the file opens but is
// refused, with the error line given. unusable: read in full, but refused
// before the seed with the line given: all values equal ("k"), or a mean too
// large against the spread to standardize ("o").
struct known_file {
    const char *name;
    int count;
    const char *error = nullptr;
    const char *unusable = nullptr;
};
const known_file FILES[] = {
    {"a", 7}, {"b", 7}, {"c", 8}, {"s", 6}, {"e", 0}, {"f", SERIES_CAPACITY}, {"u", 7},
    {"x", -1, "Error: 'abc' in file x, line 2, is not a number. Exiting...\n"},
    {"l", -1, "Error: a token in file l, line 1, is longer than 4096 characters. Exiting...\n"},
    {"m", -1, "Error: file m holds more than 10803 values. Exiting...\n"},
    {"w", -1, "Error: file w is not plain text (it starts with a UTF-16 or UTF-32 byte-order "
              "mark); save it as plain text or UTF-8. Exiting...\n"},
    {"h", -1, "Error: '1e400' in file h, line 1, is too large for a double. Exiting...\n"},
    {"n", -1, "Error: 'NA' in file n, line 1, is not a number (missing values are not read; "
              "remove or fill them in both files). Exiting...\n"},
    {"k", 7, nullptr,
     "Error: the values in file k are all equal; there is nothing to test. Exiting...\n"},
    // mean and two-pass standard deviation worked out apart, in doubles.
    {"o", 7, nullptr,
     "Error: the values in file o cannot be standardized exactly (mean 1e+08, standard "
     "deviation 0.225877); subtract a constant near the mean or rescale them. Exiting...\n"},
};

// Made under $TMPDIR (or /tmp), so that a crash leaves it where CI cleans up.
std::string folder;

void write_file(const char *name, const std::string &content) {
    std::FILE *f = std::fopen(name, "wb");
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size() ||
        std::fclose(f) != 0)
        fault("cannot write a fixture file");
}

void remove_folder() {
    if (chdir(folder.c_str()) != 0) return;
    for (const known_file &file : FILES) unlink(file.name);
    rmdir("d");
    if (chdir("/") == 0) rmdir(folder.c_str());
}

std::string repeated(const std::string &value, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += value;
    return out;
}

void make_folder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/npgc-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fault("cannot make a temporary folder");
    folder = pattern;
    if (chdir(folder.c_str()) != 0) fault("cannot enter the temporary folder");
    std::atexit(remove_folder);
    write_file("a", "1 2 3 4 5 6 7\n");
    write_file("b", "0.5\r\n-1e3\r\n.25\r\n5.\r\n-0\r\n+1e0\r\n2E-1\r\n");
    write_file("c", "1\t2\v3\f4 5 6 7 8");
    write_file("s", "1 2 3 4 5 6\n");
    write_file("e", "");
    write_file("f", repeated("0.5\n-2\n3e-1\n", SERIES_CAPACITY / 3));
    write_file("k", "2 2 2 2 2 2 2\n");
    write_file("o", "1e8 100000000.5 1e8 1e8 100000000.5 1e8 1e8\n");
    write_file("x", "1 2\n3 abc\n");
    write_file("l", "1 " + std::string(TOKEN_LIMIT + 1, '7') + "\n");
    write_file("m", repeated("1\n", SERIES_CAPACITY + 1));
    write_file("u", "\xef\xbb\xbf" "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
    write_file("w", std::string("\xff\xfe" "1\0\n\0", 6));
    write_file("h", "1 2 3 4 5 6 1e400\n");
    write_file("n", "NA 1 2 3 4 5 6\n");
    if (mkdir("d", 0700) != 0) fault("cannot make a fixture folder");
}

bool blank(unsigned char c) { return c != 0 && std::strchr(" \t\n\v\f\r", c) != nullptr; }

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && !blank(text[i])) ++i;
        tokens.push_back(text.substr(begin, i - begin));
    }
    return tokens;
}

// The seed an answer must give, or false when it must be refused.
bool oracle_seed(const std::string &token, std::int32_t *seed) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    if (i == token.size()) return false;
    const std::uint64_t modulus = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        value = (value * 10 + static_cast<std::uint64_t>(token[i] - '0')) % modulus;
    }
    if (negative) value = (modulus - value) % modulus;
    *seed = value >= modulus / 2 ? static_cast<std::int32_t>(static_cast<std::int64_t>(value) -
                                                              static_cast<std::int64_t>(modulus))
                                 : static_cast<std::int32_t>(value);
    return true;
}

// Longest answer the dialogue reads in full.
constexpr std::size_t ANSWER_LIMIT = 4096;

// Count of values a name gives: >= 0 read, -1 refused by the reader, -2 does
// not open as a file (missing, a folder, the folder's parent, or a name that
// names no file: one with a NUL byte or longer than any path).
const known_file *oracle_file(const std::string &name) {
    if (name.find('\0') != std::string::npos || name.size() > ANSWER_LIMIT) return nullptr;
    for (const known_file &file : FILES)
        if (name == file.name) return &file;
    return nullptr;
}

int oracle_count(const std::string &name) {
    const known_file *file = oracle_file(name);
    return file == nullptr ? -2 : file->count;
}

// Bytes as an error line shows them: printable ASCII as it is, every other
// byte as \x and two lower-case hex digits.
std::string printable(const std::string &bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7e) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::string too_short_line(int n) {
    return "Error: the series hold " + std::to_string(n) + (n == 1 ? " value" : " values") +
           "; at least " + std::to_string(MIN_SERIES_LENGTH) + " are needed. Exiting...\n";
}

std::string memory_text(char *buffer, std::size_t size) {
    std::string text(buffer == nullptr ? "" : std::string(buffer, size));
    std::free(buffer);
    return text;
}

void check_one_error_line(const std::string &err) {
    if (err == "Malloc failed...\n") return;
    const std::string head = "Error: ", tail = " Exiting...\n";
    if (err.size() < head.size() + tail.size() || err.compare(0, head.size(), head) != 0 ||
        err.compare(err.size() - tail.size(), tail.size(), tail) != 0)
        fault("error is not one 'Error: ... Exiting...' line");
    // Every name the dialogue can show here is plain ASCII, and a shown seed
    // is escaped to printable ASCII.
    for (std::size_t i = 0; i + 1 < err.size(); ++i) {
        const unsigned char c = err[i];
        if (c < 0x20 || c > 0x7e) fault("byte outside printable ASCII inside the error line");
    }
}

// The lowest free file descriptor: it moves when a file is left open.
int lowest_free_descriptor() {
    const int fd = open(".", O_RDONLY);
    if (fd < 0) fault("cannot open the temporary folder");
    close(fd);
    return fd;
}

void fuzz_dialogue(const std::uint8_t *data, std::size_t size) {
    std::string answers(reinterpret_cast<const char *>(data), size);
    for (char &c : answers)
        if (c == '/') c = '_';
    std::FILE *in = fmemopen(answers.empty() ? nullptr : answers.data(), answers.size(), "r");
    char *out_buffer = nullptr, *err_buffer = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE *out = open_memstream(&out_buffer, &out_size);
    std::FILE *err = open_memstream(&err_buffer, &err_size);
    if (in == nullptr || out == nullptr || err == nullptr) fault("cannot open memory streams");

    std::unique_ptr<run_input> input(new run_input);
    const int free_descriptor = lowest_free_descriptor();
    const int status = run_dialogue(in, out, err, input.get());
    if (lowest_free_descriptor() != free_descriptor) fault("a file was left open");
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    const std::string out_text = memory_text(out_buffer, out_size);
    const std::string err_text = memory_text(err_buffer, err_size);

    if (status != 0 && status != 1) fault("status is neither 0 nor 1");
    if (status == 1) check_one_error_line(err_text);
    if (status == 0 && !err_text.empty()) fault("success with an error line");

    // Walk the dialogue as a user sees it and say how it must end.
    const std::vector<std::string> tokens = split(answers);
    std::string expected_out = "Input file 1: ";
    const auto ends_with_error = [&](const char *exact) {
        if (status != 1) fault("bad answers accepted");
        if (exact != nullptr && err_text != exact) fault("wrong error line");
        if (out_text != expected_out) fault("wrong prompts or count lines");
    };
    if (tokens.empty()) return ends_with_error("Error: input ended before the first file name. Exiting...\n");
    const int first = oracle_count(tokens[0]);
    if (first == -2) return ends_with_error("Error: unable to open file. Exiting...\n");
    if (first == -1) return ends_with_error(oracle_file(tokens[0])->error);
    expected_out += std::to_string(first) + " data read\nInput file 2: ";
    if (tokens.size() < 2) return ends_with_error("Error: input ended before the second file name. Exiting...\n");
    const int second = oracle_count(tokens[1]);
    if (second == -2) return ends_with_error("Error: unable to open file. Exiting...\n");
    if (second == -1) return ends_with_error(oracle_file(tokens[1])->error);
    expected_out += std::to_string(second) + " data read\n";
    if (second != first) return ends_with_error("Error: data number mismatch. Exiting...\n");
    if (first < MIN_SERIES_LENGTH) return ends_with_error(too_short_line(first).c_str());
    // The first file is checked before the second.
    for (const std::string &name : {tokens[0], tokens[1]})
        if (const char *line = oracle_file(name)->unusable) return ends_with_error(line);
    expected_out += "seed:";
    if (tokens.size() < 3) return ends_with_error("Error: input ended before the seed. Exiting...\n");
    std::int32_t seed = 0;
    const std::string &answer = tokens[2];
    if (answer.size() > ANSWER_LIMIT)
        return ends_with_error(("Error: seed '" + printable(answer.substr(0, 40)) +
                                "...' is longer than 4096 characters. Exiting...\n").c_str());
    if (!oracle_seed(answer, &seed))
        return ends_with_error(("Error: seed '" + printable(answer.substr(0, 40)) +
                                (answer.size() > 40 ? "..." : "") + "' is not an integer. Exiting...\n")
                                   .c_str());
    if (status != 0) fault("good answers refused");
    if (out_text != expected_out) fault("wrong prompts or count lines");
    if (input->n != first || input->seed != seed) fault("wrong count or seed handed on");
}

void fuzz_seed(const std::uint8_t *data, std::size_t size) {
    const std::string token(reinterpret_cast<const char *>(data), size);
    int seed = 0;
    std::int32_t expected = 0;
    const bool accepted = parse_seed(token, &seed);
    if (accepted != oracle_seed(token, &expected)) fault("parse_seed accepts the wrong tokens");
    if (accepted && seed != expected) fault("parse_seed gives the wrong value");
}


// The target works inside its temporary folder, so a relative corpus or
// artifact path given on the command line would point into it.
void require_absolute_paths(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] == '-') {
            const char *path = std::strchr(arg, '=');
            const bool names_path = std::strncmp(arg, "-artifact_prefix=", 17) == 0 ||
                                    std::strncmp(arg, "-exact_artifact_path=", 21) == 0 ||
                                    std::strncmp(arg, "-dict=", 6) == 0;
            if (!names_path || path[1] == '/') continue;
        } else if (arg[0] == '/') {
            continue;
        }
        std::fprintf(stderr, "fuzz_answers: give paths as absolute paths (it works in a "
                             "temporary folder): %s\n", arg);
        std::exit(1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    require_absolute_paths(*argc, *argv);
    make_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        fuzz_dialogue(data + 1, size - 1);
    else
        fuzz_seed(data + 1, size - 1);
    return 0;
}
