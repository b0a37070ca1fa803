// The delimited-table reader: two columns of a text table, with RFC 4180
// quoting, LF, CR LF or CR line ends, and a header line or none. Only the
// two chosen columns are parsed; the others (a date, say) are only split off.
#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "reader/table.h"
#include "messages.h"
#include "reader/series.h"

namespace npgc::cli {

namespace {

// Why the stream failed, in the system's words.
std::string stream_failure() { return std::strerror(errno != 0 ? errno : EIO); }

constexpr int BLOCK = 16384;

// The bytes of the table, a block at a time, with the bytes of the first
// line (read ahead to find its delimiter) handed back first.
class byte_source {
public:
    std::FILE *file = nullptr;
    std::string ahead;
    std::size_t ahead_next = 0;
    bool replay = false;  // whether get() hands back the look-ahead first

    int get() {
        if (pending_ != NONE) {
            const int c = pending_;
            pending_ = NONE;
            return c;
        }
        if (replay && ahead_next < ahead.size()) return static_cast<unsigned char>(ahead[ahead_next++]);
        if (next_ == length_) {
            length_ = std::fread(block_, 1, BLOCK, file);
            next_ = 0;
            if (length_ == 0) return EOF;
        }
        return block_[next_++];
    }
    int peek() { return pending_ = get(); }

private:
    static constexpr int NONE = -2;
    int pending_ = NONE;
    unsigned char block_[BLOCK];
    std::size_t length_ = 0, next_ = 0;
};

struct field {
    std::string text;
    bool quoted = false;
};

bool is_space(int c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string &s, char delimiter) {
    std::size_t begin = 0, end = s.size();
    const auto blank = [delimiter](char c) { return (c == ' ' || c == '\t') && c != delimiter; };
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// A header cell as a name: without the spaces and tabs at its ends, whatever
// the delimiter (a quoted tab in a tab-delimited table too), so that a name
// is the same in every table that holds it; blanks alone are no name.
std::string name_trimmed(const std::string &s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// Where a byte of line 1 stands in its quoting, as the look-ahead for the
// delimiter follows it: a quote opens a field only at the line's start or
// after a tab, a semicolon, a comma or a blank (blanks may come between);
// anywhere else it is text (a stray quote in a name, say).
class line_quotes {
public:
    // Takes the next byte of the line; true when it is inside quotes.
    bool inside_after(char c) {
        const bool separator = c == '\t' || c == ';' || c == ',' || c == ' ';
        switch (at_) {
            case QUOTED:
                if (c == '"') at_ = AFTER_QUOTE;
                return true;
            case AFTER_QUOTE:
                if (c == '"') {  // a doubled quote inside the field
                    at_ = QUOTED;
                    return true;
                }
                break;
            case FIELD_START:
                if (c == '"') {
                    at_ = QUOTED;
                    return true;
                }
                break;
            case IN_FIELD:
                break;
        }
        at_ = separator ? FIELD_START : IN_FIELD;
        return false;
    }
    bool open() const { return at_ == QUOTED; }

private:
    enum { FIELD_START, IN_FIELD, QUOTED, AFTER_QUOTE } at_ = FIELD_START;
};

// Splits the records of a table. One record is one line, or more where a
// quoted field holds line ends; a line with nothing on it is no record.
class record_reader {
public:
    explicit record_reader(std::FILE *file) { source_.file = file; }

    // Reads the first line with anything on it into the look-ahead, blank
    // lines before it skipped (and counted), and returns it: quotes are
    // followed, so a quoted line end does not end it. Returns false with a
    // message when the line is too long or never comes.
    bool first_line(std::string *text, std::string *message) {
        bool filled = false, after_cr = false;
        line_quotes quotes;
        std::size_t opened_at = 0;  // the column of the quote that opened the field now open
        std::string &a = source_.ahead;
        for (int c = source_.get(); c != EOF; c = source_.get()) {
            const bool crlf = after_cr && c == '\n';
            after_cr = c == '\r';
            if (crlf && a.empty()) continue;  // the LF of a blank line's CR LF
            a.push_back(static_cast<char>(c));
            if (static_cast<long long>(a.size()) > TABLE_LINE_LIMIT) {
                *message = "line " + std::to_string(line_) +
                           (quotes.open() ? ": a quoted field opened at column " + std::to_string(opened_at) +
                                                " is not closed within "
                                          : std::string(" is longer than ")) +
                           std::to_string(TABLE_LINE_LIMIT) + " bytes";
                return false;
            }
            // A UTF-8 byte-order mark before the line is not on it.
            const bool in_mark =
                a.size() <= 3 && std::string("\xef\xbb\xbf").compare(0, a.size(), a) == 0;
            const bool was_open = quotes.open();
            const bool in_quotes = !in_mark && quotes.inside_after(static_cast<char>(c));
            if (!was_open && quotes.open()) {
                const bool marked = a.compare(0, 3, "\xef\xbb\xbf") == 0;
                opened_at = a.size() - (marked ? 3 : 0);
            }
            if (in_quotes || (c != '\n' && c != '\r')) {
                filled = filled || (!is_space(c) && !in_mark);
                continue;
            }
            if (filled) break;
            a.clear();
            quotes = line_quotes();
            if (++line_ > TABLE_LINES_MAX) {
                *message = "the table has more than " + std::to_string(TABLE_LINES_MAX) + " lines";
                return false;
            }
        }
        *text = a;
        return true;
    }

    // Starts the records after the first bytes of the look-ahead.
    void skip(std::size_t bytes) {
        source_.ahead_next = bytes;
        source_.replay = true;
    }

    // The next record's fields and the line it starts on. Returns false at
    // the end of the table, or with *message set on an error.
    bool next(char delimiter, std::vector<field> *fields, long long *start_line,
              std::string *message) {
        for (;;) {
            fields->clear();
            *start_line = line_;
            if (source_.peek() == EOF) return false;
            if (line_ > TABLE_LINES_MAX) {
                *message = "the table has more than " + std::to_string(TABLE_LINES_MAX) + " lines";
                return false;
            }
            bool at_end = false;
            if (!one_line(delimiter, fields, *start_line, &at_end, message)) return false;
            const bool blank = fields->empty() || (fields->size() == 1 && !(*fields)[0].quoted &&
                                                   trimmed((*fields)[0].text, delimiter).empty());
            if (!blank) return true;
            if (at_end) return false;
        }
    }

private:
    bool one_line(char delimiter, std::vector<field> *fields, long long start_line, bool *at_end,
                  std::string *message) {
        enum { START, UNQUOTED, QUOTED, AFTER_QUOTE } state = START;
        field current;
        long long bytes = 0;
        bool after_cr = false;
        const auto end_field = [&] {
            fields->push_back(current);
            current = field();
            state = START;
        };
        for (;;) {
            const int c = source_.get();
            if (c != EOF && ++bytes > TABLE_LINE_LIMIT) {
                *message = "line " + std::to_string(start_line) + " is longer than " +
                           std::to_string(TABLE_LINE_LIMIT) + " bytes";
                return false;
            }
            if (state == QUOTED) {
                if (c == EOF) {
                    *message = "line " + std::to_string(start_line) + ": a quoted field is not closed";
                    return false;
                }
                if (c == '\r' || (c == '\n' && !after_cr)) ++line_;
                after_cr = c == '\r';
                if (c == '"') {
                    if (source_.peek() == '"') {
                        source_.get();
                        current.text.push_back('"');
                    } else {
                        state = AFTER_QUOTE;
                    }
                } else {
                    current.text.push_back(static_cast<char>(c));
                }
                continue;
            }
            if (c == EOF || c == '\n' || c == '\r') {
                if (c == '\r' && source_.peek() == '\n') source_.get();
                if (c != EOF) ++line_;
                *at_end = c == EOF;
                if (delimiter != BLANKS || state != START) end_field();
                return true;
            }
            if (delimiter == BLANKS ? is_space(c) : c == delimiter) {
                if (delimiter != BLANKS || state != START) end_field();
                continue;
            }
            switch (state) {
                case START:
                    if (c == '"') {
                        current.text.clear();  // blanks before the opening quote
                        current.quoted = true;
                        state = QUOTED;
                    } else {
                        current.text.push_back(static_cast<char>(c));
                        if (!is_space(c)) state = UNQUOTED;
                    }
                    break;
                case UNQUOTED:
                    current.text.push_back(static_cast<char>(c));
                    break;
                case AFTER_QUOTE:
                    if (!is_space(c)) {
                        *message = "line " + std::to_string(line_) +
                                   ": text after the closing quote of a field";
                        return false;
                    }
                    break;
                case QUOTED:
                    break;
            }
        }
    }

    byte_source source_;
    long long line_ = 1;
};

// The most frequent of tab, semicolon and comma outside quotes (as
// line_quotes follows them) in the first line, in that order of preference
// on a tie; BLANKS when none occurs.
char detect_delimiter(const std::string &line, bool decimal_comma) {
    long long tabs = 0, semicolons = 0, commas = 0;
    line_quotes quotes;
    for (char c : line) {
        if (quotes.inside_after(c)) continue;
        tabs += c == '\t';
        semicolons += c == ';';
        commas += c == ',' && !decimal_comma;
    }
    if (tabs == 0 && semicolons == 0 && commas == 0) return BLANKS;
    if (tabs >= semicolons && tabs >= commas) return '\t';
    return semicolons >= commas ? ';' : ',';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct cell {
    cell_kind kind;
    double value = 0.0;
    std::string text;  // trimmed
};

cell read_cell(const field *f, char delimiter, bool decimal_comma) {
    cell c{cell_kind::missing, 0.0, f == nullptr ? std::string() : trimmed(f->text, delimiter)};
    if (f == nullptr || is_missing_cell(c.text)) return c;
    std::string number = c.text;
    if (decimal_comma) {
        if (number.find('.') != std::string::npos) {
            c.kind = cell_kind::not_a_number;
            return c;
        }
        for (char &ch : number)
            if (ch == ',') ch = '.';
    }
    const int length = static_cast<int>(number.size());
    if (number.size() > static_cast<std::size_t>(TOKEN_LIMIT) ||
        !is_number_token(number.c_str(), length)) {
        c.kind = cell_kind::not_a_number;
        return c;
    }
    c.value = number_value(number.c_str(), length);
    c.kind = std::isinf(c.value) ? cell_kind::too_large : cell_kind::number;
    return c;
}

// Three digits, then optionally a point and digits: what follows a
// thousands separator.
bool is_thousands_group(const std::string &text) {
    if (text.size() < 3 || !is_digits(text.substr(0, 3))) return false;
    if (text.size() == 3) return true;
    return text[3] == '.' && is_digits(text.substr(4));
}

// An optional sign and digits.
bool is_integer_text(const std::string &text) {
    const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return is_digits(text.substr(sign));
}

// A first cell that may be a row name: quoted (as R writes every row name)
// or not a number. An unquoted number there is more likely the first part of
// a number split at a thousands separator.
bool is_row_name(const field &f, char delimiter) {
    if (f.quoted) return true;
    const std::string text = trimmed(f.text, delimiter);
    return !is_number_token(text.c_str(), static_cast<int>(text.size()));
}

// The rest of the table, read to its end: whether each of its records has
// width + 1 cells, as a header that has no cell for the row names has
// beneath it.
bool every_row_one_longer(record_reader *reader, char delimiter, std::size_t width) {
    std::vector<field> fields;
    long long line = 0;
    std::string message;
    while (reader->next(delimiter, &fields, &line, &message))
        if (fields.size() != width + 1) return false;
    return message.empty();
}

// What may have made a cell that is not a number.
std::string cell_hint(const std::string &text, bool decimal_comma) {
    bool comma = false, numeric = !text.empty();
    for (char ch : text) {
        if (ch == ',') comma = true;
        else if (ch == '.') continue;
        else if ((ch < '0' || ch > '9') && ch != '+' && ch != '-' && ch != '.') numeric = false;
    }
    // 1,234.5 and 1.234,5 both hold a thousands separator: --decimal-comma
    // would not read the second either.
    const bool point = text.find('.') != std::string::npos;
    if (numeric && comma && point && !decimal_comma)
        return std::string(" (") + thousands_separator_hint() + ")";
    if (numeric && comma && !decimal_comma) return " (for a decimal comma, give --decimal-comma)";
    if (numeric && decimal_comma && text.find('.') != std::string::npos)
        return " (with --decimal-comma a point is not read: no thousands separators)";
    std::string lowered;
    for (char ch : text) lowered.push_back(lower(ch));
    if (lowered == "inf" || lowered == "infinity" || lowered == "+inf" || lowered == "-inf")
        return " (infinities are not read)";
    const token_hint hint = hint_for_token(text.c_str(), static_cast<int>(text.size()), 2);
    if (hint == HINT_DATE) return " (a date; choose the column of values)";
    return "";
}

}  // namespace

bool is_digits(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

long long parse_column_number(const std::string &digits) {
    long long number = 0;
    for (char ch : digits) {
        number = number * 10 + (ch - '0');
        if (number > COLUMN_NUMBER_MAX) number = COLUMN_NUMBER_MAX;
    }
    return number;
}

bool is_missing_cell(const std::string &cell) {
    static const char *const WORDS[] = {"", "na", "n/a", "#n/a", "nan", "null", "-"};
    for (const char *word : WORDS) {
        if (std::strlen(word) != cell.size()) continue;
        std::size_t i = 0;
        while (i < cell.size() && lower(cell[i]) == word[i]) ++i;
        if (i == cell.size()) return true;
    }
    return false;
}

std::string column_name::label() const {
    if (from == origin::file) return text;
    if (from == origin::header && !text.empty()) return text;
    return "column " + std::to_string(number);
}

std::string column_name::subject() const {
    if (from == origin::file) return message_name(text);
    return "column " + (from == origin::header && !text.empty() ? shown_name(text) : std::to_string(number));
}

std::string column_name::place() const {
    return from == origin::header && !text.empty() ? shown_name(text) : std::to_string(number);
}

namespace {

// A cell's text as a message shows it: its first 40 bytes, then "...".
std::string cell_shown(const std::string &text) {
    return shown_token(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
}

bool has_letter(const std::string &text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return lower(c) >= 'a' && lower(c) <= 'z'; });
}

// Whether line 1 is a header by the automatic rule, for a column whose cell
// on line 1 is over (null: none) and on the next record below (null: none):
// a cell that is not a number over a number, a missing cell or nothing, or
// a word over a cell without a letter (a number written another way). A
// cell that is not a number over a like one (a date column of a table
// without a header) says nothing.
bool votes_for_header(const field *over, const field *below, char delimiter, bool decimal_comma) {
    if (over == nullptr) return false;
    const cell above = read_cell(over, delimiter, decimal_comma);
    if (above.kind != cell_kind::not_a_number) return false;
    if (below == nullptr) return true;
    const cell under = read_cell(below, delimiter, decimal_comma);
    if (under.kind == cell_kind::number || under.kind == cell_kind::missing) return true;
    return has_letter(above.text) && !has_letter(under.text);
}

}  // namespace

bool read_columns(std::FILE *file, const table_request &request, const std::vector<std::string> &wanted,
                  long long capacity, table *t, std::string *message) {
    *t = table();
    record_reader reader(file);
    std::string first;
    if (!reader.first_line(&first, message)) return false;
    // A UTF-8 byte-order mark is not data; a UTF-16 or UTF-32 table holds no
    // text this reader can read, with a mark or without one (its zero bytes
    // tell it then).
    std::size_t skipped = 0;
    if (first.compare(0, 3, "\xef\xbb\xbf") == 0) skipped = 3;
    if (first.compare(0, 2, "\xff\xfe") == 0 || first.compare(0, 2, "\xfe\xff") == 0 ||
        first.compare(0, 4, std::string("\0\0\xfe\xff", 4)) == 0) {
        *message = "not plain text (it starts with a UTF-16 or UTF-32 byte-order mark); save it as "
                   "plain text or UTF-8";
        return false;
    }
    if (first.find('\0') != std::string::npos) {
        *message = "not plain text (its first line holds zero bytes: UTF-16 or UTF-32 without a byte-order "
                   "mark); save it as plain text or UTF-8";
        return false;
    }
    reader.skip(skipped);
    t->delimiter_detected = request.delimiter == DETECT_DELIMITER;
    const char delimiter = !t->delimiter_detected ? request.delimiter
                                                  : detect_delimiter(first.substr(skipped), request.decimal_comma);
    t->delimiter = delimiter;

    std::vector<field> fields;
    long long line = 0;
    bool have_record = reader.next(delimiter, &fields, &line, message);
    if (!have_record) {
        if (message->empty())
            *message = std::ferror(file) ? stream_failure() : "the table is empty";
        return false;
    }
    const std::vector<field> head = fields;
    const long long first_line = line;
    t->first_line = first_line;

    bool named = false;
    for (const std::string &column : wanted) named = named || !is_digits(column);
    bool header = request.header == header_rule::present || named;
    // Columns by number may follow a header one cell shorter than the rows
    // (row names first, as R's write.table writes them): the second record
    // says whether it is, and which way the automatic header rule goes.
    std::vector<field> ahead;
    long long ahead_line = 0;
    bool have_ahead = false;
    if (!named && request.header != header_rule::absent) {
        have_ahead = reader.next(delimiter, &ahead, &ahead_line, message);
        if (!have_ahead && !message->empty()) return false;
    }
    bool row_names = have_ahead && ahead.size() == head.size() + 1 && is_row_name(ahead[0], delimiter);
    // The header's cell for a column: with row names the header has none
    // for column 1 and names column k + 1 in its cell k.
    const auto header_cell = [&](std::size_t column) -> const field * {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(column) - (row_names ? 1 : 0);
        return at >= 0 && at < static_cast<std::ptrdiff_t>(head.size()) ? &head[static_cast<std::size_t>(at)] : nullptr;
    };

    // The columns asked for, by name (in line 1), by number, or every one.
    std::vector<std::size_t> index;
    for (const std::string &column : wanted) {
        if (is_digits(column)) {
            index.push_back(static_cast<std::size_t>(parse_column_number(column) - 1));
            continue;
        }
        std::ptrdiff_t found = -1;
        for (std::size_t i = 0; i < head.size(); ++i) {
            if (name_trimmed(head[i].text) != column) continue;
            if (found >= 0) {
                *message = "line " + std::to_string(line) + ": two columns are named " + quoted(column) +
                           ", columns " + std::to_string(found + 1) + " and " + std::to_string(i + 1) +
                           "; give a column number instead";
                return false;
            }
            found = static_cast<std::ptrdiff_t>(i);
        }
        if (found < 0) {
            std::string names;
            for (std::size_t i = 0; i < head.size() && i < 20; ++i)
                names += (i ? ", " : "") + shown_name(name_trimmed(head[i].text));
            if (head.size() > 20) names += ", ...";
            *message = "line " + std::to_string(line) + " names no column " + quoted(column) +
                       " (its columns: " + names + ")";
            return false;
        }
        index.push_back(static_cast<std::size_t>(found));
    }
    const bool every_column = wanted.empty();
    if (every_column)
        for (std::size_t i = 0; i < head.size() + (row_names ? 1 : 0); ++i) index.push_back(i);
    if (request.header == header_rule::automatic && !named) {
        for (const std::size_t i : index) {
            const field *below = have_ahead && i < ahead.size() ? &ahead[i] : nullptr;
            if (votes_for_header(header_cell(i), below, delimiter, request.decimal_comma)) header = true;
        }
    }
    row_names = row_names && header;
    if (every_column && !row_names && index.size() > head.size()) index.pop_back();
    for (std::size_t i = 0; i < index.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (index[i] == index[j]) {
                *message = "--columns " + shown(wanted[j] + "," + wanted[i]) + " names one column twice: " + SAME_SERIES;
                return false;
            }
    const std::size_t width = head.size() + (row_names ? 1 : 0);
    t->width = width;
    t->header = header;
    t->row_names = row_names;
    for (std::size_t k = 0; k < index.size(); ++k) {
        if (index[k] < width) continue;
        *message = "line " + std::to_string(line) + " has " + std::to_string(head.size()) +
                   (head.size() == 1 ? " column" : " columns") + "; there is no column " + wanted[k] +
                   (delimiter == BLANKS && t->delimiter_detected
                        ? " (no tab, semicolon or comma in it: give --delimiter)"
                        : "");
        return false;
    }
    t->columns.resize(index.size());
    for (std::size_t k = 0; k < index.size(); ++k) {
        column_name &name = t->columns[k].name;
        name.number = static_cast<long long>(index[k]) + 1;
        const field *f = header ? header_cell(index[k]) : nullptr;
        if (f != nullptr || (header && row_names && index[k] == 0)) {
            name.from = column_name::origin::header;
            name.text = f != nullptr ? name_trimmed(f->text) : std::string();
        }
    }
    // Two columns taken under one name could not be told apart in the
    // results: two header cells alike, or a header cell that reads as
    // another column's number ("column 1" over column 2, column 1 unnamed).
    for (std::size_t i = 0; i < index.size(); ++i) {
        const column_name &a = t->columns[i].name;
        for (std::size_t j = 0; j < i; ++j) {
            const column_name &b = t->columns[j].name;
            if (b.label() != a.label()) continue;
            *message = "line " + std::to_string(line) + ": two columns are named " + quoted(a.label()) +
                       ", columns " + std::to_string(std::min(a.number, b.number)) + " and " +
                       std::to_string(std::max(a.number, b.number)) +
                       ", and their results could not be told apart; rename one";
            return false;
        }
    }
    // Whether a line 1 read as data looks like a header all the same: its
    // chosen cells all integers and no chosen cell below one, or the reverse.
    const bool judge_line_1 = request.header == header_rule::automatic && !header;
    bool line_1_integers = judge_line_1, line_1_other = judge_line_1;
    if (judge_line_1) {
        for (const std::size_t i : index) {
            const std::string text = trimmed(head[i].text, delimiter);
            if (is_missing_cell(text)) line_1_integers = line_1_other = false;
            else if (is_integer_text(text)) line_1_other = false;
            else line_1_integers = false;
        }
    }
    bool integers_below = false, others_below = false;

    if (header) {
        if (have_ahead) {
            fields = std::move(ahead);
            line = ahead_line;
            have_ahead = false;
        } else if (named || request.header == header_rule::absent) {
            have_record = reader.next(delimiter, &fields, &line, message);
        } else {
            have_record = false;  // the header alone
        }
    }
    long long complete_rows = 0;
    bool first_row = true;
    std::vector<double> last_value(index.size(), std::numeric_limits<double>::quiet_NaN());
    while (have_record) {
        // A row with more cells than line 1 (beyond empty ones at its end)
        // has lost a cell boundary somewhere: its cells cannot be trusted.
        std::size_t used = fields.size();
        while (used > width && !fields[used - 1].quoted && trimmed(fields[used - 1].text, delimiter).empty())
            --used;
        if (used > width) {
            if (header && first_row && !row_names && used == width + 1 && named &&
                is_row_name(fields[0], delimiter) && every_row_one_longer(&reader, delimiter, width)) {
                *message = "line " + std::to_string(line) + " has one cell more than the header on line " +
                           std::to_string(first_line) +
                           ": its first column looks like row names, as R's write.table writes "
                           "them; give --columns by number, counting the row names as column 1";
                return false;
            }
            bool thousands = false;
            for (std::size_t i = 1; delimiter == ',' && i < fields.size(); ++i)
                thousands = thousands || (!fields[i].quoted && is_thousands_group(trimmed(fields[i].text, delimiter)));
            *message = "line " + std::to_string(line) + " has " + std::to_string(used) + " cells, more than " +
                       (!header ? "line " + std::to_string(first_line) + "'s " + std::to_string(width)
                        : row_names ? "the header's " + std::to_string(width - 1) + " and a row name"
                                    : "the header's " + std::to_string(width)) +
                       (thousands ? std::string(" (") + thousands_separator_hint() + ")" : std::string());
            return false;
        }
        first_row = false;
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(t->lines.size());
        bool missing = false;
        for (std::size_t k = 0; k < index.size(); ++k) {
            table_column &column = t->columns[k];
            const field *f = index[k] < fields.size() ? &fields[index[k]] : nullptr;
            const cell c = read_cell(f, delimiter, request.decimal_comma);
            if (c.kind == cell_kind::missing) {
                missing = true;
                column.values.push_back(std::numeric_limits<double>::quiet_NaN());
                if (column.missing_row < 0) {
                    column.missing_row = row;
                    column.missing_text = c.text;
                    column.missing_row_cells = f == nullptr ? static_cast<long long>(fields.size()) : -1;
                }
                continue;
            }
            if (column.first_value_row < 0) column.first_value_row = row;
            if (c.kind != cell_kind::number) {
                if (column.bad_row < 0) {
                    column.bad_row = row;
                    column.bad_kind = c.kind;
                    column.bad_text = c.text;
                }
                column.values.push_back(0.0);
                continue;
            }
            if (!std::isnan(last_value[k]) && last_value[k] != c.value) column.constant = false;
            last_value[k] = c.value;
            column.values.push_back(c.value);
            if (line != first_line) {
                if (is_integer_text(c.text)) integers_below = true;
                else others_below = true;
            }
        }
        t->lines.push_back(line);
        // A row with a missing cell stays, NaN in it, for the pairs to drop.
        if (!missing && capacity > 0 && complete_rows++ == capacity) {
            t->over_capacity_row = row;
            break;
        }
        if (have_ahead) {
            fields = std::move(ahead);
            line = ahead_line;
            have_ahead = false;
        } else {
            have_record = reader.next(delimiter, &fields, &line, message);
        }
    }
    t->line_1_looks_like_a_header =
        (line_1_integers && !integers_below && others_below) || (line_1_other && !others_below && integers_below);
    if (!message->empty()) return false;
    if (t->over_capacity_row < 0 && std::ferror(file)) {
        *message = stream_failure();
        return false;
    }
    for (table_column &column : t->columns) column.values.shrink_to_fit();
    t->lines.shrink_to_fit();
    return true;
}

std::string table_refusal(const table &t, const std::vector<int> &kept, const table_request &request,
                          long long capacity) {
    std::ptrdiff_t best_row = -1;
    const table_column *best = nullptr;
    bool best_missing = false;
    for (const int k : kept) {
        const table_column &column = t.columns[static_cast<std::size_t>(k)];
        const bool missing = !request.drop_missing && column.missing_row >= 0 &&
                             (column.bad_row < 0 || column.missing_row < column.bad_row);
        const std::ptrdiff_t row = missing ? column.missing_row : column.bad_row;
        if (row < 0 || (best != nullptr && row >= best_row)) continue;
        best_row = row;
        best = &column;
        best_missing = missing;
    }
    if (best == nullptr)
        return t.over_capacity_row >= 0 ? "more than " + std::to_string(capacity) + " rows of values" : std::string();
    const std::string where = "line " + std::to_string(t.lines[static_cast<std::size_t>(best_row)]) + ", column " +
                              best->name.place() + ": ";
    if (best_missing) {
        const long long cells = best->missing_row_cells;
        return where +
               (cells >= 0 ? "no cell (the line has " + std::to_string(cells) + (cells == 1 ? " column)" : " columns)")
                : best->missing_text.empty() ? std::string("empty cell")
                                             : "missing value '" + shown_token(best->missing_text) + "'") +
               "; give --drop-missing to drop the rows with a missing cell";
    }
    if (best->bad_kind == cell_kind::too_large) return where + "'" + cell_shown(best->bad_text) + "' is too large for a double";
    return where + "'" + cell_shown(best->bad_text) + "' is not a number" + cell_hint(best->bad_text, request.decimal_comma);
}

std::size_t bytes_held(const table &t) {
    std::size_t bytes = sizeof t + t.lines.capacity() * sizeof(long long) + t.columns.capacity() * sizeof(table_column);
    for (const table_column &c : t.columns)
        bytes += c.values.capacity() * sizeof(double) + c.name.text.capacity() + c.bad_text.capacity() +
                 c.missing_text.capacity();
    return bytes;
}

bool read_table(std::FILE *file, const table_request &request, int capacity, table_data *data,
                std::string *message) {
    table t;
    if (!read_columns(file, request, {request.columns[0], request.columns[1]}, capacity, &t, message)) return false;
    *message = table_refusal(t, {0, 1}, request, capacity);
    if (!message->empty()) return false;
    for (int k = 0; k < 2; ++k) {
        data->name_of[k] = t.columns[static_cast<std::size_t>(k)].name;
        data->names[k] = data->name_of[k].label();
        data->series[k] = std::move(t.columns[static_cast<std::size_t>(k)].values);
    }
    data->lines = std::move(t.lines);
    data->line_1_looks_like_a_header = t.line_1_looks_like_a_header;
    return true;
}

std::string table_cell_hint(const std::string &text, bool decimal_comma) {
    return cell_hint(text, decimal_comma);
}

}  // namespace npgc::cli
