// The progress line of the command line's scans.
#include "progress.h"

#include <string>

namespace npgc::cli {

std::string progress_line::text(const progress_info &info) {
    // A total of zero gives 0% rather than a division by zero.
    const double done = info.replicates_total > 0
                            ? static_cast<double>(info.replicates_done) /
                                  static_cast<double>(info.replicates_total)
                            : 0.0;
    // The cast truncates, so 99.9 shows as 99 and a scan short of its total does not read 100%.
    const int percent = static_cast<int>(done * 100.0);
    // Lag 0, the middle one, has no test and is not counted.
    const int max_lag = (info.lag_count - 1) / 2;
    // With lag_count 21, max_lag is 10, so 11 lags done shows as 10 of 20.
    const int tested_done = info.lags_done - (info.lags_done > max_lag ? 1 : 0);
    return "npgc: " + std::to_string(percent) + "% (" + std::to_string(tested_done) + " of " +
           std::to_string(info.lag_count - 1) + " lags)";
}

std::string progress_line::text(const progress_info &info, int pairs) {
    const double done = info.replicates_total > 0
                            ? static_cast<double>(info.replicates_done) /
                                  static_cast<double>(info.replicates_total)
                            : 0.0;
    return "npgc: " + std::to_string(static_cast<int>(done * 100.0)) + "% of " + std::to_string(pairs) +
           " pairs";
}

bool progress_line::update(const progress_info &info) {
    if (!shown_) return true;
    // The delay holds back only a first appearance; once a line is shown, width_ is nonzero and
    // the clock is no longer read.
    if (width_ == 0 && std::chrono::steady_clock::now() < shown_from_) return true;
    const std::string line = pairs > 1 ? text(info, pairs) : text(info);
    if (line == last_) return true;
    last_ = line;
    std::string written = "\r" + line;
    // A shorter line must cover the old one's tail: going from 30 characters to 28 adds two
    // spaces, then rewrites the text so the cursor ends right after it.
    if (line.size() < width_) written += std::string(width_ - line.size(), ' ') + "\r" + line;
    width_ = line.size();
    std::fputs(written.c_str(), stream_);
    std::fflush(stream_);
    return true;
}

void progress_line::erase() {
    if (!shown_ || width_ == 0) return;
    // The two extra characters become the carriage returns around width_ spaces.
    std::string blank(width_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    std::fputs(blank.c_str(), stream_);
    std::fflush(stream_);
    // Zero width makes a second erase, such as the destructor's, do nothing.
    width_ = 0;
    last_.clear();
}

}  // namespace npgc::cli
