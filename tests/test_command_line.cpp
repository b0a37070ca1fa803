// The command line: options and their bad values, the formats read back,
// the table reader, the refusals with their exit statuses, standard input,
// the progress line, and the dialogue's note on a file that looks like a
// table. Most cases run the built program; the table reader also runs in
// process, where a case can look at the values it read.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "driver/formats/formats.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/reader/table.h"
#include "driver/run.h"
#include "driver/driver.h"
#include "library/study_notices.h"
#include "option_table.h"

using namespace npgc;
using namespace npgc::fixtures;

namespace {

// Namespace-scope strings in one source file are initialised from top to bottom, so EXAMPLES has
// to stay above the four paths that are built from it. NPGC_EXAMPLES is a macro that the build
// must define as a string.
const std::string EXAMPLES = NPGC_EXAMPLES;
const std::string EGG = EXAMPLES + "/egg.txt";
const std::string CHICKEN = EXAMPLES + "/chicken.txt";
const std::string DAX = EXAMPLES + "/dax.txt";
const std::string FTSE = EXAMPLES + "/ftse.txt";

// One argument, quoted for the shell that std::system starts.
std::string arg(const std::string &s) { return quoted(s); }

// Runs the built program with the arguments (already quoted) and the bytes
// of standard input, keeping the three streams apart. redirect_out replaces
// the redirection of standard output when it is given.
run_result run(const folder &d, const std::string &arguments, const std::string &input = "",
               const std::string &redirect_out = "") {
    // With an empty argument string the program holds its dialogue, which reads its answers from
    // the input given here; with arguments it runs as a command. dialogue_lines relies on the
    // first, and the format cases compare the two ways of running.
    return run_program(d, arguments, input, redirect_out);
}

// Standard error without the warnings that a series may be non-stationary
// (egg.txt is a series of levels): what a case checks besides them.
std::string without_level_warnings(const std::string &err) {
    // The pattern takes in the line end and keeps to one line with [^\n]*, so a warning goes as a
    // whole line and leaves no blank one behind. A different message, such as the note on dropped
    // rows, is kept, and a case that expects "" still fails on it.
    static const std::regex warning("npgc: warning: [^\n]* may be non-stationary \\(KPSS level statistic [^\n]*\n");
    return std::regex_replace(err, warning, "");
}

// Standard error without the warning on two persistent series that move
// together at the same time under the default null (price levels do), and
// without that and the level warnings: what a case checks besides the
// warnings about the series themselves.
std::string without_comovement(const std::string &err) {
    static const std::regex warning("npgc: warning: [^\n]* are persistent and move together at the same time [^\n]*\n");
    return std::regex_replace(err, warning, "");
}

std::string without_series_warnings(const std::string &err) { return without_comovement(without_level_warnings(err)); }

// Splits at each '\n' and drops it. "a\nb" and "a\nb\n" both give a and b, while "a\n\n" gives a
// and an empty line, so blank lines still count when a case checks the number of lines or indexes
// into them.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The condition both searches and tests: end is set to the next line end, and the step then
    // moves start one past it. When nothing more is found, start is left at the beginning of an
    // unfinished last line.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Text after the last line end counts as a line; when the text ends in '\n', start equals the
    // size and no empty line is added.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The result lines the dialogue writes for two files and a seed.
std::string dialogue_lines(const folder &d, const std::string &first, const std::string &second,
                           int seed) {
    // The three answers go in as one input, each on its own line: first file, second file, seed.
    // An empty argument string is what starts the dialogue.
    const run_result r = run(d, "", first + "\n" + second + "\n" + std::to_string(seed) + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The dialogue writes its result lines to standard error, while --format lines writes them to
    // standard output; callers therefore compare this string with the other run's out. It is
    // returned unfiltered, so a warning mixed in would make those comparisons fail.
    return r.err;
}

// The library's scan of two series, the reference for every format.
result reference_scan(const std::vector<double> &x, const std::vector<double> &y, int seed,
                      const options &o = {}) {
    // Calls the library in this process, without the program's parsing or printing. A case that
    // compares against it shows that the command line passed on the right series, seed and options
    // and lost no digit on the way out.
    return scan(x, y, seed, o);
}

// The bit pattern of a double, for comparing with ==. Two NaNs of one pattern count as equal,
// which == on doubles would deny, and 0.0 differs from -0.0. memcpy is the well-defined way to
// look at the bytes of another type.
std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// ---- A small JSON reader, enough to read the report back.

struct json {
    // One struct serves for every JSON type, and kind says which of the other fields has a
    // meaning. The default is null, so a value that has just been made, or a member that was not
    // found, reads as null.
    enum kind_t { null_value, boolean, number, string, array, object } kind = null_value;
    // Set by the reader for true alone; false leaves the default as it is.
    bool flag = false;
    double value = 0;
    // For a string, its decoded bytes; for a number, the digits exactly as written. Cases use the
    // second to check a spelling such as "1.0" or to hand a drawn seed back to the program
    // unchanged.
    std::string text;
    std::vector<json> items;
    std::map<std::string, json> members;
    std::vector<std::string> order;  // member names in the order written

    // A name that is absent gives a shared null value and no failure, so chains such as
    // j["options"]["epsilon"] can be written without checks. The price is that an absent member
    // looks the same as a written null, with value 0 and empty text; where that matters, compare
    // order as well.
    const json &operator[](const std::string &name) const {
        static const json missing;
        const auto it = members.find(name);
        return it == members.end() ? missing : it->second;
    }
};

// A recursive-descent reader with one cursor, i_. On success each routine leaves i_ just past what
// it took; on failure it returns false and the whole read is given up, so neither the cursor nor
// the partly filled result may be used afterwards. It is strict about the grammar, since accepting
// a malformed report would hide the error a case looks for.
class json_reader {
public:
    // Keeps a reference, not a copy: the string has to outlive the reader. The cases pass the out
    // field of a run result that is still in scope.
    explicit json_reader(const std::string &s) : s_(s) {}

    // One value, with blanks allowed around it, must use up the text. A second value or stray
    // output after the report makes this false, even though the first value was read.
    bool read(json *out) {
        if (!value(out)) return false;
        blanks();
        return i_ == s_.size();
    }

private:
    // strchr also finds the terminating zero of its own list, so a zero byte in the text would
    // count as a blank without the last test.
    void blanks() {
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) != nullptr && s_[i_] != '\0') ++i_;
    }
    // compare cuts the length at the end of the text, so a word broken off there, such as "nul",
    // compares unequal and nothing is read past the end. The cursor moves only on a match, which
    // lets value try one word after another.
    bool literal(const char *word) {
        const std::size_t n = std::strlen(word);
        if (s_.compare(i_, n, word) != 0) return false;
        i_ += n;
        return true;
    }
    // Reads a quoted string from its opening to its closing quote and appends the decoded bytes to
    // *out, so the caller must pass an empty string. Bytes of 0x80 and above are copied as they
    // are; they are not checked for being UTF-8.
    bool string_value(std::string *out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            // Without the cast, a platform with signed char would see the bytes of a UTF-8
            // character as negative, below 0x20, and refuse names such as "donn\xc3\xa9" as if
            // they held control characters.
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c < 0x20) return false;  // a control character must be escaped
            if (c != '\\') {
                out->push_back(s_[i_++]);
                continue;
            }
            if (++i_ >= s_.size()) return false;
            const char e = s_[i_++];
            if (e == 'u') {
                // Four digits must remain after the u; fewer mean that the text broke off inside
                // the escape.
                if (i_ + 4 > s_.size()) return false;
                const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                i_ += 4;
                if (code < 0x80) {
                    out->push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    // Two bytes of UTF-8, the first with the upper five bits and the second with
                    // the lower six. For 0xe9, 0xe9 >> 6 is 3 and gives 0xc3, and 0xe9 & 0x3f is
                    // 0x29 and gives 0xa9.
                    out->push_back(static_cast<char>(0xc0 | (code >> 6)));
                    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
                } else {
                    // Three bytes of UTF-8 for the rest of what four hexadecimal digits can hold.
                    // For 0xfffd the parts are 0xf, 0x3f and 0x3d, which give 0xef 0xbf 0xbd, the
                    // bytes that the case on escaped names expects.
                    out->push_back(static_cast<char>(0xe0 | (code >> 12)));
                    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
                    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
                }
            } else {
                // The two strings run in parallel: the letter at one place in from stands for the
                // byte at the same place in to. For \n the letter is at index 5, and to[5] is the
                // line feed. A letter added to one string needs its byte at the same place in the
                // other.
                const char *from = "\"\\/bfnrt", *to = "\"\\/\b\f\n\r\t";
                const char *at = std::strchr(from, e);
                // strchr finds the terminating zero as well, so a zero byte after a backslash has
                // to be refused by its own test; it would otherwise be taken as a known escape.
                if (at == nullptr || e == '\0') return false;
                out->push_back(to[at - from]);
            }
        }
        // The loop ends at a closing quote or at the end of the text. The second is a string that
        // was never closed.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    // Picks the kind from the first byte that is not blank and calls itself for members and items.
    // *out must be a fresh json: items and members are added to what is there, and false does not
    // reset flag.
    bool value(json *out) {
        blanks();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') {
            out->kind = json::object;
            ++i_;
            blanks();
            // The comma expression steps over the brace and then returns true. An empty object is
            // settled before the loop because each turn of the loop demands a member.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                blanks();
                std::string name;
                if (!string_value(&name)) return false;
                blanks();
                // The colon is consumed inside the condition; on a mismatch the cursor has moved
                // too, which does no harm because the whole read then fails.
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                json member;
                if (!value(&member)) return false;
                // A repeated name is refused. The map would keep one of the two values and hide
                // that the report had written the member twice.
                if (out->members.count(name)) return false;
                out->members[name] = member;
                out->order.push_back(name);
                blanks();
                // After a comma the loop demands another name, so a comma just before the closing
                // brace fails in string_value.
                if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
                if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
                return false;
            }
        }
        if (c == '[') {
            out->kind = json::array;
            ++i_;
            blanks();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                json item;
                if (!value(&item)) return false;
                out->items.push_back(item);
                blanks();
                // A comma before the closing bracket fails here as well: value then meets ']',
                // finds no word or digit, and the empty token does not match the number pattern.
                if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
                if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
                return false;
            }
        }
        if (c == '"') {
            out->kind = json::string;
            return string_value(&out->text);
        }
        // The words are tried after the quoted and bracketed kinds and before numbers. "nan"
        // matches none of them and has no valid number token, so a report that printed a NaN as a
        // bare word would fail to read.
        if (literal("null")) return out->kind = json::null_value, true;
        if (literal("true")) return out->kind = json::boolean, out->flag = true, true;
        if (literal("false")) return out->kind = json::boolean, true;
        // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        static const std::regex NUMBER("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
        // Takes the longest run of characters that can occur in a number, then checks the run as a
        // whole. "01" and "1-2" are therefore refused, where strtod alone would have read their
        // beginnings.
        std::size_t end = i_;
        while (end < s_.size() && std::strchr("+-.0123456789eE", s_[end]) != nullptr && s_[end]) ++end;
        const std::string token = s_.substr(i_, end - i_);
        if (!std::regex_match(token, NUMBER)) return false;
        out->kind = json::number;
        // strtod sees the same token that the pattern accepted. The value is what the bit
        // comparisons use, and the token is kept in text for checks on the spelling.
        out->value = std::strtod(token.c_str(), nullptr);
        out->text = token;
        i_ = end;
        return true;
    }

    const std::string &s_;
    // Index of the next byte to read. It never passes the size of the text, which literal needs:
    // compare throws when its start lies beyond the end.
    std::size_t i_ = 0;
};

// ---- csv rows, with RFC 4180 quotes.

std::vector<std::vector<std::string>> csv_rows(const std::string &text) {
    // One pass with a single state, quoted. Outside quotes a comma ends a cell and '\n' ends a
    // row; inside them both are ordinary characters, so a name that holds a comma stays in one
    // cell.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, two quotes in a row stand for one and the second is skipped; a quote
            // followed by something else closes the field. The text \"a \"\"b\"\"\" thus gives the
            // cell a \"b\".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell.push_back('"'), ++i;
            else if (c == '"') quoted = false;
            else cell.push_back(c);
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(cell), cell.clear();
        } else if (c == '\n') {
            // The last cell of a row has no comma after it, so the line end must store the cell
            // before it stores the row.
            row.push_back(cell), cell.clear();
            rows.push_back(row), row.clear();
        } else {
            // A carriage return has no special part and stays in the cell, so rows that ended in
            // CR LF would fail the comparison of their last column.
            cell.push_back(c);
        }
    }
    // Each complete row clears both, so something left over means that the output broke off in the
    // middle of a row or lacks its final line end.
    EXPECT_TRUE(row.empty() && cell.empty()) << "csv does not end in a line end";
    return rows;
}

// A csv number: empty for a NaN, else a decimal that reads back exactly.
double csv_number(const std::string &cell) {
    // An empty cell becomes the NaN of std::nan(\"\"). The bit comparisons rest on that: an empty
    // cell equals a library NaN of the same pattern and no number.
    return cell.empty() ? std::nan("") : std::strtod(cell.c_str(), nullptr);
}

// ---- Usage errors and bad data: the messages and exit statuses are case
// files in tests/cli_cases, run by test_cli_cases.

// Every value at the ends of its range is taken, and --name=VALUE is the
// same as --name VALUE; the report echoes what was given.
TEST(CommandLine, ValuesAtTheEndsOfTheirRangesRun) {
    const folder d;
    struct good_case {
        std::string spaced, joined;  // the same options in the two spellings
        // What the JSON report must echo, typed by hand and not taken from the words, so a value
        // that was cut or rounded in parsing shows up. Options a row does not give are expected at
        // their defaults, 99, 5, 1.0 and 0.05.
        int replicates, max_lag;
        double epsilon, restart;
        bool long_series = false;  // the 1859 values of dax and ftse, else egg and chicken
        int warnings = 0;          // "npgc: warning:" lines expected on standard error
    };
    // A lag of 63 gets the long series, since egg and chicken hold just 54 values. The two rows
    // with a seed of their own give --seed for a second time, after the one that the loop puts
    // first, so the program has to accept the repetition.
    const std::vector<good_case> cases = {
        {"--replicates 1 --max-lag 1", "--replicates=1 --max-lag=1", 1, 1, 1.0, 0.05},
        {"--replicates 32767 --max-lag 1", "--replicates=32767 --max-lag=1", 32767, 1, 1.0, 0.05},
        {"--replicates 3 --max-lag 63", "--replicates=3 --max-lag=63", 3, 63, 1.0, 0.05, true},
        // No two delay vectors are that close: a warning for each direction.
        {"--epsilon 1e-300 --restart-probability 1 --replicates 5",
         "--epsilon=1e-300 --restart-probability=1 --replicates=5", 5, 5, 1e-300, 1.0, false, 2},
        {"--epsilon .5 --restart-probability 2.5e-5 --replicates 5",
         "--epsilon=.5 --restart-probability=2.5e-5 --replicates=5", 5, 5, 0.5, 2.5e-5},
        {"--threads 64 --seed -2147483648", "--threads=64 --seed=-2147483648", 99, 5, 1.0, 0.05},
        {"--threads 0 --seed 4294967297", "--threads=0 --seed=4294967297", 99, 5, 1.0, 0.05},
    };
    for (const good_case &c : cases) {
        // The leading blank belongs to the string because it is joined directly to the last
        // option.
        const std::string files =
            c.long_series ? " " + arg(DAX) + " " + arg(FTSE) : " " + arg(EGG) + " " + arg(CHICKEN);
        const run_result spaced = run(d, "--seed 7 --format json " + c.spaced + files);
        const run_result joined = run(d, "--seed=7 --format=json " + c.joined + files);
        ASSERT_EQ(spaced.status, 0) << c.spaced << spaced.err;
        // Standard error may hold whole warning lines and nothing else, any number of them
        // including none. The next check then counts the ones left after the stationarity warnings
        // are taken out.
        const std::regex warning("(npgc: warning: [^\n]*\n)*");
        EXPECT_TRUE(std::regex_match(spaced.err, warning)) << spaced.err;
        EXPECT_EQ(lines_of(without_level_warnings(spaced.err)).size(), static_cast<std::size_t>(c.warnings)) << c.spaced << spaced.err;
        // Equal output is the proof that the two spellings mean the same. The second run needs no
        // checks of its own, since its report is byte for byte the one that is parsed below.
        EXPECT_EQ(spaced.out, joined.out) << c.spaced;
        json j;
        ASSERT_TRUE(json_reader(spaced.out).read(&j)) << spaced.out;
        const json &o = j["options"];
        EXPECT_EQ(o["replicates"].value, c.replicates) << c.spaced;
        EXPECT_EQ(o["max_lag"].value, c.max_lag) << c.spaced;
        EXPECT_EQ(o["epsilon"].value, c.epsilon) << c.spaced;
        EXPECT_EQ(o["restart_probability"].value, c.restart) << c.spaced;
        // The lags run from -max_lag to max_lag with 0 among them: 11 entries for a maximum of 5,
        // and 127 for 63.
        EXPECT_EQ(j["lags"].items.size(), static_cast<std::size_t>(2 * c.max_lag + 1)) << c.spaced;
    }
    // Seeds wrap modulo 2^32 as the dialogue's do.
    const run_result wrapped = run(d, "--seed 4294967297 --format lines " + arg(EGG) + " " + arg(CHICKEN));
    // 4294967297 is 2^32 + 1 and leaves 1, so the run must print what the dialogue prints for seed
    // 1.
    EXPECT_EQ(wrapped.out, dialogue_lines(d, EGG, CHICKEN, 1));
    // However many digits: 10^100 + 7 is 7 modulo 2^32.
    const std::string long_seed = "1" + std::string(99, '0') + "7";
    const run_result long_wrapped =
        run(d, "--seed " + long_seed + " --format lines " + arg(EGG) + " " + arg(CHICKEN));
    EXPECT_EQ(long_wrapped.status, 0) << long_wrapped.err;
    EXPECT_EQ(long_wrapped.out, dialogue_lines(d, EGG, CHICKEN, 7));
}

TEST(CommandLine, HelpAndVersion) {
    const folder d;
    for (const std::string option : {"--help", "-h"}) {
        const run_result r = run(d, option + std::string(" --no-such-option"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(without_level_warnings(r.err), "");
        EXPECT_EQ(r.out, cli::usage_text());
    }
    // The help's words, with its line breaks as blanks.
    std::string usage = cli::usage_text();
    for (char &c : usage)
        if (c == '\n') c = ' ';
    usage = std::regex_replace(usage, std::regex(" +"), " ");
    for (const std::string part :
         {"FILE1 FILE2", "--columns A,B TABLE", "1 to 32767 (default 99)", "1 to 63 (default 5)",
          "(default 1)", "(default 0.05)", "1 to 1024", "NPGC_THREADS", "k/(V + 1)", "Examples:", "--stop-after H", "p = H / V", "--no-warnings",
          "shortened to any start of its name", "--null NULL", "source (default)",
          "a linear same-time link between the series (only a linear one)",
          "Negative lags test whether the first series (FILE1, column A) helps predict the second",
          "positive lags test the reverse"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    for (const std::string option : {"--version", "-V"}) {
        const run_result r = run(d, option);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("npgc ") + NPGC_VERSION_STRING + "\n");
        EXPECT_EQ(without_level_warnings(r.err), "");
    }
    EXPECT_EQ(std::string(NPGC_VERSION_STRING), version());
}

// The manual page's OPTIONS section and the README's option table are what
// the option table makes (the option_docs target writes them), and the
// help, that section and the README name exactly the table's options.
TEST(CommandLine, ManualPageAndReadmeOptionsAreTheTablesOwn) {
    const std::string page = read_file(std::string(NPGC_SOURCE) + "/man/npgc.1");
    const std::string readme = read_file(std::string(NPGC_SOURCE) + "/README.md");
    const std::string stale = " is stale: cmake --build build --target option_docs writes it again";
    const std::string page_made = cli::with_generated(page, cli::MAN_BEGIN, cli::MAN_END, cli::man_options());
    ASSERT_NE(page_made, "") << "man/npgc.1 lacks the lines around its generated options";
    EXPECT_EQ(page_made, page) << "man/npgc.1" << stale;
    const std::string readme_made =
        cli::with_generated(readme, cli::README_BEGIN, cli::README_END, cli::readme_options());
    ASSERT_NE(readme_made, "") << "README.md lacks the lines around its option table";
    EXPECT_EQ(readme_made, readme) << "README.md" << stale;

    const auto options_in = [](const std::string &text) {
        std::set<std::string> found;
        const std::regex option("--([a-z][a-z-]*[a-z])");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
            found.insert((*it)[1]);
        return found;
    };
    std::set<std::string> table;
    for (const cli::option_spec &o : cli::option_table())
        if (!o.name.empty()) table.insert(o.name.substr(2));
    EXPECT_EQ(options_in(cli::usage_text()), table);
    const std::size_t from = page.find(".SH OPTIONS"), to = page.find(".SH", from + 1);
    ASSERT_NE(from, std::string::npos);
    // groff writes a minus as \-.
    std::string section = page.substr(from, to - from);
    for (std::size_t at; (at = section.find("\\-")) != std::string::npos;) section.erase(at, 1);
    EXPECT_EQ(options_in(section), table);
    EXPECT_EQ(options_in(cli::readme_options()), table);
}

// The parser takes each option of the table by its name, by the start of it
// that no other name shares, and by its letter, with a value exactly when
// the table gives it a placeholder.
TEST(CommandLine, TheParserTakesTheTablesOptions) {
    const auto parse = [](std::vector<std::string> words, std::string *message) {
        words.insert(words.begin(), "npgc");
        std::vector<const char *> argv;
        for (const std::string &w : words) argv.push_back(w.c_str());
        cli::command c;
        return cli::parse_arguments(static_cast<int>(argv.size()), argv.data(), &c, message);
    };
    const std::vector<cli::option_spec> &table = cli::option_table();
    for (const cli::option_spec &o : table) {
        if (o.name.empty()) continue;
        SCOPED_TRACE(o.name);
        std::string message;
        if (o.value.empty()) {
            EXPECT_FALSE(parse({o.name + "=1"}, &message));
            EXPECT_EQ(message, "option " + o.name + " takes no value");
        } else {
            EXPECT_FALSE(parse({o.name}, &message));
            EXPECT_EQ(message, "option " + o.name + " needs a value");
        }
        // The shortest start of the name that no other name begins with.
        for (std::size_t length = 3; length < o.name.size(); ++length) {
            const std::string start = o.name.substr(0, length);
            bool shared = false;
            for (const cli::option_spec &other : table)
                shared = shared || (&other != &o && other.name.compare(0, length, start) == 0);
            if (shared) continue;
            std::string short_message;
            EXPECT_FALSE(parse({o.value.empty() ? start + "=1" : start}, &short_message));
            EXPECT_EQ(short_message, message) << start;
            break;
        }
        if (!o.letter.empty()) EXPECT_TRUE(parse({o.letter, "--no-such-option"}, &message)) << message;
    }
}

// ---- Formats.

TEST(CommandLine, LinesAreTheDialoguesLines) {
    const folder d;
    // A negative seed is among them, so its sign has to survive both the command line and the
    // dialogue.
    for (int seed : {42, 1, -7}) {
        const run_result r =
            run(d, "--seed " + std::to_string(seed) + " --format lines " + arg(EGG) + " " + arg(CHICKEN));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(without_level_warnings(r.err), "");
        EXPECT_EQ(r.out, dialogue_lines(d, EGG, CHICKEN, seed)) << seed;
    }
}

// The columns of every csv of results, in their order, and the three an
// adjustment adds at the end: the keys of each json lag object too.
const std::vector<std::string> CSV_COLUMNS = {
    "first",      "second",    "n",         "seed",    "transform", "tested_length",      "max_lag",
    "epsilon",    "restart_probability",    "replicates",          "stop_after",          "null",
    "conditions", "prefilter", "prefilter_lags", "random_source",
    "lag",        "direction", "statistic", "p_value", "defined_replicates",             "replicates_used"};
const std::vector<std::string> ADJUSTED_COLUMNS = {"p_adjusted", "adjustment", "family"};

std::vector<std::string> adjusted_columns() {
    std::vector<std::string> columns = CSV_COLUMNS;
    columns.insert(columns.end(), ADJUSTED_COLUMNS.begin(), ADJUSTED_COLUMNS.end());
    return columns;
}

// The rows of a csv of results by column name, the header checked.
std::vector<std::map<std::string, std::string>> csv_records(const std::string &text, bool adjusted = false) {
    const auto rows = csv_rows(text);
    std::vector<std::map<std::string, std::string>> records;
    if (rows.empty()) {
        ADD_FAILURE() << "no header";
        return records;
    }
    EXPECT_EQ(rows[0], adjusted ? adjusted_columns() : CSV_COLUMNS);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].size(), rows[0].size()) << "row " << r;
        std::map<std::string, std::string> record;
        for (std::size_t j = 0; j < rows[0].size() && j < rows[r].size(); ++j) record[rows[0][j]] = rows[r][j];
        records.push_back(record);
    }
    return records;
}

// csv and json read back to the library's numbers for the options given
// (as the library's options and as the command line's words), every row
// and lag object naming every setting that decides them.
void expect_csv_and_json_read_back(const folder &d, const options &o, const std::string &words,
                                   const std::string &first = DAX, const std::string &second = FTSE) {
    const std::string n = std::to_string(values_of(first).size());
    const result expected = reference_scan(values_of(first), values_of(second), 9, o);
    const std::string common = "--seed 9 " + words + " " + arg(first) + " " + arg(second);
    const std::string null = null_name(o.null);
    // The settings of the run, as csv writes them.
    const std::map<std::string, std::string> settings = {
        {"first", first},
        {"second", second},
        {"n", n},
        {"seed", "9"},
        {"transform", transform_name(o.transform)},
        {"tested_length", std::to_string(expected.tested_length)},
        {"max_lag", std::to_string(o.max_lag)},
        {"epsilon", cli::shortest(o.epsilon)},
        {"restart_probability", cli::shortest(o.restart_probability)},
        {"replicates", std::to_string(o.replicates)},
        {"stop_after", std::to_string(o.stop_after)},
        {"null", null}};

    const run_result csv = run(d, "--format csv " + common);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(without_series_warnings(csv.err), "");
    const auto rows = csv_records(csv.out);
    ASSERT_EQ(rows.size(), expected.lags.size());
    for (std::size_t i = 0; i < expected.lags.size(); ++i) {
        const lag_result &l = expected.lags[i];
        const auto &row = rows[i];
        // Every row names what it tested, and every setting.
        for (const auto &[column, value] : settings) EXPECT_EQ(row.at(column), value) << column;
        EXPECT_EQ(bits(csv_number(row.at("epsilon"))), bits(o.epsilon));
        EXPECT_EQ(bits(csv_number(row.at("restart_probability"))), bits(o.restart_probability));
        EXPECT_EQ(row.at("lag"), std::to_string(l.lag));
        EXPECT_EQ(row.at("direction"), l.lag < 0 ? first + " -> " + second : l.lag > 0 ? second + " -> " + first : "");
        EXPECT_EQ(bits(csv_number(row.at("statistic"))), bits(l.statistic)) << row.at("statistic");
        EXPECT_EQ(bits(csv_number(row.at("p_value"))), bits(l.p_value)) << row.at("p_value");
        EXPECT_EQ(row.at("defined_replicates"), std::to_string(l.defined_replicates));
        EXPECT_EQ(row.at("replicates_used"), std::to_string(l.replicates_used));
    }
    const auto &zero = rows[static_cast<std::size_t>(o.max_lag)];
    EXPECT_EQ(zero.at("lag"), "0");
    for (const std::string column : {"direction", "statistic", "p_value"}) EXPECT_EQ(zero.at(column), "") << column;
    EXPECT_EQ(zero.at("defined_replicates"), "0");
    EXPECT_EQ(zero.at("replicates_used"), std::to_string(o.stop_after > 0 ? 0 : o.replicates));

    const run_result js = run(d, "--format json " + common);
    ASSERT_EQ(js.status, 0) << js.err;
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out;
    EXPECT_EQ(j.order, (std::vector<std::string>{"version", "inputs", "n", "tested_length", "seed",
                                                 "kpss_statistics", "autocorrelations", "correlation",
                                                 "options", "lags"}));
    EXPECT_EQ(j["tested_length"].value, expected.tested_length);
    ASSERT_EQ(j["kpss_statistics"].items.size(), 2u);
    EXPECT_EQ(bits(j["kpss_statistics"].items[0].value), bits(expected.kpss_first));
    EXPECT_EQ(bits(j["kpss_statistics"].items[1].value), bits(expected.kpss_second));
    ASSERT_EQ(j["autocorrelations"].items.size(), 2u);
    EXPECT_EQ(bits(j["autocorrelations"].items[0].value), bits(expected.autocorrelation_first));
    EXPECT_EQ(bits(j["autocorrelations"].items[1].value), bits(expected.autocorrelation_second));
    EXPECT_EQ(bits(j["correlation"].value), bits(expected.correlation));
    EXPECT_EQ(j["version"].text, NPGC_VERSION_STRING);
    ASSERT_EQ(j["inputs"].items.size(), 2u);
    EXPECT_EQ(j["inputs"].items[0].text, first);
    EXPECT_EQ(j["inputs"].items[1].text, second);
    EXPECT_EQ(j["n"].value, std::stod(n));
    EXPECT_EQ(j["seed"].value, 9);
    EXPECT_EQ(j["options"].order, (std::vector<std::string>{"replicates", "max_lag", "epsilon",
                                                            "restart_probability", "stop_after",
                                                            "transform", "null", "conditions", "condition_lags",
                                                            "prefilter", "prefilter_lags", "random_source"}));
    EXPECT_EQ(j["options"]["transform"].text, transform_name(o.transform));
    EXPECT_EQ(j["options"]["null"].text, null);
    EXPECT_EQ(j["options"]["stop_after"].value, o.stop_after);
    const auto &lags = j["lags"].items;
    ASSERT_EQ(lags.size(), expected.lags.size());
    for (std::size_t i = 0; i < lags.size(); ++i) {
        const lag_result &l = expected.lags[i];
        EXPECT_EQ(lags[i].order, CSV_COLUMNS);
        EXPECT_EQ(lags[i]["first"].text, first);
        EXPECT_EQ(lags[i]["second"].text, second);
        EXPECT_EQ(lags[i]["n"].value, std::stod(n));
        EXPECT_EQ(lags[i]["seed"].value, 9);
        EXPECT_EQ(lags[i]["transform"].text, transform_name(o.transform));
        EXPECT_EQ(lags[i]["tested_length"].value, expected.tested_length);
        EXPECT_EQ(lags[i]["max_lag"].value, o.max_lag);
        EXPECT_EQ(bits(lags[i]["epsilon"].value), bits(o.epsilon));
        EXPECT_EQ(bits(lags[i]["restart_probability"].value), bits(o.restart_probability));
        EXPECT_EQ(lags[i]["replicates"].value, o.replicates);
        EXPECT_EQ(lags[i]["stop_after"].value, o.stop_after);
        EXPECT_EQ(lags[i]["null"].text, null);
        EXPECT_EQ(lags[i]["lag"].value, l.lag);
        if (l.lag == 0) {
            EXPECT_EQ(lags[i]["direction"].kind, json::null_value);
            EXPECT_EQ(lags[i]["statistic"].kind, json::null_value);
            EXPECT_EQ(lags[i]["p_value"].kind, json::null_value);
        } else {
            EXPECT_EQ(lags[i]["direction"].text, l.lag < 0 ? first + " -> " + second : second + " -> " + first);
            EXPECT_EQ(bits(lags[i]["statistic"].value), bits(l.statistic));
            EXPECT_EQ(bits(lags[i]["p_value"].value), bits(l.p_value));
        }
        EXPECT_EQ(lags[i]["defined_replicates"].value, l.defined_replicates);
        EXPECT_EQ(lags[i]["replicates_used"].value, l.replicates_used);
    }
}

TEST(CommandLine, CsvAndJsonReadBackToTheLibrarysNumbers) {
    const folder d;
    options o;
    o.replicates = 19;
    o.max_lag = 3;
    expect_csv_and_json_read_back(d, o, "--replicates 19 --max-lag 3");
    // Thresholds that are no short decimal read back to their bits.
    o.epsilon = 0.1 + 0.2;
    o.restart_probability = 1.0 / 3.0;
    expect_csv_and_json_read_back(d, o, "--replicates 19 --max-lag 3 --epsilon " + cli::shortest(o.epsilon) +
                                            " --restart-probability " + cli::shortest(o.restart_probability));
}

// Each transform: csv and json read back to the library's numbers for the
// series as tested, json naming the transform, the tested length and the
// KPSS statistics.
// Levels from returns: 100 exp of their running sum, written as the
// shortest decimals that read back (every value above 0).
std::string levels_of(const std::vector<double> &returns, std::size_t count) {
    std::string text;
    double level = 100.0, sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // The first line already holds the first return, so count returns give count levels; count
        // must not exceed the number of returns. Returns of 0.01 and -0.01 give about 101.005 and
        // then 100. The exponential keeps each level above 0, which log-diff needs.
        sum += returns[i];
        level = 100.0 * std::exp(sum);
        // The shortest decimals that read back are written, so values_of gives the library the
        // same doubles that the program reads from the file.
        text += cli::shortest(level) + "\n";
    }
    return text;
}

TEST(CommandLine, TransformsReadBackToTheLibrarysNumbers) {
    const folder d;
    write_file(d.at("dax-levels.txt"), levels_of(values_of(DAX), 300));
    write_file(d.at("ftse-levels.txt"), levels_of(values_of(FTSE), 300));
    for (const transform t : {transform::none, transform::diff, transform::log_diff}) {
        // A new options object on each turn, so nothing set for one transform carries over to the
        // next. The enum value here and its name in the words must stand for the same transform.
        options o;
        o.replicates = 19;
        o.max_lag = 2;
        o.transform = t;
        expect_csv_and_json_read_back(d, o, std::string("--replicates 19 --max-lag 2 --transform ") +
                                                transform_name(t),
                                      d.at("dax-levels.txt"), d.at("ftse-levels.txt"));
    }
}

// A table with decimal commas and a row with a gap: --drop-missing drops
// the row before the transform, so the numbers are those of the files
// without it.
TEST(CommandLine, TransformAfterDropMissingOnATable) {
    const folder d;
    write_file(d.at("dax-levels.txt"), levels_of(values_of(DAX), 200));
    write_file(d.at("ftse-levels.txt"), levels_of(values_of(FTSE), 200));
    const std::vector<double> x = values_of(d.at("dax-levels.txt")), y = values_of(d.at("ftse-levels.txt"));
    std::string table = "dax;ftse\n", first, second;
    const auto decimal_comma = [](double v) {
        std::string text = cli::shortest(v);
        for (char &ch : text)
            if (ch == '.') ch = ',';
        return text;
    };
    for (std::size_t i = 0; i < 200; ++i) {
        if (i == 7) table += "NA;1,5\n";
        table += decimal_comma(x[i]) + ";" + decimal_comma(y[i]) + "\n";
        first += cli::shortest(x[i]) + "\n";
        second += cli::shortest(y[i]) + "\n";
    }
    write_file(d.at("t.csv"), table);
    write_file(d.at("dax200.txt"), first);
    write_file(d.at("ftse200.txt"), second);
    for (const std::string t : {"diff", "log-diff"}) {
        const std::string common = "--seed 3 --replicates 19 --max-lag 2 --format csv --transform " + t;
        const run_result from_table =
            run(d, common + " --decimal-comma --drop-missing --columns dax,ftse " + arg(d.at("t.csv")));
        const run_result from_files = run(d, common + " " + arg(d.at("dax200.txt")) + " " + arg(d.at("ftse200.txt")));
        ASSERT_EQ(from_table.status, 0) << from_table.err;
        ASSERT_EQ(from_files.status, 0) << from_files.err;
        const auto table_rows = csv_records(from_table.out), file_rows = csv_records(from_files.out);
        ASSERT_EQ(table_rows.size(), 5u);
        ASSERT_EQ(file_rows.size(), 5u);
        for (std::size_t i = 0; i < table_rows.size(); ++i) {
            EXPECT_EQ(table_rows[i].at("n"), "200") << t;
            EXPECT_EQ(table_rows[i].at("tested_length"), "199") << t;
            EXPECT_EQ(table_rows[i].at("transform"), t);
            // Every column but the names and the direction: the same.
            for (const std::string &column : CSV_COLUMNS) {
                if (column == "first" || column == "second" || column == "direction") continue;
                EXPECT_EQ(table_rows[i].at(column), file_rows[i].at(column)) << t << " row " << i << " " << column;
            }
        }
    }
}

// The stationarity warning: one line for each series above the critical
// value, its statistic the library's to three significant digits; it
// changes neither the output nor the exit status, and --no-warnings leaves
// it out.
TEST(CommandLine, StationarityWarningNamesEachSeriesAboveTheCriticalValue) {
    const folder d;
    const std::string dax = d.at("dax-levels.txt"), ftse = d.at("ftse-levels.txt");
    write_file(dax, levels_of(values_of(DAX), 300));
    write_file(ftse, levels_of(values_of(FTSE), 300));
    const std::string files = arg(dax) + " " + arg(ftse);
    const double statistics[2] = {kpss_statistic(values_of(dax)), kpss_statistic(values_of(ftse))};
    const std::string names[2] = {dax, ftse};
    std::string want;
    for (int k = 0; k < 2; ++k) {
        if (!(statistics[k] > KPSS_CRITICAL_1_PERCENT)) continue;
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, statistics[k], std::chars_format::general, 3).ptr;
        want += "npgc: warning: " + names[k] + " may be non-stationary (KPSS level statistic " +
                std::string(text, end) +
                ", above 0.739, its 1% critical value); if these are prices or other levels, test "
                "their changes with --transform log-diff\n";
    }
    ASSERT_FALSE(want.empty()) << "the indexes' levels are far from stationary";
    for (const std::string format : {"text", "lines", "csv", "json"}) {
        const std::string common = "--seed 5 --replicates 9 --max-lag 1 --format " + format + " ";
        const run_result warned = run(d, common + files);
        const run_result quiet = run(d, common + "--no-warnings " + files);
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(without_comovement(warned.err), want) << format;
        EXPECT_EQ(quiet.err, "") << format;
        EXPECT_EQ(warned.out, quiet.out) << format;
    }
    // Their log returns are stationary enough: no warning.
    EXPECT_EQ(run(d, "--seed 5 --replicates 9 --max-lag 1 --transform log-diff " + files).err, "");
}

// --stop-after: the library's sequential p-values, and where each lag
// stopped; some lags stop early, and the text shows the column only then.
TEST(CommandLine, StopAfterGivesTheLibrarysSequentialPValues) {
    const folder d;
    options o;
    o.replicates = 199;
    o.max_lag = 3;
    o.stop_after = 3;
    expect_csv_and_json_read_back(d, o, "--replicates 199 --max-lag 3 --stop-after 3");
    // The same series, seed and options as in the helper's run, scanned again to have the
    // replicates used at each lag for the checks on the text.
    const result r = reference_scan(values_of(DAX), values_of(FTSE), 9, o);
    bool stopped_early = false;
    // Lag 0 is left out because with early stopping it reports 0 replicates used and would count
    // as an early stop. Without a lag that really stopped, the column looked for below would not
    // have to appear.
    for (const lag_result &l : r.lags) stopped_early = stopped_early || (l.lag != 0 && l.replicates_used < 199);
    EXPECT_TRUE(stopped_early);
    const std::string files = " " + arg(DAX) + " " + arg(FTSE);
    const run_result text = run(d, "--seed 9 --replicates 199 --max-lag 3 --stop-after 3" + files);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(", stop after 3\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  defined     used\n"), std::string::npos) << text.out;
    // Checks both sentences of the note in one piece. The figure follows from the run: 199
    // replicates give 1/200, which is 0.005.
    EXPECT_NE(text.out.find("\np-values are multiples of 1/(V + 1), V the defined replicates; a stopped "
                            "lag's is H / V.\nThe smallest possible is 1/(199 + 1) = 0.005.\n"),
              std::string::npos)
        << text.out;
    const std::vector<std::string> rows = lines_of(text.out);
    // Rows are found from the end of the report, so the length of the heading does not matter.
    // With 7 lags and 3 closing lines the first lag is the tenth line from the end. Another line
    // in the note would shift each row.
    for (std::size_t i = 0; i < r.lags.size(); ++i) {
        // The table, then a blank line and the note's two lines.
        const std::string &row = rows[rows.size() - 3 - r.lags.size() + i];
        if (r.lags[i].lag == 0) continue;
        const std::string used = std::to_string(r.lags[i].replicates_used);
        // The blank in front is part of the comparison; without it a row ending in 199 would also
        // match an expected 99.
        EXPECT_EQ(row.substr(row.size() - used.size() - 1), " " + used) << row;
    }
    const run_result plain = run(d, "--seed 9 --replicates 199 --max-lag 3" + files);
    EXPECT_EQ(plain.out.find("used"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("stop after"), std::string::npos) << plain.out;
    // --stop-after 0 is the option off: the same bytes in every format.
    for (const std::string format : {"text", "lines", "csv", "json"})
        EXPECT_EQ(run(d, "--seed 9 --replicates 199 --max-lag 3 --stop-after 0 --format " + format + files).out,
                  run(d, "--seed 9 --replicates 199 --max-lag 3 --format " + format + files).out)
            << format;
}

// A statistic that is undefined is an empty csv field and a json null; V
// is kept.
TEST(CommandLine, UndefinedStatisticsAreEmptyAndNull) {
    const folder d;
    std::vector<double> x = values_of(DAX), y = values_of(FTSE);
    x.resize(30);
    y.resize(30);
    std::string a, b;
    for (int i = 0; i < 30; ++i) a += cli::shortest(x[i]) + "\n", b += cli::shortest(y[i]) + "\n";
    write_file(d.at("x30.txt"), a);
    write_file(d.at("y30.txt"), b);
    const result expected = reference_scan(x, y, 1);
    ASSERT_TRUE(std::isnan(expected.lags[0].statistic));  // lag -5 has no close pair
    const run_result csv = run(d, "--seed 1 --format csv " + arg(d.at("x30.txt")) + " " + arg(d.at("y30.txt")));
    const auto rows = csv_records(csv.out);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].at("statistic"), "");
    EXPECT_EQ(rows[0].at("p_value"), "");
    EXPECT_EQ(rows[0].at("defined_replicates"), std::to_string(expected.lags[0].defined_replicates));
    const run_result js = run(d, "--seed 1 --format json " + arg(d.at("x30.txt")) + " " + arg(d.at("y30.txt")));
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j));
    EXPECT_EQ(j["lags"].items[0]["statistic"].kind, json::null_value);
    EXPECT_EQ(j["lags"].items[0]["p_value"].kind, json::null_value);
}

// Names with quotes, commas, backslashes, control characters and bytes that
// are not UTF-8 keep csv and json well formed; json keeps valid UTF-8.
TEST(Reports, NamesAreEscaped) {
    cli::report_input input;
    const std::string first = "a \"b\", c\\d\te\x01", second = "donn\xc3\xa9" "es\xff.csv";
    input.inputs = {first, second};
    input.first_name = first;
    input.second_name = second;
    input.n = 10;
    input.seed = -3;
    input.scan_options.max_lag = 1;
    result r;
    const double nan = std::nan("");
    r.lags = {{-1, 0.5, -0.25, 9}, {0, nan, nan, 0}, {1, nan, nan, 0}};
    json j;
    const std::string js = cli::format_report(cli::output_format::json, input, r);
    ASSERT_TRUE(json_reader(js).read(&j)) << js;
    EXPECT_EQ(j["inputs"].items[0].text, first);
    EXPECT_EQ(j["inputs"].items[1].text, "donn\xc3\xa9" "es\xef\xbf\xbd.csv");  // U+FFFD
    EXPECT_EQ(j["lags"].items[0]["direction"].text, first + " -> donn\xc3\xa9" "es\xef\xbf\xbd.csv");
    EXPECT_EQ(j["seed"].value, -3);
    EXPECT_EQ(j["lags"].items[0]["statistic"].text, "-0.25");
    EXPECT_EQ(j["lags"].items[0]["p_value"].text, "0.5");
    EXPECT_EQ(j["options"]["epsilon"].text, "1.0");
    EXPECT_EQ(j["lags"].items[2]["p_value"].kind, json::null_value);
    EXPECT_EQ(j["lags"].items[2]["defined_replicates"].value, 0);

    const auto rows = csv_rows(cli::format_report(cli::output_format::csv, input, r));
    ASSERT_EQ(rows.size(), 4u);
    // csv shows names as the text does: control bytes and bytes that are
    // not UTF-8 as \xNN, valid UTF-8 kept.
    const std::string first_shown = "a \"b\", c\\d\\x09e\\x01", second_shown = "donn\xc3\xa9" "es\\xff.csv";
    const std::vector<std::string> settings = {"none", "0", "1", "1", "0.05", "99", "0", "source", "", "none", "0", "lcg15"};
    std::vector<std::string> want = {first_shown, second_shown, "10", "-3"};
    want.insert(want.end(), settings.begin(), settings.end());
    std::vector<std::string> last = want;
    for (const std::string &field :
         std::vector<std::string>{"-1", first_shown + " -> " + second_shown, "-0.25", "0.5", "9", "0"})
        want.push_back(field);
    for (const std::string &field : std::vector<std::string>{"1", second_shown + " -> " + first_shown, "", "", "0", "0"})
        last.push_back(field);
    EXPECT_EQ(rows[0], CSV_COLUMNS);
    EXPECT_EQ(rows[1], want);
    EXPECT_EQ(rows[3], last);
    const std::string escape = "x\x1b[2Jy";
    input.first_name = escape;
    const std::string csv = cli::format_report(cli::output_format::csv, input, r);
    EXPECT_EQ(csv.find('\x1b'), std::string::npos) << csv;
    EXPECT_NE(csv.find("x\\x1b[2Jy -> "), std::string::npos) << csv;

    // The text shows control characters and bytes that are not UTF-8 as \xNN.
    const std::string text = cli::format_report(cli::output_format::text, input, r);
    EXPECT_NE(text.find("first:   a \"b\", c\\d\\x09e\\x01\n"), std::string::npos) << text;
    EXPECT_NE(text.find("second:  donn\xc3\xa9" "es\\xff.csv\n"), std::string::npos) << text;
    EXPECT_EQ(cli::format_report(cli::output_format::lines, input, r),
              "l=-1 p-value = 0.500000\nl=0 p-value = nan\nl=1 p-value = nan\n");
}

TEST(CommandLine, TextHasAHeadingAndATableOfLags) {
    const folder d;
    const run_result r = run(d, "--seed 42 " + arg(EGG) + " " + arg(CHICKEN));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_level_warnings(r.err), "");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 5u + 1u + 1u + 11u + 3u);
    EXPECT_EQ(lines[0], std::string("npgc ") + NPGC_VERSION_STRING);
    EXPECT_EQ(lines[1], "first:   " + EGG);
    EXPECT_EQ(lines[2], "second:  " + CHICKEN);
    EXPECT_EQ(lines[3],
              "n 54, seed 42, replicates 99, max lag 5, epsilon 1, restart probability 0.05, null source");
    const std::vector<std::string> p = lines_of(dialogue_lines(d, EGG, CHICKEN, 42));
    const result expected = reference_scan(values_of(EGG), values_of(CHICKEN), 42);
    for (int i = 0; i < 11; ++i) {
        const std::string &row = lines[7 + i];
        const lag_result &l = expected.lags[i];
        std::string want = std::to_string(l.lag) + "  ";
        if (l.lag == 0) {
            EXPECT_NE(row.find("(no test)"), std::string::npos) << row;
            continue;
        }
        EXPECT_NE(row.find(l.lag < 0 ? EGG + " -> " + CHICKEN : CHICKEN + " -> " + EGG), std::string::npos)
            << row;
        // The p-value as the dialogue prints it, and V.
        const std::string printed = p[i].substr(p[i].find("= ") + 2);
        EXPECT_NE(row.find(" " + printed + " "), std::string::npos) << row;
        EXPECT_EQ(row.substr(row.size() - 3), " 99") << row;
    }
}

// Without --seed a seed is drawn and shown, so the run can be repeated.
TEST(CommandLine, ADrawnSeedIsShownAndRepeatsTheRun) {
    const folder d;
    const std::string files = arg(EGG) + " " + arg(CHICKEN);
    const run_result js = run(d, "--format json " + files);
    ASSERT_EQ(js.status, 0);
    EXPECT_EQ(without_level_warnings(js.err), "");
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j));
    // Taken as written, not as a double, so that it goes back to the program exactly as the report
    // shows it.
    const std::string seed = j["seed"].text;
    const run_result again = run(d, "--format json --seed " + seed + " " + files);
    // The whole report is compared, the echoed seed included, so giving the seed must leave no
    // trace of its own in the output.
    EXPECT_EQ(again.out, js.out);

    const run_result text = run(d, files);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text.out, m, std::regex("seed (-?[0-9]+),")));
    EXPECT_EQ(run(d, "--seed " + m[1].str() + " " + files).out, text.out);

    // lines has no room for the seed: it goes to standard error.
    const run_result r = run(d, "--format lines " + files);
    const std::string seed_line = without_level_warnings(r.err);
    // The whole remaining stream has to be this one line. m is filled in by the match and holds
    // the seed for the run that follows.
    ASSERT_TRUE(std::regex_match(seed_line, m, std::regex("npgc: seed (-?[0-9]+)\n"))) << r.err;
    EXPECT_EQ(run(d, "--format lines --seed " + m[1].str() + " " + files).out, r.out);
    // csv has it in every row, and not on standard error.
    const run_result csv = run(d, "--format csv " + files);
    EXPECT_EQ(without_level_warnings(csv.err), "");
    const auto rows = csv_rows(csv.out);
    // Stops the case before rows[1] is read, in case the output has nothing but a header.
    ASSERT_GT(rows.size(), 1u);
    for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i][3], rows[1][3]);
    EXPECT_EQ(run(d, "--format csv --seed " + rows[1][3] + " " + files).out, csv.out);
}

TEST(CommandLine, ThreadCountsChangeNothing) {
    const folder d;
    // Neither the report nor its rows may depend on the number of threads. One thread gives the
    // reference, and the whole output is compared, so a rounding difference from adding up in
    // another order would show.
    const std::string common = "--seed 5 --format csv --replicates 9 " + arg(DAX) + " " + arg(FTSE);
    const run_result one = run(d, "--threads 1 " + common);
    ASSERT_EQ(one.status, 0);
    for (const std::string threads : {"2", "3", "7", "0"})
        EXPECT_EQ(run(d, "--threads " + threads + " " + common).out, one.out) << threads;
}

// ---- The null.

// Two AR(a) series of n values whose shocks are correlated rho at the same
// time (uniform shocks from two Park-Miller streams), as text files: the
// pair the default null's warning is about when a and rho are large.
void write_comoving(const folder &d, const std::string &first, const std::string &second, double a, double rho,
                    int n) {
    std::int64_t s = 12345, r = 987654321;
    double x = 0, y = 0;
    std::string xs, ys;
    const double other = std::sqrt(1.0 - rho * rho);
    for (int i = 0; i < n; ++i) {
        s = s * 16807 % 2147483647;
        r = r * 16807 % 2147483647;
        const double u = 2.0 * static_cast<double>(s) / 2147483647.0 - 1.0;
        const double e = 2.0 * static_cast<double>(r) / 2147483647.0 - 1.0;
        x = a * x + u;
        y = a * y + rho * u + other * e;
        xs += cli::shortest(x) + "\n";
        ys += cli::shortest(y) + "\n";
    }
    write_file(d.at(first), xs);
    write_file(d.at(second), ys);
}

std::string two_decimals(double x) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2).ptr;
    return std::string(text, end);
}

// --null in every format: the text heading, a csv column after the seed,
// json's options and every lag; each reads back to the library's numbers
// under that null, and --null source is the option's default, byte for
// byte, while --format lines stays the dialogue's.
TEST(CommandLine, TheNullIsRecordedInEveryFormat) {
    const folder d;
    for (const null_model null : {null_model::source, null_model::residual}) {
        options o;
        o.replicates = 19;
        o.max_lag = 2;
        o.null = null;
        expect_csv_and_json_read_back(d, o, std::string("--replicates 19 --max-lag 2 --null ") + null_name(null));
        const std::string words = std::string("--seed 9 --replicates 19 --max-lag 2 --null ") + null_name(null) +
                                  " " + arg(DAX) + " " + arg(FTSE);
        const run_result text = run(d, words);
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(std::string(", restart probability 0.05, null ") + null_name(null) + "\n"),
                  std::string::npos)
            << text.out;
        const run_result lines = run(d, "--format lines " + words);
        const result expected = reference_scan(values_of(DAX), values_of(FTSE), 9, o);
        std::string want;
        for (const lag_result &l : expected.lags) want += result_line(l) + "\n";
        EXPECT_EQ(lines.out, want) << null_name(null);
    }
    const std::string files = " " + arg(EGG) + " " + arg(CHICKEN);
    for (const std::string format : {"text", "lines", "csv", "json"})
        EXPECT_EQ(run(d, "--seed 4 --null source --format " + format + files).out,
                  run(d, "--seed 4 --format " + format + files).out)
            << format;
    EXPECT_EQ(run(d, "--seed 4 --null source --format lines" + files).out, dialogue_lines(d, EGG, CHICKEN, 4));
}

// Under the default null, two persistent series that move together get one
// warning with their figures (two decimals) in every format; --no-warnings
// leaves it out, neither changes the output, and there is none under --null
// residual or for a pair the library's rule does not flag.
TEST(CommandLine, PersistentSeriesThatMoveTogetherAreWarnedOfUnderTheDefaultNull) {
    const folder d;
    write_comoving(d, "x.txt", "y.txt", 0.95, 0.8, 400);
    write_comoving(d, "u.txt", "v.txt", 0.0, 0.0, 400);
    const std::vector<double> x = values_of(d.at("x.txt")), y = values_of(d.at("y.txt"));
    options one_lag;
    one_lag.replicates = 1;
    one_lag.max_lag = 1;
    const result figures = scan(x, y, 1, one_lag);
    ASSERT_TRUE(source_null_may_mislead(figures.autocorrelation_first, figures.autocorrelation_second,
                                        figures.correlation, figures.tested_length));
    const result calm = scan(values_of(d.at("u.txt")), values_of(d.at("v.txt")), 1, one_lag);
    ASSERT_FALSE(source_null_may_mislead(calm.autocorrelation_first, calm.autocorrelation_second, calm.correlation,
                                         calm.tested_length));
    const std::string want = "npgc: warning: " + d.at("x.txt") + " and " + d.at("y.txt") +
                             " are persistent and move together at the same time (autocorrelations " +
                             two_decimals(figures.autocorrelation_first) + " and " +
                             two_decimals(figures.autocorrelation_second) + ", same-time correlation " +
                             two_decimals(figures.correlation) +
                             "); the default null may find causality that is not there: give --null residual\n";
    const std::string files = " " + arg(d.at("x.txt")) + " " + arg(d.at("y.txt"));
    for (const std::string format : {"text", "lines", "csv", "json"}) {
        const std::string common = "--seed 5 --replicates 9 --max-lag 1 --format " + format;
        const run_result warned = run(d, common + files);
        const run_result quiet = run(d, common + " --no-warnings" + files);
        ASSERT_EQ(warned.status, 0) << warned.err;
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(without_level_warnings(warned.err), want) << format;
        EXPECT_EQ(quiet.err, "") << format;
        EXPECT_EQ(warned.out, quiet.out) << format;
        EXPECT_EQ(without_level_warnings(run(d, common + " --null residual" + files).err), "") << format;
        EXPECT_EQ(without_level_warnings(run(d, common + " " + arg(d.at("u.txt")) + " " + arg(d.at("v.txt"))).err), "")
            << format;
    }
}

// The warnings of the null, written from a result: the figures of the
// default null's warning, the lags without a null named together, the
// series named as files or as a table's columns (by name, or "column N"
// without a header), and nothing under --no-warnings.
TEST(Warnings, TheNullsWarningsNameTheSeriesAndTheLags) {
    struct warning_case {
        const char *what;
        bool table;
        std::vector<std::string> inputs;
        null_model null;
        std::vector<bool> has_null;  // lags -2..2
        std::string want;
    };
    const std::string comoving = " are persistent and move together at the same time (autocorrelations 0.91 and "
                                 "0.88, same-time correlation -0.62); the default null may find causality that is "
                                 "not there: give --null residual\n";
    const std::string why = " the residual null's regression on the target had no fit, so ";
    const std::vector<bool> all = {true, true, true, true, true};
    const warning_case cases[] = {
        {"files", false, {"a.txt", "b.txt"}, null_model::source, all, "npgc: warning: a.txt and b.txt" + comoving},
        {"standard input", false, {"-", "b.txt"}, null_model::source, all,
         "npgc: warning: standard input and b.txt" + comoving},
        {"named columns", true, {"t.csv", "egg", "chicken"}, null_model::source, all,
         "npgc: warning: t.csv column egg and column chicken" + comoving},
        {"numbered columns", true, {"t.csv", "column 2", "column 3"}, null_model::source, all,
         "npgc: warning: t.csv column 2 and column 3" + comoving},
        {"one of each", true, {"t.csv", "egg", "column 3"}, null_model::source, all,
         "npgc: warning: t.csv column egg and column 3" + comoving},
        {"residual: no comovement warning", false, {"a.txt", "b.txt"}, null_model::residual, all, ""},
        {"one lag without a null", false, {"a.txt", "b.txt"}, null_model::residual, {true, true, true, true, false},
         "npgc: warning: at lag 2 of a.txt and b.txt" + why + "the lag has no p-value\n"},
        {"two lags", true, {"t.csv", "x", "y"}, null_model::residual, {false, true, true, true, false},
         "npgc: warning: at lags -2 and 2 of t.csv column x and column y" + why + "these lags have no p-value\n"},
        {"three lags", false, {"a.txt", "b.txt"}, null_model::residual, {false, false, true, true, false},
         "npgc: warning: at lags -2, -1 and 2 of a.txt and b.txt" + why + "these lags have no p-value\n"},
    };
    for (const warning_case &c : cases) {
        cli::command command;
        command.table = c.table;
        named_pair pair;
        pair.first = c.inputs[c.table ? 1 : 0];
        pair.second = c.inputs[c.table ? 2 : 1];
        // "column 3" is a column of a table without a header.
        const auto header_name = [](const std::string &text, long long number) {
            if (text.rfind("column ", 0) == 0)
                return cli::column_name{cli::column_name::origin::number, "", std::stoll(text.substr(7))};
            return cli::column_name{cli::column_name::origin::header, text, number};
        };
        const cli::pair_words words =
            c.table ? cli::table_pair_words(c.inputs[0], header_name(pair.first, 1), header_name(pair.second, 2))
                    : cli::file_pair_words(pair.first, pair.second);
        options o;
        o.null = c.null;
        result r;
        r.null = c.null;
        r.tested_length = 500;
        r.autocorrelation_first = 0.9149;
        r.autocorrelation_second = 0.8751;
        r.correlation = -0.6249;
        ASSERT_TRUE(source_null_may_mislead(r.autocorrelation_first, r.autocorrelation_second, r.correlation, 500));
        for (int lag = -2; lag <= 2; ++lag) {
            lag_result l{lag, 0.5, 0.1, 9, 9};
            l.has_null = c.has_null[static_cast<std::size_t>(lag + 2)];
            r.lags.push_back(l);
        }
        for (const bool warnings : {true, false}) {
            command.warnings = warnings;
            std::FILE *err = scratch_stream();
            ASSERT_NE(err, nullptr);
            // The library's notices on the result, worded as the run words them.
            const std::vector<notice> notices =
                detail::study_notices(std::span<const named_pair>(&pair, 1), std::span<const result>(&r, 1), o,
                                      std::nullopt, 0);
            cli::warn_of_notices(err, command, notices, {words});
            std::rewind(err);
            std::string written;
            for (int ch; (ch = std::fgetc(err)) != EOF;) written.push_back(static_cast<char>(ch));
            std::fclose(err);
            EXPECT_EQ(written, warnings ? c.want : "") << c.what;
        }
    }
}

// ---- Inputs.

TEST(CommandLine, StandardInputForEitherFile) {
    const folder d;
    // One reference for the whole case: whichever of the two series comes through standard input,
    // the result lines must be the same.
    const std::string want = dialogue_lines(d, EGG, CHICKEN, 3);
    EXPECT_EQ(run(d, "--seed 3 --format lines - " + arg(CHICKEN), read_file(EGG)).out, want);
    EXPECT_EQ(run(d, "--seed 3 --format lines " + arg(EGG) + " -", read_file(CHICKEN)).out, want);
    // A file named "-x" after --.
    write_file(d.at("-x"), read_file(EGG));
    const run_result dashed = run(d, "--seed 3 --format lines -- " + arg(d.at("-x")) + " " + arg(CHICKEN));
    EXPECT_EQ(dashed.out, want);
}

// --one-series takes a file that looks like a table as the dialogue does:
// row by row.
TEST(CommandLine, OneSeriesReadsATableRowByRow) {
    const folder d;
    std::string pairs;
    const std::vector<double> egg = values_of(EGG), chicken = values_of(CHICKEN);
    for (std::size_t i = 0; i < egg.size(); ++i)
        pairs += cli::shortest(egg[i]) + "\t" + cli::shortest(chicken[i]) + "\n";
    write_file(d.at("pairs.txt"), pairs);
    write_file(d.at("copy.txt"), pairs);  // the same file twice is refused
    const std::string both = arg(d.at("pairs.txt")) + " " + arg(d.at("copy.txt"));
    const run_result r = run(d, "--seed 2 --format lines --one-series " + both);
    EXPECT_EQ(r.status, 0) << r.err;
    // The dialogue is given one name twice while the command needs a copy under another name. The
    // contents are the same, so the numbers must be too.
    EXPECT_EQ(r.out, dialogue_lines(d, d.at("pairs.txt"), d.at("pairs.txt"), 2));
    const run_result js = run(d, "--seed 2 --format json --one-series " + both);
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j));
    // 54 rows of two numbers, read one after the other as a single series.
    EXPECT_EQ(j["n"].value, 108);
}

TEST(CommandLine, OutputThatCannotBeWrittenExitsOne) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full here";
#else
    if (!have_full_device()) GTEST_SKIP() << "no /dev/full here";
    const folder d;
    for (const std::string format : {"text", "lines", "csv", "json"}) {
        // Writing to this device always fails for want of space, so the program must notice a
        // failed write in each format and report it with status 1. The message ends in the
        // system's own words for the error.
        const run_result r =
            run(d, "--seed 1 --format " + format + " " + arg(EGG) + " " + arg(CHICKEN), "", "> /dev/full");
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_EQ(without_level_warnings(r.err), "npgc: standard output: No space left on device\n") << format;
    }
    const run_result help = run(d, "--help", "", "> /dev/full");
    EXPECT_EQ(help.status, 1);
    // The shell closes standard output before the program starts, so the very first write meets an
    // invalid descriptor. Even the short version line must not end with status 0 when nobody
    // received it.
    const run_result closed = run(d, "--version", "", ">&-");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(without_level_warnings(closed.err), "npgc: standard output: Bad file descriptor\n");
#endif
}

// ---- Tables through the built program: the two columns give exactly the
// run of the two files that hold them.

// The example series as the columns egg and chicken of a table, after a
// first column of years; how each cell is written is up to cell.
std::string egg_chicken_table(const std::string &separator, const std::string &line_end,
                              bool header,
                              std::string (*cell)(const std::string &, int column) = nullptr) {
    const std::vector<double> egg = values_of(EGG), chicken = values_of(CHICKEN);
    // Each cell goes through this step, the header's included, and cell is told the column: 0 for
    // the year, 1 for egg, 2 for chicken. Without a function the text is used as it is.
    const auto written = [cell](const std::string &text, int column) {
        return cell == nullptr ? text : cell(text, column);
    };
    std::string t = header ? written("year", 0) + separator + written("egg", 1) + separator +
                                 written("chicken", 2) + line_end
                           : "";
    // The years count up from 1930, so with a header the row for 1930 + i is on line i + 2. The
    // case on dropped rows relies on that to find its lines.
    for (std::size_t i = 0; i < egg.size(); ++i)
        t += written(std::to_string(1930 + i), 0) + separator + written(cli::shortest(egg[i]), 1) +
             separator + written(cli::shortest(chicken[i]), 2) + line_end;
    return t;
}

// Every cell in double quotes, with a doubled quote and a delimiter in the
// first column's.
std::string quoted_cell(const std::string &text, int column) {
    // The first column becomes \"1930 \"\"AD\"\", a year\", a field with a comma and doubled
    // quotes inside. A reader that split at each comma would count one column too many and take
    // the wrong ones.
    return column == 0 ? "\"" + text + " \"\"AD\"\", a year\"" : "\"" + text + "\"";
}

// The egg figures with a decimal comma, and dates in the first column.
std::string decimal_comma_cell(const std::string &text, int column) {
    if (column == 0) return text == "year" ? "date" : text + "-12-31";
    // Adds a decimal part of zero to a whole number, 3255 becoming 3255,0, so the values stay
    // those of the example file. It works because the egg figures are whole; with a decimal point
    // in them the result would be no number.
    if (column == 1 && text != "egg") return text + ",0";
    return text;
}

TEST(CommandLine, TablesGiveTheRunOfTheirColumns) {
    const folder d;
    const std::string want = dialogue_lines(d, EGG, CHICKEN, 42);
    struct table_case {
        std::string name, content, arguments;
    };
    const std::vector<table_case> cases = {
        {"comma, header, names", egg_chicken_table(",", "\n", true), "--columns egg,chicken"},
        {"comma, header, numbers", egg_chicken_table(",", "\n", true), "--columns 2,3"},
        {"comma, no header", egg_chicken_table(",", "\n", false), "--columns 2,3"},
        {"semicolon", egg_chicken_table(";", "\n", true), "--columns egg,chicken"},
        {"tab", egg_chicken_table("\t", "\n", true), "--columns egg,chicken"},
        {"CR LF", egg_chicken_table(",", "\r\n", true), "--columns egg,chicken"},
        {"CR", egg_chicken_table(";", "\r", true), "--columns 2,3"},
        {"runs of blanks", egg_chicken_table("   ", "\n", true), "--columns egg,chicken"},
        {"given delimiter", egg_chicken_table("|", "\n", true),
         "--columns egg,chicken --delimiter " + arg("|")},
        {"tab given by name", egg_chicken_table("\t", "\n", false), "--columns 2,3 --delimiter tab"},
        {"header forced", egg_chicken_table(",", "\n", false).insert(0, "1,2,3\n"),
         "--columns 2,3 --header"},
        {"UTF-8 mark", "\xef\xbb\xbf" + egg_chicken_table(",", "\n", true), "--columns egg,chicken"},
        {"blank lines skipped", egg_chicken_table(",", "\n\n", true) + "\n \n", "--columns egg,chicken"},
        {"every cell quoted", egg_chicken_table(",", "\r\n", true, quoted_cell), "--columns egg,chicken"},
        {"quoted cells by number", egg_chicken_table(";", "\n", true, quoted_cell), "--columns 2,3"},
        {"decimal comma and dates", egg_chicken_table(";", "\n", true, decimal_comma_cell),
         "--columns egg,chicken --decimal-comma"},
        {"decimal comma with tabs", egg_chicken_table("\t", "\n", false, decimal_comma_cell),
         "--decimal-comma --columns 2,3"},
        {"from standard input", "", "--columns egg,chicken -"},
    };
    for (const table_case &c : cases) {
        const bool piped = c.content.empty();
        if (!piped) write_file(d.at("t.csv"), c.content);
        const std::string input = piped ? egg_chicken_table(",", "\n", true) : "";
        const run_result r =
            run(d, "--seed 42 --format lines " + c.arguments + (piped ? "" : " " + arg(d.at("t.csv"))), input);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(without_level_warnings(r.err), "") << c.name;
        EXPECT_EQ(r.out, want) << c.name;
    }
    // The report names the table and its columns.
    write_file(d.at("t.csv"), egg_chicken_table(",", "\n", true));
    const run_result js = run(d, "--seed 42 --format json --columns chicken,2 " + arg(d.at("t.csv")));
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out << js.err;
    ASSERT_EQ(j["inputs"].items.size(), 3u);
    EXPECT_EQ(j["inputs"].items[0].text, d.at("t.csv"));
    EXPECT_EQ(j["inputs"].items[1].text, "chicken");
    EXPECT_EQ(j["inputs"].items[2].text, "egg");
    EXPECT_EQ(j["lags"].items[0]["direction"].text, "chicken -> egg");
    EXPECT_EQ(j["lags"].items[10]["direction"].text, "egg -> chicken");
    const run_result text = run(d, "--seed 42 --columns 2,3 " + arg(d.at("t.csv")));
    EXPECT_NE(text.out.find("table:   " + d.at("t.csv") + ", columns egg and chicken\n"), std::string::npos)
        << text.out;
    write_file(d.at("n.csv"), egg_chicken_table(",", "\n", false));
    const run_result unnamed = run(d, "--seed 42 --format csv --columns 2,3 " + arg(d.at("n.csv")));
    EXPECT_EQ(csv_records(unnamed.out)[0].at("direction"), "column 2 -> column 3");
}

// ---- The table reader in process: what it reads, and where it says a
// fault is.

struct table_read {
    // What a read gave: ok is the value returned, data is of use when it is true, and message is
    // the refusal when it is false.
    bool ok = false;
    cli::table_data data;
    std::string message;
};

table_read read_table_text(const std::string &text, const std::string &a, const std::string &b,
                           cli::table_request request = {}) {
    // The request is a copy, and the columns are filled in here. A case therefore sets the
    // delimiter and the rules in its request and gives the two columns separately.
    request.columns[0] = a;
    request.columns[1] = b;
    table_read r;
    std::FILE *f = scratch_stream();
    // A function that returns a value cannot use gtest's ASSERT macros, which return nothing, so
    // the check is an EXPECT.
    EXPECT_NE(f, nullptr);
    // Written by length, not as a C string, so the zero bytes of the UTF-16 case reach the reader.
    std::fwrite(text.data(), 1, text.size(), f);
    // C requires a flush or a repositioning between writing a stream and reading it; this also
    // goes back to the first byte.
    std::rewind(f);
    r.ok = cli::read_table(f, request, SERIES_LENGTH_MAX, &r.data, &r.message);
    std::fclose(f);
    return r;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// read_columns on a table's text: true with *t filled, or false with the
// reason in *message.
bool read_columns_text(const std::string &text, const std::vector<std::string> &wanted, cli::table *t,
                       std::string *message, cli::table_request request = {}) {
    std::FILE *f = scratch_stream();
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    const bool ok = cli::read_columns(f, request, wanted, 0, t, message);
    std::fclose(f);
    return ok;
}

// A table of k named columns and n rows of numbers.
std::string wide_table(int k, int n) {
    std::string text;
    for (int j = 0; j < k; ++j) text += (j ? "," : "") + std::string("c") + std::to_string(j + 1);
    text += "\n";
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) text += (j ? "," : "") + std::to_string(i * 7 % 101 + j) + ".5";
        text += "\n";
    }
    return text;
}

TEST(TableReader, HoldsEachColumnOnceWhateverThePairs) {
    // k columns of n rows are (k + 1) n numbers (the values and the line of
    // each row) and a small part for each column: linear in k, where the
    // pairs of k columns are k (k - 1) / 2.
    constexpr int N = 2000;
    for (const int k : {2, 10, 40}) {
        cli::table t;
        std::string message;
        ASSERT_TRUE(read_columns_text(wide_table(k, N), {}, &t, &message)) << message;
        ASSERT_EQ(t.columns.size(), static_cast<std::size_t>(k));
        ASSERT_EQ(t.lines.size(), static_cast<std::size_t>(N));
        const std::size_t numbers = static_cast<std::size_t>(k + 1) * N * sizeof(double);
        EXPECT_GE(cli::bytes_held(t), numbers) << k;
        EXPECT_LE(cli::bytes_held(t), numbers + static_cast<std::size_t>(k) * 512 + 1024) << k;
    }
    // Two columns asked for of forty: only those two are held.
    cli::table two;
    std::string message;
    ASSERT_TRUE(read_columns_text(wide_table(40, N), {"c3", "17"}, &two, &message)) << message;
    ASSERT_EQ(two.columns.size(), 2u);
    EXPECT_LE(cli::bytes_held(two), 3u * N * sizeof(double) + 2 * 512 + 1024);
    EXPECT_EQ(two.columns[1].name.label(), "c17");
    EXPECT_EQ(two.columns[0].values[1], 9.5);  // row 2 of column 3: 7 + 2, and .5
}

TEST(TableReader, NamesRecordWhereTheyCameFrom) {
    // A header cell that reads like a column number stays a header's name.
    cli::table t;
    std::string message;
    ASSERT_TRUE(read_columns_text("column a,b,\n1,2,3\n4,5,6\n", {}, &t, &message)) << message;
    ASSERT_EQ(t.columns.size(), 3u);
    EXPECT_EQ(t.columns[0].name.subject(), "column column a");
    EXPECT_EQ(t.columns[0].name.label(), "column a");
    EXPECT_EQ(t.columns[0].name.place(), "column a");
    // An empty header cell: a header's name, empty, shown by its number.
    EXPECT_EQ(t.columns[2].name.from, cli::column_name::origin::header);
    EXPECT_EQ(t.columns[2].name.text, "");
    EXPECT_EQ(t.columns[2].name.label(), "column 3");
    EXPECT_EQ(t.columns[2].name.place(), "3");
    // Without a header, a column is its number.
    cli::table bare;
    ASSERT_TRUE(read_columns_text("1,2\n3,4\n", {}, &bare, &message)) << message;
    EXPECT_EQ(bare.columns[1].name.from, cli::column_name::origin::number);
    EXPECT_EQ(bare.columns[1].name.subject(), "column 2");
    const cli::column_name file{cli::column_name::origin::file, "-", 0};
    EXPECT_EQ(file.subject(), "standard input");
    EXPECT_EQ(file.label(), "-");
}

TEST(TableReader, OneHeaderRuleForEveryColumnTaken) {
    struct header_case {
        const char *name, *text;
        bool header;
    };
    const header_case cases[] = {
        {"names over numbers", "a,b\n1,2\n3,4\n", true},
        {"names over an empty first row", "date,a,b\n2020-01-01,,\n2020-01-02,1,2\n", true},
        {"names over decimal commas", "a;b\n1,5;2,5\n3,5;4,5\n", true},
        {"a header alone", "a,b\n", true},
        {"dates over dates, numbers over numbers", "2020-01-01,1\n2020-01-02,2\n", false},
        {"years over prices", "2019,2020\n6.5,7.4\n2.7,6.6\n", false},
        {"words over words", "x,y\nlow,high\nhigh,low\n", false},
    };
    for (const header_case &c : cases) {
        cli::table t;
        std::string message;
        ASSERT_TRUE(read_columns_text(c.text, {}, &t, &message)) << c.name << ": " << message;
        EXPECT_EQ(t.header, c.header) << c.name;
    }
    cli::table years;
    std::string message;
    ASSERT_TRUE(read_columns_text("2019,2020\n6.5,7.4\n2.7,6.6\n", {}, &years, &message));
    EXPECT_TRUE(years.line_1_looks_like_a_header);
}

TEST(TableReader, FindsConstantAndEmptyColumnsWhenRead) {
    cli::table t;
    std::string message;
    ASSERT_TRUE(read_columns_text("a,b,c\n1,5,\n2,5,NA\n3,5,\n", {}, &t, &message)) << message;
    EXPECT_FALSE(t.columns[0].constant);
    EXPECT_TRUE(t.columns[1].constant);
    EXPECT_EQ(t.columns[2].first_value_row, -1);  // no value at all
    EXPECT_EQ(t.columns[2].missing_row, 0);
}

// Two series equal value by value, NaN equal to NaN.
bool same_values(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

cli::table_request with(char delimiter, bool decimal_comma = false,
                        cli::header_rule header = cli::header_rule::automatic, bool drop = false) {
    // Builds a request by position, so the case tables can state it in one expression. The columns
    // are left for read_table_text to fill in.
    cli::table_request r;
    r.delimiter = delimiter;
    r.decimal_comma = decimal_comma;
    r.header = header;
    r.drop_missing = drop;
    return r;
}

TEST(TableReader, ReadsTheTwoColumnsOnly) {
    struct case_t {
        std::string name, text, a, b;
        cli::table_request request;
        std::vector<double> first, second;
        std::string first_name, second_name;
    };
    const std::vector<case_t> cases = {
        {"dates are never parsed", "date,x,y\n2020-01-31,1,2\nnot a date,3,4\n", "x", "y", {},
         {1, 3}, {2, 4}, "x", "y"},
        {"quotes, doubled quotes, a quoted delimiter and line end",
         "\"a \"\"b\"\"\",\"x\",y\n\"1,\n5\",\"-1.5\",2\n7,\" 3 \",\"4e1\"\n", "2", "3", {},
         {-1.5, 3}, {2, 40}, "x", "y"},
        {"a quoted name", "\"my x\";\"my y\"\n1;2\n3;4\n", "my x", "my y", {}, {1, 3}, {2, 4},
         "my x", "my y"},
        {"blanks around cells and names", " x , y \n 1 ,  2\n3,4 \n", "x", "y", {}, {1, 3}, {2, 4},
         "x", "y"},
        {"columns in either order", "a,b,c\n1,2,3\n4,5,6\n", "c", "1", {}, {3, 6}, {1, 4}, "c", "a"},
        {"numbers in the first line: no header", "1,2\n3,4\n", "1", "2", {}, {1, 3}, {2, 4},
         "column 1", "column 2"},
        {"a missing cell in the first line is no header", "NA,2\n3,4\n", "1", "2",
         with(cli::DETECT_DELIMITER, false, cli::header_rule::automatic, true), {NaN, 3}, {2, 4},
         "column 1", "column 2"},
        {"--no-header", "1,2\n3,4\n", "1", "2", with(cli::DETECT_DELIMITER, false, cli::header_rule::absent),
         {1, 3}, {2, 4}, "column 1", "column 2"},
        {"decimal comma, semicolons", "x;y\n3,5;-1,25\n1e3;,5\n", "x", "y", with(cli::DETECT_DELIMITER, true),
         {3.5, 1000}, {-1.25, 0.5}, "x", "y"},
        {"decimal comma: commas outnumber semicolons in line 1", "1,5;2,5;3,5;4,5\n1;2;3;4\n", "1", "4",
         with(cli::DETECT_DELIMITER, true), {1.5, 1}, {4.5, 4}, "column 1", "column 4"},
        {"decimal comma with tabs", "1,5\t2\n3\t4,25\n", "1", "2", with(cli::DETECT_DELIMITER, true),
         {1.5, 3}, {2, 4.25}, "column 1", "column 2"},
        {"tab wins a tie", "a\tb;c\n1\t2\n", "1", "2", {}, {1}, {2}, "a", "b;c"},
        {"semicolon beats comma on a tie", "a;b,c\n1;2\n", "1", "2", {}, {1}, {2}, "a", "b,c"},
        {"delimiters inside quotes do not count", "\"a,b,c\";d\n1;2\n", "1", "2", {}, {1}, {2},
         "a,b,c", "d"},
        {"runs of blanks", "  x     y\n 1   2 \n3\t4\n", "x", "y", {}, {1, 3}, {2, 4}, "x", "y"},
        {"rows with a missing cell kept as NaN", "x,y\n1,2\n,3\n4,NA\n5,6\n-,-\n", "x", "y",
         with(cli::DETECT_DELIMITER, false, cli::header_rule::automatic, true), {1, NaN, 4, 5, NaN},
         {2, 3, NaN, 6, NaN}, "x", "y"},
        {"a short row under --drop-missing", "x,y,z\n1,2,3\n4\n5,6,7\n", "x", "y",
         with(cli::DETECT_DELIMITER, false, cli::header_rule::automatic, true), {1, 4, 5}, {2, NaN, 6}, "x", "y"},
        {"no line end at the end", "x,y\n1,2", "x", "y", {}, {1}, {2}, "x", "y"},
        {"an empty header cell is named by its number", ",y\n1,2\n", "1", "y", {}, {1}, {2},
         "column 1", "y"},
        {"blank lines before the header", "\n \r\n\t\nx;y\n1;2\n", "x", "y", {}, {1}, {2}, "x", "y"},
        {"a mark and a blank line before the header", "\xef\xbb\xbf\nx;y\n1;2\n", "x", "y", {}, {1}, {2},
         "x", "y"},
        {"a stray quote in a header name", "x,y 5\",z\n1,2,3\n", "1", "3", {}, {1}, {3}, "x", "z"},
        {"a quote after a letter", "id\";x;y\n1;2;3\n", "x", "y", {}, {2}, {3}, "x", "y"},
        {"a stray quote, and lines past the line limit in all",
         "a,b\" c,d\n" + repeated("1," + std::string(400000, 'b') + ",3", 3), "1", "3", {},
         {1, 1, 1}, {3, 3, 3}, "a", "d"},
        {"a mark, then a quoted header", "\xef\xbb\xbf\"x\",\"y\"\n1,2\n", "x", "y", {}, {1}, {2}, "x", "y"},
        {"a quoted header with a doubled quote and a delimiter", "\"a \"\"q\"\"; b\";c\n1;2\n", "1", "2", {},
         {1}, {2}, "a \"q\"; b", "c"},
        {"empty cells after the last column", "x,y\n1,2,\n3,4, ,\n", "x", "y", {}, {1, 3}, {2, 4}, "x", "y"},
        {"row names first, columns by number", "\"x\",\"y\"\n\"r1\",0.5,7\n\"r2\",1.5,8\n", "2", "3", {},
         {0.5, 1.5}, {7, 8}, "x", "y"},
        {"row names chosen by number", "x,y\n\"1\",0.5,7\n\"2\",1.5,8\n", "3", "1",
         with(cli::DETECT_DELIMITER, false, cli::header_rule::present), {7, 8}, {1, 2}, "y", "column 1"},
        {"column numbers with leading zeros", "a,b\n1,2\n", "0001", "02", {}, {1}, {2}, "a", "b"},
    };
    for (const case_t &c : cases) {
        const table_read r = read_table_text(c.text, c.a, c.b, c.request);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_TRUE(same_values(r.data.series[0], c.first)) << c.name;
        EXPECT_TRUE(same_values(r.data.series[1], c.second)) << c.name;
        EXPECT_EQ(r.data.lines.size(), c.first.size()) << c.name;
        EXPECT_EQ(r.data.names[0], c.first_name) << c.name;
        EXPECT_EQ(r.data.names[1], c.second_name) << c.name;
    }
    // The rows with a missing cell, each on its line, are the pair's to drop.
    const table_read dropped = read_table_text("x,y\n1,2\n,3\n4,NA\n5,6\n", "x", "y",
                                               with(cli::DETECT_DELIMITER, false, cli::header_rule::automatic, true));
    EXPECT_EQ(dropped.data.lines, (std::vector<long long>{2, 3, 4, 5}));
    const named_column columns[2] = {{"x", dropped.data.series[0], "", -1}, {"y", dropped.data.series[1], "", -1}};
    const column_pairs made = pairs_of_columns(columns, 0, true);
    ASSERT_EQ(made.pairs.size(), 1u);
    EXPECT_EQ(std::vector<double>(made.pairs[0].x.begin(), made.pairs[0].x.end()), (std::vector<double>{1, 5}));
    EXPECT_EQ(std::vector<double>(made.pairs[0].y.begin(), made.pairs[0].y.end()), (std::vector<double>{2, 6}));
    ASSERT_EQ(made.notices.size(), 1u);
    EXPECT_EQ(made.notices[0].dropped, 2);
    EXPECT_EQ(dropped.data.lines[static_cast<std::size_t>(made.notices[0].row)], 3);
}

// A line 1 read as data that looks like a header all the same: its chosen
// cells integers and none below, or the reverse; never under --header,
// --no-header or a header found.
TEST(TableReader, ALine1OfIntegersAboveOtherNumbersIsFlagged) {
    struct case_t {
        std::string name, text, a, b;
        cli::table_request request;
        bool flagged;
    };
    const std::vector<case_t> cases = {
        {"years above decimals", "2019,2020\n1.5,2.5\n3.5,4.5\n", "1", "2", {}, true},
        {"decimals above integers", "1.5,2.5\n3,4\n5,-6\n", "1", "2", {}, true},
        {"integers throughout", "1,2\n3,4\n5,6\n", "1", "2", {}, false},
        {"decimals throughout", "1.5,2.5\n3.5,4.5\n", "1", "2", {}, false},
        {"one integer below", "2019,2020\n1.5,2.5\n3,4.5\n", "1", "2", {}, false},
        {"only the chosen cells count", "2019,2020,7\n1.5,2.5,8\n", "1", "2", {}, true},
        {"a header found", "x,y\n1.5,2.5\n", "1", "2", {}, false},
        {"--no-header", "2019,2020\n1.5,2.5\n", "1", "2",
         with(cli::DETECT_DELIMITER, false, cli::header_rule::absent), false},
        {"line 1 alone", "2019,2020\n", "1", "2", {}, false},
    };
    for (const case_t &c : cases) {
        const table_read r = read_table_text(c.text, c.a, c.b, c.request);
        // A flagged table is still read in full; the flag is a hint for the caller and no refusal.
        ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_EQ(r.data.line_1_looks_like_a_header, c.flagged) << c.name;
    }
}

TEST(TableReader, RefusesWithTheLineAndColumn) {
    struct case_t {
        std::string name, text, a, b;
        cli::table_request request;
        std::string message;
    };
    const std::string drop = "; give --drop-missing to drop the rows with a missing cell";
    std::vector<case_t> cases = {
        {"empty cell", "x,y\n1,2\n3,\n", "x", "y", {}, "line 3, column y: empty cell" + drop},
        {"blank cell", "x,y\n1,2\n  ,4\n", "x", "y", {}, "line 3, column x: empty cell" + drop},
        {"quoted empty cell", "x,y\n\"\",2\n", "x", "y", {}, "line 2, column x: empty cell" + drop},
        {"a short row", "x,y,z\n1,2,3\n4,5\n", "x", "z", {},
         "line 3, column z: no cell (the line has 2 columns)" + drop},
        {"without a header the column is a number", "1,2\n3,NA\n", "1", "2", {},
         "line 2, column 2: missing value 'NA'" + drop},
        {"not a number", "x,y\n1,2\n3,abc\n", "x", "y", {}, "line 3, column y: 'abc' is not a number"},
        {"a decimal comma without the option", "x;y\n1,5;2\n", "x", "y", {},
         "line 2, column x: '1,5' is not a number (for a decimal comma, give --decimal-comma)"},
        {"a thousands separator splits a row", "x,y\n1,2\n85.55,1,023.29\n", "x", "y", {},
         "line 3 has 3 cells, more than the header's 2 (thousands separators are not read: write "
         "1234.5, not 1,234.5)"},
        {"a row longer than line 1, no header", "1,2\n3,4,5\n", "1", "2", {},
         "line 2 has 3 cells, more than line 1's 2"},
        {"a longer row, semicolons", "x;y\n1;2\n1;2;300\n", "x", "y", {}, "line 3 has 3 cells, more than the header's 2"},
        {"a longer row among empty cells", "x,y\n1,2,,4,\n", "x", "y", {}, "line 2 has 4 cells, more than the header's 2"},
        {"row names first, columns by name", "x,y\nr1,1,2\nr2,3,4\n", "x", "y", {},
         "line 2 has one cell more than the header on line 1: its first column looks like row names, "
         "as R's write.table writes them; give --columns by number, counting the row names as column 1"},
        {"one row longer than the header, not every row", "x,y\nr1,1,2\n3,4\n", "x", "y", {},
         "line 2 has 3 cells, more than the header's 2"},
        {"row names, then a longer row", "x,y\nr,1,2\nr,1,2,3\n", "2", "3", {},
         "line 3 has 4 cells, more than the header's 2 and a row name"},
        {"a quoted number with thousands separators", "x,y\n\"1,234.5\",2\n", "x", "y", {},
         "line 2, column x: '1,234.5' is not a number (thousands separators are not read: write "
         "1234.5, not 1,234.5)"},
        {"a long name is cut in an error line", "x," + std::string(100, 'n') + "\n1,a\n", "1", "2", {},
         "line 2, column " + std::string(77, 'n') + "...: 'a' is not a number"},
        {"a long name is cut before a UTF-8 character", "x," + std::string(76, 'n') + "\xc3\xa9\n1,a\n", "1", "2", {},
         "line 2, column " + std::string(76, 'n') + "...: 'a' is not a number"},
        {"a point under --decimal-comma", "x;y\n1.234,5;2\n", "x", "y", with(cli::DETECT_DELIMITER, true),
         "line 2, column x: '1.234,5' is not a number (with --decimal-comma a point is not read: no "
         "thousands separators)"},
        {"an infinity", "x,y\n1,inf\n", "x", "y", {},
         "line 2, column y: 'inf' is not a number (infinities are not read)"},
        {"a date", "d,y\n2020-01-31,1\n", "d", "y", {},
         "line 2, column d: '2020-01-31' is not a number (a date; choose the column of values)"},
        {"too large", "x,y\n1,-1e999\n", "x", "y", {}, "line 2, column y: '-1e999' is too large for a double"},
        {"the header is counted with its line ends", "x,\"a\nb\"\n\r\n1,2\nq,3\n", "1", "2", {},
         "line 5, column x: 'q' is not a number"},
        {"unknown name", "year,egg,chicken\n1,2,3\n", "eggs", "chicken", {},
         "line 1 names no column 'eggs' (its columns: year, egg, chicken)"},
        {"a name given twice", "x,x,y\n1,2,3\n", "x", "y", {},
         "line 1: two columns are named 'x', columns 1 and 2; give a column number instead"},
        {"two columns taken of one name", "x,x,y\n1,2,3\n", "1", "2", {},
         "line 1: two columns are named 'x', columns 1 and 2, and their results could not be told apart; rename one"},
        // Found by fuzzing: a header cell that reads as the number of an
        // unnamed column beside it, and whose results would bear its name.
        {"a header named as an unnamed column", ";column 1\n1;2\n", "1", "2", {},
         "line 1: two columns are named 'column 1', columns 1 and 2, and their results could not be told apart; "
         "rename one"},
        {"a column past the last", "x,y\n1,2\n", "1", "3", {},
         "line 1 has 2 columns; there is no column 3"},
        {"no delimiter found", "x|y\n1|2\n", "1", "2", {},
         "line 1 has 1 column; there is no column 2 (no tab, semicolon or comma in it: give --delimiter)"},
        {"a quote not closed", "x,y\n1,\"2\n3,4\n", "x", "y", {}, "line 2: a quoted field is not closed"},
        {"text after a closing quote", "x,y\n1,\"2\"3\n", "x", "y", {},
         "line 2: text after the closing quote of a field"},
        {"empty table", "", "1", "2", {}, "the table is empty"},
        {"only blank lines", "\n\r\n  \n", "1", "2", {}, "the table is empty"},
        {"UTF-16", std::string("\xff\xfe" "1\0,\0" "2\0", 8), "1", "2", {},
         "not plain text (it starts with a UTF-16 or UTF-32 byte-order mark); save it as plain text "
         "or UTF-8"},
        {"a control byte is shown escaped", "x,y\n1,2\x1b[1m\n", "x", "y", {},
         "line 2, column y: '2\\x1b[1m' is not a number"},
        {"header forced away", "x,y\n1,2\n", "1", "2", with(cli::DETECT_DELIMITER, false, cli::header_rule::absent),
         "line 1, column 1: 'x' is not a number"},
        {"a line longer than the limit", "x,y\n1," + std::string(cli::TABLE_LINE_LIMIT, '2') + "\n",
         "x", "y", {}, "line 2 is longer than 1048576 bytes"},
        {"an empty header cell: the column by its number", ",y\n1,2\nq,3\n", "1", "y", {},
         "line 3, column 1: 'q' is not a number"},
        {"a quoted field of line 1 never closed", "x;  \"y," + std::string(cli::TABLE_LINE_LIMIT, 'a'), "1", "2", {},
         "line 1: a quoted field opened at column 5 is not closed within 1048576 bytes"},
        {"after blank lines", "\n\n\"x" + std::string(cli::TABLE_LINE_LIMIT, 'a'), "1", "2", {},
         "line 3: a quoted field opened at column 1 is not closed within 1048576 bytes"},
        {"a first line longer than the limit", std::string(cli::TABLE_LINE_LIMIT + 1, 'x'), "1", "2", {},
         "line 1 is longer than 1048576 bytes"},
        {"blank lines without end", std::string(cli::TABLE_LINES_MAX + 2, '\n') + "1,2\n", "1", "2", {},
         "the table has more than 1048576 lines"},
        {"more lines than the limit", "x,y\n" + repeated("NA,1", cli::TABLE_LINES_MAX), "x", "y",
         with(cli::DETECT_DELIMITER, false, cli::header_rule::automatic, true),
         "the table has more than 1048576 lines"},
        {"a line number after blank lines", "\r\n\r\n\nx,y\n1,a\n", "x", "y", {},
         "line 5, column y: 'a' is not a number"},
        {"a line number after blank lines and a mark", "\xef\xbb\xbf\r\rx,y\n1,a\n", "x", "y", {},
         "line 4, column y: 'a' is not a number"},
    };
    std::string rows = "x,y\n";
    for (int i = 0; i <= SERIES_LENGTH_MAX; ++i) rows += "1," + std::to_string(i) + "\n";
    cases.push_back({"more rows than a series holds", rows, "x", "y", {}, "more than 32767 rows of values"});
    for (const case_t &c : cases) {
        const table_read r = read_table_text(c.text, c.a, c.b, c.request);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    // Every word for a missing value is one, in either case.
    for (const std::string word : {"", "NA", "na", "N/A", "#N/A", "NaN", "NAN", "null", "NULL", "-"}) {
        EXPECT_TRUE(cli::is_missing_cell(word)) << word;
        const table_read r = read_table_text("x,y\n1," + word + "\n", "x", "y");
        EXPECT_EQ(r.message, "line 2, column y: " +
                                 (word.empty() ? std::string("empty cell") : "missing value '" + word + "'") +
                                 drop)
            << word;
    }
    for (const std::string word : {"none", "nil", "0", "--", "n.a."}) EXPECT_FALSE(cli::is_missing_cell(word)) << word;
}

// --drop-missing says on standard error how many rows it dropped, and the
// run is that of the rows kept. (The refusal without it is a case file.)
TEST(CommandLine, DropMissingDropsTheRowsAndSaysSo) {
    const folder d;
    std::string table = egg_chicken_table(",", "\n", true);
    // Line 5 (the fourth row, 1933) loses its chicken figure, line 10 its egg.
    std::vector<std::string> lines = lines_of(table);
    lines[4] = "1933,3255,NA";
    lines[9] = "1938,,389624";
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    write_file(d.at("m.csv"), text);
    const run_result dropped =
        run(d, "--seed 42 --format lines --drop-missing --columns egg,chicken " + arg(d.at("m.csv")));
    EXPECT_EQ(dropped.status, 0);
    EXPECT_EQ(without_level_warnings(dropped.err), "npgc: " + d.at("m.csv") + ": dropped 2 rows with a missing cell (the first on line 5)\n");
    std::vector<double> egg = values_of(EGG), chicken = values_of(CHICKEN);
    for (int row : {8, 3}) {  // 0-based rows of lines 10 and 5
        egg.erase(egg.begin() + row);
        chicken.erase(chicken.begin() + row);
    }
    std::string want;
    // Builds the expected output from the library's scan of the shortened series, one result line
    // for each lag in order.
    for (const lag_result &l : reference_scan(egg, chicken, 42).lags) want += result_line(l) + "\n";
    EXPECT_EQ(dropped.out, want);
}

// ---- The progress line.

// A scan expected to take a few seconds on one thread.
const std::string LONG_SCAN = "--seed 1 --replicates 1999 --threads 1 --format lines ";

TEST(CommandLine, NoProgressLineWhenStandardErrorIsNotATerminal) {
    if (NPGC_EMULATED) GTEST_SKIP() << "a long scan under an emulator";
    const folder d;
    const run_result r = run(d, LONG_SCAN + arg(DAX) + " " + arg(FTSE));
    EXPECT_EQ(r.status, 0);
    // Standard error is captured here and is no terminal, so even a scan that runs for seconds
    // must leave nothing of the progress line there.
    EXPECT_EQ(without_level_warnings(r.err), "");
    EXPECT_EQ(lines_of(r.out).size(), 11u);
}

// --progress shows the line anywhere; it is rewritten in place, erased at the
// end, and changes nothing on standard output. --no-progress wins over it
// when given after it.
TEST(CommandLine, ProgressOptionShowsTheLineAndErasesIt) {
    const folder d;
    const std::string files = arg(EGG) + " " + arg(CHICKEN);
    const run_result plain = run(d, "--seed 1 --format csv " + files);
    // Warnings are turned off so that standard error holds the progress line alone and can be
    // checked byte by byte.
    const run_result shown = run(d, "--seed 1 --format csv --progress --no-warnings " + files);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, plain.out);
    ASSERT_FALSE(shown.err.empty());
    EXPECT_EQ(shown.err.find('\n'), std::string::npos) << "the progress line is never ended";
    // A search backwards from position 0 can match at the start only, so this asks whether the
    // text begins with the line.
    EXPECT_EQ(shown.err.rfind("\rnpgc: ", 0), 0u);
    EXPECT_NE(shown.err.find("npgc: 100% (10 of 10 lags)"), std::string::npos) << shown.err;
    const std::size_t last = shown.err.rfind("\rnpgc: ");
    // Measures the last text written, from the byte after its carriage return to the next one, any
    // padding included. The end of the stream must then be a carriage return, that many blanks and
    // another carriage return, width + 2 bytes, so that the line is gone and the cursor is back at
    // the left edge.
    const std::size_t width = shown.err.find('\r', last + 1) - last - 1;
    EXPECT_EQ(shown.err.substr(shown.err.size() - width - 2), "\r" + std::string(width, ' ') + "\r");
    EXPECT_EQ(without_level_warnings(run(d, "--seed 1 --format csv --progress --no-progress " + files).err), "");
}

TEST(ProgressLine, TextAndRewriting) {
    // The lags counted are those with a test: lag 0, the sixth of 11, is not one.
    EXPECT_EQ(cli::progress_line::text({3, 11, 297, 1089}), "npgc: 27% (3 of 10 lags)");
    // The four numbers are the lags done, the lags in all, the replicates done and the replicates
    // in all; 1089 is 11 times 99. The percentage comes from the replicates and the count in
    // brackets from the lags.
    EXPECT_EQ(cli::progress_line::text({0, 11, 0, 1089}), "npgc: 0% (0 of 10 lags)");
    EXPECT_EQ(cli::progress_line::text({5, 11, 495, 1089}), "npgc: 45% (5 of 10 lags)");
    // The sixth lag is lag 0, so after six the count stays at 5, while the percentage goes on. 594
    // of 1089 is 54.5 percent and shows as 54: the figure is cut, not rounded, and 100% cannot
    // appear early.
    EXPECT_EQ(cli::progress_line::text({6, 11, 594, 1089}), "npgc: 54% (5 of 10 lags)");
    EXPECT_EQ(cli::progress_line::text({7, 11, 693, 1089}), "npgc: 63% (6 of 10 lags)");
    // The largest scan that the options allow: 63 lags on each side with lag 0, and 32767
    // replicates for each.
    EXPECT_EQ(cli::progress_line::text({127, 127, 127 * 32767LL, 127 * 32767LL}),
              "npgc: 100% (126 of 126 lags)");
    std::FILE *f = scratch_stream();
    ASSERT_NE(f, nullptr);
    {
        // The inner block sets when the destructor runs, which writes the erasing bytes; they have
        // to be in the stream before it is read back below.
        cli::progress_line line(f, true);
        line.update({0, 11, 0, 1089});
        line.update({0, 11, 5, 1089});  // the same percent: not written again
        line.update({10, 11, 1089, 1089});
        line.update({1, 3, 1, 300});  // a shorter line blanks the rest of the longer
    }  // the destructor erases it
    {
        // A line that is switched off must add nothing, neither in update nor when it is
        // destroyed. The expected text has no part for it.
        cli::progress_line hidden(f, false);
        hidden.update({1, 3, 1, 300});
    }
    {
        // A line whose delay has not passed is not written, nor erased.
        cli::progress_line later(f, true, std::chrono::hours(1));
        later.update({1, 3, 1, 300});
        // Even the last step, at 100 percent, does not override the delay, so a scan that is over
        // soon leaves a terminal untouched.
        later.update({3, 3, 300, 300});
    }
    // Flushed and rewound before reading, as the stream was just written to.
    std::fflush(f);
    std::rewind(f);
    std::string written;
    // fgetc returns an int so that EOF can be told from each possible byte; a char could not hold
    // the difference.
    for (int c; (c = std::fgetc(f)) != EOF;) written.push_back(static_cast<char>(c));
    std::fclose(f);
    const std::string shorter = "npgc: 0% (1 of 2 lags)", longer = "npgc: 100% (9 of 10 lags)";
    // The longer text has 25 characters and the shorter 22, so three blanks cover what is left
    // over. The shorter one is then written again, which puts the cursor right after it, and the
    // erasure needs only its own 22 blanks. The second update shows no trace, because its
    // percentage had not changed.
    EXPECT_EQ(written, "\rnpgc: 0% (0 of 10 lags)\r" + longer + "\r" + shorter +
                           std::string(longer.size() - shorter.size(), ' ') + "\r" + shorter + "\r" +
                           std::string(shorter.size(), ' ') + "\r");
}

#ifndef _WIN32
// What a run with standard error on a pseudo-terminal writes there; its
// standard output in *out and its exit status in *status.
std::string on_a_terminal(const folder &d, const std::vector<std::string> &arguments,
                          std::string *out, int *status) {
    // Opens the controlling side, which this process reads. O_NOCTTY keeps the terminal from
    // becoming the controlling one of the test itself.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0) << std::strerror(errno);
    if (master < 0) return "";
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    // Copied into a string at once, as ptsname may return a buffer that its next call overwrites.
    const std::string slave_name = ptsname(master);
    const std::string out_path = d.at("pty.out");
    // The pointers lead into the strings of arguments, which live until the function returns.
    // execv needs the null pointer at the end, and the list is ready before the fork so that the
    // child allocates nothing.
    std::vector<const char *> argv{NPGC_BINARY};
    for (const std::string &a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        // Starts a session of its own for the child, which leaves it without the terminal that the
        // tests may have been started from.
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        const int output = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // _exit, not exit: the child is a copy of the test process and must not flush that
        // process's buffers or run its exit handlers. The status 126 tells a failed setup from the
        // 127 of a failed execv.
        if (slave < 0 || output < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(output, 1);
        // Only standard error is the terminal. Standard output goes to a file, so the result lines
        // do not mix with what is seen on the terminal.
        dup2(slave, 2);
        execv(NPGC_BINARY, const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reading comes before waitpid. A child whose output filled the terminal's buffer would wait
    // for a reader, and a parent already waiting for the child would then never return.
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR) continue;
        else break;  // EIO once the child has closed the terminal
    }
    int raw = 0;
    // Collects the child, which would otherwise remain as a zombie, and gives the raw status that
    // is decoded below.
    waitpid(child, &raw, 0);
    close(master);
    *status = exit_status(raw);
    *out = read_file(out_path);
    return seen;
}

// Under a pseudo-terminal the line is shown by default once a scan has run
// for a while, and erased, and nothing else reaches the terminal; a scan
// over sooner than that writes nothing there.
TEST(CommandLine, ProgressLineUnderAPseudoTerminal) {
    if (NPGC_EMULATED) GTEST_SKIP() << "a long scan under an emulator";
    const folder d;
    std::string out;
    int status = -1;
    const std::string seen = on_a_terminal(
        d, {"--seed", "1", "--replicates", "1999", "--threads", "1", "--format", "lines", DAX, FTSE},
        &out, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines_of(out).size(), 11u);
    EXPECT_EQ(seen.rfind("\rnpgc: ", 0), 0u) << seen;
    EXPECT_EQ(seen.find('\n'), std::string::npos);
    EXPECT_EQ(seen.back(), '\r');
    // 54 values and 9 replicates take a small part of a second anywhere.
    const std::string short_scan = on_a_terminal(
        d, {"--seed", "1", "--replicates", "9", "--format", "lines", "--no-warnings", EGG, CHICKEN}, &out, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines_of(out).size(), 11u);
    EXPECT_EQ(short_scan, "");
}

// A run of the built program with standard input from a file, and one of
// standard output (dead = 1) or standard error (dead = 2) into a pipe whose
// reader has gone before the program starts; the other stream is kept. The
// program starts with SIGPIPE at its default, so that only the program's
// own handling of the broken pipe can end it with a status.
struct dead_pipe_run {
    int status = -1;
    std::string kept;  // what the other stream received
};

dead_pipe_run into_a_dead_pipe(const folder &d, const std::vector<std::string> &arguments,
                               const std::string &input, int dead) {
    dead_pipe_run r;
    const std::string in_path = d.at("dead-pipe.in"), kept_path = d.at("dead-pipe.kept");
    write_file(in_path, input);
    std::vector<const char *> argv{NPGC_BINARY};
    for (const std::string &a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int ends[2];
    EXPECT_EQ(pipe(ends), 0) << std::strerror(errno);
    close(ends[0]);  // no reader, from the start
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        const int in = open(in_path.c_str(), O_RDONLY);
        const int kept = open(kept_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || kept < 0) _exit(126);
        dup2(in, 0);
        dup2(ends[1], dead);
        dup2(kept, dead == 1 ? 2 : 1);
        execv(NPGC_BINARY, const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(ends[1]);
    int raw = 0;
    waitpid(child, &raw, 0);
    r.status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : exit_status(raw);
    r.kept = read_file(kept_path);
    return r;
}

// A closed pipe is a failed write like any other: exit status 1 and the
// message, never the end by SIGPIPE (status 141), in the command line and
// in the dialogue, on either stream.
TEST(CommandLine, APipeWhoseReaderHasGoneIsAFailedWrite) {
    // The tool is started by exec, without the emulator the suite runs
    // under, so only a build for the host itself can run it.
    if (NPGC_EMULATED) GTEST_SKIP() << "the tool is started without the emulator";
    const folder d;
    const std::string broken = std::strerror(EPIPE);
    const std::string answers = EGG + "\n" + CHICKEN + "\n42\n";
    struct pipe_case {
        std::string label;
        std::vector<std::string> arguments;
        std::string input;
        int dead;
        std::string message;  // how the kept stream ends ("" when it is standard output)
    };
    const std::vector<pipe_case> cases = {
        {"csv on standard output", {"--seed", "1", "--no-warnings", "--format", "csv", EGG, CHICKEN}, "", 1,
         "npgc: standard output: " + broken + "\n"},
        {"the report on standard output", {"--seed", "1", "--no-warnings", EGG, CHICKEN}, "", 1,
         "npgc: standard output: " + broken + "\n"},
        {"--help on standard output", {"--help"}, "", 1, "npgc: standard output: " + broken + "\n"},
        {"an error on standard error", {"--seed", "1", d.at("missing.txt"), CHICKEN}, "", 2, ""},
        {"the dialogue's prompts on standard output", {}, answers, 1,
         "Error: the prompts could not be written (" + broken + "). Exiting...\n"},
        {"the dialogue's result lines on standard error", {}, answers, 2, ""},
    };
    for (const pipe_case &c : cases) {
        const dead_pipe_run r = into_a_dead_pipe(d, c.arguments, c.input, c.dead);
        EXPECT_EQ(r.status, 1) << c.label;
        if (c.dead == 1) {
            const std::size_t at = r.kept.size() >= c.message.size() ? r.kept.size() - c.message.size() : 0;
            EXPECT_EQ(r.kept.substr(at), c.message) << c.label;
        }
    }
    // The dialogue's result lines all come before its message on the prompts.
    const dead_pipe_run dialogue = into_a_dead_pipe(d, {}, answers, 1);
    EXPECT_EQ(lines_of(dialogue.kept).size(), 12u) << dialogue.kept;
    // The dialogue's prompts, when standard error is the dead pipe, all arrive.
    const dead_pipe_run quiet = into_a_dead_pipe(d, {}, answers, 2);
    EXPECT_EQ(quiet.kept, "Input file 1: 54 data read\nInput file 2: 54 data read\nseed:");
}
#endif

// ---- The dialogue's note on a file that looks like a table.

TEST(Dialogue, NoteOnAFileThatLooksLikeATable) {
    const folder d;
    struct note_case {
        std::string name, content;
        int columns;              // 0: no note
        std::string differing = "";  // what the note says of the lines that differ
    };
    // Lines of two numbers, with one number on the lines given.
    const auto pairs = [](int lines, const std::set<int> &single) {
        std::string text;
        // The conditional applies to the text that is added, as += binds last. A line holds its
        // own number, and a second one unless it is in single, so pairs(10, {4}) gives 19 numbers
        // on 10 lines.
        for (int line = 1; line <= lines; ++line)
            text += single.count(line) ? std::to_string(line) + "\n"
                                       : std::to_string(line) + " " + std::to_string(line * 7 % 13) + "\n";
        return text;
    };
    std::string wrapped;  // 31 values, three a line: the last line holds one
    // A line end after each third value and after the last: ten lines of three and one with a
    // single value. This is how one long series is often laid out, and it must not be taken for a
    // table.
    for (int i = 0; i < 31; ++i) wrapped += std::to_string(i * 5 % 17) + (i % 3 == 2 || i == 30 ? "\n" : " ");
    // The limit lies at nine lines in ten: 9 of 10, 18 of 20 and 36 of 40 equal lines give the
    // note, and 8 of 10 do not. Up to three differing lines are named, and a fourth turns into
    // points. Blank lines do not count as lines, and one line alone or one number a line is no
    // table.
    const std::vector<note_case> cases = {
        {"nine lines in ten of two", pairs(10, {4}), 2,
         " (1 of its 10 lines with another count of numbers: line 4)"},
        {"the last line longer", pairs(10, {}) + "1 2 3\n", 2,
         " (1 of its 11 lines with another count of numbers: line 11)"},
        {"the last line shorter, and another", pairs(20, {3, 20}), 2,
         " (2 of its 20 lines with another count of numbers: lines 3 and 20)"},
        {"four lines differ", pairs(40, {5, 9, 13, 17}), 2,
         " (4 of its 40 lines with another count of numbers: lines 5, 9, 13, ...)"},
        {"eight lines in ten of two", pairs(10, {4, 7}), 0},
        {"one series wrapped at three a line", wrapped, 0},
        {"two columns", "1 2\n3 4\n5 6\n7 8\n", 2},
        {"three columns, tabs, CR LF", "1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n", 3},
        {"two lines of two, blank lines between", "1 2\n\n\n3 4\n", 2},
        {"one column", "1\n2\n3\n4\n5\n6\n7\n8\n", 0},
        {"one line", "1 2 3 4 5 6 7 8\n", 0},
        {"lines of different counts", "1 2\n3 4\n5 6 7\n8\n", 0},
        {"the last line shorter", "1 2 3\n4 5 6\n7 8\n", 0},
    };
    for (const note_case &c : cases) {
        write_file(d.at("t.txt"), c.content);
        const run_result r = run(d, "", d.at("t.txt") + "\n" + d.at("n7.txt") + "\n1\n");
        // The count that the dialogue prints is of all the numbers in the file, read row by row,
        // so even a table is announced as one series.
        const std::string count = read_line(static_cast<int>(values_of(d.at("t.txt")).size()));
        const std::string note =
            c.columns == 0 ? ""
                           : "Note: file " + d.at("t.txt") + " looks like a table of " +
                                 std::to_string(c.columns) + " columns" + c.differing +
                                 ", read row by row as one series; to test two of its "
                                 "columns, run npgc --columns A,B " + d.at("t.txt") + "\n";
        // Only the beginning of the output is compared, through P2. A note that is not expected
        // would stand between the count line and P2 and fail the comparison, while what the
        // dialogue does with the second file is left to other cases.
        EXPECT_EQ(r.out.substr(0, P1.size() + count.size() + note.size() + P2.size()),
                  P1 + count + note + P2)
            << c.name;
    }
    // On the second file the note comes after its count line, before the
    // mismatch is reported.
    write_file(d.at("t.txt"), "1 2\n3 4\n5 6\n7 8\n");
    const run_result second = run(d, "", d.at("n7.txt") + "\n" + d.at("t.txt") + "\n1\n");
    // Seven values against eight: the note is only information, and the mismatch of lengths still
    // ends the run.
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, P1 + read_line(7) + P2 + read_line(8) + "Note: file " + d.at("t.txt") +
                              " looks like a table of 2 columns, read row by row as one series; to "
                              "test two of its columns, run npgc --columns A,B " + d.at("t.txt") + "\n");
    EXPECT_EQ(without_level_warnings(second.err), MISMATCH);
}


// ---- --all-pairs and --adjust.

const std::string CASES = std::string(NPGC_SOURCE) + "/tests/cli_cases";

// A csv row without the three cells of the adjustment at its end, to set
// beside a single pair's row.
std::vector<std::string> without_adjusted(std::vector<std::string> row) {
    row.resize(row.size() - ADJUSTED_COLUMNS.size());
    return row;
}

// Every row of --all-pairs is the row of the pair run alone with --columns
// A,B and the seed its row states, seed + k modulo 2^32; with --drop-missing
// each pair drops only its own rows.
TEST(AllPairs, RowsEqualSinglePairRunsWithTheStatedSeeds) {
    const folder d;
    struct pairs_case {
        std::string table, words;
        std::int32_t seed;
        std::vector<std::string> names;
        std::vector<std::size_t> n;  // of each pair
    };
    const pairs_case cases[] = {
        {"panel.csv", "", 7, {"a", "b", "c"}, {30, 30, 30}},
        {"panel.csv", "--columns c,2", 2147483647, {"c", "a"}, {30}},
        {"panel-na.csv", "--drop-missing", -1, {"a", "b", "c"}, {29, 29, 28}},
        {"panel.csv", "--transform diff --stop-after 5", 3, {"a", "b", "c"}, {30, 30, 30}},
    };
    for (const pairs_case &c : cases) {
        const std::string table = CASES + "/" + c.table;
        const run_result all = run(d, "--format csv --no-warnings --seed " + std::to_string(c.seed) + " " +
                                          c.words + " --all-pairs " + arg(table));
        ASSERT_EQ(all.status, 0) << all.err;
        const auto rows = csv_rows(all.out);
        const std::size_t lags = 11, pairs = c.names.size() * (c.names.size() - 1) / 2;
        ASSERT_EQ(rows.size(), 1 + pairs * lags) << c.table << " " << c.words;
        EXPECT_EQ(rows[0], adjusted_columns());
        std::size_t k = 0;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            for (std::size_t j = i + 1; j < c.names.size(); ++j, ++k) {
                const std::int32_t seed = wrap_seed(static_cast<std::int64_t>(c.seed) + static_cast<std::int64_t>(k));
                std::string words = c.words;
                if (words.rfind("--columns", 0) == 0) words = "";
                const run_result one = run(d, "--format csv --no-warnings --seed " + std::to_string(seed) + " " +
                                                  words + " --columns " + c.names[i] + "," + c.names[j] + " " +
                                                  arg(table));
                ASSERT_EQ(one.status, 0) << one.err;
                const auto single = csv_rows(one.out);
                ASSERT_EQ(single.size(), lags + 1);
                EXPECT_EQ(single[0], without_adjusted(rows[0]));
                for (std::size_t l = 0; l < lags; ++l) {
                    const auto row = rows[1 + k * lags + l];
                    EXPECT_EQ(row[0], c.names[i]);
                    EXPECT_EQ(row[1], c.names[j]);
                    EXPECT_EQ(row[2], std::to_string(c.n[k]));
                    EXPECT_EQ(row[3], std::to_string(seed));
                    EXPECT_EQ(without_adjusted(row), single[1 + l]) << c.table << " pair " << k << " row " << l;
                }
            }
        }
    }
}

// p_adjusted is npgc::adjust_p_values over the p_value column of every pair,
// lag 0 left out, for each method; json gives the same figures, and null
// where csv is empty.
TEST(AllPairs, EachAdjustmentIsTheLibrarysOverTheWholeFamily) {
    const folder d;
    const std::string table = arg(CASES + "/panel.csv");
    const std::pair<std::string, adjustment> methods[] = {
        {"holm", adjustment::holm}, {"bh", adjustment::benjamini_hochberg}, {"bonferroni", adjustment::bonferroni}};
    for (const auto &[word, method] : methods) {
        const run_result csv = run(d, "--format csv --no-warnings --seed 11 --adjust " + word + " --all-pairs " + table);
        ASSERT_EQ(csv.status, 0) << csv.err;
        const auto rows = csv_records(csv.out, true);
        std::vector<double> p;
        for (const auto &row : rows)
            if (row.at("lag") != "0") p.push_back(csv_number(row.at("p_value")));
        const std::vector<double> expected = adjust_p_values(p, method);
        std::size_t next = 0, tests = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].at("adjustment"), word);
            if (rows[r].at("lag") == "0") {
                EXPECT_EQ(rows[r].at("p_adjusted"), "");
                continue;
            }
            tests += rows[r].at("p_value").empty() ? 0 : 1;
            EXPECT_EQ(bits(csv_number(rows[r].at("p_adjusted"))), bits(expected[next++])) << word << " row " << r;
        }
        // Every row names the family: the tests that have a p-value.
        for (const auto &row : rows) EXPECT_EQ(row.at("family"), std::to_string(tests)) << word;
        const run_result js = run(d, "--format json --no-warnings --seed 11 --adjust " + word + " --all-pairs " + table);
        ASSERT_EQ(js.status, 0) << js.err;
        json j;
        ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out;
        EXPECT_EQ(j["adjustment"].text, word);
        EXPECT_EQ(j["tests"].value, static_cast<double>(tests));
        const auto &lags = j["lags"].items;
        ASSERT_EQ(lags.size(), rows.size());
        for (std::size_t i = 0; i < lags.size(); ++i) {
            EXPECT_EQ(lags[i].order, adjusted_columns());
            const double from_csv = csv_number(rows[i].at("p_adjusted"));
            if (std::isnan(from_csv)) EXPECT_EQ(lags[i]["p_adjusted"].kind, json::null_value);
            else EXPECT_EQ(bits(lags[i]["p_adjusted"].value), bits(from_csv));
            EXPECT_EQ(lags[i]["adjustment"].text, word);
            EXPECT_EQ(lags[i]["family"].value, static_cast<double>(tests));
        }
        // The text heading names the method and the family.
        const run_result text = run(d, "--no-warnings --seed 11 --adjust " + word + " --all-pairs " + table);
        // Standard error shown too: where an emulator failed to start the
        // run, its own error line is there.
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(std::string("p-values adjusted by ") + cli::adjustment_words(method) + " over " +
                                std::to_string(tests) + " tests"),
                  std::string::npos)
            << text.out << text.err;
    }
    // none: no column, and the rows are as without the adjustment's column.
    const run_result none = run(d, "--format csv --no-warnings --seed 11 --adjust none --all-pairs " + table);
    EXPECT_EQ(csv_rows(none.out)[0], CSV_COLUMNS);
}

// A single pair's report is unchanged without --adjust, and --adjust adds
// the column over its own 2 * max_lag tests.
TEST(AllPairs, AdjustOnASinglePairAddsOnlyItsColumn) {
    const folder d;
    const std::string files = arg(EGG) + " " + arg(CHICKEN);
    const std::string plain_csv = run(d, "--format csv --no-warnings --seed 5 " + files).out;
    const std::string holm_csv = run(d, "--format csv --no-warnings --seed 5 --adjust holm " + files).out;
    const auto plain = csv_rows(plain_csv), holm = csv_rows(holm_csv);
    ASSERT_EQ(plain.size(), holm.size());
    const auto plain_records = csv_records(plain_csv), holm_records = csv_records(holm_csv, true);
    std::vector<double> p;
    for (const auto &row : plain_records)
        if (row.at("lag") != "0") p.push_back(csv_number(row.at("p_value")));
    const std::vector<double> expected = adjust_p_values(p, adjustment::holm);
    EXPECT_EQ(holm[0], adjusted_columns());
    for (std::size_t r = 0; r < plain.size(); ++r) EXPECT_EQ(without_adjusted(holm[r]), plain[r]);
    for (std::size_t r = 0, next = 0; r < holm_records.size(); ++r) {
        EXPECT_EQ(holm_records[r].at("adjustment"), "holm");
        EXPECT_EQ(holm_records[r].at("family"), "10");  // the pair's own tests
        if (holm_records[r].at("lag") != "0") {
            EXPECT_EQ(bits(csv_number(holm_records[r].at("p_adjusted"))), bits(expected[next++]));
        }
    }
    EXPECT_EQ(run(d, "--format csv --no-warnings --seed 5 --adjust none " + files).out,
              run(d, "--format csv --no-warnings --seed 5 " + files).out);
}

// The replicates warning: none from 20 m - 1 replicates on, the count to
// ask for below it, and a smaller family where no count suffices.
TEST(AllPairs, WarnsWhenTheReplicatesCannotLetALoneDiscoveryPass) {
    const folder d;
    // year named, as a column of a time is not taken unasked: 3 pairs, 30 tests.
    const std::string table = "--columns year,egg,chicken " + arg(EXAMPLES + "/egg_chicken.csv");
    const std::string warning = "a lone discovery among 30 tests cannot pass at 0.05 whatever the adjustment; "
                                "it needs --replicates 599 (20 m - 1)";
    const run_result enough = run(d, "--format csv --seed 1 --replicates 599 --all-pairs " + table);
    EXPECT_EQ(enough.status, 0);
    EXPECT_EQ(enough.err.find("lone discovery"), std::string::npos) << enough.err;
    const run_result short_by_one = run(d, "--format csv --seed 1 --replicates 598 --all-pairs " + table);
    EXPECT_NE(short_by_one.err.find("with 598 replicates no p-value is below 1/599, above 0.05/30: " + warning),
              std::string::npos)
        << short_by_one.err;
    EXPECT_EQ(run(d, "--format csv --seed 1 --replicates 598 --adjust none --all-pairs " + table).err.find("lone"),
              std::string::npos);

    // 8 columns, 28 pairs, lags 1 to 30: 1680 tests would need 33599.
    std::string wide;
    for (int i = 1; i <= 8; ++i) wide += (i > 1 ? "," : "") + std::string("s") + std::to_string(i);
    wide += "\n";
    std::uint32_t state = 12345;
    for (int row = 0; row < 40; ++row) {
        for (int i = 0; i < 8; ++i) {
            state = state * 1103515245u + 12345u;
            wide += (i ? "," : "") + std::to_string(static_cast<int>((state >> 16) % 1000));
        }
        wide += "\n";
    }
    write_file(d.at("wide.csv"), wide);
    const run_result large = run(d, "--format csv --seed 1 --replicates 1 --max-lag 30 --epsilon 1000 --all-pairs " +
                                        arg(d.at("wide.csv")));
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_NE(large.err.find("npgc: warning: with 1 replicates no p-value is below 1/2, above 0.05/1680: a lone "
                             "discovery among 1680 tests cannot pass at 0.05 whatever the adjustment, and would "
                             "need 33599 replicates, more than 32767; test a smaller family (fewer columns, a "
                             "smaller --max-lag)\n"),
              std::string::npos)
        << large.err;
}

// Without --seed one seed is drawn for the run, and pair k has it + k.
TEST(AllPairs, ARandomSeedForTheRunCountsUpByPair) {
    const folder d;
    const run_result js = run(d, "--format json --no-warnings --all-pairs " + arg(CASES + "/panel.csv"));
    ASSERT_EQ(js.status, 0) << js.err;
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out;
    // A double holds each 32-bit integer exactly, so nothing is lost in reading the seed as a
    // number.
    const auto seed = static_cast<std::int64_t>(j["seed"].value);
    const auto &lags = j["lags"].items;
    ASSERT_EQ(lags.size(), 33u);
    // With 11 lags for each pair, i / 11 is the pair: items 0 to 10 have the seed itself, 11 to 21
    // one more and 22 to 32 two more, wrapped like the program's.
    for (std::size_t i = 0; i < lags.size(); ++i)
        EXPECT_EQ(lags[i]["seed"].value, static_cast<double>(wrap_seed(seed + static_cast<std::int64_t>(i / 11))));
}


// One progress line over the whole run, in the pairs' terms, erased at the
// end: nothing of it is left on standard error before the warnings.
TEST(AllPairs, OneProgressLineOverTheWholeRun) {
    const folder d;
    const run_result r = run(d, "--progress --no-warnings --format csv --seed 1 --replicates 299 --all-pairs " +
                                    arg(CASES + "/panel.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Cuts the stream at its carriage returns. Trailing blanks are padding and are taken off, so a
    // piece that only erases becomes empty and is not stored; the set keeps each text once.
    std::string shown;
    std::set<std::string> lines;
    for (char ch : r.err) {
        if (ch != '\r') shown.push_back(ch);
        if (ch == '\r') {
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            if (!shown.empty()) lines.insert(shown);
            shown.clear();
        }
    }
    // What follows the last carriage return must be nothing. A line left standing or a message
    // after it would still be in shown.
    EXPECT_EQ(shown, "");
    ASSERT_FALSE(lines.empty());
    for (const std::string &line : lines) EXPECT_TRUE(std::regex_match(line, std::regex("npgc: [0-9]+% of 3 pairs"))) << line;
    EXPECT_EQ(lines.count("npgc: 100% of 3 pairs"), 1u);
    // Given a number of pairs, the text names them and leaves out the count of lags. 990 of 3300
    // is 30 percent.
    EXPECT_EQ(cli::progress_line::text(progress_info{5, 33, 990, 3300}, 3), "npgc: 30% of 3 pairs");
}

// ---- Results that describe themselves, and studies against the library.

// A levels run and a log-return run of the same files, their csv rows put
// one after the other (the second header left out) and their json lag
// objects side by side: every row says which run it is from, and no two
// rows of the two runs carry the same settings.
TEST(Results, ConcatenatedRunsOfLevelsAndLogReturnsAreToldApart) {
    const folder d;
    write_file(d.at("dax-levels.txt"), levels_of(values_of(DAX), 120));
    write_file(d.at("ftse-levels.txt"), levels_of(values_of(FTSE), 120));
    const std::string files = " " + arg(d.at("dax-levels.txt")) + " " + arg(d.at("ftse-levels.txt"));
    const std::string common = "--seed 1 --replicates 19 --max-lag 2 --no-warnings ";
    const run_result levels = run(d, common + "--format csv" + files);
    const run_result returns = run(d, common + "--format csv --transform log-diff" + files);
    ASSERT_EQ(levels.status, 0) << levels.err;
    ASSERT_EQ(returns.status, 0) << returns.err;
    const std::string joined = levels.out + returns.out.substr(returns.out.find('\n') + 1);
    const auto rows = csv_records(joined);
    ASSERT_EQ(rows.size(), 10u);
    // The rows the csv wrote before it named its settings: alike for both runs.
    const std::vector<std::string> identity = {"first", "second", "n", "seed", "lag"};
    std::set<std::vector<std::string>> by_identity, by_settings;
    for (const auto &row : rows) {
        std::vector<std::string> key;
        for (const std::string &column : identity) key.push_back(row.at(column));
        by_identity.insert(key);
        key.clear();
        for (const std::string &column : CSV_COLUMNS)
            if (column != "direction" && column.find("statistic") == std::string::npos && column != "p_value" &&
                column != "defined_replicates" && column != "replicates_used")
                key.push_back(row.at(column));
        by_settings.insert(key);
    }
    EXPECT_EQ(by_identity.size(), 5u) << "the runs are alike but for their settings";
    EXPECT_EQ(by_settings.size(), 10u) << "every row names its run";
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].at("transform"), "none");
        EXPECT_EQ(rows[i].at("tested_length"), "120");
        EXPECT_EQ(rows[5 + i].at("transform"), "log-diff");
        EXPECT_EQ(rows[5 + i].at("tested_length"), "119");
        EXPECT_EQ(rows[i].at("n"), rows[5 + i].at("n"));
    }
    // json: the same fields in every lag object of both runs.
    for (const std::string transform : {"none", "log-diff"}) {
        const run_result js = run(d, common + "--format json --transform " + transform + files);
        json j;
        ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out;
        for (const json &lag : j["lags"].items) {
            EXPECT_EQ(lag.order, CSV_COLUMNS);
            EXPECT_EQ(lag["transform"].text, transform);
            EXPECT_EQ(lag["tested_length"].value, transform == "none" ? 120 : 119);
        }
    }
}

// All-pairs json: each column's KPSS statistic, as the pair that holds it
// tests it (the single pair's json gives the same bits), and every lag
// object's tested length.
TEST(Results, AllPairsJsonGivesEachColumnsKpssAndTheTestedLength) {
    const folder d;
    const std::string table = arg(CASES + "/panel.csv");
    for (const std::string transform : {"none", "diff"}) {
        const std::string common = "--seed 3 --replicates 9 --max-lag 2 --no-warnings --format json --transform " +
                                   transform + " ";
        const run_result all = run(d, common + "--all-pairs " + table);
        ASSERT_EQ(all.status, 0) << all.err;
        json j;
        ASSERT_TRUE(json_reader(all.out).read(&j)) << all.out;
        EXPECT_EQ(j.order, (std::vector<std::string>{"version", "table", "columns", "kpss_statistics", "seed",
                                                     "options", "adjustment", "tests", "lags"}));
        const auto &columns = j["columns"].items;
        ASSERT_EQ(columns.size(), 3u);
        ASSERT_EQ(j["kpss_statistics"].items.size(), 3u);
        // Column c is tested first in the pair (a, c), as its second series.
        const std::pair<std::string, std::size_t> pairs[] = {{"a,b", 0}, {"a,b", 1}, {"a,c", 1}};
        for (std::size_t i = 0; i < 3; ++i) {
            const run_result one = run(d, common + "--columns " + pairs[i].first + " " + table);
            json single;
            ASSERT_TRUE(json_reader(one.out).read(&single)) << one.out;
            EXPECT_EQ(bits(j["kpss_statistics"].items[i].value),
                      bits(single["kpss_statistics"].items[pairs[i].second].value))
                << columns[i].text << " " << transform;
        }
        for (const json &lag : j["lags"].items) EXPECT_EQ(lag["tested_length"].value, transform == "none" ? 30 : 29);
    }
}

// A random walk of n steps, with a drift that keeps its KPSS statistic far
// above the critical value.
std::vector<double> walk(int n, int seed) {
    std::vector<double> v = noise(n, seed);
    for (int i = 1; i < n; ++i) v[i] += v[i - 1] + 0.05;
    return v;
}

struct table_column {
    std::string name;
    std::vector<double> values;  // NaN: an empty cell
    std::string text;            // not empty: every cell holds this text
};

// The columns as a csv file with a header, every number as the shortest
// decimal that reads back.
std::string csv_of(const std::vector<table_column> &table) {
    std::size_t rows = 0;
    for (const table_column &c : table) rows = std::max(rows, c.values.size());
    std::string t;
    for (std::size_t j = 0; j < table.size(); ++j) t += (j ? "," : "") + table[j].name;
    t += "\n";
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 0; j < table.size(); ++j) {
            if (j) t += ",";
            const table_column &c = table[j];
            if (!c.text.empty()) t += c.text;
            else if (r < c.values.size() && !std::isnan(c.values[r])) t += cli::shortest(c.values[r]);
        }
        t += "\n";
    }
    return t;
}

// The same columns as the library takes them.
std::vector<named_column> named_columns(const std::vector<table_column> &table) {
    std::vector<named_column> columns;
    for (const table_column &c : table) {
        named_column n;
        n.name = c.name;
        n.values = c.values;
        if (!c.text.empty()) {
            n.not_a_number = c.text;
            n.not_a_number_row = 0;
        }
        columns.push_back(n);
    }
    return columns;
}

// The kind of notice a line of standard error words, by its words.
std::optional<notice_kind> kind_of_line(const std::string &line) {
    const std::pair<const char *, notice_kind> phrases[] = {
        {" is left out: ", notice_kind::column_left_out},
        {": dropped ", notice_kind::rows_dropped},
        {" has a statistic: ", notice_kind::degenerate_epsilon},
        {" has the statistic 0: ", notice_kind::degenerate_epsilon},
        {" may be non-stationary ", notice_kind::non_stationary},
        {" are persistent and move together ", notice_kind::persistent_comovement},
        {" had no fit", notice_kind::no_null},
        {" a lone discovery among ", notice_kind::too_few_replicates},
        {" too few delay vectors are close in so many dimensions ", notice_kind::sparse_conditions},
    };
    for (const auto &[phrase, kind] : phrases)
        if (line.find(phrase) != std::string::npos) return kind;
    return std::nullopt;
}

// The words of a line between blanks and punctuation: names and figures.
std::set<std::string> tokens_of(const std::string &line) {
    std::set<std::string> tokens;
    std::string token;
    for (const char c : line + " ") {
        if (std::string(" ,;:()/'").find(c) == std::string::npos) {
            token.push_back(c);
            continue;
        }
        if (!token.empty()) tokens.insert(token);
        token.clear();
    }
    return tokens;
}

// What a notice's line must name: its figures, and the series it is about.
std::vector<std::string> figures_of(const notice &n) {
    const auto three_digits = [](double x) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, x, std::chars_format::general, 3).ptr);
    };
    switch (n.kind) {
        case notice_kind::column_left_out: return {n.first};
        case notice_kind::rows_dropped: return {std::to_string(n.dropped)};
        case notice_kind::degenerate_epsilon:
            return {n.first, n.second, cli::shortest(n.epsilon)};
        case notice_kind::non_stationary: return {n.series == 1 ? n.first : n.second, three_digits(n.kpss)};
        case notice_kind::persistent_comovement:
            return {n.first, n.second, two_decimals(n.autocorrelation_first), two_decimals(n.autocorrelation_second),
                    two_decimals(n.correlation)};
        case notice_kind::no_null: {
            std::vector<std::string> figures = {n.first, n.second};
            for (const int lag : n.lags) figures.push_back(std::to_string(lag));
            return figures;
        }
        case notice_kind::too_few_replicates:
            return {std::to_string(n.replicates), std::to_string(n.family), std::to_string(n.needed)};
        case notice_kind::near_singular_prefilter:
            return {n.first, n.second, three_digits(n.condition)};
        case notice_kind::sparse_conditions: return {n.first, n.second, cli::shortest(n.epsilon)};
    }
    return {};
}

// The lines of standard error that are notices, progress lines left out.
std::vector<std::string> notice_lines(const std::string &err) {
    std::vector<std::string> lines;
    for (const std::string &line : lines_of(err))
        if (line.find('\r') == std::string::npos && kind_of_line(line)) lines.push_back(line);
    return lines;
}

// The tool's notices against the library's, one line for each, in order,
// of the same kind and naming the same figures.
void expect_notices_match(const std::string &err, const std::vector<notice> &notices, const std::string &what) {
    const std::vector<std::string> lines = notice_lines(err);
    ASSERT_EQ(lines.size(), notices.size()) << what << ":\n" << err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(kind_of_line(lines[i]), notices[i].kind) << what << ": " << lines[i];
        const std::set<std::string> tokens = tokens_of(lines[i]);
        for (const std::string &figure : figures_of(notices[i]))
            EXPECT_EQ(tokens.count(figure), 1u) << what << ": " << figure << " not in " << lines[i];
    }
}

// A table of studies through the command line, each against run_study on
// the same columns: the notices by kind and figures, the family in every
// row, and the p-values and adjusted p-values to the bit. A pair the
// library refuses, the last, stops the run before any scan.
TEST(Studies, TheCommandLinesWarningsAreTheLibrarysNotices) {
    const folder d;
    const int n = 80;
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Two columns whose rows with a value never meet: their pair, the last,
    // holds no row once the missing cells are dropped.
    std::vector<double> early = noise(n, 41), late = noise(n, 42);
    for (int i = 0; i < n; ++i) (i < n / 2 ? late : early)[static_cast<std::size_t>(i)] = NaN;
    struct study_case {
        const char *name;
        std::vector<table_column> table;
        std::string words;  // the options, as the command line takes them
        options opts;
        std::optional<adjustment> a;
        bool drop_missing = false;
        std::string single = "";  // not empty: the same pair by --columns, with these words
        bool refused = false;
    };
    const auto with = [](int replicates, int max_lag, double epsilon = 1.0) {
        options o;
        o.replicates = replicates;
        o.max_lag = max_lag;
        o.epsilon = epsilon;
        return o;
    };
    const std::vector<study_case> cases = {
        {"one pair: a walk, and a family of four that needs 79 replicates",
         {{"a", noise(n, 1), ""}, {"rw", walk(n, 2), ""}}, "--replicates 19 --max-lag 2 --adjust bh", with(19, 2),
         adjustment::benjamini_hochberg, false, "--columns a,rw"},
        {"one pair whose epsilon tests nothing: no family, so no advice",
         {{"a", noise(n, 3), ""}, {"b", noise(n, 4), ""}}, "--replicates 19 --max-lag 2 --epsilon 1e-9 --adjust holm",
         with(19, 2, 1e-9), adjustment::holm, false, "--columns a,b"},
        {"three pairs: the walk named once", {{"n1", noise(n, 5), ""}, {"rw", walk(n, 6), ""}, {"n2", noise(n, 7), ""}},
         "--replicates 299 --max-lag 2", with(299, 2), adjustment::benjamini_hochberg},
        {"a column left out", {{"a", noise(n, 8), ""}, {"words", {}, "abc"}, {"b", noise(n, 9), ""}},
         "--replicates 199 --max-lag 2 --adjust bonferroni", with(199, 2), adjustment::bonferroni},
        {"a family that needs more replicates",
         {{"a", noise(n, 10), ""}, {"b", noise(n, 11), ""}, {"c", noise(n, 12), ""}, {"e", noise(n, 13), ""}},
         "--replicates 19 --max-lag 3 --adjust holm", with(19, 3), adjustment::holm},
        {"a pair with an error at the end, refused before any scan",
         {{"a", noise(n, 14), ""}, {"b", noise(n, 15), ""}, {"early", early, ""}, {"late", late, ""}},
         "--replicates 19 --max-lag 2 --drop-missing --progress", with(19, 2), adjustment::benjamini_hochberg, true, "",
         true},
    };
    int serial = 0;
    for (const study_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = d.at("study" + std::to_string(serial++) + ".csv");
        write_file(table, csv_of(c.table));
        const std::vector<named_column> columns = named_columns(c.table);
        const column_pairs made = pairs_of_columns(columns, 4242, c.drop_missing);
        const run_result r = run(d, "--seed 4242 --format csv " + c.words + " --all-pairs " + arg(table));
        if (c.refused) {
            try {
                run_study(made.pairs, c.opts, c.a);
                ADD_FAILURE() << "no error";
            } catch (const error &e) {
                EXPECT_EQ(e.pair, static_cast<std::ptrdiff_t>(made.pairs.size()) - 1);
                EXPECT_EQ(e.kind, error_kind::too_short);
                const named_pair &p = made.pairs.back();
                wording w;
                w.first = "column " + p.first;
                w.second = "column " + p.second;
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                // The pairs' dropped rows, then the error: no line of
                // progress, no warning of the study.
                expect_notices_match(r.err, made.notices, c.name);
                EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
                const std::vector<std::string> lines = lines_of(r.err);
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.back(), "npgc: " + cli::message_name(table) + ", columns " + p.first + " and " +
                                            p.second + ": " + describe(e, w));
            }
            continue;
        }
        const study_result study = run_study(made.pairs, c.opts, c.a);
        std::vector<notice> notices = made.notices;
        notices.insert(notices.end(), study.notices.begin(), study.notices.end());
        ASSERT_EQ(r.status, 0) << r.err;
        expect_notices_match(r.err, notices, c.name);
        // The rows: the study's p-values, adjusted p-values and family.
        const auto rows = csv_records(r.out, true);
        std::size_t row = 0;
        for (std::size_t k = 0; k < study.results.size(); ++k) {
            for (std::size_t i = 0; i < study.results[k].lags.size(); ++i, ++row) {
                ASSERT_LT(row, rows.size());
                EXPECT_EQ(rows[row].at("first"), made.pairs[k].first);
                EXPECT_EQ(rows[row].at("second"), made.pairs[k].second);
                EXPECT_EQ(bits(csv_number(rows[row].at("p_value"))), bits(study.results[k].lags[i].p_value));
                EXPECT_EQ(bits(csv_number(rows[row].at("p_adjusted"))), bits(study.p_adjusted[k][i]));
                EXPECT_EQ(rows[row].at("family"), std::to_string(study.family));
            }
        }
        EXPECT_EQ(row, rows.size());
        if (c.single.empty()) continue;
        // The one pair by --columns: a study of one, with the same notices.
        const run_result one = run(d, "--seed 4242 --format csv " + c.words + " " + c.single + " " + arg(table));
        ASSERT_EQ(one.status, 0) << one.err;
        expect_notices_match(one.err, notices, std::string(c.name) + ", by --columns");
        EXPECT_EQ(one.out, r.out);
    }
}

// The table of seven rows at --max-lag 5: the family is the 6 tests that
// have a p-value, not the 10 tested lags, and the advice is the study's
// (20 m - 1 = 119), the same from the library and the command line.
TEST(Studies, ASevenRowTableHasTheStudysFamilyAndAdvice) {
    const folder d;
    const std::string table = CASES + "/seven-rows.csv";
    const std::vector<std::vector<double>> values = {{-0.9, -0.2, -0.6, -1.5, 0.3, -0.3, 0.7},
                                                     {0.1, -2.2, 0.6, 0.0, -1.3, 0.9, -1.0}};
    std::vector<named_column> columns = {{"x", values[0], "", -1}, {"y", values[1], "", -1}};
    const column_pairs made = pairs_of_columns(columns, 1);
    options o;
    o.max_lag = 5;
    const study_result study = run_study(made.pairs, o, adjustment::benjamini_hochberg);
    EXPECT_EQ(study.family, 6);
    ASSERT_EQ(study.notices.size(), 1u);
    const notice &advice = study.notices[0];
    EXPECT_EQ(advice.kind, notice_kind::too_few_replicates);
    EXPECT_EQ(advice.needed, 119);
    const run_result js = run(d, "--seed 1 --max-lag 5 --format json --all-pairs " + arg(table));
    ASSERT_EQ(js.status, 0) << js.err;
    EXPECT_EQ(js.err, "npgc: warning: " + describe(advice) + "\n");
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out;
    EXPECT_EQ(j["tests"].value, 6);
    for (const json &lag : j["lags"].items) EXPECT_EQ(lag["family"].value, 6);
    // The same pair by --columns, adjusted: the same family and advice.
    const run_result one = run(d, "--seed 1 --max-lag 5 --adjust bh --columns x,y " + arg(table));
    EXPECT_EQ(one.err, js.err);
    EXPECT_NE(one.out.find(" over 6 tests "), std::string::npos) << one.out;
}

// Series as a file of one value a line, every number the shortest decimal
// that reads back.
std::string series_text(const std::vector<double> &v) {
    std::string t;
    for (const double x : v) t += cli::shortest(x) + "\n";
    return t;
}

// A condition equal to the target of a direction, with the lag's own past
// (--condition-lags 0), gives that direction's lines of the unconditioned
// run bit for bit: the negative lags given the second series, the positive
// given the first; and the order of two conditions changes no byte.
TEST(Conditions, AConditionEqualToTheTargetGivesTodaysLines) {
    const folder d;
    const std::vector<double> x = noise(120, 3), y = noise(120, 4), z = noise(120, 5);
    write_file(d.at("x.txt"), series_text(x));
    write_file(d.at("y.txt"), series_text(y));
    write_file(d.at("y-again.txt"), series_text(y));
    write_file(d.at("x-again.txt"), series_text(x));
    write_file(d.at("z.txt"), series_text(z));
    const std::string common = "--seed 8 --max-lag 3 --replicates 49 --format lines --no-warnings ";
    const run_result plain = run(d, common + arg(d.at("x.txt")) + " " + arg(d.at("y.txt")));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::string> today = lines_of(plain.out);
    ASSERT_EQ(today.size(), 7u);
    const run_result given_y = run(d, common + "--condition " + arg(d.at("y-again.txt")) + " " + arg(d.at("x.txt")) + " " +
                                          arg(d.at("y.txt")));
    const run_result given_x = run(d, common + "--condition " + arg(d.at("x-again.txt")) + " " + arg(d.at("x.txt")) + " " +
                                          arg(d.at("y.txt")));
    ASSERT_EQ(given_y.status, 0) << given_y.err;
    ASSERT_EQ(given_x.status, 0) << given_x.err;
    const std::vector<std::string> by_y = lines_of(given_y.out), by_x = lines_of(given_x.out);
    ASSERT_EQ(by_y.size(), 7u);
    ASSERT_EQ(by_x.size(), 7u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(by_y[i], today[i]) << "lag " << i - 3;
    for (int i = 4; i < 7; ++i) EXPECT_EQ(by_x[i], today[i]) << "lag " << i - 3;
    // The same through a table: --columns x,y --condition y2 (the target's copy).
    std::string table = "x,y,y2,z\n";
    for (std::size_t i = 0; i < x.size(); ++i)
        table += cli::shortest(x[i]) + "," + cli::shortest(y[i]) + "," + cli::shortest(y[i]) + "," + cli::shortest(z[i]) + "\n";
    write_file(d.at("t.csv"), table);
    const run_result from_table = run(d, common + "--columns x,y --condition y2 " + arg(d.at("t.csv")));
    ASSERT_EQ(from_table.status, 0) << from_table.err;
    EXPECT_EQ(from_table.out, given_y.out);
    // Two conditions in either order: the same bytes.
    const run_result zy = run(d, common + "--columns x,y --condition z,y2 " + arg(d.at("t.csv")));
    const run_result yz = run(d, common + "--columns x,y --condition y2 --condition z " + arg(d.at("t.csv")));
    ASSERT_EQ(zy.status, 0) << zy.err;
    EXPECT_EQ(zy.out, yz.out);
    EXPECT_NE(zy.out, given_y.out);
}

// Every format says what a run was conditioned on and prefiltered by; the
// csv row and the json lag name the conditions as the library's result
// counts them, and the numbers are the library's.
TEST(Conditions, EveryFormatNamesTheConditionsAndThePrefilter) {
    const folder d;
    const std::vector<double> x = noise(150, 13), y = noise(150, 14), z = noise(150, 15);
    std::string table = "a,b,mkt\n";
    for (std::size_t i = 0; i < x.size(); ++i)
        table += cli::shortest(x[i]) + "," + cli::shortest(y[i]) + "," + cli::shortest(z[i]) + "\n";
    write_file(d.at("t.csv"), table);
    const std::string common = "--seed 5 --max-lag 2 --replicates 19 --no-warnings --condition mkt --condition-lags 2 "
                               "--prefilter var --prefilter-lags 1 --columns a,b " + arg(d.at("t.csv"));
    options o;
    o.max_lag = 2;
    o.replicates = 19;
    o.condition_lags = 2;
    o.prefilter = prefilter::var;
    o.prefilter_lags = 1;
    const std::vector<std::span<const double>> conditions = {z};
    const result expected = scan(x, y, 5, o, conditions);
    EXPECT_EQ(expected.conditions, 1);
    const run_result csv = run(d, "--format csv " + common);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto records = csv_records(csv.out);
    ASSERT_EQ(records.size(), expected.lags.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].at("conditions"), "mkt");
        EXPECT_EQ(records[i].at("prefilter"), "var");
        EXPECT_EQ(records[i].at("prefilter_lags"), "1");
        EXPECT_EQ(records[i].at("tested_length"), std::to_string(expected.tested_length));
        if (!std::isnan(expected.lags[i].statistic))
            EXPECT_EQ(bits(csv_number(records[i].at("statistic"))), bits(expected.lags[i].statistic));
        if (!std::isnan(expected.lags[i].p_value))
            EXPECT_EQ(bits(csv_number(records[i].at("p_value"))), bits(expected.lags[i].p_value));
    }
    const run_result js = run(d, "--format json " + common);
    json j;
    ASSERT_TRUE(json_reader(js.out).read(&j)) << js.out;
    EXPECT_EQ(j["options"]["condition_lags"].value, 2);
    EXPECT_EQ(j["options"]["prefilter"].text, "var");
    for (const json &lag : j["lags"].items) {
        ASSERT_EQ(lag["conditions"].items.size(), 1u);
        EXPECT_EQ(lag["conditions"].items[0].text, "mkt");
        EXPECT_EQ(lag["prefilter_lags"].value, 1);
    }
    const run_result text = run(d, common);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\ngiven: mkt; condition lags: 2\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nprefilter: VAR(1) residuals (lags given)\n"), std::string::npos) << text.out;
    // --all-pairs with every column: mkt conditions the one pair a, b and
    // is not paired.
    const run_result all = run(d, "--format csv --seed 5 --max-lag 2 --replicates 19 --no-warnings --condition mkt "
                                  "--all-pairs " + arg(d.at("t.csv")));
    ASSERT_EQ(all.status, 0) << all.err;
    const auto pairs = csv_records(all.out, true);
    ASSERT_EQ(pairs.size(), 5u);
    for (const auto &row : pairs) {
        EXPECT_EQ(row.at("first") + "," + row.at("second"), "a,b");
        EXPECT_EQ(row.at("conditions"), "mkt");
    }
}

// --format jsonl: one json object a line, each with every setting, the
// same objects as json's lags; two runs put together are still one line an
// object.
TEST(Conditions, JsonLinesAreEachAnObjectWithEverySetting) {
    const folder d;
    const std::string table = CASES + "/comoving.csv";
    for (const std::string &words : {std::string("--columns 1,2 "), std::string("--all-pairs ")}) {
        const std::string common = "--seed 3 --max-lag 2 --replicates 19 --no-warnings ";
        const run_result lines = run(d, common + "--format jsonl " + words + arg(table));
        const run_result whole = run(d, common + "--format json " + words + arg(table));
        ASSERT_EQ(lines.status, 0) << lines.err;
        json j;
        ASSERT_TRUE(json_reader(whole.out).read(&j)) << whole.out;
        const std::vector<std::string> each = lines_of(lines.out);
        ASSERT_EQ(each.size(), j["lags"].items.size());
        for (std::size_t i = 0; i < each.size(); ++i) {
            json line;
            ASSERT_TRUE(json_reader(each[i]).read(&line)) << each[i];
            EXPECT_EQ(line.order, j["lags"].items[i].order);
            for (const std::string &key : {"first", "seed", "transform", "null", "conditions", "prefilter", "lag"})
                EXPECT_NE(std::find(line.order.begin(), line.order.end(), key), line.order.end()) << key;
            EXPECT_NE(whole.out.find(each[i]), std::string::npos) << each[i];
        }
    }
}

// --random-source wide reads a series longer than lcg15's most, and gives
// the library's numbers for it bit for bit; without it the file is refused.
TEST(RandomSource, WideTakesALongSeriesAndGivesTheLibrarysNumbers) {
    const folder d;
    const int n = SERIES_LENGTH_MAX + 1000;
    const std::vector<double> x = noise(n, 21), y = noise(n, 22);
    write_file(d.at("x.txt"), series_text(x));
    write_file(d.at("y.txt"), series_text(y));
    const std::string files = arg(d.at("x.txt")) + " " + arg(d.at("y.txt"));
    const run_result refused = run(d, "--seed 4 --max-lag 1 --replicates 9 " + files);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--random-source wide takes up to"), std::string::npos) << refused.err;
    const run_result wide = run(d, "--seed 4 --max-lag 1 --replicates 9 --no-warnings --format csv --random-source wide " + files);
    ASSERT_EQ(wide.status, 0) << wide.err;
    options o;
    o.max_lag = 1;
    o.replicates = 9;
    o.random_source = random_source::wide;
    const result expected = scan(x, y, 4, o);
    const auto records = csv_records(wide.out);
    ASSERT_EQ(records.size(), expected.lags.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].at("random_source"), "wide");
        EXPECT_EQ(records[i].at("n"), std::to_string(n));
        if (!std::isnan(expected.lags[i].statistic))
            EXPECT_EQ(bits(csv_number(records[i].at("statistic"))), bits(expected.lags[i].statistic));
        if (!std::isnan(expected.lags[i].p_value))
            EXPECT_EQ(bits(csv_number(records[i].at("p_value"))), bits(expected.lags[i].p_value));
    }
}

}  // namespace
