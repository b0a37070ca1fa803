// The delimited-table reader: two columns of a text table, with RFC 4180
// quoting, LF, CR LF or CR line ends, and a header line or none. Only the
// two chosen columns are parsed; the others (a date, say) are only split off.
#include <algorithm>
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

bool is_digits(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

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

bool read_table(std::FILE *file, const table_request &request, int capacity, table_data *data,
                std::string *message) {
    record_reader reader(file);
    std::string first;
    if (!reader.first_line(&first, message)) return false;
    // A UTF-8 byte-order mark is not data; a UTF-16 or UTF-32 table holds no
    // text this reader can read.
    std::size_t skipped = 0;
    if (first.compare(0, 3, "\xef\xbb\xbf") == 0) skipped = 3;
    if (first.compare(0, 2, "\xff\xfe") == 0 || first.compare(0, 2, "\xfe\xff") == 0 ||
        first.compare(0, 4, std::string("\0\0\xfe\xff", 4)) == 0) {
        *message = "not plain text (it starts with a UTF-16 or UTF-32 byte-order mark); save it as "
                   "plain text or UTF-8";
        return false;
    }
    reader.skip(skipped);
    const char delimiter = request.delimiter != DETECT_DELIMITER
                               ? request.delimiter
                               : detect_delimiter(first.substr(skipped), request.decimal_comma);

    std::vector<field> fields;
    long long line = 0;
    bool have_record = reader.next(delimiter, &fields, &line, message);
    if (!have_record) {
        if (message->empty())
            *message = std::ferror(file) ? stream_failure() : "the table is empty";
        return false;
    }

    const bool named = !is_digits(request.columns[0]) || !is_digits(request.columns[1]);
    int index[2] = {-1, -1};
    bool header = request.header == header_rule::present || named;
    const auto shown_column = [](const std::string &s) {
        std::string text(1, '\'');
        return text.append(shown(s)).append(1, '\'');
    };
    const std::vector<field> first_fields = fields;
    const long long first_line = line;
    // Columns by number may follow a header one cell shorter than the rows
    // (row names first, as R's write.table writes them): the second record
    // says whether it is.
    std::vector<field> ahead;
    long long ahead_line = 0;
    bool have_ahead = false;
    if (!named && request.header != header_rule::absent) {
        have_ahead = reader.next(delimiter, &ahead, &ahead_line, message);
        if (!have_ahead && !message->empty()) return false;
    }
    bool row_names = have_ahead && ahead.size() == fields.size() + 1 && is_row_name(ahead[0], delimiter);
    if (named) {
        for (int k = 0; k < 2; ++k) {
            if (is_digits(request.columns[k])) continue;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (trimmed(fields[i].text, delimiter) != request.columns[k]) continue;
                if (index[k] >= 0) {
                    *message = "line " + std::to_string(line) + ": two columns are named " +
                               shown_column(request.columns[k]) + "; give a column number instead";
                    return false;
                }
                index[k] = static_cast<int>(i);
            }
            if (index[k] < 0) {
                std::string names;
                for (std::size_t i = 0; i < fields.size() && i < 20; ++i)
                    names += (i ? ", " : "") + shown_name(trimmed(fields[i].text, delimiter));
                if (fields.size() > 20) names += ", ...";
                *message = "line " + std::to_string(line) + " names no column " +
                           shown_column(request.columns[k]) + " (its columns: " + names + ")";
                return false;
            }
        }
    }
    // The header's cell for a column: with row names the header has none
    // for column 1 and names column k + 1 in its cell k.
    const auto header_cell = [&](int column) -> const field * {
        const int at = row_names ? column - 1 : column;
        return at >= 0 && at < static_cast<int>(fields.size()) ? &fields[at] : nullptr;
    };
    for (int k = 0; k < 2; ++k) {
        if (!is_digits(request.columns[k])) continue;
        index[k] = static_cast<int>(parse_column_number(request.columns[k]) - 1);
    }
    if (request.header == header_rule::automatic && !named) {
        for (int k = 0; k < 2; ++k) {
            const field *f = header_cell(index[k]);
            if (f == nullptr) continue;
            const cell c = read_cell(f, delimiter, request.decimal_comma);
            if (c.kind == cell_kind::not_a_number) header = true;
        }
    }
    row_names = row_names && header;
    if (index[0] == index[1]) {
        *message = "--columns " + shown(request.columns[0] + "," + request.columns[1]) +
                   " names one column twice: " + SAME_SERIES;
        return false;
    }
    const std::size_t width = fields.size() + (row_names ? 1 : 0);
    for (int k = 0; k < 2; ++k) {
        if (!is_digits(request.columns[k]) || index[k] < static_cast<int>(width)) continue;
        *message = "line " + std::to_string(line) + " has " + std::to_string(fields.size()) +
                   (fields.size() == 1 ? " column" : " columns") + "; there is no column " +
                   request.columns[k] +
                   (delimiter == BLANKS && request.delimiter == DETECT_DELIMITER
                        ? " (no tab, semicolon or comma in it: give --delimiter)"
                        : "");
        return false;
    }
    bool header_named[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        const field *f = header ? header_cell(index[k]) : nullptr;
        const std::string name = f != nullptr ? trimmed(f->text, delimiter) : std::string();
        header_named[k] = !name.empty();
        data->names[k] = name.empty() ? "column " + std::to_string(index[k] + 1) : name;
    }
    const auto where = [&](long long at, int k) {
        return "line " + std::to_string(at) + ", column " +
               (header_named[k] ? shown_name(data->names[k]) : std::to_string(index[k] + 1)) + ": ";
    };
    // Whether a line 1 read as data looks like a header all the same: its
    // chosen cells all integers and no chosen cell below one, or the reverse.
    const bool judge_line_1 = request.header == header_rule::automatic && !header;
    bool line_1_integers = judge_line_1, line_1_other = judge_line_1;
    if (judge_line_1) {
        for (int k = 0; k < 2; ++k) {
            const std::string text = trimmed(fields[index[k]].text, delimiter);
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
    data->series[0].clear();
    data->series[1].clear();
    data->lines.clear();
    long long complete_rows = 0;
    bool first_row = true;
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
        cell cells[2];
        bool missing = false;
        for (int k = 0; k < 2; ++k) {
            const field *f = index[k] < static_cast<int>(fields.size()) ? &fields[index[k]] : nullptr;
            cells[k] = read_cell(f, delimiter, request.decimal_comma);
            const cell &c = cells[k];
            if (c.kind == cell_kind::missing) {
                missing = true;
                if (request.drop_missing) continue;
                *message = where(line, k) +
                           (f == nullptr ? "no cell (the line has " + std::to_string(fields.size()) +
                                               (fields.size() == 1 ? " column)" : " columns)")
                            : c.text.empty() ? std::string("empty cell")
                                             : "missing value '" + shown_token(c.text) + "'") +
                           "; give --drop-missing to drop the rows with a missing cell";
                return false;
            }
            if (c.kind == cell_kind::not_a_number) {
                std::string token = c.text.substr(0, 40);
                *message = where(line, k) + "'" + shown_token(token) +
                           (c.text.size() > 40 ? "..." : "") + "' is not a number" +
                           cell_hint(c.text, request.decimal_comma);
                return false;
            }
            if (c.kind == cell_kind::too_large) {
                *message = where(line, k) + "'" + shown_token(c.text.substr(0, 40)) +
                           (c.text.size() > 40 ? "..." : "") + "' is too large for a double";
                return false;
            }
            if (line != first_line) {
                if (is_integer_text(c.text)) integers_below = true;
                else others_below = true;
            }
        }
        // A row with a missing cell stays, NaN in it, for the pair to drop.
        if (!missing && complete_rows++ == capacity) {
            *message = "more than " + std::to_string(capacity) + " rows of values";
            return false;
        }
        for (int k = 0; k < 2; ++k)
            data->series[k].push_back(cells[k].kind == cell_kind::missing ? std::numeric_limits<double>::quiet_NaN() : cells[k].value);
        data->lines.push_back(line);
        if (have_ahead) {
            fields = std::move(ahead);
            line = ahead_line;
            have_ahead = false;
        } else {
            have_record = reader.next(delimiter, &fields, &line, message);
        }
    }
    data->line_1_looks_like_a_header =
        (line_1_integers && !integers_below && others_below) || (line_1_other && !others_below && integers_below);
    if (!message->empty()) return false;
    if (std::ferror(file)) {
        *message = stream_failure();
        return false;
    }
    return true;
}

cell_kind read_table_cell(const std::string &trimmed_text, bool decimal_comma, double *value) {
    const field f{trimmed_text, false};
    const cell c = read_cell(&f, BLANKS, decimal_comma);
    *value = c.value;
    return c.kind;
}

std::string table_cell_hint(const std::string &text, bool decimal_comma) {
    return cell_hint(text, decimal_comma);
}

bool read_table_records(std::FILE *file, const table_request &request, table_records *records,
                        std::string *message) {
    record_reader reader(file);
    std::string first;
    if (!reader.first_line(&first, message)) return false;
    std::size_t skipped = 0;
    if (first.compare(0, 3, "\xef\xbb\xbf") == 0) skipped = 3;
    if (first.compare(0, 2, "\xff\xfe") == 0 || first.compare(0, 2, "\xfe\xff") == 0 ||
        first.compare(0, 4, std::string("\0\0\xfe\xff", 4)) == 0) {
        *message = "not plain text (it starts with a UTF-16 or UTF-32 byte-order mark); save it as "
                   "plain text or UTF-8";
        return false;
    }
    reader.skip(skipped);
    records->delimiter = request.delimiter != DETECT_DELIMITER
                             ? request.delimiter
                             : detect_delimiter(first.substr(skipped), request.decimal_comma);
    std::vector<field> fields;
    long long line = 0;
    while (reader.next(records->delimiter, &fields, &line, message)) {
        std::vector<std::string> texts;
        std::vector<bool> quoted;
        for (const field &f : fields) {
            texts.push_back(trimmed(f.text, records->delimiter));
            quoted.push_back(f.quoted);
        }
        records->fields.push_back(std::move(texts));
        records->quoted.push_back(std::move(quoted));
        records->lines.push_back(line);
    }
    if (!message->empty()) return false;
    if (std::ferror(file)) {
        *message = stream_failure();
        return false;
    }
    if (records->fields.empty()) {
        *message = "the table is empty";
        return false;
    }
    return true;
}

}  // namespace npgc::cli
