// Options and operands of the command line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "options.h"

#include "messages.h"
#include "formats/formats.h"
#include "option_table.h"
#include "reader/series.h"
#include "reader/table.h"

namespace npgc::cli {

namespace {

// A double in the reader's number grammar, finite.
bool parse_double(const std::string &text, double *value) {
    // The narrowing to int can't mislead: the next line tests text.size() itself against 400
    // before length is used.
    const int length = static_cast<int>(text.size());
    if (text.size() > 400 || !is_number_token(text.c_str(), length)) return false;
    *value = number_value(text.c_str(), length);
    // A token that fits the grammar can still come out as an infinity, which is refused here. By
    // then *value has been written, so after a false return the caller's variable no longer holds
    // its old value.
    return std::isfinite(*value);
}

// Decimal digits with an optional sign, within [low, high].
bool parse_int(const std::string &text, long long low, long long high, int *value) {
    // Works in long long so that v can run past the range and be compared. Both bounds must fit an
    // int for the cast at the end to keep the value.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Reached by the empty text and by a lone sign; without this test both would be read as 0.
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // With high 100, "99999" goes 9, 99, 101, 101, 101 and is refused like any number too
        // large. The clamp knows only high, so a negative number of too many digits ends as -(high
        // + 1); that is out of range only while low is at least -high.
        if (v > high + 1) v = high + 1;  // past the range; keeps v from overflowing
    }
    if (negative) v = -v;
    if (v < low || v > high) return false;
    *value = static_cast<int>(v);
    // Unlike parse_double, *value is written only on success.
    return true;
}

// Builds the message and returns false in every case, so that a failing check can be written as
// one return statement.
bool bad_value(std::string *message, const std::string &option, const std::string &value,
               const std::string &wanted) {
    *message = "invalid value " + quoted(value) + " for " + option + ": " + wanted;
    return false;
}

// "A,B" into two columns; each part non-empty.
bool split_columns(const std::string &value, std::string columns[2]) {
    // Exactly one comma is wanted: "a" and "a,b,c" are refused before columns is touched, while
    // "a," fails only at the end, with columns already set to "a" and "".
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos) return false;
    columns[0] = value.substr(0, comma);
    columns[1] = value.substr(comma + 1);
    return !columns[0].empty() && !columns[1].empty();
}

// Three or more non-empty parts between commas.
bool is_column_list(const std::string &value) {
    // For "a,b,c" the commas at 1 and 3 move start to 2 and then 4 and parts to 3. An empty part
    // shows as a comma right at start; a trailing comma, as in "a,b,", leaves start at the end of
    // the text and fails the last test.
    std::size_t parts = 1, start = 0;
    for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1, ++parts)
        if (comma == start) return false;
    return start < value.size() && parts >= 3;
}

// The words are compared before the one-character rule. Size is counted in bytes, so a character
// that UTF-8 writes in several bytes is refused. *delimiter keeps its old value on failure.
bool parse_delimiter(const std::string &value, char *delimiter) {
    // Tab can be given as the word, as a backslash followed by the letter t (which a shell passes
    // on as two characters), or as the tab character itself.
    if (value == "tab" || value == "\\t" || value == "\t") *delimiter = '\t';
    else if (value == "space" || value == " ") *delimiter = BLANKS;
    else if (value.size() == 1 && value[0] != '"' && value[0] != '\n' && value[0] != '\r' &&
             value[0] != '\0')
        *delimiter = value[0];
    else
        return false;
    return true;
}

// Applies one option with its value (empty for a flag).
bool apply(const option_spec &entry, const std::string &value, command *c,
           bool *table_option, std::string *columns_value, std::string *message) {
    // Values go straight into *c, even by some branches that then fail. That does no harm because
    // parse_arguments passes its own local command and drops it on a false return.
    options &o = c->scan_options;
    const std::string &name = entry.name;
    // There is no default label, so a compiler can warn when a new option_id has no case.
    switch (entry.id) {
        case option_id::operands: return true;  // never an option: the table's entry for --help
        case option_id::help: c->what = command::action::help; return true;
        case option_id::version: c->what = command::action::version; return true;
        case option_id::seed:
            // The text parsers that throw are caught here, so that a bad value becomes a usage
            // message and a false return like every other bad value.
            try {
                c->seed = seed_from_text(value);
            } catch (const error &) {
                return bad_value(message, name, value, "an integer");
            }
            // Kept apart from the number, since the seed alone can't tell a given value from the
            // one the command starts with.
            c->seed_given = true;
            return true;
        case option_id::replicates:
            if (!parse_int(value, REPLICATES_MIN, REPLICATES_MAX, &o.replicates))
                return bad_value(message, name, value,
                                 "an integer from " + entry.range);
            return true;
        case option_id::max_lag:
            if (!parse_int(value, MAX_LAG_MIN, MAX_LAG_MAX, &o.max_lag))
                return bad_value(message, name, value,
                                 "an integer from " + entry.range);
            return true;
        case option_id::threads:
            // 0 is let through as a value of its own, outside the range the message quotes from
            // the table.
            if (!parse_int(value, 0, THREADS_MAX, &o.threads))
                return bad_value(message, name, value,
                                 "0 (automatic) or an integer from " + entry.range);
            return true;
        case option_id::stop_after:
            // The bound is REPLICATES_MAX and not o.replicates, which isn't final yet: a
            // --replicates further along the command line may still change it.
            if (!parse_int(value, 0, REPLICATES_MAX, &o.stop_after))
                return bad_value(message, name, value, "0 (off) or an integer from 1 to --replicates");
            return true;
        case option_id::transform:
            try {
                o.transform = parse_transform(value);
            } catch (const error &e) {
                // The wording carries the option's name into describe, which makes the message
                // from the caught error.
                wording w;
                w.option = name;
                *message = describe(e, w);
                return false;
            }
            return true;
        case option_id::null:
            try {
                o.null = parse_null(value);
            } catch (const error &e) {
                wording w;
                w.option = name;
                *message = describe(e, w);
                return false;
            }
            return true;
        case option_id::epsilon:
            // Written as a negated comparison, so that a NaN would fail it as well; 0 and negative
            // numbers are refused.
            if (!parse_double(value, &o.epsilon) || !(o.epsilon > 0.0))
                return bad_value(message, name, value, "a finite number above 0");
            return true;
        case option_id::restart_probability:
            // The accepted interval is open at 0 and closed at 1: 1 passes, 0 doesn't.
            if (!parse_double(value, &o.restart_probability) || !(o.restart_probability > 0.0) ||
                !(o.restart_probability <= 1.0))
                return bad_value(message, name, value, "a number above 0 and at most 1");
            return true;
        case option_id::format:
            if (value == "text") c->format = output_format::text;
            else if (value == "lines") c->format = output_format::lines;
            else if (value == "csv") c->format = output_format::csv;
            else if (value == "json") c->format = output_format::json;
            else if (value == "jsonl") c->format = output_format::jsonl;
            else return bad_value(message, name, value, "text, lines, csv, json or jsonl");
            return true;
        case option_id::columns:
            // A list of more than two is for --all-pairs, which may come later:
            // checked once every option is read.
            *columns_value = value;
            // Set before the value is checked, and whatever --all-pairs says: it records that
            // --columns was given, which later decides between one table and two files.
            c->table = true;
            if (c->all_pairs) return true;
            // "a,b" fills the pair here. "a,b,c" passes without filling it and waits:
            // check_all_pairs splits it if --all-pairs turns up, otherwise the second
            // split_columns in parse_arguments refuses it. With --all-pairs already seen, the
            // return above skips this test and leaves the checking to check_all_pairs.
            if (!split_columns(value, c->columns.columns) && !is_column_list(value))
                return bad_value(message, name, value,
                                 "two columns A,B, each a header name or a 1-based number");
            return true;
        case option_id::all_pairs: c->all_pairs = true; return true;
        case option_id::condition:
            if (value.empty()) return bad_value(message, name, value, "a file, or columns A,B,... of the table");
            // Repeated --condition options add up, where a repeated --seed or --format replaces
            // the earlier value. The value is stored whole, since whether it is a file or a list
            // of columns is known only when all options are read.
            c->conditions.push_back(value);
            return true;
        case option_id::condition_lags:
            if (!parse_int(value, 0, CONDITION_LAGS_MAX, &o.condition_lags))
                return bad_value(message, name, value, "0 (each lag's own) or an integer from " + entry.range);
            // Remembered because 0 is a legal value, so the number can't show whether the option
            // was given; parse_arguments refuses it without --condition.
            c->condition_lags_given = true;
            return true;
        case option_id::prefilter:
            try {
                o.prefilter = parse_prefilter(value);
            } catch (const error &) {
                return bad_value(message, name, value, "none or var");
            }
            return true;
        case option_id::random_source:
            try {
                o.random_source = parse_random_source(value);
            } catch (const error &) {
                return bad_value(message, name, value, "lcg15 or wide");
            }
            return true;
        case option_id::prefilter_lags:
            if (!parse_int(value, 0, PREFILTER_LAGS_MAX, &o.prefilter_lags))
                return bad_value(message, name, value, "0 (chosen by BIC) or an integer from " + entry.range);
            return true;
        case option_id::adjust:
            // No spelling gives adjust_rule::automatic; that rule stands only while --adjust is
            // absent and is resolved in adjustment_of.
            if (value == "none") c->adjust = adjust_rule::none;
            else if (value == "holm") c->adjust = adjust_rule::holm;
            else if (value == "bh") c->adjust = adjust_rule::bh;
            else if (value == "bonferroni") c->adjust = adjust_rule::bonferroni;
            else return bad_value(message, name, value, "none, holm, bh or bonferroni");
            return true;
        case option_id::delimiter:
            if (!parse_delimiter(value, &c->columns.delimiter))
                return bad_value(message, name, value,
                                 "one character (not a quote or a line end), tab or space");
            *table_option = true;
            return true;
        // These settings describe how a table is read. *table_option records that one was given,
        // and parse_arguments refuses it when the inputs turn out to be two files.
        case option_id::decimal_comma: c->columns.decimal_comma = true; *table_option = true; return true;
        case option_id::header: c->columns.header = header_rule::present; *table_option = true; return true;
        // --header and --no-header write the same field, so the later of the two wins.
        case option_id::no_header: c->columns.header = header_rule::absent; *table_option = true; return true;
        case option_id::drop_missing: c->columns.drop_missing = true; *table_option = true; return true;
        case option_id::one_series: c->one_series = true; return true;
        case option_id::progress: c->progress = progress_rule::always; return true;
        case option_id::no_progress: c->progress = progress_rule::never; return true;
        case option_id::no_warnings: c->warnings = false; return true;
    }
    // Each option_id has a case that returns, so this line isn't reached now. An id added without
    // a case would end here and be accepted with no effect.
    return true;
}

// The option a word names: its whole name, or the start of the name of only
// one long option (--rep for --replicates). Null, with the message, for a
// word that names none or the start of several.
const option_spec *find_option(const std::string &word, std::string *message) {
    // The pointers handed back point into this vector, so they are good only as long as the table
    // itself lives and isn't changed.
    const std::vector<option_spec> &table = option_table();
    // Whole names go first because one name can begin another: --condition is also the start of
    // --condition-lags and would otherwise be ambiguous. The operands' entry has no name and is
    // skipped.
    for (const option_spec &o : table)
        if (!o.name.empty() && word == o.name) return &o;
    std::vector<const option_spec *> candidates;
    // More than the two dashes is needed. "--=5" arrives here as "--", which is the start of every
    // long name; it is reported as unknown instead of as ambiguous between all of them.
    if (word.size() > 2 && word.compare(0, 2, "--") == 0)
        for (const option_spec &o : table)
            if (!o.name.empty() && o.name.compare(0, word.size(), word) == 0) candidates.push_back(&o);
    if (candidates.size() == 1) return candidates[0];
    if (candidates.empty()) {
        *message = "unknown option " + quoted(word);
    } else {
        *message = "ambiguous option " + quoted(word) + ": it begins ";
        // Three candidates are joined as "A, B and C", two as "A and B": the last one takes " and
        // ", the first takes nothing.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            message->append(i == 0 ? "" : i + 1 == candidates.size() ? " and " : ", ").append(candidates[i]->name);
    }
    return nullptr;
}

// The option a one-letter spelling (-h) names, or null.
const option_spec *find_letter(const std::string &word) {
    // The whole word is compared, so letters can't be bundled: two letters behind one dash match
    // nothing here and go on to find_option.
    for (const option_spec &o : option_table())
        if (!o.letter.empty() && word == o.letter) return &o;
    return nullptr;
}

// The columns --columns gives (value, as given, split at its commas): a
// name only where the table has a header, no column 0, and no column twice
// (by one name, or by one number however written). The two columns of a
// pair are named as a pair ("--columns a,a names one column twice"), the
// list of --all-pairs by the column given twice.
bool check_columns(const std::vector<std::string> &list, const std::string &value, header_rule header,
                   bool pair, std::string *message) {
    // A part made of digits only is taken as a number, so a header name that is all digits can't
    // be given as a name.
    bool named = false;
    for (const std::string &column : list) named = named || !is_digits(column);
    if (named && header == header_rule::absent) {
        *message = "--no-header: columns can be named only when the table has a header";
        return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Catches 0 however it is written, "00" included.
        if (is_digits(list[i]) && parse_column_number(list[i]) == 0) {
            *message = "invalid column " + quoted(list[i]) + " for --columns: columns count from 1";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            const bool numbers = is_digits(list[i]) && is_digits(list[j]);
            // Two numbers are compared by value, so "1" and "01" are one column. A number and a
            // name always differ here, even if they mean the same column, because only the table's
            // header could tell.
            if (numbers ? parse_column_number(list[i]) != parse_column_number(list[j]) : list[i] != list[j]) continue;
            *message = "--columns " + shown(value) +
                       (pair ? std::string(" names one column twice: ")
                                         : " names column " + shown(list[i]) + " twice: ") +
                       SAME_SERIES;
            return false;
        }
    }
    return true;
}

// The operand and the columns of --all-pairs.
bool check_all_pairs(const std::string &columns_value, command *c, std::string *message) {
    // Needs every option read first, since --one-series, --format and --columns may stand before
    // or after --all-pairs.
    if (c->one_series) {
        *message = "--one-series is for FILE1 FILE2, not for --all-pairs";
        return false;
    }
    if (c->format == output_format::lines) {
        *message = "--format lines has no room for a pair's name; give text, csv, json or jsonl with --all-pairs";
        return false;
    }
    if (c->operands.size() != 1) {
        *message = c->operands.empty() ? "missing operand: --all-pairs needs one TABLE"
                                       : "too many operands: --all-pairs takes one TABLE, not " +
                                             std::to_string(c->operands.size()) + " files";
        return false;
    }
    // Without --columns the column_list stays empty, and the check of the conditions that follows
    // has no paired columns to compare with.
    if (!c->table) return true;
    std::vector<std::string> &list = c->column_list;
    // Adds one part per round and stops after the part with no comma behind it, so "a," gives "a"
    // and "", and an empty value gives one empty part. The list must be empty on entry.
    for (std::size_t start = 0;;) {
        const std::size_t comma = columns_value.find(',', start);
        list.push_back(columns_value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    bool empty_part = false;
    for (const std::string &column : list) empty_part = empty_part || column.empty();
    // Two columns are enough here, though is_column_list wants three: that function only tells a
    // longer list from a pair.
    if (list.size() < 2 || empty_part)
        return bad_value(message, "--columns", columns_value,
                         "two or more columns A,B,..., each a header name or a 1-based number");
    return check_columns(list, columns_value, c->columns.header, false, message);
}

// True where two columns as given are one: by one name, or by one number
// however written.
bool same_column(const std::string &a, const std::string &b) {
    // Anything but two numbers is compared as text, so "2" never equals a name.
    const bool numbers = is_digits(a) && is_digits(b);
    return numbers ? parse_column_number(a) == parse_column_number(b) : a == b;
}

// The columns of --condition (each value split at its commas) for a table:
// none empty, none twice, none among the columns paired (paired, as given),
// a name only where the table has a header, at most CONDITIONS_MAX.
bool check_conditions(const std::vector<std::string> &paired, command *c, std::string *message) {
    // Called for tables only; with two files the values of --condition stay file names and aren't
    // split. Without --condition the loops do nothing and the result is true, so callers needn't
    // ask first.
    std::vector<std::string> &list = c->condition_columns;
    for (const std::string &value : c->conditions) {
        for (std::size_t start = 0;;) {
            const std::size_t comma = value.find(',', start);
            const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // A doubled, leading or trailing comma gives an empty part and is refused with the
            // whole value quoted.
            if (part.empty())
                return bad_value(message, "--condition", value,
                                 "columns A,B,... of the table, each a header name or a 1-based number");
            list.push_back(part);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    // Counted after the splitting, over all --condition options together: "--condition a,b
    // --condition c" makes three.
    if (list.size() > static_cast<std::size_t>(CONDITIONS_MAX)) {
        *message = "--condition names " + std::to_string(list.size()) + " columns; at most " +
                   std::to_string(CONDITIONS_MAX) + " may condition a test";
        return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!is_digits(list[i]) && c->columns.header == header_rule::absent) {
            *message = "--no-header: columns can be named only when the table has a header";
            return false;
        }
        if (is_digits(list[i]) && parse_column_number(list[i]) == 0) {
            *message = "invalid column " + quoted(list[i]) + " for --condition: columns count from 1";
            return false;
        }
        // paired is the caller's list: the two columns of --columns, or column_list for
        // --all-pairs, which may be empty.
        for (const std::string &p : paired)
            if (same_column(list[i], p)) {
                *message = "--condition names column " + shown(list[i]) +
                           ", which --columns also names: a column conditions every pair or is paired, not both";
                return false;
            }
        for (std::size_t j = 0; j < i; ++j)
            if (same_column(list[i], list[j])) {
                *message = "--condition names column " + shown(list[i]) + " twice";
                return false;
            }
    }
    return true;
}

}  // namespace

bool parse_arguments(int argc, const char *const *argv, command *parsed, std::string *message) {
    // Everything is collected in this local command and copied to *parsed only on the ways out
    // that return true, so after a failure *parsed is as the caller left it.
    command c;
    bool table_option = false;
    bool options_end = false;
    std::string columns_value;  // --columns as given
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" stands for standard input and is an operand, as is an empty argument; after
        // "--" so is everything, dashes or not. Operands and options may be mixed in any order.
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            c.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (const option_spec *letter = find_letter(arg)) {
            // Any letter that isn't help's is taken as version, so the table may give a letter to
            // these two options only. A letter for another option needs this line changed and the
            // value handling below.
            c.what = letter->id == option_id::help ? command::action::help : command::action::version;
            *parsed = c;
            return true;
        }
        // Cut at the first "=", so a value may contain more of them. Without one, equals is npos
        // and substr takes the whole word.
        const std::size_t equals = arg.find('=');
        const option_spec *known = find_option(arg.substr(0, equals), message);
        if (known == nullptr) return false;
        // The full name from the table, so that messages for --rep speak of --replicates.
        const std::string name = known->name;
        std::string value;
        // The --help placeholder doubles as the mark of an option that takes a value: an entry
        // with an empty one is a flag.
        if (!known->value.empty()) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like, so "--seed -5" gives the value
                // "-5" and it isn't read as an option. Moving i past it is what keeps the loop
                // from seeing it again.
                value = argv[++i];
            } else {
                *message = "option " + name + " needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            *message = "option " + name + " takes no value";
            return false;
        }
        if (!apply(*known, value, &c, &table_option, &columns_value, message)) return false;
        // Help and version end the parsing at once, before the operands are checked. A bad option
        // after them is never seen, while one before them has already failed.
        if (c.what != command::action::run) {
            *parsed = c;
            return true;
        }
    }

    // From here on come the checks that involve several options; they wait until after the loop so
    // that the order of the options doesn't matter.
    if (c.condition_lags_given && c.conditions.empty()) {
        *message = "--condition-lags needs --condition: it is the past values of each conditioning series compared";
        return false;
    }
    if (c.all_pairs) {
        if (!check_all_pairs(columns_value, &c, message)) return false;
        // Must follow check_all_pairs, which fills the column_list used here. This branch returns
        // before the table_option test below, so --delimiter and the like work with --all-pairs
        // even without --columns.
        if (!check_conditions(c.column_list, &c, message)) return false;
        *parsed = c;
        return true;
    }
    // Only one pair is tested from here on, so automatic passes: adjustment_of turns it into none.
    if (c.format == output_format::lines && c.adjust != adjust_rule::automatic && c.adjust != adjust_rule::none) {
        *message = "--format lines has no room for p_adjusted; give text, csv, json or jsonl with --adjust";
        return false;
    }
    // Split again because apply also lets a list of three or more through, for an --all-pairs that
    // never came.
    if (c.table && !split_columns(columns_value, c.columns.columns))
        return bad_value(message, "--columns", columns_value,
                         "two columns A,B, each a header name or a 1-based number");
    if (c.table) {
        if (c.one_series) {
            *message = "--one-series is for FILE1 FILE2, not for --columns";
            return false;
        }
        if (c.operands.size() != 1) {
            *message = c.operands.empty() ? "missing operand: --columns needs one TABLE"
                                          : "too many operands: --columns takes one TABLE, not " +
                                                std::to_string(c.operands.size()) + " files";
            return false;
        }
        // The pair's own check comes before the conditions, so that a bad --columns is reported
        // first.
        if (!check_columns({c.columns.columns[0], c.columns.columns[1]}, columns_value, c.columns.header, true, message))
            return false;
        if (!check_conditions({c.columns.columns[0], c.columns.columns[1]}, &c, message)) return false;
    } else {
        if (table_option) {
            *message = "--delimiter, --decimal-comma, --header, --no-header and --drop-missing "
                       "need --columns";
            return false;
        }
        if (c.operands.size() != 2) {
            *message = c.operands.size() < 2
                           ? std::string(c.operands.empty() ? "missing operands FILE1 FILE2"
                                                            : "missing operand FILE2")
                           : "too many operands: " + std::to_string(c.operands.size()) +
                                 " files given, FILE1 FILE2 expected";
            return false;
        }
        // A clearer message for the plain case; the count below would catch it too, but speaks of
        // the --condition files.
        if (c.operands[0] == "-" && c.operands[1] == "-") {
            *message = "standard input ('-') can be only one of FILE1 and FILE2";
            return false;
        }
        // Standard input can be read once, so FILE1 "-" with "--condition -" counts two and is
        // refused. For a table this isn't asked, as "-" would be a column's name there.
        const std::size_t read_from_standard_input =
            std::count(c.operands.begin(), c.operands.end(), "-") + std::count(c.conditions.begin(), c.conditions.end(), "-");
        if (read_from_standard_input > 1) {
            *message = "standard input ('-') can be only one of FILE1, FILE2 and the --condition files";
            return false;
        }
        // Compares the names as typed, so two different paths to one file pass.
        if (c.operands[0] == c.operands[1]) {
            *message = "FILE1 and FILE2 are both " + quoted(c.operands[0]) + ": " + SAME_SERIES;
            return false;
        }
    }
    *parsed = c;
    return true;
}

namespace {

constexpr std::size_t HELP_WIDTH = 79;
// Also the width option_help pads a spelling to, so that descriptions start in one column.
constexpr std::size_t HELP_INDENT = 26;

// Words of text, filled into lines of at most HELP_WIDTH columns, every
// line after the first indented by indent.
std::string filled(const std::string &first, const std::string &text, std::size_t indent) {
    // column counts the bytes on the current line, first included.
    std::string out = first, word;
    std::size_t column = first.size();
    const auto flush_word = [&] {
        if (word.empty()) return;
        // True only at the start of a line, as long as first is empty or exactly indent long,
        // which holds for option_help and paragraph. With a longer first, a later line could reach
        // first.size() in its middle and lose a space.
        const bool starts_line = column == 0 || column == indent || column == first.size();
        // The 1 is the space before the word: at column 70 a word of 8 ends at 79 and stays, one
        // of 9 moves down. A word longer than the line is never broken, since the test is skipped
        // at a line's start.
        if (!starts_line && column + 1 + word.size() > HELP_WIDTH) {
            out += '\n';
            out.append(indent, ' ');
            // At the start of a line no space is added, unless first has text that doesn't end in
            // one.
            column = indent;
        } else if (!starts_line || (column == first.size() && !first.empty() && first.back() != ' ')) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        word.clear();
    };
    for (char c : text) {
        // Only the space separates words, and runs of spaces shrink to one because an empty word
        // isn't flushed. A line end inside the text would be kept as part of a word.
        if (c == ' ') flush_word();
        else word.push_back(c);
    }
    // The last word has no space after it and would be lost without this call.
    flush_word();
    return out + "\n";
}

// One option of the help: its spelling, then its description from column
// HELP_INDENT on (on the next line when the spelling is longer).
std::string option_help(const std::string &spelling, const std::string &text) {
    std::string first = "  " + spelling;
    // The + 1 keeps at least one space before the description: with the two leading spaces, a
    // spelling of 23 characters still fits on the line, one of 24 gets its own.
    if (first.size() + 1 > HELP_INDENT) return first + "\n" + filled(std::string(HELP_INDENT, ' '), text, HELP_INDENT);
    first.resize(HELP_INDENT, ' ');
    return filled(first, text, HELP_INDENT);
}

std::string paragraph(const std::string &text) { return filled("", text, 0); }

}  // namespace

std::string usage_text() {
    const std::string replicates = std::to_string(DEFAULT_REPLICATES);
    // The smallest p-value the default can give, worked out from the constant so that the text
    // follows it: a default of 999 would make it 1/1000.
    const std::string resolution = shortest(1.0 / (DEFAULT_REPLICATES + 1));
    std::string t;
    t += "Usage: npgc [OPTION]... FILE1 FILE2\n";
    t += "  or:  npgc [OPTION]... --columns A,B TABLE\n";
    t += "  or:  npgc [OPTION]... --all-pairs [--columns A,B,C,...] TABLE\n";
    t += "  or:  npgc                (no arguments: the questions-and-answers dialogue)\n";
    t += "\n";
    t += paragraph(
        "Tests, in both directions, whether one series helps predict another beyond the other's "
        "own past: a nonparametric Granger-causality test with stationary-bootstrap p-values, one "
        "per lag from -max-lag to max-lag. Negative lags test whether the first series (FILE1, "
        "column A) helps predict the second (FILE2, column B); positive lags test the reverse; "
        "lag 0 has no test.");
    // Indexed by option_group's value, so the order must stay that of the enumerators inputs,
    // test, output.
    const char *const headings[] = {"Inputs", "Test", "Output, on standard output"};
    const std::vector<option_spec> &table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const option_spec &o = table[i];
        // A heading is written where the group changes from the entry before. The table must keep
        // each group's entries together, or a heading would appear twice.
        if (i == 0 || table[i - 1].group != o.group)
            t += std::string("\n") + headings[static_cast<int>(o.group)] + ":\n";
        // The four spaces are as wide as a letter with its comma and space ("-h, "), so long names
        // line up. An entry with a letter shows no placeholder; one that takes a value would need
        // help_spelling.
        const std::string spelling = !o.help_spelling.empty() ? o.help_spelling
                                     : !o.letter.empty()      ? o.letter + ", " + o.name
                                     : o.value.empty()        ? "    " + o.name
                                                              : "    " + o.name + " " + o.value;
        t += option_help(spelling, expanded_text(o.help, o));
    }
    t += "\n";
    t += paragraph("A lag's p-value is k/(V + 1), V being the replicates whose statistic is defined "
                   "(mostly V = --replicates), so with " + replicates +
                   " replicates it is a multiple of " + resolution + " and never below " +
                   resolution + "; with --stop-after H a lag that stopped has p = H / V. The same "
                   "inputs, seed and options give the same numbers on "
                   "every machine and for every thread count.");
    t += "\n";
    t += paragraph("A long option may be shortened to any start of its name that no other option's "
                   "name begins with.");
    t += "\nExamples:\n";
    t += "  npgc --seed 42 --transform diff egg.txt chicken.txt\n";
    t += "  npgc --seed 42 --transform diff --format csv --columns egg,chicken data.csv\n";
    t += "  npgc --seed 1 --transform log-diff --max-lag 2 --all-pairs prices.csv\n";
    t += "  npgc --seed 1 --transform log-diff --condition mkt --all-pairs prices.csv\n";
    t += "  npgc --seed 1 --prefilter var --max-lag 2 dax.txt ftse.txt\n";
    t += "\n";
    t += paragraph("Exit status: 0 after a complete run; 1 for bad data, a file that cannot be "
                   "read or output that cannot be written; 2 for bad usage.");
    return t;
}

std::optional<adjustment> adjustment_of(const command &c) {
    // Without --adjust, --all-pairs is adjusted by Benjamini-Hochberg and a single pair not at
    // all. An explicit none is kept, for --all-pairs too.
    adjust_rule rule = c.adjust;
    if (rule == adjust_rule::automatic) rule = c.all_pairs ? adjust_rule::bh : adjust_rule::none;
    switch (rule) {
        case adjust_rule::holm: return adjustment::holm;
        case adjust_rule::bh: return adjustment::benjamini_hochberg;
        case adjust_rule::bonferroni: return adjustment::bonferroni;
        // Only none comes here, as automatic was replaced above; the empty optional means no
        // adjustment.
        default: return std::nullopt;
    }
}

// These must stay the words that apply accepts for --adjust.
const char *adjustment_spelling(adjustment a) {
    switch (a) {
        case adjustment::holm: return "holm";
        case adjustment::benjamini_hochberg: return "bh";
        case adjustment::bonferroni: return "bonferroni";
    }
    // Reached only for a value outside the enumeration, so callers get an empty string and not a
    // null pointer.
    return "";
}

const char *adjustment_words(adjustment a) {
    switch (a) {
        case adjustment::holm: return "Holm";
        case adjustment::benjamini_hochberg: return "Benjamini-Hochberg";
        case adjustment::bonferroni: return "Bonferroni";
    }
    return "";
}

}  // namespace npgc::cli
