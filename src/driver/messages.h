// How the console driver words what it says: exit statuses, the error,
// failure and warning lines, and how names, tokens and figures a user gave
// are shown in them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace npgc {

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 if none
// does: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(const std::string &s, std::size_t i);

// A file name as the user gave it, valid UTF-8 included. Control characters
// (below U+0020, U+007F, and U+0080..U+009F, which a terminal may obey) and
// bytes that are not valid UTF-8 are shown as \xNN, byte by byte.
std::string shown(const std::string &name);

// A name from a file (a header's column name) in an error line: shown(),
// of its first NAME_SHOWN_BYTES bytes and then "..." when it is longer (cut
// before a UTF-8 sequence that would not fit whole).
constexpr std::size_t NAME_SHOWN_BYTES = 77;
std::string shown_name(const std::string &name);

// A token from a file or a seed answer, with every byte outside printable
// ASCII shown as \xNN: an error line stays one line, cannot drive the
// terminal, and shows a stray mark or a non-breaking space for what it is.
std::string shown_token(const std::string &text);

// A figure in a message or a table: six significant digits as printf's %g
// writes them, "nan", "inf" and "-inf" for the non-finite values, the same
// with every C library and locale.
std::string figure(double x);

// The words for a number written with thousands separators (1,234.5), or
// split at one into two cells: a hint in parentheses after a refusal.
const char *thousands_separator_hint();

}  // namespace npgc

namespace npgc::cli {

struct command;

// What a user typed or a file named, in single quotes, as shown() shows
// it: an option's value, a column's name ("'egg'").
std::string quoted(const std::string &text);

// Exit statuses of the command line.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILURE_DATA = 1;  // bad data, a file that cannot be read, output that cannot be written
constexpr int EXIT_USAGE = 2;         // unknown option, bad value, missing or extra operand

// The words that refuse a series tested against itself, at the end of a
// message.
constexpr const char *SAME_SERIES = "a series tested against itself tells nothing";

// The pieces of a run shared by its files. A usage error: the message and
// "Try 'npgc --help'." on err, returning EXIT_USAGE; a failure: the message
// on err, returning EXIT_FAILURE_DATA; a warning: "npgc: warning: " and the
// text, unless --no-warnings.
int usage_error(std::FILE *err, const std::string &message);
int failure(std::FILE *err, const std::string &message);
void warn(std::FILE *err, const command &c, const std::string &text);
// Writes text on out; EXIT_OK, or a failure naming standard output.
int write_output(std::FILE *out, std::FILE *err, const std::string &text);
// An operand in a message: shown(), "standard input" for "-".
std::string message_name(const std::string &operand);
// The command line's name of a library option: "max_lag" is --max-lag; an
// environment variable's name (upper case) is kept as it is.
std::string option_spelling(const std::string &name);

}  // namespace npgc::cli
