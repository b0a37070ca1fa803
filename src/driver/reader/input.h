// The input streams the operands name.
#pragma once

#include <cstdio>
#include <string>

namespace npgc::cli {

// An input stream: the named file, or standard input for "-".
struct input_file {
    std::FILE *file = nullptr;
    bool owned = false;
    input_file() = default;
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
    ~input_file() {
        if (owned && file != nullptr) std::fclose(file);
    }
};
bool open_input(const std::string &operand, std::FILE *in, input_file *f, std::string *reason);

}  // namespace npgc::cli
