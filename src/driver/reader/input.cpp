// The input streams the operands name.
#include "reader/input.h"

#include <cerrno>
#include <cstring>

namespace npgc::cli {

bool open_input(const std::string &operand, std::FILE *in, input_file *f, std::string *reason) {
    if (operand == "-") {
        // owned stays false, so the destructor leaves the caller's stream open.
        f->file = in;
        return true;
    }
    errno = 0;
    // c_str() would end at an embedded NUL and open a shorter name; with errno still 0, ENOENT is
    // reported.
    f->file = operand.find('\0') == std::string::npos ? std::fopen(operand.c_str(), "rb") : nullptr;
    if (f->file == nullptr) {
        *reason = std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    f->owned = true;
    return true;
}

}  // namespace npgc::cli
