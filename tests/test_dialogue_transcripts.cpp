// The built program end to end: answers on standard input, and standard
// output, standard error and the exit status each checked on its own.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "driver/driver.h"
#include "library/scan_core.h"
#include "stats/constants.h"

using namespace npgc;

namespace {

using namespace fixtures;

const std::string EGG = std::string(NPGC_EXAMPLES) + "/egg.txt";
const std::string CHICKEN = std::string(NPGC_EXAMPLES) + "/chicken.txt";

// Runs the binary with the given arguments (already quoted for the shell)
// and answers.
run_result run_npgc(const folder &d, const std::string &answers, const std::string &arguments = "") {
    return run_program(d, arguments, answers);
}

// The same with standard output and standard error in one file, as a
// terminal shows them: the order of writes across the two streams.
std::string run_npgc_merged(const folder &d, const std::string &answers) {
    static int serial = 0;
    const std::string stem = d.at("merged" + std::to_string(serial++));
    write_file(stem + ".in", answers);
    shell_status(program_command("", stem + ".in", "> " + quoted(stem + ".all"), "2>&1"), {stem + ".all"});
    return read_file(stem + ".all");
}

// The eleven lines the program must write, computed in process with the
// reference kernels (the plain scan) on the same files, written with
// printf's %f as the tool always wrote them.
std::string reference_lines(const std::string &first_path, const std::string &second_path, int seed) {
    const std::vector<double> first = values_of(first_path), second = values_of(second_path);
    EXPECT_EQ(first.size(), second.size());
    const result r = detail::plain_scan(first.data(), second.data(), static_cast<int>(first.size()),
                                        seed, options{});
    std::string lines;
    char line[64];
    for (const lag_result &l : r.lags) {
        if (std::isnan(l.p_value)) {
            lines += "l=" + std::to_string(l.lag) + " p-value = nan\n";
            continue;
        }
        std::snprintf(line, sizeof line, "l=%d p-value = %f\n", l.lag, l.p_value);
        lines += line;
    }
    return lines;
}

// Whether text is what %f prints for k / (v + 1) with 1 <= k <= v + 1, for
// some count v of defined replicates from 1 to 99.
bool is_p_value_text(const std::string &text) {
    char printed[32];
    for (int v = 1; v < BOOTSTRAP_COUNT; ++v)
        for (int k = 1; k <= v + 1; ++k) {
            std::snprintf(printed, sizeof printed, "%f", k / static_cast<double>(v + 1));
            if (text == printed) return true;
        }
    return false;
}

// Eleven lines "l=L p-value = P" for L = -5..5, lag 0 "nan"; every other P
// is "nan" or k / (V + 1) printed with six digits.
void expect_eleven_lines(const std::string &err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(err.substr(start, end - start));
    EXPECT_EQ(start, err.size()) << "standard error does not end in a newline";
    ASSERT_EQ(lines.size(), 11u) << err;
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
        const std::string &line = lines[lag + MAX_LAG];
        const std::string head = "l=" + std::to_string(lag) + " p-value = ";
        ASSERT_EQ(line.substr(0, head.size()), head) << line;
        const std::string value = line.substr(head.size());
        if (lag == 0) {
            EXPECT_EQ(value, "nan");
            continue;
        }
        EXPECT_TRUE(value == "nan" || is_p_value_text(value)) << line;
    }
}

TEST(Cli, FullTranscriptOnTheExampleData) {
    const folder d;
    const run_result r = run_npgc(d, EGG + "\n" + CHICKEN + "\n42\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Input file 1: 54 data read\nInput file 2: 54 data read\nseed:");
    expect_eleven_lines(r.err);
    EXPECT_EQ(r.err, reference_lines(EGG, CHICKEN, 42));
}

TEST(Cli, EveryFailureExitsOneWithOneLineAndNoResults) {
    const folder d;
    for (const auto &c : all_failure_cases(d)) {
        const run_result r = run_npgc(d, c.answers);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// The harness's one retry of a shell that did not start (as wine's
// std::system, which returns -1 and writes nothing), against stand-in
// shells: each call returns the next status and writes the next text to
// the output file. A program that ran and wrote something is never run
// again, whatever its status; nor is a call that failed otherwise.
TEST(Cli, ShellThatDidNotStartIsRunOnceMore) {
    struct call {
        int status;
        std::string written;
    };
    const struct {
        const char *name;
        std::vector<call> calls;
        int want;
        std::size_t made;
    } cases[] = {
        {"started at once", {{1, "Error: x\n"}}, 1, 1},
        {"did not start once", {{-1, ""}, {1, "Error: x\n"}}, 1, 2},
        {"did not start twice", {{-1, ""}, {-1, ""}, {0, ""}}, -1, 2},
        {"-1 after output", {{-1, "npgc: x\n"}, {0, ""}}, -1, 1},
        {"another status, no output", {{3, ""}, {0, ""}}, 3, 1},
    };
    const std::string retried = "retrying once: wine: std::system returned -1 with no output\n";
    for (const auto &c : cases) {
        const folder d;
        const std::string out = d.at("shell.out");
        std::size_t made = 0;
        auto shell = [&](const char *command) {
            EXPECT_STREQ(command, "the command") << c.name;
            const call &next = c.calls.at(made++);
            if (!next.written.empty()) write_file(out, next.written);
            return next.status;
        };
        testing::internal::CaptureStdout();
        const int status = system_retrying(shell, "the command", {d.at("shell.err"), out});
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.want) << c.name;
        EXPECT_EQ(made, c.made) << c.name;
        EXPECT_EQ(said, c.made == 2 ? retried : "") << c.name;
    }
}

// Runs the binary with sh redirections of its own (no capture of the stream
// they replace) and returns its exit status and what reached standard error.
run_result run_npgc_redirected(const folder &d, const std::string &answers,
                               const std::string &redirections) {
    static int serial = 0;
    const std::string stem = d.at("redirected" + std::to_string(serial++));
    write_file(stem + ".in", answers);
    const std::string command =
        std::string(NPGC_RUNNER) + "'" + NPGC_BINARY + "' < '" + stem + ".in' " + redirections;
    run_result r;
    r.status = exit_status(std::system(command.c_str()));
    return r;
}

// A run whose lines did not all arrive has failed, whichever stream failed;
// the prompts' failure is reported after the results. (The Windows build,
// whose tests cannot make these streams, is run on them by the Windows stage
// of .ci/platforms.sh, from a Linux shell under wine.)
TEST(Cli, OutputThatCannotBeWrittenExitsOne) {
    if (!have_full_device()) GTEST_SKIP() << "no /dev/full here";
    const folder d;
    const std::string answers = EGG + "\n" + CHICKEN + "\n42\n";
    const std::string err = d.at("stderr.txt"), out = d.at("stdout.txt");
    EXPECT_EQ(run_npgc_redirected(d, answers, "> /dev/null 2> /dev/full").status, 1);
    EXPECT_EQ(run_npgc_redirected(d, answers, "> /dev/null 2>&-").status, 1);
    EXPECT_EQ(run_npgc_redirected(d, answers, "> /dev/full 2> '" + err + "'").status, 1);
    EXPECT_EQ(read_file(err), reference_lines(EGG, CHICKEN, 42) +
                                  "Error: the prompts could not be written (No space left on device). "
                                  "Exiting...\n");
    EXPECT_EQ(run_npgc_redirected(d, answers, ">&- 2> '" + err + "'").status, 1);
    EXPECT_EQ(read_file(err), reference_lines(EGG, CHICKEN, 42) +
                                  "Error: the prompts could not be written (Bad file descriptor). "
                                  "Exiting...\n");
    // A failing dialogue reports only its own error.
    EXPECT_EQ(run_npgc_redirected(d, EGG + "\n" + d.at("n7.txt") + "\n1\n", "> /dev/full 2> '" + err + "'")
                  .status,
              1);
    EXPECT_EQ(read_file(err), MISMATCH);
    // A clean run is unchanged.
    EXPECT_EQ(run_npgc_redirected(d, answers, "> '" + out + "' 2> '" + err + "'").status, 0);
    EXPECT_EQ(read_file(err), reference_lines(EGG, CHICKEN, 42));
}

// Whether this test program runs under a sanitizer that reserves a large
// shadow of the address space (the tool is built the same way).
constexpr bool SHADOWED_ADDRESS_SPACE =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Under an address-space limit that cannot hold an 8 MiB stack for every
// thread the scan would start beside its working memory, the tool goes on
// with the threads it can have and prints the same lines, wherever one
// thread (the tool held to one CPU) can run under that limit. The smallest
// limit leaves room for one thread and less than one more stack.
TEST(Cli, AddressSpaceLimitGivesTheLinesOfOneThread) {
#ifndef __linux__
    GTEST_SKIP() << "address-space limits are tried on Linux only";
#else
    if (std::string(NPGC_RUNNER) != "") GTEST_SKIP() << "under an emulator";
    if (SHADOWED_ADDRESS_SPACE) GTEST_SKIP() << "under a sanitizer";
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &cpus)) ++cpu;
    const folder d;
    const std::string dax = std::string(NPGC_EXAMPLES) + "/dax.txt";
    const std::string ftse = std::string(NPGC_EXAMPLES) + "/ftse.txt";
    write_file(d.at("answers"), dax + "\n" + ftse + "\n1\n");
    // Runs the tool under the limit (in KiB, 0 for none), on every CPU or on
    // the one only.
    auto limited = [&](int kib, bool one_cpu) {
        const std::string limit = kib > 0 ? "ulimit -v " + std::to_string(kib) + " && " : "";
        const std::string command = "ulimit -s 8192 2>/dev/null; " + limit + "exec " +
                                    (one_cpu ? "taskset -c " + std::to_string(cpu) + " " : "") +
                                    "'" + NPGC_BINARY + "' < '" + d.at("answers") + "' > /dev/null 2> '" +
                                    d.at("err") + "'";
        run_result r;
        r.status = exit_status(std::system(command.c_str()));
        r.err = read_file(d.at("err"));
        return r;
    };
    // The lines without a limit, which the tests above hold against the
    // reference scan.
    const run_result free = limited(0, false);
    ASSERT_EQ(free.status, 0);
    expect_eleven_lines(free.err);
    const std::string &lines = free.err;
    int tried = 0;
    for (int kib : {16384, 24576, 49152, 98304}) {
        const run_result one = limited(kib, true);
        if (one.status != 0 || one.err != lines) continue;  // too little for one thread here
        ++tried;
        const run_result all = limited(kib, false);
        EXPECT_EQ(all.status, 0) << kib << " KiB";
        EXPECT_EQ(all.err, lines) << kib << " KiB";
    }
    if (tried == 0) GTEST_SKIP() << "no limit tried leaves room for one thread (or no taskset)";
#endif
}

// The first 30 example returns: lags 4 and 5 have no close pair of delay
// vectors (no p-value), lag 3 has undefined replicates (a divisor below 100),
// lags 1 and 2 have none and print exactly what they printed before undefined
// statistics were told apart. Lag -3 is 58/95 and lag 3 is 27/97, where the
// old divisor of 100 gave 0.58 and 0.27.
TEST(Cli, ShortSeriesPrintNanWhereTheStatisticIsUndefined) {
    const folder d;
    auto head = [](const std::string &name, int count) {
        std::vector<double> v = read_example(name);
        std::string text;
        char value[40];
        for (int i = 0; i < count; ++i) {
            std::snprintf(value, sizeof value, "%.10f\n", v[i]);
            text += value;
        }
        return text;
    };
    write_file(d.at("dax30.txt"), head("dax.txt", 30));
    write_file(d.at("ftse30.txt"), head("ftse.txt", 30));
    const run_result r = run_npgc(d, d.at("dax30.txt") + "\n" + d.at("ftse30.txt") + "\n1\n");
    EXPECT_EQ(r.status, 0);
    expect_eleven_lines(r.err);
    EXPECT_EQ(r.err,
              "l=-5 p-value = nan\n"
              "l=-4 p-value = nan\n"
              "l=-3 p-value = 0.610526\n"
              "l=-2 p-value = 0.680000\n"
              "l=-1 p-value = 0.890000\n"
              "l=0 p-value = nan\n"
              "l=1 p-value = 0.020000\n"
              "l=2 p-value = 0.320000\n"
              "l=3 p-value = 0.278351\n"
              "l=4 p-value = nan\n"
              "l=5 p-value = nan\n");
    EXPECT_EQ(r.err, reference_lines(d.at("dax30.txt"), d.at("ftse30.txt"), 1));
}

// Each count line is out before an error that follows it, and the prompts
// before the results, even when standard output is not a terminal.
TEST(Cli, StreamsInterleaveInTheOrderWritten) {
    const folder d;
    for (const auto &c : all_failure_cases(d))
        EXPECT_EQ(run_npgc_merged(d, c.answers), c.out + c.err) << c.name;
    EXPECT_EQ(run_npgc_merged(d, EGG + "\n" + CHICKEN + "\n42\n"),
              "Input file 1: 54 data read\nInput file 2: 54 data read\nseed:" +
                  reference_lines(EGG, CHICKEN, 42));
}

// The example data saved with a UTF-8 byte-order mark, as an editor on
// Windows writes it, gives exactly the lines of the file without it.
TEST(Cli, UTF8MarkChangesNothing) {
    const folder d;
    std::string bytes = "\xef\xbb\xbf";
    bytes += read_file(EGG);
    write_file(d.at("egg-marked.txt"), bytes);
    const run_result plain = run_npgc(d, EGG + "\n" + CHICKEN + "\n42\n");
    const run_result marked = run_npgc(d, d.at("egg-marked.txt") + "\n" + CHICKEN + "\n42\n");
    EXPECT_EQ(marked.status, 0);
    EXPECT_EQ(marked.out, plain.out);
    EXPECT_EQ(marked.err, plain.err);
    expect_eleven_lines(marked.err);
}

TEST(Cli, SameFilesAndSeedReproduceTheLines) {
    const folder d;
    const std::string answers = EGG + "\n" + CHICKEN + "\n";
    const run_result a = run_npgc(d, answers + "7\n"), b = run_npgc(d, answers + "7\n");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.err, b.err);
    // Another seed draws other replicates; over a few seeds the lines change.
    bool some_differ = false;
    for (int seed : {1, 2, 3}) {
        const run_result c = run_npgc(d, answers + std::to_string(seed) + "\n");
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.err, reference_lines(EGG, CHICKEN, seed)) << "seed " << seed;
        some_differ = some_differ || c.err != a.err;
    }
    EXPECT_TRUE(some_differ);
}

// Without arguments the program is the dialogue; any argument starts the
// command line, which asks nothing: answers waiting on standard input are
// not read, and its lines are the dialogue's lines for the same seed.
TEST(Cli, AnArgumentStartsTheCommandLineInsteadOfTheDialogue) {
    const folder d;
    const std::string answers = EGG + "\n" + CHICKEN + "\n3\n";
    const run_result plain = run_npgc(d, answers);
#ifdef _WIN32
    const std::string q = "\"";
#else
    const std::string q = "'";
#endif
    const run_result with_arguments =
        run_npgc(d, answers, "--seed 3 --format lines --no-warnings " + q + EGG + q + " " + q + CHICKEN + q);
    EXPECT_EQ(with_arguments.status, 0);
    EXPECT_EQ(with_arguments.out, plain.err);
    EXPECT_EQ(with_arguments.err, "");
    const run_result help = run_npgc(d, answers, "--help -v " + q + CHICKEN + q + " 99");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: npgc", 0), 0u) << help.out;
}

// The shortest accepted series, 7 values, still gets all eleven lines: lag 5
// has exactly one pair.
TEST(Cli, SevenValuesRun) {
    const folder d;
    const run_result r = run_npgc(d, d.at("n7.txt") + "\n" + d.at("n7.txt") + "\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, P1 + read_line(7) + P2 + read_line(7) + "seed:");
    expect_eleven_lines(r.err);
    EXPECT_EQ(r.err, reference_lines(d.at("n7.txt"), d.at("n7.txt"), 1));
}

// One value per line and many per line are the same series; naming the same
// file twice makes target and source equal.
TEST(Cli, LayoutDoesNotMatterAndSameFileTwice) {
    const folder d;
    const run_result layouts = run_npgc(d, d.at("lines500.txt") + "\n" + d.at("wide500.txt") + "\n5\n");
    const run_result twice = run_npgc(d, d.at("lines500.txt") + "\n" + d.at("lines500.txt") + "\n5\n");
    EXPECT_EQ(layouts.status, 0);
    EXPECT_EQ(layouts.out, P1 + read_line(500) + P2 + read_line(500) + "seed:");
    expect_eleven_lines(layouts.err);
    EXPECT_EQ(layouts.err, twice.err);
}

}  // namespace
