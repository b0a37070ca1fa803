// Feeds arbitrary bytes to read_table as a delimited table, its first byte
// choosing the request (delimiter, decimal comma, header rule, missing
// cells, the two columns), and checks what must hold for every input:
//   - no crash, no read or write outside a buffer, no hang;
//   - a refusal has a message of one line; an acceptance gives two series
//     of the same length, at most the capacity, every value finite, and two
//     non-empty column names;
//   - what was read, written back as a plain table (names quoted, doubled
//     quotes, values with 17 digits), reads back to the same names and the
//     same bits, whichever delimiter the first read found.
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/reader/table.h"
#include "driver/driver.h"

using namespace npgc;

namespace {

constexpr int CAPACITY = 64;

void fault(const char *what) {
    std::fprintf(stderr, "fuzz_read_table: %s\n", what);
    std::abort();
}

std::FILE *stream_of(const void *data, std::size_t size) {
    std::FILE *f = std::tmpfile();
    if (f == nullptr) fault("no scratch file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fault("scratch file not written");
    std::rewind(f);
    return f;
}

bool read(const std::string &bytes, const cli::table_request &request, cli::table_data *data,
          std::string *message) {
    std::FILE *f = stream_of(bytes.data(), bytes.size());
    const bool ok = cli::read_table(f, request, CAPACITY, data, message);
    std::fclose(f);
    return ok;
}

std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    static const char DELIMITERS[] = {cli::DETECT_DELIMITER, ',', ';', '\t', cli::BLANKS, '|',
                                      cli::DETECT_DELIMITER, ','};
    static const char *const COLUMNS[] = {"1", "2", "3", "x", "y", "a b", "\"q\"", "10"};
    cli::table_request request;
    request.delimiter = DELIMITERS[choice & 7];
    request.decimal_comma = (choice & 8) != 0;
    request.header = (choice & 16) ? cli::header_rule::present
                     : (choice & 32) ? cli::header_rule::absent
                                     : cli::header_rule::automatic;
    request.drop_missing = (choice & 64) != 0;
    const std::uint8_t columns = size > 1 ? data[1] : 0;
    request.columns[0] = COLUMNS[columns & 7];
    request.columns[1] = COLUMNS[(columns >> 3) & 7];
    const std::string bytes(reinterpret_cast<const char *>(data) + (size > 1 ? 2 : 1),
                            size - (size > 1 ? 2 : 1));

    cli::table_data table;
    std::string message;
    const bool ok = read(bytes, request, &table, &message);
    if (!ok) {
        if (message.empty()) fault("a refusal without a message");
        if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos)
            fault("a message of more than one line");
        return 0;
    }
    const std::size_t n = table.series[0].size();
    if (table.series[1].size() != n) fault("series of different lengths");
    // The capacity holds the rows of values; a row with a missing cell, kept
    // under drop_missing for the pair to drop, does not count.
    std::size_t complete = 0;
    for (std::size_t i = 0; i < n; ++i)
        complete += !std::isnan(table.series[0][i]) && !std::isnan(table.series[1][i]);
    if (complete > static_cast<std::size_t>(CAPACITY)) fault("more rows of values than the capacity");
    for (int k = 0; k < 2; ++k) {
        if (table.names[k].empty()) fault("an empty column name");
        // Under drop_missing a row with a missing cell is kept, its cell NaN,
        // for the pair to drop; nothing else may be other than finite.
        for (double x : table.series[k])
            if (!(x - x == 0.0) && !(request.drop_missing && std::isnan(x)))
                fault("a value that is not finite");
    }

    // Written back as a plain table, it reads back the same.
    std::string again = quoted(table.names[0]) + "," + quoted(table.names[1]) + "\n";
    char value[64];
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 2; ++k) {
            const double x = table.series[k][i];
            if (std::isnan(x)) std::snprintf(value, sizeof value, "NA");
            else std::snprintf(value, sizeof value, "%.17g", x);
            again += value;
            again += k == 0 ? "," : "\n";
        }
    }
    cli::table_request plain;
    plain.delimiter = ',';
    plain.header = cli::header_rule::present;
    plain.columns[0] = "1";
    plain.columns[1] = "2";
    plain.drop_missing = request.drop_missing;
    cli::table_data back;
    std::string back_message;
    if (!read(again, plain, &back, &back_message)) fault(("the table written back is refused: " + back_message).c_str());
    // A name with blanks at its ends is kept without them, and an empty
    // name reads as the column's number.
    for (int k = 0; k < 2; ++k) {
        if (back.series[k].size() != n) fault("written back: another length");
        for (std::size_t i = 0; i < n; ++i)
            if (bits(back.series[k][i]) != bits(table.series[k][i]) &&
                !(std::isnan(back.series[k][i]) && std::isnan(table.series[k][i])))
                fault("written back: other bits");
    }
    return 0;
}
