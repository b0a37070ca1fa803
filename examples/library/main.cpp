// A client of the installed library: scans two files of numbers with a seed
// and prints the tool's result lines.
//   scan_files FILE1 FILE2 SEED
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <npgc/npgc.h>

static std::vector<double> read_numbers(const char *path) {
    std::ifstream in(path);
    return {std::istream_iterator<double>(in), std::istream_iterator<double>()};
}

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: scan_files FILE1 FILE2 SEED\n";
        return 2;
    }
    try {
        const npgc::result r = npgc::scan(read_numbers(argv[1]), read_numbers(argv[2]), std::stoi(argv[3]));
        for (const npgc::lag_result &lag : r.lags) std::cout << npgc::result_line(lag) << '\n';
    } catch (const npgc::error &e) {
        std::cerr << "scan_files: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
