// npgc_study: the size-and-power study. Simulates pairs of series for each
// design and length, runs the tool's lag scan on every replication and writes
// size_power.csv, size_pooled.csv and size_power.md into the output folder.
//
//   npgc_study [--replications R] [--sizes 200,500,...] [--designs abcd]
//              [--workers W] [--out DIR] [--quick]
//
// Defaults: 500 replications, n = 30, 40, 50, 100, 200, 500, 1000, 2000,
// 5000 and 10803 (the tool's capacity), all four designs, one worker per CPU
// the process may use, output in the current folder. --quick is --replications
// 20 --sizes 200. The figures do not depend on --workers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "replicate.h"
#include "report.h"

using namespace npgc;

namespace {

// The defaults of a run without arguments; main overwrites them option by option, in the order
// given.
struct study_options {
    int replications = STUDY_REPLICATIONS;
    std::vector<int> sizes{std::begin(STUDY_SIZES), std::end(STUDY_SIZES)};
    std::vector<design_id> designs = {DESIGN_INDEPENDENT_AR, DESIGN_LINEAR,
                                      DESIGN_NONLINEAR, DESIGN_GARCH};
    int workers = 0;  // 0: one per available CPU
    std::string out = ".";
};

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string &message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return 1;
}

// Accepts text only if it is a whole decimal number within low..high, and leaves *value alone
// otherwise. strtol clamps a number too large for long to LONG_MAX, which the range test then
// turns down for the limits used here.
bool parse_int(const char *text, int low, int high, int *value) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // end == text catches text without digits, such as an empty item; *end catches trailing
    // characters, as in "200x".
    if (end == text || *end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

// Replaces the list instead of adding to it. The closing NUL ends an item just as a comma does, so
// "200,500" yields 200 and then 500, while "200,,500" fails on its empty item.
bool parse_sizes(const char *text, std::vector<int> *sizes) {
    sizes->clear();
    std::string item;
    for (const char *p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            int n = 0;
            if (!parse_int(item.c_str(), MIN_SERIES_LENGTH, SERIES_CAPACITY, &n)) return false;
            sizes->push_back(n);
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    return !sizes->empty();
}

// Keeps the letters' order, which becomes the order of the cells in the output. A repeated letter
// passes here, but seeds_distinct then stops the run, because the same design, n and index give
// the same seeds; a repeated size ends the same way.
bool parse_designs(const char *text, std::vector<design_id> *designs) {
    designs->clear();
    for (const char *p = text; *p; ++p) {
        int found = -1;
        for (int d = 0; d < DESIGN_COUNT; ++d)
            if (*p == design_of(static_cast<design_id>(d)).key[0]) found = d;
        if (found < 0) return false;
        designs->push_back(static_cast<design_id>(found));
    }
    return !designs->empty();
}

// Every replication of the run gets its own tool seed and its own series
// seed; a repeat would make two replications share their random draws.
bool seeds_distinct(const study_options &options) {
    // Holds every seed of the run at once: 4 designs, 10 lengths and 500 replications make 20000
    // entries in each list.
    std::vector<std::int64_t> tool;
    std::vector<std::uint64_t> series;
    for (design_id d : options.designs)
        for (int n : options.sizes)
            for (int r = 0; r < options.replications; ++r) {
                tool.push_back(tool_seed(d, n, r));
                series.push_back(series_seed(d, n, r));
            }
    // Sorting brings equal seeds side by side, so comparing neighbours is enough to find a repeat.
    std::sort(tool.begin(), tool.end());
    std::sort(series.begin(), series.end());
    return std::adjacent_find(tool.begin(), tool.end()) == tool.end() &&
           std::adjacent_find(series.begin(), series.end()) == series.end();
}

// Rewrites all three files from the cells gathered so far. The folder is not created here, so a
// missing one makes the first fopen fail.
bool write_results(const std::string &folder, const std::vector<study_cell> &cells) {
    const std::string csv = folder + "/size_power.csv";
    const std::string pooled = folder + "/size_pooled.csv";
    const std::string md = folder + "/size_power.md";
    std::FILE *f = std::fopen(csv.c_str(), "w");
    if (!f) return false;
    write_csv(f, cells);
    // Buffered output may reach the disk only at fclose, so a full disk can first show up here.
    if (std::fclose(f) != 0) return false;
    f = std::fopen(pooled.c_str(), "w");
    if (!f) return false;
    write_pooled_csv(f, cells);
    if (std::fclose(f) != 0) return false;
    f = std::fopen(md.c_str(), "w");
    if (!f) return false;
    write_markdown(f, cells);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    study_options options;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        // The only option without a value, so it is handled before a value is demanded. Options
        // apply in order: "--quick --sizes 500" runs 20 replications at 500, while the reverse
        // order ends at 200.
        if (std::strcmp(arg, "--quick") == 0) {
            options.replications = 20;
            options.sizes = {200};
            continue;
        }
        // Comes before the name is checked, so an unknown option in last place ends here too,
        // which is why the message names both causes.
        if (!value) return fail(std::string("option ") + arg + " is unknown or lacks a value");
        ++i;
        if (std::strcmp(arg, "--replications") == 0) {
            if (!parse_int(value, 1, 1000000, &options.replications))
                return fail("--replications wants an integer from 1 to 1000000");
        } else if (std::strcmp(arg, "--sizes") == 0) {
            if (!parse_sizes(value, &options.sizes))
                return fail("--sizes wants comma-separated lengths from 7 to 10803");
        } else if (std::strcmp(arg, "--designs") == 0) {
            if (!parse_designs(value, &options.designs))
                return fail("--designs wants letters from a, b, c, d");
        } else if (std::strcmp(arg, "--workers") == 0) {
            if (!parse_int(value, 1, 4096, &options.workers))
                return fail("--workers wants an integer from 1 to 4096");
        } else if (std::strcmp(arg, "--out") == 0) {
            options.out = value;
        } else {
            return fail(std::string("unknown option ") + arg);
        }
    }
    // Checked before any simulation, since a shared seed would make replications dependent and the
    // standard errors wrong.
    if (!seeds_distinct(options)) return fail("two replications share a seed");
    const int workers = options.workers > 0 ? options.workers : available_cpus();
    std::fprintf(stderr, "%d replications per design and n, %d workers\n",
                 options.replications, workers);

    std::vector<study_cell> cells;
    for (design_id d : options.designs)
        for (int n : options.sizes) {
            const auto start = std::chrono::steady_clock::now();
            study_cell cell{d, n, {}};
            if (!count_rejections(d, n, options.replications, workers, &cell.counts))
                return fail("the lag scan could not obtain its working memory");
            cells.push_back(cell);
            // Written after each cell, so a run that is stopped still leaves the figures of the
            // cells it finished.
            if (!write_results(options.out, cells))
                return fail("cannot write the results into " + options.out);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::fprintf(stderr, "design %s, n = %d: done in %.1f s\n", design_of(d).key, n,
                         took.count());
        }
    return 0;
}
