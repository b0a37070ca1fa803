#include <cerrno>
#include <cstring>

#include "dialogue/dialogue.h"
#include "messages.h"
#include "reader/series.h"

namespace npgc {

int run_lag_scan(const double *first, const double *second, int n, int seed, std::FILE *err) {
    result r;
    try {
        const std::span<const double> x(first, static_cast<std::size_t>(n));
        const std::span<const double> y(second, static_cast<std::size_t>(n));
        r = scan(x, y, seed);
    } catch (const error &e) {
        // The dialogue has made every other check; memory is all that is left.
        if (e.kind != error_kind::out_of_memory) {
            std::fprintf(err, "Error: %s. Exiting...\n", e.what());
            return 1;
        }
        std::fputs("Malloc failed...\n", err);
        return 1;
    } catch (const std::bad_alloc &) {
        std::fputs("Malloc failed...\n", err);
        return 1;
    }
    // Every write is checked: a run whose lines did not all arrive has failed.
    // The stream's error flag is checked as well as each call's result: a C
    // library may return a count for a write to an unbuffered stream that
    // failed (Windows' msvcrt does for fprintf), and it keeps the flag.
    int failure = 0;
    for (const lag_result &lag : r.lags) {
        errno = 0;
        const std::string line = result_line(lag) + "\n";
        if (std::fputs(line.c_str(), err) < 0 || std::ferror(err)) failure = errno != 0 ? errno : EIO;
        if (failure != 0) break;
    }
    errno = 0;
    if (failure == 0 && (std::fflush(err) != 0 || std::ferror(err))) failure = errno != 0 ? errno : EIO;
    if (failure == 0) return 0;
    std::clearerr(err);
    std::fprintf(err, "Error: the results could not be written (%s). Exiting...\n",
                 std::strerror(failure));
    std::fflush(err);
    return 1;
}

}  // namespace npgc
