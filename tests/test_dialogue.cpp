// The dialogue in process: run_dialogue on file streams, checking the prompts,
// the count lines, the one error line of each failure, and what it hands on
// to the lag scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dialogue_cases.h"
#include "driver/driver.h"

using namespace npgc;

namespace {

using namespace fixtures;

std::string contents(std::FILE *f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::getc(f)) != EOF) s.push_back(static_cast<char>(c));
    return s;
}

struct dialogue_result {
    int status;
    std::string out, err;
    std::unique_ptr<run_input> input = std::make_unique<run_input>();
};

dialogue_result talk(const std::string &answers) {
    std::FILE *in = scratch_stream();
    std::FILE *out = scratch_stream();
    std::FILE *err = scratch_stream();
    std::fwrite(answers.data(), 1, answers.size(), in);
    std::rewind(in);
    dialogue_result r;
    r.status = run_dialogue(in, out, err, r.input.get());
    r.out = contents(out);
    r.err = contents(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return r;
}

TEST(Dialogue, EveryFailureWritesOneErrorLineAndStops) {
    const folder d;
    for (const auto &c : all_failure_cases(d)) {
        const dialogue_result r = talk(c.answers);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// Data with an offset well within what standardization takes exactly, and the
// example data, go on to the seed.
TEST(Dialogue, PlausibleOffsetsAreAccepted) {
    const folder d;
    write_file(d.at("dax_515.txt"), dax_changed(515.0, 1.0));  // mean 5 x 10^4 times the spread
    write_file(d.at("dax_5.txt"), dax_changed(5.0, 1.0));
    const std::string examples = std::string(NPGC_EXAMPLES) + "/";
    const std::pair<std::string, std::string> pairs[] = {
        {d.at("dax_515.txt"), examples + "ftse.txt"},
        {d.at("dax_5.txt"), d.at("dax_515.txt")},
        {examples + "dax.txt", examples + "ftse.txt"},
        {examples + "egg.txt", examples + "chicken.txt"},
    };
    for (const auto &[first, second] : pairs) {
        const dialogue_result r = talk(first + "\n" + second + "\n42\n");
        EXPECT_EQ(r.status, 0) << first << ": " << r.err;
        EXPECT_EQ(r.err, "") << first;
    }
}

// A prompt that cannot be written does not stop the dialogue; it is kept to
// be reported after the results.
TEST(Dialogue, FailedPromptIsKeptForLater) {
    if (!have_full_device()) GTEST_SKIP() << "no /dev/full here";
    std::FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const folder d;
    std::FILE *in = scratch_stream(), *err = scratch_stream();
    const std::string answers = d.at("n7.txt") + " " + d.at("n7.txt") + " 3";
    std::fwrite(answers.data(), 1, answers.size(), in);
    std::rewind(in);
    auto input = std::make_unique<run_input>();
    EXPECT_EQ(run_dialogue(in, full, err, input.get()), 0);
    EXPECT_EQ(contents(err), "");
    EXPECT_NE(input->output_errno, 0);
    EXPECT_EQ(check_prompts_written(full, *input, err), 1);
    EXPECT_EQ(contents(err), "Error: the prompts could not be written (" +
                                 std::string(std::strerror(input->output_errno)) + "). Exiting...\n");
    std::fclose(in);
    std::fclose(err);
    std::fclose(full);
}

// 500 numbers one per line and 500 many per line read the same way, and
// everything the dialogue read is handed on.
TEST(Dialogue, GoodRunHandsOnBothSeriesAndTheSeed) {
    const folder d;
    const dialogue_result r = talk(d.at("lines500.txt") + "\n" + d.at("wide500.txt") + "\n-17\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, P1 + read_line(500) + P2 + read_line(500) + "seed:");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.input->n, 500);
    EXPECT_EQ(r.input->seed, -17);
    const std::vector<double> expected = values_of(d.at("lines500.txt"));
    ASSERT_EQ(expected.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(r.input->first.values[i], expected[i]) << i;
        ASSERT_EQ(r.input->second.values[i], expected[i]) << i;
    }
}

// A file saved with a UTF-8 byte-order mark (and CRLF line ends, as editors
// on Windows save it) reads as the same series.
TEST(Dialogue, UTF8MarkReadsAsTheSameSeries) {
    const folder d;
    std::string crlf;
    for (char c : numbers(500, 1)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file(d.at("marked.txt"), "\xef\xbb\xbf" + crlf);
    const dialogue_result r = talk(d.at("marked.txt") + "\n" + d.at("lines500.txt") + "\n2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, P1 + read_line(500) + P2 + read_line(500) + "seed:");
    for (int i = 0; i < 500; ++i) ASSERT_EQ(r.input->first.values[i], r.input->second.values[i]) << i;
}

struct answer_case {
    const char *name;
    std::string answers;
    int seed;
};

// Answers are whitespace-separated tokens in any layout, and the seed wraps
// modulo 2^32.
TEST(Dialogue, AnswerLayoutsAndSeeds) {
    const folder d;
    const std::string a = d.at("n7.txt");
    const answer_case cases[] = {
        {"one per line", a + "\n" + a + "\n5\n", 5},
        {"one line", a + " " + a + " 5", 5},
        {"CRLF and tabs", "\t" + a + "\r\n\r\n" + a + "\r\n+5\r\n", 5},
        {"seed wraps", a + "\n" + a + "\n4294967297\n", 1},
        {"negative seed", a + "\n" + a + "\n-1\n", -1},
        {"extra answers ignored", a + "\n" + a + "\n9\nmore words here\n", 9},
    };
    for (const auto &c : cases) {
        const dialogue_result r = talk(c.answers);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, P1 + read_line(7) + P2 + read_line(7) + "seed:") << c.name;
        EXPECT_EQ(r.input->n, 7) << c.name;
        EXPECT_EQ(r.input->seed, c.seed) << c.name;
    }
}

// File names are one token of any length; a long name that does not exist is
// reported as a file that cannot be opened, not cut short or crashed on.
TEST(Dialogue, LongFileNames) {
    const folder d;
    const std::string long_name = d.at(std::string(200, 'n') + ".txt");
    write_file(long_name, numbers(9, 3));
    const dialogue_result r = talk(long_name + "\n" + long_name + "\n1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.input->n, 9);

    const dialogue_result missing = talk("/" + std::string(100000, 'x') + "\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, P1);
    EXPECT_EQ(missing.err, OPEN);
}

TEST(Dialogue, SameFileTwiceGivesEqualSeries) {
    const folder d;
    const dialogue_result r = talk(d.at("wide500.txt") + "\n" + d.at("wide500.txt") + "\n0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < r.input->n; ++i)
        ASSERT_EQ(r.input->first.values[i], r.input->second.values[i]) << i;
}

}  // namespace
