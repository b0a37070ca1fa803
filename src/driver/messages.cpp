// How the console driver words what it says: names, tokens and figures
// shown, the hints for tokens that are not numbers, and the error, failure
// and warning lines of the command line.
#include "messages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "options.h"
#include "reader/series.h"

namespace npgc {

namespace {

void append_escaped(std::string *out, unsigned char c) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    *out += escaped;
}

}  // namespace

// A token from a file or a seed answer, with every byte outside printable
// ASCII shown as \xNN: an error line stays one line, cannot drive the
// terminal, and shows a stray mark or a non-breaking space for what it is.
std::string shown_token(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) append_escaped(&out, c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 if none
// does: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(const std::string &s, std::size_t i) {
    struct lead_byte {
        unsigned char first, last;  // the lead bytes this row covers
        std::size_t length;
        unsigned char low, high;    // the range of the second byte
    };
    static const lead_byte LEADS[] = {
        {0x00, 0x7f, 1, 0, 0},
        {0xc2, 0xdf, 2, 0x80, 0xbf},
        {0xe0, 0xe0, 3, 0xa0, 0xbf}, {0xe1, 0xec, 3, 0x80, 0xbf},
        {0xed, 0xed, 3, 0x80, 0x9f}, {0xee, 0xef, 3, 0x80, 0xbf},
        {0xf0, 0xf0, 4, 0x90, 0xbf}, {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f},
    };
    const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    for (const lead_byte &lead : LEADS) {
        if (byte(i) < lead.first || byte(i) > lead.last) continue;
        if (lead.length == 1) return 1;
        if (i + lead.length > s.size() || byte(i + 1) < lead.low || byte(i + 1) > lead.high) return 0;
        for (std::size_t k = 2; k < lead.length; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
        return lead.length;
    }
    return 0;
}

// A file name as the user typed it, valid UTF-8 included. Control characters
// (below U+0020, U+007F, and U+0080..U+009F, which a terminal may obey) and
// bytes that are not valid UTF-8 are shown as \xNN, byte by byte.
std::string shown(const std::string &name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t length = utf8_length(name, i);
        const bool control = (length == 1 && (c < 0x20 || c == 0x7f)) ||
                             (length == 2 && c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0);
        if (length == 0 || control) {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k)
                append_escaped(&out, static_cast<unsigned char>(name[i + k]));
            i += length == 0 ? 1 : length;
        } else {
            out.append(name, i, length);
            i += length;
        }
    }
    return out;
}

std::string shown_name(const std::string &name) {
    if (name.size() <= NAME_SHOWN_BYTES) return shown(name);
    std::size_t cut = 0;
    while (cut < NAME_SHOWN_BYTES) {
        const std::size_t length = utf8_length(name, cut);
        const std::size_t step = length == 0 ? 1 : length;
        if (cut + step > NAME_SHOWN_BYTES) break;
        cut += step;
    }
    return shown(name.substr(0, cut)) + "...";
}

std::string figure(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

const char *thousands_separator_hint() {
    return "thousands separators are not read: write 1234.5, not 1,234.5";
}

// The words a hint adds to "is not a number", in parentheses.
const char *hint_text(token_hint hint) {
    switch (hint) {
        case HINT_MISSING: return "missing values are not read; remove or fill them in both files";
        case HINT_INFINITY: return "infinities are not read";
        case HINT_QUOTES: return "quotes are not read; remove them";
        case HINT_COMMA:
            return "commas are not read: use a point for decimals, blanks between numbers, no "
                   "thousands separators";
        case HINT_DATE: return "dates are not read; keep only the column of values";
        case HINT_HEADER: return "a header line is not read; remove it";
        default: return nullptr;
    }
}

}  // namespace npgc

namespace npgc::cli {

std::string quoted(const std::string &text) { return "'" + shown(text) + "'"; }

int usage_error(std::FILE *err, const std::string &message) {
    std::fputs(("npgc: " + message + "\nTry 'npgc --help'.\n").c_str(), err);
    return EXIT_USAGE;
}

// Every warning of the command line: one line "npgc: warning: ..." on
// standard error, none under --no-warnings.
void warn(std::FILE *err, const command &c, const std::string &text) {
    if (!c.warnings) return;
    std::fputs(("npgc: warning: " + text + "\n").c_str(), err);
}

int failure(std::FILE *err, const std::string &message) {
    std::fputs(("npgc: " + message + "\n").c_str(), err);
    return EXIT_FAILURE_DATA;
}

// Writes text on out; returns false with errno's reason in *reason when it
// cannot be written or flushed.
bool write_all(std::FILE *out, const std::string &text, std::string *reason) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (written && std::fflush(out) == 0) return true;
    *reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
}

int write_output(std::FILE *out, std::FILE *err, const std::string &text) {
    std::string reason;
    if (write_all(out, text, &reason)) return EXIT_OK;
    return failure(err, "standard output: " + reason);
}

// How an operand is named in a message.
std::string message_name(const std::string &operand) {
    if (operand.empty()) return "'' (an empty name)";
    return operand == "-" ? std::string("standard input") : shown(operand);
}

// The command line's name of a library option: "max_lag" is --max-lag. An
// environment variable the library reads (NPGC_THREADS, in upper case, as
// no option is) is named as itself.
std::string option_spelling(const std::string &name) {
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return name;
    // The library's count of conditioning series is the repeated --condition.
    if (name == "conditions") return "--condition";
    std::string spelt = "--" + name;
    for (char &c : spelt)
        if (c == '_') c = '-';
    return spelt;
}

}  // namespace npgc::cli
