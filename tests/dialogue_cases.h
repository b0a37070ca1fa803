// Input files and dialogue answers shared by the dialogue tests (in process,
// through run_dialogue) and the command-line tests (the built binary): each
// case is what a user types and exactly what the program must write.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"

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
        std::filesystem::create_directory(at("folder"));
    }
    ~folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string at(const std::string &name) const { return path + "/" + name; }
};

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
    };
}

}  // namespace fixtures
