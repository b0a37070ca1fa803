// Input files and dialogue answers shared by the dialogue tests (in process,
// through run_dialogue) and the command-line tests (the built binary): each
// case is what a user types and exactly what the program must write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "driver/driver.h"
#include "stats/random.h"

namespace npgc {

namespace fixtures {

inline std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Running the built program (NPGC_BINARY, through NPGC_RUNNER in a cross
// build) as a user would, from the shell that std::system starts: sh, or
// cmd.exe on Windows, where names are in double quotes and the whole line in
// one pair more, which cmd /c takes off.
#ifdef _WIN32
constexpr char QUOTE = '"';
#else
constexpr char QUOTE = '\'';
#endif

// One word, quoted for that shell.
inline std::string quoted(const std::string &s) { return QUOTE + s + QUOTE; }

// The program's exit status from what std::system returned.
inline int exit_status(int raw) {
#ifdef _WIN32
    return raw;
#else
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
}

// The command that runs the program with the arguments (already quoted),
// standard input from the file in and the two redirections as given
// ("> 'file'", "2>&1", ">&-").
inline std::string program_command(const std::string &arguments, const std::string &in,
                                   const std::string &redirect_out, const std::string &redirect_err) {
#ifdef _WIN32
    std::string line(1, QUOTE);
#else
    std::string line(NPGC_RUNNER);
#endif
    line += quoted(NPGC_BINARY) + " " + arguments + " < " + quoted(in) + " " + redirect_out + " " +
            redirect_err;
#ifdef _WIN32
    line.push_back(QUOTE);
#endif
    return line;
}

struct run_result {
    int status = -1;
    std::string out, err;
};

// Whether each of the files is missing or empty.
inline bool nothing_written(const std::vector<std::string> &paths) {
    for (const std::string &path : paths) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(path, missing);
        if (!missing && size > 0) return false;
    }
    return true;
}

// Whether all that the files hold is cmd.exe's one line saying that it
// could not start the program ("Can't recognize '...' as an internal or
// external command, or batch script."), as wine's cmd now and then says of
// a program that is there: the program never ran.
inline bool cmd_did_not_start_it(const std::vector<std::string> &paths) {
    std::string all;
    for (const std::string &path : paths) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) continue;
        char buffer[512];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && all.size() < 4096) all.append(buffer, got);
        std::fclose(f);
    }
    const std::string start = "Can't recognize '", end = "' as an internal or external command, or batch script.";
    const std::size_t at = all.find(end);
    return all.rfind(start, 0) == 0 && at != std::string::npos &&
           all.find_first_not_of("\r\n", at + end.size()) == std::string::npos;
}

// What shell (std::system, or a stand-in) returns for the command, whose
// output goes to the files named in outputs. A call that returns -1 with
// nothing written to them (the shell itself did not start) is made once
// more, and the test says so on standard output:
//   retrying once: wine: std::system returned -1 with no output
// (.ci/emulated.sh counts these lines among the emulator's retries). A
// second such failure stands, and so does -1 after anything was written.
template <class Shell>
int system_retrying(Shell &&shell, const std::string &command, const std::vector<std::string> &outputs) {
    const int status = shell(command.c_str());
    if (status == -1 && nothing_written(outputs)) {
        std::fputs("retrying once: wine: std::system returned -1 with no output\n", stdout);
        std::fflush(stdout);
        return shell(command.c_str());
    }
    if (status != 0 && cmd_did_not_start_it(outputs)) {
        std::fputs("retrying once: wine: cmd.exe did not recognize the program\n", stdout);
        std::fflush(stdout);
        return shell(command.c_str());
    }
    return status;
}

// std::system(command). Under wine std::system now and then returns -1
// without having started cmd.exe, and wine says nothing; so on Windows such
// a call is made once more (system_retrying).
inline int shell_status(const std::string &command, const std::vector<std::string> &outputs) {
#ifdef _WIN32
    return system_retrying([](const char *line) { return std::system(line); }, command, outputs);
#else
    (void)outputs;
    return std::system(command.c_str());
#endif
}

// The series a file holds, read by the tool's own reader.
inline std::vector<double> values_of(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    std::vector<double> v(SERIES_CAPACITY);
    read_failure failure;
    const int n = f ? read_series(f, v.data(), &failure) : -1;
    if (f) std::fclose(f);
    v.resize(n > 0 ? n : 0);
    return v;
}

// A double's bits and back, for tests that hold results to the last bit.
inline std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The series of one of the example files (examples/NAME).
inline std::vector<double> read_example(const std::string &name) {
    return values_of(std::string(NPGC_EXAMPLES) + "/" + name);
}

// n values from the run's own generator, centred on 0, so that a test needs
// no other source of noise.
inline std::vector<double> noise(int n, int seed) {
    random_state rng;
    seed_random(&rng, seed);
    std::vector<double> v(n);
    for (double &x : v) x = uniform01(&rng) - 0.5;
    return v;
}

// count numbers (i * 0.37 mod 11, say), per_line to a line.
inline std::string numbers(int count, int per_line) {
    std::string text;
    char value[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(value, sizeof value, "%.2f", (i * 37 % 1100) / 100.0 - 5.0);
        text += value;
        text += (i + 1) % per_line == 0 || i + 1 == count ? "\n" : " ";
    }
    return text;
}

// A temporary folder with the input files the cases name. Removed at the end.
struct folder {
    std::string path;

    folder() {
        // A new folder of a random name: create_directory is false for one
        // that already exists.
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        std::filesystem::path made;
        do {
            made = base / ("npgc_test_" + std::to_string(random()));
        } while (!std::filesystem::create_directory(made));
        path = made.string();
        write_file(at("lines500.txt"), numbers(500, 1));
        write_file(at("wide500.txt"), numbers(500, 37));
        write_file(at("n499.txt"), numbers(499, 1));
        write_file(at("empty.txt"), "");
        write_file(at("n6.txt"), numbers(6, 1));
        write_file(at("n7.txt"), numbers(7, 1));
        write_file(at("n10804.txt"), numbers(10804, 10));
        write_file(at("bad.txt"), "1\n2\n3.5\nabc\n5\n");
        write_file(at("escape.txt"), "1\n\x1b[31m\n");
        write_file(at("long.txt"), "1\n" + std::string(5000, '1') + "\n");
        write_file(at("n1.txt"), "4.5\n");
        write_file(at("utf16.txt"), std::string("\xff\xfe" "1\0\n\0" "2\0\n\0", 10));
        write_file(at("utf16be.txt"), std::string("\xfe\xff\0" "1\0\n", 6));
        write_file(at("huge.txt"), "1\n2\n1e400\n4\n");
        write_file(at("na.txt"), "1\n2\nNA\n4\n");
        write_file(at("inf.txt"), "1\n-Inf\n");
        write_file(at("quoted.txt"), "\"1.5\"\n\"2.5\"\n");
        write_file(at("comma.txt"), "3581,418591\n3532,414364\n");
        write_file(at("date.txt"), "0.5\n2020-01-31 1.5\n");
        write_file(at("header.csv"), "year,eggs\n1930,3581\n");
        write_file(at("nbsp.txt"), "1\n2\xc2\xa0\n");
        write_file(at("donn\xc3\xa9" "es.txt"), "x\n");
        write_file(at("bad\xff.txt"), "x\n");
#ifndef _WIN32
        write_file(at("esc\x1b[1m.txt"), "x\n");
#endif
        write_file(at("c1\xc2\x9b.txt"), "x\n");
        std::filesystem::create_directory(at("folder"));
    }
    ~folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string at(const std::string &name) const { return path + "/" + name; }
};

// Runs the program with the arguments (already quoted) and the bytes of
// standard input, through files in d so that the three streams stay apart;
// redirect_out, when given, replaces the redirection of standard output.
inline run_result run_program(const folder &d, const std::string &arguments,
                              const std::string &input = "", const std::string &redirect_out = "") {
    static int serial = 0;
    const std::string stem = d.at("run" + std::to_string(serial++));
    write_file(stem + ".in", input);
    const std::string out = redirect_out.empty() ? "> " + quoted(stem + ".out") : redirect_out;
    run_result r;
    const std::string command = program_command(arguments, stem + ".in", out, "2> " + quoted(stem + ".err"));
    r.status = exit_status(shell_status(command, {stem + ".out", stem + ".err"}));
    r.out = read_file(stem + ".out");
    r.err = read_file(stem + ".err");
    return r;
}

// A scratch stream for reading and writing, gone when closed. On Windows
// tmpfile() makes its files in the drive's root, under names that test
// processes running side by side share, so there a file of a name of its own
// in the temporary folder is opened with the C library's delete-on-close mode.
inline std::FILE *scratch_stream() {
#ifdef _WIN32
    static const std::string stem = "npgc_scratch_" + std::to_string(std::random_device{}()) + "_";
    static int serial = 0;
    const auto path = std::filesystem::temp_directory_path() / (stem + std::to_string(serial++));
    return std::fopen(path.string().c_str(), "w+bD");
#else
    return std::tmpfile();
#endif
}

// Whether the system has a device that refuses every write (Linux's /dev/full).
inline bool have_full_device() {
#ifdef _WIN32
    return false;  // "/dev/full" would name an ordinary file there
#else
    std::FILE *full = std::fopen("/dev/full", "w");
    if (full != nullptr) std::fclose(full);
    return full != nullptr;
#endif
}

struct dialogue_case {
    std::string name;
    std::string answers;  // standard input
    std::string out;      // standard output, exactly
    std::string err;      // standard error, exactly
};

inline std::string error_line(const std::string &what) { return "Error: " + what + ". Exiting...\n"; }

const std::string OPEN = "Error: unable to open file. Exiting...\n";
const std::string MISMATCH = "Error: data number mismatch. Exiting...\n";
const std::string P1 = "Input file 1: ";
const std::string P2 = "Input file 2: ";

inline std::string read_line(int n) { return std::to_string(n) + " data read\n"; }

// Every way the dialogue can refuse its input: one error line, nothing after.
inline std::vector<dialogue_case> failure_cases(const folder &d) {
    const std::string good = d.at("lines500.txt");
    const std::string both = P1 + read_line(500) + P2 + read_line(500);
    return {
        {"first file missing", d.at("missing.txt") + "\n" + good + "\n1\n", P1, OPEN},
        {"first file is a folder", d.at("folder") + "\n" + good + "\n1\n", P1, OPEN},
        {"second file missing", good + "\n" + d.at("missing.txt") + "\n1\n", P1 + read_line(500) + P2,
         OPEN},
        {"second file is a folder", good + "\n" + d.at("folder") + "\n1\n",
         P1 + read_line(500) + P2, OPEN},
        {"500 vs 499", good + "\n" + d.at("n499.txt") + "\n1\n",
         P1 + read_line(500) + P2 + read_line(499), MISMATCH},
        {"499 vs 500", d.at("n499.txt") + "\n" + good + "\n1\n",
         P1 + read_line(499) + P2 + read_line(500), MISMATCH},
        {"empty first file goes on", d.at("empty.txt") + "\n" + good + "\n1\n",
         P1 + read_line(0) + P2 + read_line(500), MISMATCH},
        {"both empty", d.at("empty.txt") + "\n" + d.at("empty.txt") + "\n1\n",
         P1 + read_line(0) + P2 + read_line(0),
         error_line("the series hold 0 values; at least 7 are needed")},
        {"one value", d.at("n1.txt") + "\n" + d.at("n1.txt") + "\n1\n",
         P1 + read_line(1) + P2 + read_line(1),
         error_line("the series hold 1 value; at least 7 are needed")},
        {"six values", d.at("n6.txt") + "\n" + d.at("n6.txt") + "\n1\n",
         P1 + read_line(6) + P2 + read_line(6),
         error_line("the series hold 6 values; at least 7 are needed")},
        {"first too many", d.at("n10804.txt") + "\n" + good + "\n1\n", P1,
         error_line("file " + d.at("n10804.txt") + " holds more than 10803 values")},
        {"second too many", good + "\n" + d.at("n10804.txt") + "\n1\n", P1 + read_line(500) + P2,
         error_line("file " + d.at("n10804.txt") + " holds more than 10803 values")},
        {"first bad token", d.at("bad.txt") + "\n" + good + "\n1\n", P1,
         error_line("'abc' in file " + d.at("bad.txt") + ", line 4, is not a number")},
        {"second bad token", good + "\n" + d.at("bad.txt") + "\n1\n", P1 + read_line(500) + P2,
         error_line("'abc' in file " + d.at("bad.txt") + ", line 4, is not a number")},
        // A control byte is shown escaped, so the message stays one plain line.
        {"control bytes in a token", d.at("escape.txt") + "\n" + good + "\n1\n", P1,
         error_line("'\\x1b[31m' in file " + d.at("escape.txt") + ", line 2, is not a number")},
        // A UTF-16 or UTF-32 file is refused before anything in it is read.
        {"first file UTF-16", d.at("utf16.txt") + "\n" + good + "\n1\n", P1,
         error_line("file " + d.at("utf16.txt") + " is not plain text (it starts with a UTF-16 or " +
                    "UTF-32 byte-order mark); save it as plain text or UTF-8")},
        {"second file UTF-16 big-endian", good + "\n" + d.at("utf16be.txt") + "\n1\n",
         P1 + read_line(500) + P2,
         error_line("file " + d.at("utf16be.txt") + " is not plain text (it starts with a UTF-16 " +
                    "or UTF-32 byte-order mark); save it as plain text or UTF-8")},
        {"first too large", d.at("huge.txt") + "\n" + good + "\n1\n", P1,
         error_line("'1e400' in file " + d.at("huge.txt") + ", line 3, is too large for a double")},
        {"second too large", good + "\n" + d.at("huge.txt") + "\n1\n", P1 + read_line(500) + P2,
         error_line("'1e400' in file " + d.at("huge.txt") + ", line 3, is too large for a double")},
        // A common cause of a bad token is named, one hint for each.
        {"hint: missing value", d.at("na.txt") + "\n" + good + "\n1\n", P1,
         error_line("'NA' in file " + d.at("na.txt") + ", line 3, is not a number (missing values " +
                    "are not read; remove or fill them in both files)")},
        {"hint: infinity", good + "\n" + d.at("inf.txt") + "\n1\n", P1 + read_line(500) + P2,
         error_line("'-Inf' in file " + d.at("inf.txt") +
                    ", line 2, is not a number (infinities are not read)")},
        {"hint: quotes", d.at("quoted.txt") + "\n" + good + "\n1\n", P1,
         error_line("'\"1.5\"' in file " + d.at("quoted.txt") +
                    ", line 1, is not a number (quotes are not read; remove them)")},
        {"hint: commas", d.at("comma.txt") + "\n" + good + "\n1\n", P1,
         error_line("'3581,418591' in file " + d.at("comma.txt") + ", line 1, is not a number " +
                    "(commas are not read: use a point for decimals, blanks between numbers, no " +
                    "thousands separators)")},
        {"hint: date", d.at("date.txt") + "\n" + good + "\n1\n", P1,
         error_line("'2020-01-31' in file " + d.at("date.txt") + ", line 2, is not a number " +
                    "(dates are not read; keep only the column of values)")},
        {"hint: header", d.at("header.csv") + "\n" + good + "\n1\n", P1,
         error_line("'year,eggs' in file " + d.at("header.csv") +
                    ", line 1, is not a number (a header line is not read; remove it)")},
        // Every byte of a token outside printable ASCII is shown escaped, a
        // non-breaking space as well; a file name keeps its valid UTF-8.
        {"non-breaking space in a token", d.at("nbsp.txt") + "\n" + good + "\n1\n", P1,
         error_line("'2\\xc2\\xa0' in file " + d.at("nbsp.txt") + ", line 2, is not a number")},
        {"UTF-8 name kept", d.at("donn\xc3\xa9" "es.txt") + "\n" + good + "\n1\n", P1,
         error_line("'x' in file " + d.at("donn\xc3\xa9" "es.txt") + ", line 1, is not a number " +
                    "(a header line is not read; remove it)")},
        {"invalid UTF-8 in a name", d.at("bad\xff.txt") + "\n" + good + "\n1\n", P1,
         error_line("'x' in file " + d.at("bad\\xff.txt") + ", line 1, is not a number " +
                    "(a header line is not read; remove it)")},
#ifndef _WIN32  // Windows file names cannot hold control characters
        {"control byte in a name", d.at("esc\x1b[1m.txt") + "\n" + good + "\n1\n", P1,
         error_line("'x' in file " + d.at("esc\\x1b[1m.txt") + ", line 1, is not a number " +
                    "(a header line is not read; remove it)")},
#endif
        {"C1 control in a name", d.at("c1\xc2\x9b.txt") + "\n" + good + "\n1\n", P1,
         error_line("'x' in file " + d.at("c1\\xc2\\x9b.txt") + ", line 1, is not a number " +
                    "(a header line is not read; remove it)")},
        {"token too long", d.at("long.txt") + "\n" + good + "\n1\n", P1,
         error_line("a token in file " + d.at("long.txt") +
                    ", line 2, is longer than 4096 characters")},
        {"no input", "", P1, error_line("input ended before the first file name")},
        {"only blanks", " \n\t\n", P1, error_line("input ended before the first file name")},
        {"ends before second name", good + "\n", P1 + read_line(500) + P2,
         error_line("input ended before the second file name")},
        {"ends before seed", good + "\n" + good + "\n", both + "seed:",
         error_line("input ended before the seed")},
        {"seed abc", good + "\n" + good + "\nabc\n", both + "seed:",
         error_line("seed 'abc' is not an integer")},
        {"seed 12abc", good + "\n" + good + "\n12abc\n", both + "seed:",
         error_line("seed '12abc' is not an integer")},
        {"seed 1.5", good + "\n" + good + "\n1.5\n", both + "seed:",
         error_line("seed '1.5' is not an integer")},
        {"seed lone sign", good + "\n" + good + "\n-\n", both + "seed:",
         error_line("seed '-' is not an integer")},
        {"long seed is shortened", good + "\n" + good + "\n" + std::string(60, 'x') + "\n",
         both + "seed:", error_line("seed '" + std::string(40, 'x') + "...' is not an integer")},
        // The part before a NUL byte names a file that exists; it must not be
        // opened in place of the name given.
        {"name with a NUL byte", good + std::string("\0x", 2) + "\n" + good + "\n1\n", P1, OPEN},
        {"name longer than any path", std::string(5000, 'a') + "\n" + good + "\n1\n", P1, OPEN},
        {"second name longer than any path", good + "\n" + std::string(5000, 'a') + "\n1\n",
         P1 + read_line(500) + P2, OPEN},
        {"seed longer than the limit", good + "\n" + good + "\n" + std::string(5000, '1') + "\n",
         both + "seed:",
         error_line("seed '" + std::string(40, '1') + "...' is longer than 4096 characters")},
        {"control byte in seed", good + "\n" + good + "\n4\x07" "2\n", both + "seed:",
         error_line("seed '4\\x072' is not an integer")},
        {"non-ASCII bytes in seed", good + "\n" + good + "\n4\xc2\xa0" "2\n", both + "seed:",
         error_line("seed '4\\xc2\\xa02' is not an integer")},
    };
}

// The example DAX returns shifted by offset and scaled by scale, written so
// that they read back as exactly the doubles computed here.
inline std::string dax_changed(double offset, double scale) {
    std::string text;
    char value[40];
    for (double x : values_of(std::string(NPGC_EXAMPLES) + "/dax.txt")) {
        std::snprintf(value, sizeof value, "%.17g\n", x * scale + offset);
        text += value;
    }
    return text;
}

inline std::string repeated(const std::string &value, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += value + "\n";
    return text;
}

// Series that read well but cannot be standardized to a usable scale: each
// is refused after both count lines, before the seed prompt, naming the
// first file that fails. The means and standard deviations in the messages
// are the series' true figures, worked out apart from the code (exactly, with
// fractions and a 60-digit decimal square root over the doubles read, then
// %g), and finite wherever the true ones are.
inline std::vector<dialogue_case> unusable_series_cases(const folder &d) {
    write_file(d.at("fives10.txt"), repeated("5", 10));
    write_file(d.at("other10.txt"), numbers(10, 1));
    write_file(d.at("c177.txt"), repeated("1.77", 7));
    write_file(d.at("c003.txt"), repeated("0.03", 7));
    write_file(d.at("zeros.txt"), "0 -0 0 0\n-0 0 0\n");
    write_file(d.at("pm1e200.txt"), "1e200 -1e200 3e200 -2e200 1e200 5e200 -4e200\n");
    write_file(d.at("squares.txt"), "7e153 7.1e153 7.2e153 7.3e153 7.4e153 7.5e153 7.6e153\n");
    write_file(d.at("sum.txt"), "1.7e308 1.6e308 1.5e308 1.7e308 1.6e308 1.5e308 1.6e308\n");
    write_file(d.at("dax_2_20.txt"), dax_changed(1048576.0, 1.0));
    write_file(d.at("dax_1e8.txt"), dax_changed(1e8, 1.0));
    write_file(d.at("dax_tiny.txt"), dax_changed(0.0, 1e-168));
    write_file(d.at("dax_small.txt"), dax_changed(0.0, 2.5e-160));
    const std::string n7 = d.at("n7.txt"), ftse = std::string(NPGC_EXAMPLES) + "/ftse.txt";
    const std::string seven = P1 + read_line(7) + P2 + read_line(7);
    const std::string daxes = P1 + read_line(1859) + P2 + read_line(1859);
    auto equal = [&](const std::string &file) {
        return error_line("the values in file " + d.at(file) + " are all equal; there is nothing to test");
    };
    auto unscaled = [&](const std::string &file, const std::string &mean, const std::string &sd) {
        return error_line("the values in file " + d.at(file) + " cannot be standardized exactly (mean " +
                          mean + ", standard deviation " + sd +
                          "); subtract a constant near the mean or rescale them");
    };
    return {
        {"ten 5s", d.at("fives10.txt") + "\n" + d.at("other10.txt") + "\n1\n",
         P1 + read_line(10) + P2 + read_line(10), equal("fives10.txt")},
        {"seven 1.77", d.at("c177.txt") + "\n" + n7 + "\n1\n", seven, equal("c177.txt")},
        {"seven 0.03", d.at("c003.txt") + "\n" + n7 + "\n1\n", seven, equal("c003.txt")},
        {"zeros and negative zeros", d.at("zeros.txt") + "\n" + n7 + "\n1\n", seven, equal("zeros.txt")},
        {"second file constant", n7 + "\n" + d.at("c177.txt") + "\n1\n", seven, equal("c177.txt")},
        {"both constant: the first is named", d.at("c003.txt") + "\n" + d.at("c177.txt") + "\n1\n",
         seven, equal("c003.txt")},
        {"squares overflow, spread overflows too", d.at("pm1e200.txt") + "\n" + n7 + "\n1\n", seven,
         unscaled("pm1e200.txt", "4.28571e+199", "2.8212e+200")},
        {"the sum overflows", d.at("sum.txt") + "\n" + n7 + "\n1\n", seven,
         unscaled("sum.txt", "1.6e+308", "7.55929e+306")},
        {"squares overflow", n7 + "\n" + d.at("squares.txt") + "\n1\n", seven,
         unscaled("squares.txt", "7.3e+153", "2e+152")},
        {"dax + 2^20", d.at("dax_2_20.txt") + "\n" + ftse + "\n42\n", daxes,
         unscaled("dax_2_20.txt", "1.04858e+06", "0.0102981")},
        {"dax + 1e8", d.at("dax_1e8.txt") + "\n" + ftse + "\n42\n", daxes,
         unscaled("dax_1e8.txt", "1e+08", "0.0102981")},
        {"dax near 1e-170", ftse + "\n" + d.at("dax_tiny.txt") + "\n42\n", daxes,
         unscaled("dax_tiny.txt", "6.52042e-172", "1.02981e-170")},
        // The squares are subnormal, and the one-pass and two-pass variances
        // lose the same digits and agree.
        {"dax times 2.5e-160", d.at("dax_small.txt") + "\n" + ftse + "\n1\n", daxes,
         unscaled("dax_small.txt", "1.6301e-163", "2.57452e-162")},
    };
}

// Every refusal the dialogue makes.
inline std::vector<dialogue_case> all_failure_cases(const folder &d) {
    std::vector<dialogue_case> all = failure_cases(d);
    for (auto &c : unusable_series_cases(d)) all.push_back(std::move(c));
    return all;
}

}  // namespace fixtures

}  // namespace npgc
