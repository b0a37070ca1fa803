// The progress line of the command line's scans.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "npgc/npgc.h"

namespace npgc::cli {

// A progress line on a stream, rewritten in place and erased at the end.
// It appears at the first update once delay has passed since it was made
// (zero: at the first update), and never when shown is false.
class progress_line {
public:
    progress_line(std::FILE *stream, bool shown,
                  std::chrono::steady_clock::duration delay = std::chrono::steady_clock::duration::zero())
        : stream_(stream), shown_(shown), shown_from_(std::chrono::steady_clock::now() + delay) {}
    ~progress_line() { erase(); }
    progress_line(const progress_line &) = delete;
    progress_line &operator=(const progress_line &) = delete;
    // Shows how far a scan has come; always returns true (it never cancels).
    bool update(const progress_info &info);
    // Removes the line, if one is shown.
    void erase();
    // The text of the line for info.
    static std::string text(const progress_info &info);
    // The text of the line for a scan of many pairs: how far the whole run
    // has come ("npgc: 14% of 3 pairs"); lags of pairs scanned side by side
    // end in no order a count could follow.
    static std::string text(const progress_info &info, int pairs);
    // Pairs of the run (its study); the line is text(info, pairs) above 1.
    int pairs = 1;

private:
    std::FILE *stream_;
    bool shown_;
    std::chrono::steady_clock::time_point shown_from_;
    std::size_t width_ = 0;  // characters of the line now shown
    std::string last_;       // the text last written
};

// How long a scan runs before the progress line appears on a terminal
// without --progress.
constexpr std::chrono::milliseconds PROGRESS_DELAY{1000};

}  // namespace npgc::cli
