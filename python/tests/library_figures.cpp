// Prints a scan's figures straight from the library, for the Python tests to
// hold the module's against, bit for bit:
//
//   library_figures FIRST SECOND SEED REPLICATES MAX_LAG EPSILON RESTART [NULL] [NAME=VALUE ...]
//
// FIRST and SECOND are files of whitespace-separated numbers; EPSILON and
// RESTART are read with strtod; NULL is "source" (without it) or "residual";
// NAME=VALUE sets transform, prefilter or prefilter_lags as the library
// spells them (transform=log-diff, prefilter=var, prefilter_lags=2). One
// line per lag: the lag, the p-value and the statistic as C99 hexadecimal
// floats (exact), and V. An npgc::error prints its kind and sentence and
// exits with status 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "npgc/npgc.h"

static std::vector<double> read_numbers(const char *path) {
    std::ifstream in(path);
    std::vector<double> values;
    std::string token;
    while (in >> token) values.push_back(std::strtod(token.c_str(), nullptr));
    return values;
}

int main(int argc, char **argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: library_figures FIRST SECOND SEED REPLICATES MAX_LAG EPSILON RESTART [NULL] "
                             "[NAME=VALUE ...]\n");
        return 2;
    }
    const std::vector<double> first = read_numbers(argv[1]), second = read_numbers(argv[2]);
    npgc::options opts;
    opts.replicates = std::atoi(argv[4]);
    opts.max_lag = std::atoi(argv[5]);
    opts.epsilon = std::strtod(argv[6], nullptr);
    opts.restart_probability = std::strtod(argv[7], nullptr);
    try {
        for (int i = 8; i < argc; ++i) {
            const std::string word = argv[i];
            const std::size_t eq = word.find('=');
            const std::string name = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
            if (eq == std::string::npos) opts.null = npgc::parse_null(word);
            else if (name == "transform") opts.transform = npgc::parse_transform(value);
            else if (name == "prefilter") opts.prefilter = npgc::parse_prefilter(value);
            else if (name == "prefilter_lags") opts.prefilter_lags = std::atoi(value.c_str());
            else {
                std::fprintf(stderr, "library_figures: no option %s\n", name.c_str());
                return 2;
            }
        }
        const npgc::result r =
            npgc::scan(first, second, static_cast<std::int32_t>(std::atol(argv[3])), opts);
        for (const npgc::lag_result &lag : r.lags)
            std::printf("%d %a %a %d\n", lag.lag, lag.p_value, lag.statistic, lag.defined_replicates);
    } catch (const npgc::error &e) {
        std::printf("error %s %s\n", npgc::error_kind_name(e.kind), e.what());
        return 1;
    }
    return 0;
}
