// The command line's messages as case files: each tests/cli_cases/*.case
// gives the arguments, standard input, and the exact standard output,
// standard error and exit status of one run of the built program, which
// runs inside tests/cli_cases so that the input files beside the cases are
// named as they are written there. See tests/cli_cases/README.md for the
// format and for rewriting the expected output (NPGC_REGENERATE=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dialogue_cases.h"

using namespace npgc::fixtures;

namespace {

const std::string CASES = std::string(NPGC_SOURCE) + "/tests/cli_cases";

struct cli_case {
    std::string name;       // the file's stem
    std::string path;
    std::string head;       // the comment lines and fields, as written
    std::vector<std::string> arguments;
    std::string input;      // a file whose bytes are standard input, or empty
    std::vector<std::pair<std::string, std::string>> environment;  // NAME=VALUE set for the run
    bool skip_on_windows = false;
    int status = -1;
    std::string out, err;
    std::string problem;    // why the file could not be read, if it could not
};

// The words of an arguments line: split at blanks, a word in single quotes
// kept whole ('' is an empty word).
bool split_words(const std::string &line, std::vector<std::string> *words) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        while (i < line.size() && line[i] != ' ') {
            if (line[i] == '\'') {
                const std::size_t end = line.find('\'', i + 1);
                if (end == std::string::npos) return false;
                word += line.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                word += line[i++];
            }
        }
        words->push_back(word);
    }
    return true;
}

const std::string OUT_MARK = "--- stdout\n", ERR_MARK = "--- stderr\n";

cli_case read_case(const std::filesystem::path &path) {
    cli_case c;
    c.name = path.stem().string();
    c.path = path.string();
    const std::string text = read_file(c.path);
    const std::size_t out_at = text.find(OUT_MARK);
    const std::size_t err_at = out_at == std::string::npos ? out_at : text.find("\n" + ERR_MARK, out_at);
    const bool empty_out = out_at != std::string::npos && text.compare(out_at + OUT_MARK.size(), ERR_MARK.size(), ERR_MARK) == 0;
    if (out_at == std::string::npos || (err_at == std::string::npos && !empty_out)) {
        c.problem = "no '--- stdout' and '--- stderr' sections";
        return c;
    }
    c.head = text.substr(0, out_at);
    if (empty_out) {
        c.err = text.substr(out_at + OUT_MARK.size() + ERR_MARK.size());
    } else {
        c.out = text.substr(out_at + OUT_MARK.size(), err_at + 1 - out_at - OUT_MARK.size());
        c.err = text.substr(err_at + 1 + ERR_MARK.size());
    }
    std::size_t start = 0;
    for (std::size_t end; (end = c.head.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = c.head.substr(start, end - start);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t colon = line.find(": ");
        const std::string field = line.substr(0, colon == std::string::npos ? line.size() - 1 : colon);
        const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (field == "arguments") {
            if (!split_words(value, &c.arguments)) c.problem = "an unclosed quote in the arguments";
        } else if (field == "stdin") {
            c.input = value;
        } else if (field == "env") {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) c.problem = "an env line without NAME=VALUE";
            else c.environment.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (field == "status") {
            c.status = std::atoi(value.c_str());
        } else if (field == "skip" && value == "windows") {
            c.skip_on_windows = true;
        } else {
            c.problem = "unknown line '" + line + "'";
        }
    }
    return c;
}

std::vector<cli_case> all_cases() {
    std::vector<cli_case> cases;
    for (const auto &entry : std::filesystem::directory_iterator(CASES))
        if (entry.path().extension() == ".case") cases.push_back(read_case(entry.path()));
    std::sort(cases.begin(), cases.end(),
              [](const cli_case &a, const cli_case &b) { return a.name < b.name; });
    return cases;
}

// A case file with what the program wrote in place of its expectations.
std::string rewritten(const cli_case &c, const run_result &r) {
    std::string head = c.head;
    const std::string status = "status: " + std::to_string(c.status);
    const std::size_t at = head.find(status + "\n");
    if (at != std::string::npos) head.replace(at, status.size(), "status: " + std::to_string(r.status));
    return head + OUT_MARK + r.out + ERR_MARK + r.err;
}

// Sets an environment variable for the runs that follow, or removes it
// (value null).
void set_variable(const std::string &name, const char *value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
#endif
}

// A case in a test's name and messages: its file's stem.
void PrintTo(const cli_case &c, std::ostream *os) { *os << c.name; }

class CliCase : public testing::TestWithParam<cli_case> {};

TEST_P(CliCase, WritesExactlyWhatItsFileSays) {
    const cli_case &c = GetParam();
    ASSERT_EQ(c.problem, "") << c.path;
#ifdef _WIN32
    if (c.skip_on_windows) GTEST_SKIP() << "not on Windows";
#endif
    const folder d;  // the files standard output and standard error go to
    std::string arguments;
    for (const std::string &word : c.arguments) arguments += quoted(word) + " ";
    const std::string input = c.input.empty() ? "" : read_file(CASES + "/" + c.input);
    // The program runs in the folder of the cases; the test's own folder is
    // put back afterwards.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(CASES);
    for (const auto &[name, value] : c.environment) set_variable(name, value.c_str());
    const run_result r = run_program(d, arguments, input);
    for (const auto &[name, value] : c.environment) set_variable(name, nullptr);
    std::filesystem::current_path(before);
    if (std::getenv("NPGC_REGENERATE") != nullptr) {
        ASSERT_TRUE(r.out.empty() || r.out.back() == '\n') << "standard output must end in a line end";
        write_file(c.path, rewritten(c, r));
        return;
    }
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.out, c.out) << c.path;
    EXPECT_EQ(r.err, c.err) << c.path;
}

std::string case_name(const testing::TestParamInfo<cli_case> &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, CliCase, testing::ValuesIn(all_cases()), case_name);

// Every input a case names is there, and every input file is named by a
// case: the folder holds no file that nothing uses.
TEST(CliCases, EveryInputFileIsUsed) {
    std::string heads;
    for (const cli_case &c : all_cases()) heads += c.head;
    for (const auto &entry : std::filesystem::directory_iterator(CASES)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() == ".case" || file == "README.md" || entry.is_directory()) continue;
        EXPECT_NE(heads.find(file), std::string::npos) << file << " is named by no case";
    }
}

}  // namespace
