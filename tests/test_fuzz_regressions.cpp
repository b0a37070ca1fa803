// Faults found while fuzzing and reviewing the reader and the dialogue, each
// kept as a case that failed before its fix.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/driver.h"

using namespace npgc;

namespace {

// A stream of one byte repeated, with no blank, that ends only after
// `length` bytes; it counts how many bytes were taken from it.
struct endless_source {
    char byte;
    long length;
    long taken = 0;
};

ssize_t read_endless(void *cookie, char *buffer, size_t size) {
    auto *source = static_cast<endless_source *>(cookie);
    long n = 0;
    while (static_cast<size_t>(n) < size && source->taken < source->length) {
        buffer[n++] = source->byte;
        ++source->taken;
    }
    return n;
}

std::FILE *open_endless(endless_source *source) {
    cookie_io_functions_t functions = {read_endless, nullptr, nullptr, nullptr};
    return fopencookie(source, "r", functions);
}

// A token with no end in sight (a file without blanks, /dev/zero) was read
// to its end before it was refused: a hang, and an int overflow past 2^31
// bytes. It must be refused once it passes TOKEN_LIMIT, having read little
// more than the limit.
TEST(FuzzRegressions, TokenWithoutEndIsRefusedAtTheLimit) {
    const char bytes[] = {'7', '\0', 'x'};
    for (char byte : bytes) {
        endless_source source{byte, 64L << 20};  // 64 MiB stands for "forever"
        std::FILE *file = open_endless(&source);
        ASSERT_NE(file, nullptr);
        std::unique_ptr<double[]> series(new double[SERIES_CAPACITY]);
        read_failure failure;
        EXPECT_EQ(read_series(file, series.get(), &failure), -1);
        std::fclose(file);
        EXPECT_EQ(failure.kind, READ_TOO_LONG) << "byte " << int(byte);
        EXPECT_EQ(failure.line, 1);
        EXPECT_EQ(failure.token, std::string(40, byte) + "...");
        // stdio reads ahead by one buffer at most
        EXPECT_LT(source.taken, TOKEN_LIMIT + (1L << 16)) << "byte " << int(byte);
    }
}

// The same through the tool: one error line and status 1, at once.
TEST(FuzzRegressions, DevZeroAsAFileIsRefusedWithOneLine) {
    char err_path[] = "/tmp/npgc-regression-XXXXXX";
    const int fd = mkstemp(err_path);
    ASSERT_GE(fd, 0);
    close(fd);
    // timeout only keeps a hang from stalling the suite
    const std::string command = std::string("printf '/dev/zero\\n' | timeout 120 ") +
                                NPGC_RUNNER NPGC_BINARY + " >/dev/null 2>" + err_path;
    const int status = std::system(command.c_str());
    std::ifstream err_file(err_path);
    std::stringstream err;
    err << err_file.rdbuf();
    std::remove(err_path);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err.str(), "Error: a token in file /dev/zero, line 1, is longer than " +
                             std::to_string(TOKEN_LIMIT) + " characters. Exiting...\n");
}

}  // namespace
