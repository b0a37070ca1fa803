// The option table, and the manual page's and the README's text made from it.
#include "option_table.h"

#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "formats/formats.h"
#include "options.h"
#include "reader/series.h"
#include "reader/table.h"

namespace npgc::cli {

// One table of options yields the generated option text of two documents: a roff section for the
// manual page and a Markdown table for the README. Each row carries its own wording with
// placeholders such as {range}, which are filled in as a document is built, so the limits and
// defaults given that way follow the constants the row was made from. man_options and
// readme_options walk the rows in table order and return plain strings; with_generated then
// splices such a string between two marker lines of an existing text. Nothing is read or written
// here, and the only lasting state is the table, built on first use.
const char *const MAN_BEGIN =
    ".\\\" The options below are made from src/driver/option_table.cpp by the build's option_docs target.";
// The markers are roff comments, a line that starts with a dot, a backslash and a double quote, so
// they do not show in the formatted page. They carry no line end because with_generated adds one
// when it searches. The wording must agree byte for byte with the line in the page, so a marker
// and the document that holds it have to change together.
const char *const MAN_END = ".\\\" End of the generated options.";
// An HTML comment does the same job in Markdown: it stays in the source and is not displayed. The
// generated table starts on the very next line, so this marker has to be a line of its own.
const char *const README_BEGIN =
    "<!-- The option table is made from src/driver/option_table.cpp by the build's option_docs target. -->";
// This line ends the replaced part and is itself kept, so the next run finds it again. The
// generated text must not contain it as a line, or a later run would stop at that earlier copy and
// leave old rows behind it.
const char *const README_END = "<!-- End of the generated option table. -->";

namespace {

// Words both bounds as the documents show them, the low one first: range(1, 8) gives "1 to 8". The
// bounds are put down as given, neither compared nor swapped. The long long parameters let limits
// of different integer types share the one function.
std::string range(long long low, long long high) { return std::to_string(low) + " to " + std::to_string(high); }

}  // namespace

// The text with {range}, {default} and {version} put in.
std::string expanded_text(std::string text, const option_spec &o) {
    // The value of {range} is whatever the row supplies, a span such as "1 to 8" or a single upper
    // bound, as for the operands, so the sentence around it has to fit. A field the row leaves
    // empty makes its placeholder vanish without a trace. The order counts: a value that itself
    // held a later placeholder would have that one filled in too.
    const std::pair<const char *, std::string> fields[] = {
        {"{range}", o.range}, {"{default}", o.fallback}, {"{version}", version()}};
    // Each search starts again at the front of the text until the key is gone, so a placeholder
    // used several times is filled in everywhere. For the same reason no value may contain its own
    // key: the loop would find it again after each replacement and not end. Braces around other
    // words match no key and stay as they are.
    for (const auto &[key, value] : fields)
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, std::string(key).size(), value);
    // The text came in by value, so the row keeps its placeholders and can be expanded again for
    // another document.
    return text;
}

namespace {

// A name as roff writes it: every minus as \-.
std::string roff(const std::string &text) {
    // The input has to be plain text such as an option's name. Text that is already roff would be
    // escaped twice, and a backslash, a quote or a leading dot gets no treatment here, so the
    // rows' manual text is not passed through this function.
    std::string out;
    for (char c : text) {
        // The backslash goes in before the minus it belongs to, so "--max-lag" becomes
        // "\-\-max\-lag". A bare minus may be set as a hyphen, which a reader could not search for
        // or paste into a shell.
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

// Builds the one macro line that stands as an option's tag in the manual page, without a line end,
// which man_options adds. The first case that applies wins, from the most special to the most
// general, so the order of the tests is part of the result.
std::string man_tag(const option_spec &o) {
    // A tag the row spells out itself is taken as it is, with its minus signs already escaped.
    // Rows need one when the line does not have the shape of a name and one placeholder, such as
    // the operands, which have no name, or --columns, which is followed by two columns and a
    // table.
    if (!o.man_tag.empty()) return o.man_tag;
    // The macro sets its arguments in bold and roman by turns and joins them without blanks, hence
    // the quoted comma and blank as the middle argument: "-h" and "--help" give .BR \-h ", "
    // \-\-help. This case comes before the value is looked at, so a row with a letter shows no
    // placeholder; the two rows that have one, --help and --version, take no value.
    if (!o.letter.empty()) return ".BR " + roff(o.letter) + " \", \" " + roff(o.name);
    // A plain switch is one bold word: "--header" gives .B \-\-header.
    if (o.value.empty()) return ".B " + roff(o.name);
    // Bold for the name, italic for the placeholder: "--max-lag" with "n" gives .BI \-\-max\-lag "
    // n". The blank has to be inside the quotes, because the macro joins its arguments and would
    // otherwise print the name and the placeholder as one word.
    return ".BI " + roff(o.name) + " \" " + o.man_value + "\"";
}

// The README's spelling of an option: its name and placeholder.
std::string spelled(const option_spec &o) {
    // Only the inner backticks are written here; the caller puts the outer pair around the whole.
    // "-h" and "--help" come back as -h`, `--help and end up as two separate code spans with a
    // plain comma between them. Without the caller's pair the Markdown would be unbalanced.
    if (!o.letter.empty()) return o.letter + "`, `" + o.name;
    // Name and placeholder share one code span, as in "--max-lag N". The placeholder is the row's
    // value in capitals, not the lower-case man_value that the manual page sets in italics.
    return o.value.empty() ? o.name : o.name + " " + o.value;
}

// Indexed by the numeric value of option_group, so the headings must stand in the order of its
// enumerators, counted from 0. A new group needs its heading here as well, or man_options would
// read past the end of the array.
const char *const GROUP_HEADINGS[] = {"Inputs", "Test", "Output"};

// What the manual page says after a group's options.
const char *const TEST_AFTER = R"roff(.PP
Other replicates, lags, thresholds or restart probabilities give other
draws, so other p-values, than the defaults do.
)roff";

}  // namespace

// The order of the rows is the order in both documents. Rows of one group must stand together,
// since a heading is written at each change of group. A row marked with_previous adds its name to
// the entry above it, so it must directly follow that row, in the same group, and its own manual
// and README text goes unused. Manual text is roff and has to end in a line end, because the next
// macro is appended straight after it. README text is Markdown, where a bar inside a cell is
// written with a backslash before it.
const std::vector<option_spec> &option_table() {
    // A static local is built once, on the first call, and the language makes that first call safe
    // when several threads reach it together. Limits and defaults become strings at that moment,
    // through range, std::to_string and the like, so a changed constant reaches the text without
    // an edit to the wording.
    static const std::vector<option_spec> table = {
        {option_id::operands, "", "", option_group::inputs, "", "",
         false, std::to_string(SERIES_LENGTH_MAX), "",
         "one series per file: numbers separated by blanks or line ends, at most {range} of them (more with --random-source wide); '-' reads standard input (for one of the two)",
         R"roff(Each file holds one series: numbers separated by blanks or line ends, in any
layout, as the dialogue reads them (see
.BR DIALOGUE ),
at most {range} of them.
.B \-
names standard input, for one of the two.
A file that looks like a table is refused, with its line count and column
count, unless
.B \-\-one\-series
is given: at least two lines hold numbers, at least nine in ten of them hold
the same count
.I k
of them,
.I k
at least 2, and the lines that differ are not just the last line holding
fewer than
.I k
(a series written
.I k
to a line, as R's
.B write()
writes it, is one series).
When some lines differ, the message names the first three and how many
differ.
The same file twice (by one name, or by two names of one file) is refused:
a series tested against itself tells nothing.
)roff",
         "", "", "FILE1 FILE2", ".I file1 file2"},
        {option_id::one_series, "--one-series", "", option_group::inputs, "", "",
         false, "", "",
         "read a file that looks like a table (every line the same count of numbers) row by row as one series",
         R"roff(Read a file that looks like a table row by row as one series, as the dialogue
does.
)roff",
         "read a file that looks like a table row by row as one series", "refuse it", "", ""},
        {option_id::columns, "--columns", "", option_group::inputs, "A,B", "",
         false, "", "",
         "test columns A and B of TABLE, each a header name or a 1-based number; '-' reads the table from standard input",
         R"roff(Test columns
.I a
and
.I b
of a delimited text table, each given by its header name or its 1-based
number (a name of digits only is taken as a number; leading zeros are
allowed).
One column given twice (by one name or number, or by its name and its
number) is refused.
.I a
is the first series,
.I b
the second.
.B \-
names standard input.
Fields may be quoted as in RFC 4180 (a quoted field may hold the delimiter,
line ends and doubled quotes); lines end in LF, CR LF or CR; blanks around a
field are left out; lines with nothing on them are skipped; a UTF\-8
byte-order mark is skipped.
Only the two chosen columns are read as numbers; the others (a date, say) are
only split off.
A row with more cells than the first line (not counting empty cells at its
end) is refused: a cell boundary was lost or gained, often by a comma used as
a thousands separator
.RB ( 1,023.29 ).
A header one cell shorter than every row, as R's
.B write.table
writes one (the row names come first and have no header cell), is refused
when a column is given by name and read when both are given by number, the
row names being column 1.
In the first line, a quote opens a quoted field only at the line's start or
after a tab, semicolon, comma or blank (blanks may come between); elsewhere
it is part of the cell.
At most 32767 rows of values, lines of at most 1048576 bytes, and 1048576
lines in all.
)roff",
         "two columns of TABLE, by header name or 1-based number", "", "", ".BI \\-\\-columns \" a\" , b \" table\""},
        {option_id::all_pairs, "--all-pairs", "", option_group::inputs, "", "",
         false, "", "",
         "test every pair of TABLE's columns that hold numbers (or of those --columns names, two or more), pair k with seed --seed + k; a column whose first value is not a number is left out, and without --columns one of a time or an index (named date, year, ..., under an empty header cell, or rising in equal steps)",
         R"roff(Test every unordered pair of the table's columns that hold numbers, or of the
columns that
.B \-\-columns
names (two or more, by name or number, in the order given), in one run;
without
.BR \-\-columns ,
a column of a time or an index is left out with a warning; see
.BR "ALL PAIRS" .
)roff",
         "every pair of TABLE's columns that hold series (or of `--columns A,B,C,...`), pair k with seed `--seed` + k; a column of a time or an index (`date`, `year`, an empty header cell, equal steps) only when named", "", "", ".BI \\-\\-all\\-pairs \" table\""},
        {option_id::delimiter, "--delimiter", "", option_group::inputs, "D", "d",
         false, "", "",
         "the table's delimiter: one character, tab, or space for runs of blanks (default: the most frequent of tab, ';' and ',' outside quotes in the first line; runs of blanks if none)",
         R"roff(The table's delimiter: one character,
.B tab
or
.B space
(runs of blanks).
Default: the one of tab, semicolon and comma that occurs most often outside
quotes in the first line with cells (tab, then semicolon, on a tie); runs of
blanks when none of them does.
)roff",
         "one character, `tab`, or `space` for runs of blanks", "the most frequent of tab, `;`, `,` in line 1", "", ""},
        {option_id::decimal_comma, "--decimal-comma", "", option_group::inputs, "", "",
         false, "", "",
         "numbers written 3,5; comma is then never the delimiter",
         R"roff(Numbers in the table are written with a decimal comma
.RB ( 3,5 );
a point in a number is then refused, and comma is never the detected
delimiter.
)roff",
         "numbers written `3,5`; comma is then never the delimiter", "", "", ""},
        {option_id::header, "--header", "", option_group::inputs, "", "",
         false, "", "",
         "line 1 names the columns (default: it does when a chosen column holds neither a number nor a missing cell there, over a number, a missing cell or a cell without a letter on line 2)",
         R"roff(Whether the table's first line names its columns.
Default: it does when one of the chosen columns (every column with
.B \-\-all\-pairs
alone) holds neither a number nor a missing cell there, over a number, a
missing cell, nothing, or (under a word) a cell without a letter on the next
line: a cell that is not a number over a like one (a column of dates in a
table without a header) says nothing; and always when a column is given by
name.
Two columns taken that the header names alike are refused, with their numbers.
When the first line is read as data but its chosen cells are all integers and
none of the chosen cells below is (years above prices, say), or the reverse,
a warning suggests
.BR \-\-header .
Without a header the columns are called
.BR "column 2" ", " "column 3" ", ..."
)roff",
         "whether line 1 names the columns", "a header when a chosen cell there is not a number", "", ""},
        {option_id::no_header, "--no-header", "", option_group::inputs, "", "",
         true, "", "",
         "line 1 holds values",
         "",
         "", "", "", ""},
        {option_id::drop_missing, "--drop-missing", "", option_group::inputs, "", "",
         false, "", "",
         "drop each row with a missing cell (empty, NA, N/A, #N/A, NaN, null, -) in a chosen column or a condition from every series, instead of refusing the table",
         R"roff(A missing cell (empty,
.BR NA ", " N/A ", " #N/A ", " NaN ", " null " or " \- ,
letters in either case) in either chosen column or in a conditioning column
drops its row from every series of the pair, so that they stay aligned, and standard error says how many rows were
dropped and where the first was.
Without it such a cell is refused with its line and column.
)roff",
         "drop rows with a missing cell (empty, `NA`, `N/A`, `#N/A`, `NaN`, `null`, `-`) in a pair or a condition from every series", "refuse them", "", ""},
        {option_id::condition, "--condition", "", option_group::inputs, "Z", "z",
         false, std::to_string(CONDITIONS_MAX), "",
         "a series that conditions the test (repeatable, at most {range}): a file with FILE1 FILE2; columns C,D,... of TABLE with --columns or --all-pairs (by header name or 1-based number; conditioning every pair, never paired)",
         R"roff(A conditioning series: the test then asks whether the source helps predict
the target beyond the target's own past and the past of every conditioning
series (see
.BR DESCRIPTION ).
With
.I file1 file2
it is a file of one series, read as they are; it may be given again for
more.
With
.B \-\-columns
or
.B \-\-all\-pairs
it is one or more columns of the table,
.IR c , d ", ...,"
by header name or 1-based number: they condition every pair and are never
paired themselves, and a column that
.B \-\-columns
names cannot be one.
At most {range} in all.
Each is checked, transformed and standardized as the two series are, and an
error about one names it.
The text heading says
.BI "given: " "c, d" "; condition lags: " k\fR,
and every csv row and json record gives them in
.BR conditions .
)roff",
         "series that condition every test: a file with FILE1 FILE2, columns `C,D,...` with `--columns` or `--all-pairs` (not paired); repeatable, at most {range}", "none", "", ".BI \\-\\-condition \" z\""},
        {option_id::seed, "--seed", "", option_group::test, "N", "n",
         false, "", "",
         "seed of the random source, an integer, wrapping modulo 2^32 (default: a random seed, shown in the report)",
         R"roff(The seed of the random source, an integer with an optional sign and any number
of digits; values beyond the 32-bit range wrap modulo 2^32, as in the
dialogue.
Default: a seed from the system's random source, shown in the report (in
the text heading and in every csv row and json record; for
.BR "\-\-format lines" ,
on standard error as
.BI "npgc: seed " n\fR),
so that the run can be repeated.
)roff",
         "seed of the random source, as in the dialogue (wraps modulo 2^32)", "drawn and shown", "", ""},
        {option_id::replicates, "--replicates", "", option_group::test, "N", "n",
         false, range(REPLICATES_MIN, REPLICATES_MAX), std::to_string(DEFAULT_REPLICATES),
         "bootstrap replicates per lag, {range} (default {default})",
         R"roff(Bootstrap replicates per lag, {range} (default {default}).
A p-value is a multiple of 1/(\fIV\fP+1), \fIV\fP the replicates whose
statistic is defined (at most
.IR n ).
)roff",
         "bootstrap replicates per lag, {range}; the p-value's resolution is 1/(V + 1)", "{default}", "", ""},
        {option_id::max_lag, "--max-lag", "", option_group::test, "N", "n",
         false, range(MAX_LAG_MIN, MAX_LAG_MAX), std::to_string(DEFAULT_MAX_LAG),
         "lags -N to N are scanned, {range} (default {default}); the series need at least N + 2 values",
         R"roff(Lags \-\fIn\fP to \fIn\fP are scanned, {range} (default {default}); the series need
at least
.IR n +2
values.
)roff",
         "lags -N to N, {range}; the series need N + 2 values", "{default}", "", ""},
        {option_id::epsilon, "--epsilon", "", option_group::test, "X", "x",
         false, "", shortest(DEFAULT_EPSILON),
         "closeness threshold in standard deviations, finite and above 0 (default {default})",
         R"roff(Closeness threshold in standard deviations: two delay vectors are close when
every coordinate differs by at most
.IR x .
Finite and above 0 (default {default}).
)roff",
         "closeness threshold in standard deviations, finite, above 0", "{default}", "", ""},
        {option_id::restart_probability, "--restart-probability", "", option_group::test, "P", "p",
         false, "", shortest(DEFAULT_RESTART_PROBABILITY),
         "probability that a bootstrap block restarts at a step, above 0 and at most 1 (default {default})",
         R"roff(Probability that a bootstrap block restarts at a random position at a step;
above 0 and at most 1 (default {default}).
The mean block length is 32768/(floor(32767\fIp\fP)+1), 19.99 for 0.05.
)roff",
         "of a new bootstrap block at a step, in (0, 1]; mean block length 32768/(floor(32767 P) + 1)", "{default}", "", ""},
        {option_id::threads, "--threads", "", option_group::test, "N", "n",
         false, range(1, THREADS_MAX), "0",
         "0 for automatic (the CPUs, capped by NPGC_THREADS) or {range} (default {default}); never changes a result",
         R"roff(Threads of the scan: 0 for automatic (the CPUs the process may use, capped by
.BR NPGC_THREADS ),
or {range} (default {default}).
No thread count changes a result;
.B \-\-threads 1
suits runs side by side.
)roff",
         "0 for automatic (capped by `NPGC_THREADS`) or {range}; never changes a result", "{default}", "", ""},
        {option_id::stop_after, "--stop-after", "", option_group::test, "H", "h",
         false, "", "",
         "sequential p-values: a lag stops drawing replicates at the first at which H of the V defined so far are at least its statistic, and its p-value is then H / V; 0 (default) or 1 to --replicates",
         R"roff(Sequential p-values: 0 (off, the default) or 1 to
.BR \-\-replicates .
A lag draws its replicates one at a time and stops at the first at which
.I h
of the
.I V
defined so far are at least its observed statistic; its p-value is then
.IR h / V
(not a multiple of 1/(\fIV\fP+1)).
A lag that draws every replicate without stopping gets the usual p-value, and
a lag without a statistic draws nothing.
A lag far from significance ends early; a small p-value still gets every
replicate.
The report gives the replicates each lag drew.
)roff",
         "sequential p-values: a lag stops once H replicates are at least its statistic, p = H / V", "0 (off)", "", ""},
        {option_id::transform, "--transform", "", option_group::test, "T", "t",
         false, "", "",
         "none (default), diff (changes: x[t] - x[t-1]) or log-diff (log returns: log x[t] - log x[t-1], every value above 0), applied to both series before the test, after --drop-missing; the series then hold one value fewer",
         R"roff(How both series are changed before they are tested:
.B none
(the default, the series as read),
.B diff
(their changes, \fIx\fP[\fIt\fP]\-\fIx\fP[\fIt\fP\-1]) or
.B log\-diff
(their log returns, log \fIx\fP[\fIt\fP]\-log \fIx\fP[\fIt\fP\-1]; every value
must be above 0).
It applies after
.B \-\-drop\-missing
has dropped its rows, and the series then hold one value fewer, so they need
.IR max-lag +3
values.
A test of Granger causality assumes stationary series; prices and other
levels seldom are, their changes often are.
The text heading ends in
.BI ", transform " t " (" m " values tested)"
when it is not
.BR none ,
and json gives it in
.BR options .
)roff",
         "`none`, `diff` (changes) or `log-diff` (log returns, values above 0), applied to both series after `--drop-missing`; one value fewer", "`none`", "", ""},
        {option_id::null, "--null", "", option_group::test, "NULL", "null",
         false, "", "",
         "what the bootstrap replicates keep: source (default) resamples the series tested as the cause as it is, independently of the other; residual resamples only the part of it that the other's current and last |lag| values do not explain linearly, so the replicates keep a linear same-time link between the series (only a linear one): for persistent series that move together",
         R"roff(What the bootstrap replicates keep (see
.BR DESCRIPTION ):
.B source
(the default, every earlier version's) resamples the series tested as the
cause as it is, independently of the other, and assumes no link of any kind
between the two;
.B residual
resamples only the part of it that a linear regression on the other's
current and last |\fIlag\fP| values does not explain, so that the replicates
keep the series' linear same-time link, and assumes only that the source's
past adds nothing beyond it.
It removes a linear same-time link only.
Give it for series that are persistent and move together at the same time,
of which the default null may find causality that is not there (a warning
says when); the draws are the same under both, only the values they pick
differ.
The text heading, every csv row and json record it; the dialogue always uses
.BR source .
)roff",
         "what the replicates keep: `source` resamples the cause as it is (no link of any kind between the series), `residual` only the part of it the other's current and last \\|lag\\| values do not explain linearly (keeps a linear same-time link, only a linear one)", "`source`", "", ""},
        {option_id::condition_lags, "--condition-lags", "", option_group::test, "K", "k",
         false, range(1, CONDITION_LAGS_MAX), "0",
         "the past values of each conditioning series compared: 0 for each lag's own |lag| (default) or {range}; needs --condition",
         R"roff(The past values of each conditioning series that two delay vectors must also
be close in: 0 (the default) for each lag's own |\fIlag\fP|, or {range}.
It should cover the lag at which a common driver acts.
With
.IR k " above " max-lag
the series need
.IR k +2
values.
Given without
.BR \-\-condition ,
it is a usage error.
)roff",
         "past values of each conditioning series compared: 0 for each lag's own \\|lag\\|, or {range}", "0 (the lag's)", "", ""},
        {option_id::prefilter, "--prefilter", "", option_group::test, "F", "f",
         false, "", "",
         "none (default) or var: test the residuals of a VAR fitted by least squares to both series (and the conditions), so that only what no linear model predicts is tested",
         R"roff(What is taken out of the series before the test, after the transform:
.B none
(the default) or
.BR var ,
a vector autoregression with a constant fitted by least squares to the two
series and every conditioning series together; the test then runs on its
residuals, so that what it finds is predictive power that no linear model of
that order has (see
.IR docs/prefilter.md ).
The residuals are
.I p
values fewer than the series.
A fit whose condition estimate is large draws a warning, and one without a
solution (a series its own past determines) is refused.
The text heading says
.BI "prefilter: VAR(" p ") residuals (lags by BIC)"
(or
.BR "(lags given)" ),
and every csv row and json record gives
.BR prefilter " and " prefilter_lags .
)roff",
         "`none`, or `var`: test the residuals of a VAR fitted to both series (and the conditions)", "`none`", "", ""},
        {option_id::prefilter_lags, "--prefilter-lags", "", option_group::test, "P", "p",
         false, range(1, PREFILTER_LAGS_MAX), "0",
         "the VAR's lags: 0 (default) to choose them by the Schwarz criterion (BIC) from 1 to --max-lag, or {range}; only with --prefilter var",
         R"roff(The VAR's order: 0 (the default) chooses it by the Schwarz criterion (BIC)
from 1 to
.BR \-\-max\-lag ,
each fitted on the same rows, the smallest on a tie; or {range}.
Only with
.BR "\-\-prefilter var" .
)roff",
         "the VAR's order: 0 to choose it by BIC from 1 to `--max-lag`, or {range}", "0 (by BIC)", "", ""},
        {option_id::random_source, "--random-source", "", option_group::test, "R", "r",
         false, std::to_string(WIDE_SERIES_LENGTH_MAX), "",
         "lcg15 (default: every earlier version's draws, series of at most 32767 values) or wide (a 64-bit generator for series of up to {range} values; other draws, so other p-values)",
         R"roff(The random source the replicates are drawn from:
.B lcg15
(the default, every earlier version's and the dialogue's: a 32-bit linear
congruential generator, series of at most 32767 values) or
.B wide
(xoshiro256** with 53-bit draws, the same bits on every target, series of up
to {range} values).
The same seed gives other draws under each, so other p-values.
Every csv row and json record gives it in
.BR random_source ,
and the text heading names
.B wide
when it is given.
)roff",
         "`lcg15` (every earlier version's draws, at most 32767 values) or `wide` (64-bit, up to {range} values)", "`lcg15`", "", ""},
        {option_id::adjust, "--adjust", "", option_group::test, "M", "m",
         false, "", "",
         "add p_adjusted, the p-values adjusted over every tested lag of the run, with the adjustment and the family: none, holm, bh (Benjamini-Hochberg) or bonferroni (default: bh with --all-pairs, none otherwise)",
         R"roff(Add the columns
.BR p_adjusted ", " adjustment " and " family
at the end of each row: the p-values of every tested lag of the run (both
directions, lag 0 left out, a lag without a p-value not counted: the family)
adjusted together by
.B holm
(Holm's step-down, the family-wise error rate),
.B bh
(Benjamini and Hochberg's step-up, the false discovery rate) or
.B bonferroni
(\fIm\fP times each p-value), with the figures of R's
.BR p.adjust ;
.B none
adds no columns.
.B "\-\-format lines"
has no room for them and is refused with
.BR holm ", " bh " or " bonferroni .
Default:
.B bh
with
.BR \-\-all\-pairs ,
.B none
otherwise, so that a single pair's report is as before unless it is given.
The text heading names the adjustment and the number of tests
.IR m .
)roff",
         "the p-values of every tested lag of the run adjusted together (columns `p_adjusted`, `adjustment`, `family`): `none`, `holm`, `bh`, `bonferroni`", "`bh` with `--all-pairs`, else `none`", "", ""},
        {option_id::format, "--format", "", option_group::output, "F", "f",
         false, "", "",
         "text (default): a heading and a table; lines: the dialogue's result lines, nothing else; csv; json; jsonl: one json object per lag, each with every setting, for files put together",
         R"roff(.B text
(default),
.BR lines ,
.BR csv ,
.B json
or
.B jsonl
(one json object a line, one line per lag, each with every setting, so that
files put together are still JSON Lines);
see
.BR "COMMAND-LINE OUTPUT" .
)roff",
         "`text`, `lines` (the dialogue's lines, nothing else), `csv`, `json` or `jsonl` (one object per lag, each self-describing)", "`text`", "", ""},
        {option_id::progress, "--progress", "", option_group::output, "", "",
         false, "", "",
         "a progress line on standard error, even when it is not a terminal",
         R"roff(A line of progress on standard error, rewritten in place and erased at the
end.
By default it is shown when standard error is a terminal, once the scan has
run for about a second;
.B \-\-progress
shows it even when standard error is not a terminal,
.B \-\-no\-progress
never.
The dialogue never shows it.
)roff",
         "a progress line on standard error", "on a terminal, once a scan has run about a second", "", ""},
        {option_id::no_progress, "--no-progress", "", option_group::output, "", "",
         true, "", "",
         "never a progress line (default: one on a terminal once the scan has run for about a second)",
         "",
         "", "", "", ""},
        {option_id::no_warnings, "--no-warnings", "", option_group::output, "", "",
         false, "", "",
         "no 'npgc: warning:' lines on standard error (a header read as data, an epsilon at which nothing is tested, a series that may not be stationary, persistent series that move together under the default null, a lag without a null)",
         R"roff(No line that starts
.B "npgc: warning:"
on standard error (see
.BR DIAGNOSTICS );
the run is the same.
)roff",
         "no `npgc: warning:` lines on standard error", "warnings shown", "", ""},
        {option_id::help, "--help", "-h", option_group::output, "", "",
         false, "", "",
         "show this help and exit",
         R"roff(Show the usage, every option with its default and range, and exit.
)roff",
         "usage", "", "", ""},
        {option_id::version, "--version", "-V", option_group::output, "", "",
         false, "", "",
         "show the version and exit",
         R"roff(Show the version,
.BR "npgc {version}" ,
and exit.
)roff",
         "`npgc {version}`", "", "", ""},
    };
    // The caller gets a reference to the one table, which lives until the program ends, so
    // references to its rows may be kept and no strings are copied.
    return table;
}

// Joins the groups' headings and the entries into one piece of roff that can be put between the
// manual page's markers. The result ends in a line end because the last row's text does, which
// keeps the end marker at the start of its own line.
std::string man_options() {
    const std::vector<option_spec> &table = option_table();
    std::string t;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const option_spec &o = table[i];
        // Such a row was already written as an extra tag of the row it follows. The skip comes
        // before the test for a new group, so a group must not open with one: its heading would be
        // lost, as the next row would find the same group before it.
        if (o.with_previous) continue;
        // The first row has no predecessor, and testing i first keeps table[i - 1] from being read
        // there. Later rows are compared with their direct neighbour, which may be a skipped one:
        // --drop-missing is compared with --no-header, finds the same group and gets no new
        // heading.
        if (i == 0 || table[i - 1].group != o.group) {
            // The closing paragraph of the test options is written when the following group
            // starts, so it lands after --adjust and before the Output heading. It depends on
            // another group coming after: if the test options were the last in the table, the
            // paragraph would not be written at all.
            if (i > 0 && table[i - 1].group == option_group::test) t += TEST_AFTER;
            // The cast turns the group into the index of its heading. The .SS macro starts a
            // subsection and takes the rest of its line as the title.
            t += std::string(".SS ") + GROUP_HEADINGS[static_cast<int>(o.group)] + "\n";
        }
        // The .TP macro takes the next input line as the tag and what follows as the indented
        // text, so the tag has to be exactly one line.
        t += ".TP\n" + man_tag(o) + "\n";
        // The .TQ macro adds a further tag to the same entry, so --header and --no-header stand
        // one above the other over a single description. The loop takes as many marked rows as
        // follow in a run and stops at the first unmarked one or at the end of the table.
        for (std::size_t j = i + 1; j < table.size() && table[j].with_previous; ++j) t += ".TQ\n" + man_tag(table[j]) + "\n";
        // Only the leading row's text is used, with that row's own range and default, so it has to
        // describe the joined options as well.
        t += expanded_text(o.man, o);
    }
    return t;
}

// Returns the text with whatever stood between the two marker lines replaced and both markers
// kept, so the same call on the result gives the same text again. An empty string means that the
// markers were not found as needed, not that the document is empty. The generated part must be
// empty or end in a line end: otherwise the end marker would no longer start a line and the next
// run would be turned down.
std::string with_generated(const std::string &text, const std::string &begin, const std::string &end,
                           const std::string &generated) {
    // The line end belongs to the search, so a line that goes on after the marker's words does not
    // match, and neither does one that ends in CR LF. The first match is the one used.
    const std::size_t from = text.find(begin + "\n");
    if (from == std::string::npos) return "";
    // Steps over the marker and its line end to the first byte of the old generated part. With
    // "a\nB\nold\nE\n" and the marker "B", from is 2 and start is 2 + 1 + 1 = 4, the "o" of "old".
    const std::size_t start = from + begin.size() + 1;
    // The search begins after the opening marker, so an end marker further up in the document is
    // passed over. In the example above the old part "old\n" takes bytes 4 to 7, and to is 8.
    const std::size_t to = text.find(end + "\n", start);
    // The end marker has to start its line. When nothing stood between the markers, to equals
    // start and the byte before it is the line end of the opening marker, so an empty part is
    // accepted. Only the first match is looked at: if it lies in the middle of a line, the result
    // is empty even when a proper marker line follows.
    if (to == std::string::npos || (to > 0 && text[to - 1] != '\n')) return "";
    // The first piece ends with the opening marker's line and the last one begins with the end
    // marker. With "new\n" as the generated part, the example becomes "a\nB\nnew\nE\n".
    return text.substr(0, start) + generated + text.substr(to);
}

// Makes one table line per entry, without the groups that the manual page is divided into. Texts
// go into the cells as they are, so a bar has to be escaped in the row already, and a line break
// in a text would end the table line early.
std::string readme_options() {
    const std::vector<option_spec> &table = option_table();
    // The second line is what makes Markdown read the rows as a table; its three columns set the
    // number of cells that the lines below have to supply.
    std::string t = "| option | what | default |\n|---|---|---|\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const option_spec &o = table[i];
        // An empty README text keeps a row out of the table, as for the operands. Rows marked
        // with_previous are left out here because their names are added to the entry they follow.
        if (o.with_previous || o.readme.empty()) continue;
        std::string names = "`" + spelled(o) + "`";
        // Each further name gets its own pair of backticks, so the first cell for the progress
        // options reads `--progress`, `--no-progress`.
        for (std::size_t j = i + 1; j < table.size() && table[j].with_previous; ++j) names += ", `" + spelled(table[j]) + "`";
        // The README's default is a text of its own, separate from the row's fallback value:
        // "{default}" brings that value in, while others put it in words, such as "drawn and
        // shown". It is expanded before the line is put together because the next step has to know
        // whether anything is left of it.
        const std::string fallback = expanded_text(o.readme_default, o);
        // A row without a default still gets its third cell, so the columns stay aligned: the line
        // then ends in "| |", and otherwise in "| 0 (off) |" or the like. The blank before the
        // default is added only together with it, which avoids two blanks in an empty cell.
        t += "| " + names + " | " + expanded_text(o.readme, o) + " |" + (fallback.empty() ? "" : " " + fallback) + " |\n";
    }
    return t;
}

}  // namespace npgc::cli
