// Writes the parts of the manual page and the README that the option table
// makes (src/driver/option_table.h) into the checked-in files: the build's
// option_docs target runs it. With --check it changes nothing and exits 1
// when either file is stale.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "option_table.h"

namespace {

std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// 0: up to date (or written), 1: stale under --check, 2: the markers are missing.
int update(const std::string &path, const char *begin, const char *end, const std::string &generated, bool check) {
    const std::string text = read(path);
    const std::string made = npgc::cli::with_generated(text, begin, end, generated);
    if (made.empty()) {
        std::fprintf(stderr, "option_docs: %s lacks the lines that mark its generated part\n", path.c_str());
        return 2;
    }
    if (made == text) return 0;
    if (check) {
        std::fprintf(stderr, "option_docs: %s is stale\n", path.c_str());
        return 1;
    }
    std::ofstream(path, std::ios::binary) << made;
    std::printf("option_docs: wrote %s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: option_docs [--check] SOURCE_FOLDER\n");
        return 2;
    }
    const std::string source = argv[argc - 1];
    const int man = update(source + "/man/npgc.1", npgc::cli::MAN_BEGIN, npgc::cli::MAN_END,
                           npgc::cli::man_options(), check);
    const int readme = update(source + "/README.md", npgc::cli::README_BEGIN, npgc::cli::README_END,
                              npgc::cli::readme_options(), check);
    return man > readme ? man : readme;
}
