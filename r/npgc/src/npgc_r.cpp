// The R package's glue: converts R values to the library's arguments, runs
// them as a study (a single pair is a study of one) and converts its results,
// notices and errors back, worded with R's subjects and R's spelling of an
// option. Every number, range, default, family, condition and sentence comes
// from the library.
//
// All R API calls happen on the thread that R called in on. The library calls
// the progress callback on that thread too, between chunks of work; the
// callback checks for a user interrupt there with Rcpp::checkUserInterrupt(),
// which throws a C++ exception, so the library stops and joins its threads
// and frees its memory before the exception reaches this file. R's own long
// jumps (an interrupt, an error in the R progress function) are only resumed
// here, after every C++ object of the scan has been destroyed.
#include <Rcpp.h>
#include <R_ext/Altrep.h>
#include <R_ext/Rdynload.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "npgc/npgc.h"

// Fast maths (from a user's CXX20FLAGS, say) reorders and fuses floating-point
// work, which changes results; every file of the package is compiled with
// the same flags, so this file refuses them for all.
#ifdef __FAST_MATH__
#error "npgc is not built with -ffast-math: it changes the results; remove it from CXX20FLAGS (~/.R/Makevars)"
#endif

namespace {

// ---- R values as text, for the value a bad_option error names ----

std::string shortest(double x) {
    if (ISNA(x)) return "NA";
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    return std::string(text, end);
}

// One R value as a user would recognise it: 1.5, NA, TRUE, "9", NULL, or
// what it is when it is not one value.
std::string shown(SEXP value) {
    if (Rf_isNull(value)) return "NULL";
    if (Rf_isObject(value)) {
        SEXP classes = Rf_getAttrib(value, R_ClassSymbol);
        return std::string("an object of class ") + CHAR(STRING_ELT(classes, 0));
    }
    const R_xlen_t n = XLENGTH(value);
    if (n != 1) {
        if (n == 0) return std::string("an empty ") + Rf_type2char(TYPEOF(value)) + " vector";
        return "a vector of " + std::to_string(n) + " values";
    }
    switch (TYPEOF(value)) {
        case REALSXP: return shortest(REAL(value)[0]);
        case INTSXP:
            return INTEGER(value)[0] == NA_INTEGER ? "NA" : std::to_string(INTEGER(value)[0]);
        case LGLSXP:
            return LOGICAL(value)[0] == NA_LOGICAL ? "NA" : LOGICAL(value)[0] ? "TRUE" : "FALSE";
        case STRSXP: {
            if (STRING_ELT(value, 0) == NA_STRING) return "NA";
            std::string s = Rf_translateCharUTF8(STRING_ELT(value, 0));
            if (s.size() > 40) s = s.substr(0, 40) + "...";
            return "\"" + s + "\"";
        }
        default: return std::string("of type ") + Rf_type2char(TYPEOF(value));
    }
}

// ---- named lists, with R's own API ----

// A named list of R values, filled in order, at most `capacity` of them;
// finish() returns it with the values added.
class named_list {
public:
    explicit named_list(R_xlen_t capacity)
        : list_(PROTECT(Rf_allocVector(VECSXP, capacity))), names_(PROTECT(Rf_allocVector(STRSXP, capacity))) {}
    named_list &add(const char *name, SEXP value) {
        SET_VECTOR_ELT(list_, next_, value);
        SET_STRING_ELT(names_, next_++, Rf_mkChar(name));
        return *this;
    }
    SEXP finish() {
        SEXP list = list_, names = names_;
        if (next_ < XLENGTH(list_)) {
            list = PROTECT(Rf_xlengthgets(list_, next_));
            names = PROTECT(Rf_xlengthgets(names_, next_));
        }
        Rf_setAttrib(list, R_NamesSymbol, names);
        UNPROTECT(next_ < XLENGTH(list_) ? 4 : 2);
        return list;
    }

private:
    SEXP list_, names_;
    R_xlen_t next_ = 0;
};

SEXP text(const std::string &s) { return Rf_ScalarString(Rf_mkCharCE(s.c_str(), CE_UTF8)); }

// The element of a named list, or R_NilValue.
SEXP element(SEXP list, const char *name) {
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    for (R_xlen_t i = 0; i < XLENGTH(list); ++i)
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
    return R_NilValue;
}

// One string of a named list: "" where it holds none.
std::string text_of(SEXP list, const char *name) {
    SEXP v = element(list, name);
    if (TYPEOF(v) != STRSXP || XLENGTH(v) != 1 || STRING_ELT(v, 0) == NA_STRING) return std::string();
    return Rf_translateCharUTF8(STRING_ELT(v, 0));
}

double real_of(SEXP list, const char *name) { return Rf_asReal(element(list, name)); }

// ---- the options: one table, one conversion ----

// What a scan takes besides the series.
struct scan_arguments {
    npgc::options opts;
    std::int32_t seed = 0;
};

// One number from R (an integer or a double, one value, not logical), or
// false.
bool one_number(SEXP value, double &out) {
    if ((TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP) || XLENGTH(value) != 1 ||
        Rf_isObject(value))
        return false;
    if (TYPEOF(value) == INTSXP) {
        if (INTEGER(value)[0] == NA_INTEGER) return false;
        out = INTEGER(value)[0];
    } else {
        out = REAL(value)[0];
    }
    return true;
}

// An int field takes a whole number the field can hold; a double field any
// number (NaN and infinities included: the library's check words them).
// Anything else is the library's bad_option error for that value.
int as_int(SEXP value, const char *name) {
    double x = 0;
    if (!one_number(value, x) || !(x == std::trunc(x)) || x < -2147483648.0 || x > 2147483647.0)
        throw npgc::option_error(name, shown(value));
    return static_cast<int>(x);
}

double as_real(SEXP value, const char *name) {
    double x = 0;
    if (!one_number(value, x)) throw npgc::option_error(name, shown(value));
    return x;
}

// A seed is an integer held exactly by a double (magnitude at most 2^53,
// past which doubles skip integers and the number given is not the number
// typed), wrapped modulo 2^32 as the tool wraps it.
constexpr double SEED_MAGNITUDE_MAX = 9007199254740992.0;  // 2^53
const char *const SEED_RANGE = "NULL or an integer of magnitude at most 2^53";

std::int32_t as_seed(SEXP value) {
    double x = 0;
    if (!one_number(value, x) || !(x == std::trunc(x)) || !(std::fabs(x) <= SEED_MAGNITUDE_MAX)) {
        npgc::error e = npgc::option_error("seed", shown(value));
        e.range = SEED_RANGE;
        throw e;
    }
    return npgc::wrap_seed(static_cast<std::int64_t>(x));
}

template <auto field>
void set_int(npgc::options &o, SEXP value, const char *name) { o.*field = as_int(value, name); }
template <auto field>
SEXP get_int(const npgc::options &o) { return Rf_ScalarInteger(o.*field); }
template <auto field>
void set_real(npgc::options &o, SEXP value, const char *name) { o.*field = as_real(value, name); }
template <auto field>
SEXP get_real(const npgc::options &o) { return Rf_ScalarReal(o.*field); }

// The transform as R gives it: one string, as transform_name spells it.
void set_transform(npgc::options &o, SEXP value, const char *name) {
    if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING ||
        Rf_isObject(value))
        throw npgc::option_error(name, shown(value));
    o.transform = npgc::parse_transform(Rf_translateCharUTF8(STRING_ELT(value, 0)));
}
SEXP get_transform(const npgc::options &o) { return Rf_mkString(npgc::transform_name(o.transform)); }

// The null as R gives it: one string, as null_name spells it.
void set_null(npgc::options &o, SEXP value, const char *name) {
    if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING ||
        Rf_isObject(value))
        throw npgc::option_error(name, shown(value));
    o.null = npgc::parse_null(Rf_translateCharUTF8(STRING_ELT(value, 0)));
}
SEXP get_null(const npgc::options &o) { return Rf_mkString(npgc::null_name(o.null)); }

// The prefilter as R gives it: one string, as prefilter_name spells it.
void set_prefilter(npgc::options &o, SEXP value, const char *name) {
    if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING ||
        Rf_isObject(value))
        throw npgc::option_error(name, shown(value));
    o.prefilter = npgc::parse_prefilter(Rf_translateCharUTF8(STRING_ELT(value, 0)));
}
SEXP get_prefilter(const npgc::options &o) { return Rf_mkString(npgc::prefilter_name(o.prefilter)); }

// The random source as R gives it: one string, as random_source_name spells it.
void set_random_source(npgc::options &o, SEXP value, const char *name) {
    if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING ||
        Rf_isObject(value))
        throw npgc::option_error(name, shown(value));
    o.random_source = npgc::parse_random_source(Rf_translateCharUTF8(STRING_ELT(value, 0)));
}
SEXP get_random_source(const npgc::options &o) { return Rf_mkString(npgc::random_source_name(o.random_source)); }

// An option as R names it (the library's own name), how an R value becomes
// its field, the field as R records it, and whether R gives it as a string
// (so that R code writes its value in quotes).
struct option_field {
    const char *name;
    void (*set)(npgc::options &, SEXP, const char *);
    SEXP (*get)(const npgc::options &);
    bool text = false;
};

template <auto field>
constexpr option_field int_option(const char *name) { return {name, &set_int<field>, &get_int<field>}; }
template <auto field>
constexpr option_field real_option(const char *name) { return {name, &set_real<field>, &get_real<field>}; }

// Every option of npgc::options that R passes, in the order R records them.
// An option added to the library is one line here and its argument in R.
constexpr option_field OPTIONS[] = {
    int_option<&npgc::options::replicates>("replicates"),
    int_option<&npgc::options::max_lag>("max_lag"),
    real_option<&npgc::options::epsilon>("epsilon"),
    real_option<&npgc::options::restart_probability>("restart_probability"),
    int_option<&npgc::options::threads>("threads"),
    int_option<&npgc::options::stop_after>("stop_after"),
    {"transform", &set_transform, &get_transform, true},
    {"null", &set_null, &get_null, true},
    int_option<&npgc::options::condition_lags>("condition_lags"),
    {"prefilter", &set_prefilter, &get_prefilter, true},
    int_option<&npgc::options::prefilter_lags>("prefilter_lags"),
    {"random_source", &set_random_source, &get_random_source, true},
};

// The scan's arguments from a named R list: "seed" and any option of
// OPTIONS; an option left out keeps the library's default. Throws
// npgc::error (bad_option) for a value a field cannot hold.
scan_arguments arguments_from(SEXP list) {
    scan_arguments a;
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    for (R_xlen_t i = 0; i < XLENGTH(list); ++i) {
        const std::string name = CHAR(STRING_ELT(names, i));
        SEXP value = VECTOR_ELT(list, i);
        if (name == "seed") {
            a.seed = as_seed(value);
            continue;
        }
        bool known = false;
        for (const option_field &f : OPTIONS) {
            if (name == f.name) {
                f.set(a.opts, value, f.name);
                known = true;
            }
        }
        if (!known) throw std::invalid_argument("npgc: no option " + name);
    }
    return a;
}

// The options as R records them: a named list in the order of OPTIONS.
SEXP options_list(const npgc::options &o) {
    const auto count = static_cast<R_xlen_t>(std::size(OPTIONS));
    SEXP list = PROTECT(Rf_allocVector(VECSXP, count));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
        SET_VECTOR_ELT(list, i, OPTIONS[i].get(o));
        SET_STRING_ELT(names, i, Rf_mkChar(OPTIONS[i].name));
    }
    Rf_setAttrib(list, R_NamesSymbol, names);
    UNPROTECT(2);
    return list;
}

// How R code sets an option to a value, for the advice of a notice:
// replicates = 119, transform = "log-diff" (an option R gives as a string in
// quotes), or the option's name alone.
std::string r_option(const std::string &name, const std::string &value) {
    if (value.empty()) return name;
    for (const option_field &f : OPTIONS)
        if (name == f.name && f.text) return name + " = \"" + value + "\"";
    return name + " = " + value;
}

// ---- errors as data ----

double count_or_na(std::ptrdiff_t i) { return i >= 0 ? static_cast<double>(i) : NA_REAL; }
double one_based_or_na(std::ptrdiff_t i) { return i >= 0 ? static_cast<double>(i) + 1 : NA_REAL; }
// A count that an R integer holds (a pair, a column, a row of a table),
// 1-based, or NA.
SEXP one_based_integer(std::ptrdiff_t i) {
    return Rf_ScalarInteger(i >= 0 && i < INT_MAX ? static_cast<int>(i) + 1 : NA_INTEGER);
}
std::ptrdiff_t count_from(double x) { return std::isnan(x) ? -1 : static_cast<std::ptrdiff_t>(x); }

// Where a pair of a table came from, for its error: the pair (0-based), its
// columns' names and the row (0-based) of the value at fault, or -1.
struct pair_facts {
    std::ptrdiff_t pair = -1;
    std::string first, second;
    std::ptrdiff_t row = -1;
};

// An error's facts for R (npgc::error_facts, one field each; for a failure
// that is not the library's error the facts of its kind alone) and its
// message: index and pair 1-based; index, pair, length and limit NA where
// there is none. An error of a pair of a table has its columns' names
// (first, second) and the row of the table (1-based, NA where there is
// none); any other error's pair is NA.
SEXP error_list(const char *kind, const npgc::error_facts &f, const char *message, const pair_facts *table = nullptr) {
    named_list list(20);
    list.add("error", Rf_ScalarLogical(TRUE))
        .add("kind", text(kind))
        .add("message", text(message))
        .add("series", Rf_ScalarInteger(f.series))
        .add("condition", Rf_ScalarInteger(f.condition))
        .add("index", Rf_ScalarReal(one_based_or_na(f.index)))
        .add("pair", Rf_ScalarReal(one_based_or_na(table ? table->pair : -1)))
        .add("option", text(f.option))
        .add("value", text(f.value))
        .add("range", text(f.range))
        .add("offending", Rf_ScalarReal(f.offending))
        .add("length", Rf_ScalarReal(count_or_na(f.length)))
        .add("limit", Rf_ScalarReal(count_or_na(f.limit)))
        .add("mean", Rf_ScalarReal(f.mean))
        .add("standard_deviation", Rf_ScalarReal(f.standard_deviation))
        .add("transform", text(npgc::transform_name(f.transform)))
        .add("prefilter", text(npgc::prefilter_name(f.prefilter)));
    if (table && table->pair >= 0)
        list.add("first", text(table->first))
            .add("second", text(table->second))
            .add("row", Rf_ScalarReal(one_based_or_na(table->row)));
    return list.finish();
}

SEXP error_list(const npgc::error &e, const pair_facts *table = nullptr) {
    return error_list(npgc::error_kind_name(e.kind), e.facts(), e.what(), table);
}

// A failure that is not the library's error: its kind's name and message.
SEXP failure_list(const char *kind, const char *message) { return error_list(kind, npgc::error_facts{}, message); }

// The facts error_list() gave R, read back; nullopt for a kind that is not
// the library's.
std::optional<npgc::error_facts> facts_from(SEXP list) {
    const std::optional<npgc::error_kind> kind = npgc::error_kind_from_name(text_of(list, "kind"));
    if (!kind) return std::nullopt;
    npgc::error_facts f;
    f.kind = *kind;
    f.series = Rf_asInteger(element(list, "series"));
    if (!Rf_isNull(element(list, "condition"))) f.condition = Rf_asInteger(element(list, "condition"));
    f.index = count_from(real_of(list, "index"));
    if (f.index >= 0) --f.index;
    f.pair = count_from(real_of(list, "pair"));
    if (f.pair >= 0) --f.pair;
    f.mean = real_of(list, "mean");
    f.standard_deviation = real_of(list, "standard_deviation");
    f.option = text_of(list, "option");
    f.value = text_of(list, "value");
    f.range = text_of(list, "range");
    f.offending = real_of(list, "offending");
    f.length = count_from(real_of(list, "length"));
    f.limit = count_from(real_of(list, "limit"));
    f.transform = npgc::parse_transform(text_of(list, "transform"));
    if (!text_of(list, "prefilter").empty()) f.prefilter = npgc::parse_prefilter(text_of(list, "prefilter"));
    return f;
}

// ---- the series ----

// A series as the library reads it: R's own doubles where it holds them
// (no copy), else a copy converted into `copy` (integers, NA kept as NA).
std::span<const double> series_of(SEXP v, std::vector<double> &copy) {
    const auto n = static_cast<std::size_t>(XLENGTH(v));
    if (TYPEOF(v) == REALSXP && !ALTREP(v)) return {REAL(v), n};
    copy.resize(n);
    if (TYPEOF(v) == REALSXP) {
        for (std::size_t i = 0; i < n; ++i) copy[i] = REAL_ELT(v, static_cast<R_xlen_t>(i));
    } else if (TYPEOF(v) == INTSXP) {
        for (std::size_t i = 0; i < n; ++i) {
            const int x = INTEGER_ELT(v, static_cast<R_xlen_t>(i));
            copy[i] = x == NA_INTEGER ? NA_REAL : static_cast<double>(x);
        }
    } else {
        throw std::invalid_argument("npgc: a series that is neither double nor integer");
    }
    return {copy.data(), n};
}

// ---- a study's results as R's data frame ----

// A study as its data frame reads it.
struct study_view {
    std::span<const npgc::named_pair> pairs;
    const npgc::study_result &study;
    const npgc::options &opts;
    const char *adjustment;  // as R spells it; nullptr without one
};

// One row of the frame: lag `lag` of pair `pair`.
struct lag_row {
    const study_view &view;
    std::size_t pair, lag;
    const npgc::named_pair &named() const { return view.pairs[pair]; }
    const npgc::result &result() const { return view.study.results[pair]; }
    const npgc::lag_result &at() const { return result().lags[lag]; }
};

// A column of the frame: its name and its value in a row, as an R integer,
// double or string.
struct frame_column {
    const char *name;
    int (*whole)(const lag_row &) = nullptr;
    double (*real)(const lag_row &) = nullptr;
    std::string (*words)(const lag_row &) = nullptr;
};

constexpr frame_column whole_column(const char *name, int (*f)(const lag_row &)) { return {name, f, nullptr, nullptr}; }
constexpr frame_column real_column(const char *name, double (*f)(const lag_row &)) { return {name, nullptr, f, nullptr}; }
constexpr frame_column text_column(const char *name, std::string (*f)(const lag_row &)) { return {name, nullptr, nullptr, f}; }

// The columns of every front end's rows, in their order: the pair, the
// settings that decide its numbers, then the lag's figures. A field added
// to the rows is one line here.
constexpr frame_column FRAME_COLUMNS[] = {
    text_column("first", [](const lag_row &r) { return r.named().first; }),
    text_column("second", [](const lag_row &r) { return r.named().second; }),
    whole_column("n", [](const lag_row &r) { return static_cast<int>(r.named().x.size()); }),
    real_column("seed", [](const lag_row &r) { return static_cast<double>(r.named().seed); }),
    text_column("transform", [](const lag_row &r) { return std::string(npgc::transform_name(r.result().transform)); }),
    whole_column("tested_length", [](const lag_row &r) { return r.result().tested_length; }),
    whole_column("max_lag", [](const lag_row &r) { return r.view.opts.max_lag; }),
    real_column("epsilon", [](const lag_row &r) { return r.view.opts.epsilon; }),
    real_column("restart_probability", [](const lag_row &r) { return r.view.opts.restart_probability; }),
    whole_column("replicates", [](const lag_row &r) { return r.view.opts.replicates; }),
    whole_column("stop_after", [](const lag_row &r) { return r.view.opts.stop_after; }),
    text_column("null", [](const lag_row &r) { return std::string(npgc::null_name(r.result().null)); }),
    // The conditioning series' names joined by "+", empty for none.
    text_column("conditions",
                [](const lag_row &r) {
                    std::string joined;
                    for (const std::string &name : r.named().condition_names)
                        joined += (joined.empty() ? "" : "+") + name;
                    return joined;
                }),
    // The prefilter, and the VAR's order as fitted (0 without one).
    text_column("prefilter", [](const lag_row &r) { return std::string(npgc::prefilter_name(r.result().prefilter)); }),
    whole_column("prefilter_lags", [](const lag_row &r) { return r.result().prefilter_lags; }),
    // The random source the replicates were drawn from.
    text_column("random_source",
                [](const lag_row &r) { return std::string(npgc::random_source_name(r.result().random_source)); }),
    whole_column("lag", [](const lag_row &r) { return r.at().lag; }),
    text_column("direction",
                [](const lag_row &r) {
                    const npgc::named_pair &p = r.named();
                    const int lag = r.at().lag;
                    return lag < 0 ? p.first + " -> " + p.second : lag > 0 ? p.second + " -> " + p.first : std::string();
                }),
    real_column("statistic", [](const lag_row &r) { return r.at().statistic; }),
    real_column("p_value", [](const lag_row &r) { return r.at().p_value; }),
    whole_column("defined_replicates", [](const lag_row &r) { return r.at().defined_replicates; }),
    whole_column("replicates_used", [](const lag_row &r) { return r.at().replicates_used; }),
};

// With an adjustment, three more at the end.
constexpr frame_column ADJUSTED_COLUMNS[] = {
    real_column("p_adjusted", [](const lag_row &r) { return r.view.study.p_adjusted[r.pair][r.lag]; }),
    text_column("adjustment", [](const lag_row &r) { return std::string(r.view.adjustment); }),
    real_column("family", [](const lag_row &r) { return static_cast<double>(r.view.study.family); }),
};

SEXP column_values(const frame_column &c, const study_view &view, R_xlen_t rows) {
    const SEXPTYPE type = c.whole ? INTSXP : c.real ? REALSXP : STRSXP;
    SEXP values = PROTECT(Rf_allocVector(type, rows));
    R_xlen_t i = 0;
    for (std::size_t k = 0; k < view.study.results.size(); ++k) {
        for (std::size_t j = 0; j < view.study.results[k].lags.size(); ++j, ++i) {
            const lag_row row{view, k, j};
            if (c.whole) INTEGER(values)[i] = c.whole(row);
            else if (c.real) REAL(values)[i] = c.real(row);
            else SET_STRING_ELT(values, i, Rf_mkCharCE(c.words(row).c_str(), CE_UTF8));
        }
    }
    UNPROTECT(1);
    return values;
}

// The frame's columns as a named list, one row per lag of every pair.
SEXP frame_list(const study_view &view) {
    R_xlen_t rows = 0;
    for (const npgc::result &r : view.study.results) rows += static_cast<R_xlen_t>(r.lags.size());
    const auto count = static_cast<R_xlen_t>(std::size(FRAME_COLUMNS) + (view.adjustment ? std::size(ADJUSTED_COLUMNS) : 0));
    named_list list(count);
    for (const frame_column &c : FRAME_COLUMNS) list.add(c.name, column_values(c, view, rows));
    if (view.adjustment)
        for (const frame_column &c : ADJUSTED_COLUMNS) list.add(c.name, column_values(c, view, rows));
    return list.finish();
}

// The figures of each pair's series as tested, for R's attributes.
SEXP results_list(const npgc::study_result &study) {
    const auto count = static_cast<R_xlen_t>(study.results.size());
    SEXP list = PROTECT(Rf_allocVector(VECSXP, count));
    for (R_xlen_t k = 0; k < count; ++k) {
        const npgc::result &result = study.results[static_cast<std::size_t>(k)];
        SEXP kpss = PROTECT(Rf_allocVector(REALSXP, 2));
        REAL(kpss)[0] = result.kpss_first;
        REAL(kpss)[1] = result.kpss_second;
        SEXP autocorrelation = PROTECT(Rf_allocVector(REALSXP, 2));
        REAL(autocorrelation)[0] = result.autocorrelation_first;
        REAL(autocorrelation)[1] = result.autocorrelation_second;
        SET_VECTOR_ELT(list, k,
                       named_list(7)
                           .add("kpss", kpss)
                           .add("autocorrelation", autocorrelation)
                           .add("correlation", Rf_ScalarReal(result.correlation))
                           .add("tested_length", Rf_ScalarInteger(result.tested_length))
                           .add("prefilter", text(npgc::prefilter_name(result.prefilter)))
                           .add("prefilter_lags", Rf_ScalarInteger(result.prefilter_lags))
                           .add("prefilter_condition", Rf_ScalarReal(result.prefilter_condition))
                           .finish());
        UNPROTECT(2);
    }
    UNPROTECT(1);
    return list;
}

// ---- notices ----

// The wording of a notice with R's subjects: a pair's series by their names
// as R gives them, a column left out as "column 'm'", a row counted from 1,
// an option as R code sets it.
npgc::notice_wording r_wording(const npgc::notice &n) {
    npgc::notice_wording w;
    if (n.kind == npgc::notice_kind::column_left_out) w.first = "column '" + n.first + "'";
    if (n.row >= 0) w.position = "row " + std::to_string(n.row + 1);
    w.option = &r_option;
    return w;
}

const char *reason_name(npgc::left_out_reason reason) {
    switch (reason) {
        case npgc::left_out_reason::no_values: return "no_values";
        case npgc::left_out_reason::not_numbers: return "not_numbers";
        case npgc::left_out_reason::time_name: return "time_name";
        case npgc::left_out_reason::row_names: return "row_names";
        case npgc::left_out_reason::equal_steps: return "equal_steps";
    }
    return "no_values";
}

// A notice's fields for R: its kind's name, its sentence for R's subjects,
// and its figures; pair, column and row 1-based integers, NA where there is
// none.
SEXP notice_list(const npgc::notice &n) {
    SEXP lags = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n.lags.size())));
    for (std::size_t i = 0; i < n.lags.size(); ++i) INTEGER(lags)[i] = n.lags[i];
    SEXP condition_names = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(n.condition_names.size())));
    for (std::size_t i = 0; i < n.condition_names.size(); ++i)
        SET_STRING_ELT(condition_names, static_cast<R_xlen_t>(i), Rf_mkCharCE(n.condition_names[i].c_str(), CE_UTF8));
    SEXP list = named_list(30)
                    .add("kind", text(npgc::notice_kind_name(n.kind)))
                    .add("message", text(npgc::describe(n, r_wording(n))))
                    .add("pair", one_based_integer(n.pair))
                    .add("series", Rf_ScalarInteger(n.series))
                    .add("column", one_based_integer(n.column))
                    .add("first", text(n.first))
                    .add("second", text(n.second))
                    .add("direction", Rf_ScalarInteger(n.direction))
                    .add("undefined", Rf_ScalarLogical(n.undefined))
                    .add("epsilon", Rf_ScalarReal(n.epsilon))
                    .add("kpss", Rf_ScalarReal(n.kpss))
                    .add("transform", text(npgc::transform_name(n.transform)))
                    .add("autocorrelation_first", Rf_ScalarReal(n.autocorrelation_first))
                    .add("autocorrelation_second", Rf_ScalarReal(n.autocorrelation_second))
                    .add("correlation", Rf_ScalarReal(n.correlation))
                    .add("tested_length", Rf_ScalarInteger(n.tested_length))
                    .add("lags", lags)
                    .add("replicates", Rf_ScalarInteger(n.replicates))
                    .add("family", Rf_ScalarReal(static_cast<double>(n.family)))
                    .add("needed", Rf_ScalarReal(static_cast<double>(n.needed)))
                    .add("reason", text(reason_name(n.reason)))
                    .add("text", text(n.text))
                    .add("row", one_based_integer(n.row))
                    .add("dropped", Rf_ScalarReal(static_cast<double>(n.dropped)))
                    .add("tested", Rf_ScalarInteger(n.tested))
                    .add("conditions", Rf_ScalarInteger(n.conditions))
                    .add("condition_names", condition_names)
                    .add("condition_lags", Rf_ScalarInteger(n.condition_lags))
                    .add("prefilter_lags", Rf_ScalarInteger(n.prefilter_lags))
                    .add("condition", Rf_ScalarReal(n.condition))
                    .finish();
    UNPROTECT(2);
    return list;
}

// Notices for R, in order: `before`'s, then `after`'s.
SEXP notices_list(const std::vector<npgc::notice> &before, const std::vector<npgc::notice> &after = {}) {
    SEXP list = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(before.size() + after.size())));
    R_xlen_t i = 0;
    for (const auto *notices : {&before, &after})
        for (const npgc::notice &n : *notices) SET_VECTOR_ELT(list, i++, notice_list(n));
    UNPROTECT(1);
    return list;
}

// ---- the calls ----

// The options with R's progress: a check for a user interrupt between chunks
// of work, and the R function `progress` (NULL for none) of replicates done
// and replicates in all.
void report_progress(npgc::options &opts, SEXP progress) {
    const bool report = !Rf_isNull(progress);
    opts.progress = [report, progress](const npgc::progress_info &info) {
        Rcpp::checkUserInterrupt();
        if (report) {
            Rcpp::Function update(progress);
            update(static_cast<double>(info.replicates_done), static_cast<double>(info.replicates_total));
        }
        return true;
    };
}

// A study's answer for R: list(error = FALSE, seed, options, frame, results,
// family, notices), and any extra fields given.
SEXP study_list(const study_view &view, std::int32_t seed, SEXP notices, SEXP kept = R_NilValue) {
    named_list list(9);
    list.add("error", Rf_ScalarLogical(FALSE))
        .add("seed", Rf_ScalarReal(seed))
        .add("options", options_list(view.opts))
        .add("frame", frame_list(view))
        .add("results", results_list(view.study))
        .add("family", Rf_ScalarReal(static_cast<double>(view.study.family)))
        .add("notices", notices);
    if (view.adjustment) list.add("adjustment", text(view.adjustment));
    if (!Rf_isNull(kept)) list.add("kept", kept);
    return list.finish();
}

// The adjustments as R spells them.
struct adjustment_name {
    const char *name;
    npgc::adjustment adjustment;
};
constexpr adjustment_name ADJUSTMENTS[] = {
    {"holm", npgc::adjustment::holm},
    {"bh", npgc::adjustment::benjamini_hochberg},
    {"bonferroni", npgc::adjustment::bonferroni},
};

// The adjustment R names (NULL for none), with its spelling.
std::optional<npgc::adjustment> adjustment_of(SEXP value, const char *&name) {
    name = nullptr;
    if (Rf_isNull(value)) return std::nullopt;
    const std::string given = TYPEOF(value) == STRSXP && XLENGTH(value) == 1 ? CHAR(STRING_ELT(value, 0)) : "";
    for (const adjustment_name &a : ADJUSTMENTS) {
        if (given == a.name) {
            name = a.name;
            return a.adjustment;
        }
    }
    throw std::invalid_argument("npgc: no adjustment " + given);
}

// What a call ended with, when it did not end with an answer.
enum class outcome { done, interrupted, r_unwind };

// Runs `work`, turning every failure into R's error list (the library's, or
// its kind and message); never throws and never long-jumps out (an
// interrupt or an R unwind is reported through `ended`, with its token in
// `token`). `facts` names the pair of a table an error of the library is
// about.
template <typename work_type, typename facts_type>
SEXP guarded(work_type work, facts_type facts, outcome &ended, SEXP &token) {
    try {
        return work();
    } catch (const npgc::error &e) {
        const pair_facts table = facts(e);
        return error_list(e, &table);
    } catch (const Rcpp::internal::InterruptedException &) {
        ended = outcome::interrupted;
    } catch (const Rcpp::LongjumpException &e) {
        ended = outcome::r_unwind;
        token = e.token;
    } catch (const std::bad_alloc &) {
        return failure_list("out_of_memory", "not enough memory for the scan");
    } catch (const std::exception &e) {
        return failure_list("internal", e.what());
    }
    return R_NilValue;
}

SEXP finish_call(SEXP answer, outcome ended, SEXP token) {
    if (ended == outcome::interrupted) Rf_onintr();
    if (ended == outcome::r_unwind) Rcpp::internal::resumeJump(token);
    return answer;
}

// A study of one pair: the series' lengths checked before any copy (the
// library's own errors for them), then the study. conditions: a named list
// of the conditioning series (empty for none).
SEXP pair_study(SEXP first, SEXP second, SEXP options, SEXP progress, SEXP names, SEXP conditions) {
    scan_arguments a = arguments_from(options);
    const auto k = static_cast<std::size_t>(XLENGTH(conditions));
    std::vector<std::size_t> condition_lengths;
    for (std::size_t j = 0; j < k; ++j)
        condition_lengths.push_back(static_cast<std::size_t>(XLENGTH(VECTOR_ELT(conditions, static_cast<R_xlen_t>(j)))));
    npgc::check_lengths(static_cast<std::size_t>(XLENGTH(first)), static_cast<std::size_t>(XLENGTH(second)), a.opts,
                        condition_lengths);
    std::vector<double> copy1, copy2;
    std::vector<std::vector<double>> condition_copies(k);
    npgc::named_pair pair;
    pair.first = Rf_translateCharUTF8(STRING_ELT(names, 0));
    pair.second = Rf_translateCharUTF8(STRING_ELT(names, 1));
    pair.x = series_of(first, copy1);
    pair.y = series_of(second, copy2);
    SEXP condition_names = Rf_getAttrib(conditions, R_NamesSymbol);
    for (std::size_t j = 0; j < k; ++j) {
        const auto r = static_cast<R_xlen_t>(j);
        pair.conditions.push_back(series_of(VECTOR_ELT(conditions, r), condition_copies[j]));
        pair.condition_names.push_back(Rf_translateCharUTF8(STRING_ELT(condition_names, r)));
    }
    pair.seed = a.seed;
    report_progress(a.opts, progress);
    const std::vector<npgc::named_pair> pairs = {pair};
    const npgc::study_result study = npgc::run_study(pairs, a.opts);
    SEXP notices = PROTECT(notices_list(study.notices));
    SEXP answer = study_list({pairs, study, a.opts, nullptr}, a.seed, notices);
    UNPROTECT(1);
    return answer;
}

// The columns of a table as R gives them (names; values, NULL for a column
// that does not hold numbers; for such a column the first value that is not
// missing, NA where it has none, and its row, 1-based) for pairs_of_columns.
struct table_input {
    std::vector<npgc::named_column> columns;
    std::vector<std::vector<double>> copies;
};

void read_table(SEXP names, SEXP values, SEXP texts, SEXP rows, table_input &t) {
    const auto count = static_cast<std::size_t>(XLENGTH(names));
    t.columns.resize(count);
    t.copies.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = static_cast<R_xlen_t>(i);
        npgc::named_column &c = t.columns[i];
        c.name = Rf_translateCharUTF8(STRING_ELT(names, r));
        SEXP v = VECTOR_ELT(values, r);
        if (!Rf_isNull(v)) c.values = series_of(v, t.copies[i]);
        if (STRING_ELT(texts, r) != NA_STRING) {
            c.not_a_number = Rf_translateCharUTF8(STRING_ELT(texts, r));
            c.not_a_number_row = static_cast<std::ptrdiff_t>(INTEGER(rows)[r]) - 1;
        }
    }
}

}  // namespace

extern "C" {

// .Call(npgc_r_scan, x, y, options, progress, names, conditions): a study of
// one pair. x and y double or integer vectors; options a named list of
// "seed" and options of the library (each left out keeps its default);
// progress NULL or an R function of (replicates done, replicates in all);
// names the two series' names; conditions a named list of the conditioning
// series (double or integer vectors), empty for none. Returns list(error = FALSE, seed, options, frame, results,
// family, notices): the seed and options as the scan used them; frame, the
// columns of the result's data frame (a named list, one row per lag);
// results, for the pair, the KPSS statistic and lag-1 autocorrelation of
// each series as tested, their same-time correlation, tested_length, and
// the prefilter with its order as fitted and its condition estimate;
// notices, each notice's fields (kind, message, figures); or the error's
// fields: list(error = TRUE, kind, message, series, condition, index, pair, option,
// value, range, offending, length, limit, mean, standard_deviation,
// transform, prefilter), index 1-based or NA, pair NA.
SEXP npgc_r_scan(SEXP first, SEXP second, SEXP options, SEXP progress, SEXP names, SEXP conditions) {
    outcome ended = outcome::done;
    SEXP token = R_NilValue;
    SEXP answer = guarded([&] { return pair_study(first, second, options, progress, names, conditions); },
                          [](const npgc::error &) { return pair_facts{}; }, ended, token);
    return finish_call(answer, ended, token);
}

// .Call(npgc_r_all_pairs, names, values, texts, rows, options, adjust,
// drop_missing, progress, conditions, every_column): every pair of a
// table's columns, through pairs_of_columns and one run_study. names, values,
// texts and rows as table_input reads them; options as for npgc_r_scan
// ("seed" the first pair's); adjust NULL or "holm", "bh", "bonferroni";
// drop_missing TRUE to drop, pair by pair, the rows where either column (or a
// condition) has no value; conditions the columns (1-based integers) that
// condition every pair and are not paired; every_column TRUE when no columns
// were named (the columns of a time or an index are then left out:
// npgc::columns_not_series). Returns
// npgc_r_scan's list for every pair, with adjustment (its name) where there
// is one and kept (the columns kept, 1-based); its notices those of
// pairs_of_columns (the columns left out, the rows dropped), then the
// study's. An error of a pair names it (pair, 1-based; first, second) and
// the table's row of the value at fault (row, 1-based, or NA), and carries
// the notices of pairs_of_columns.
SEXP npgc_r_all_pairs(SEXP names, SEXP values, SEXP texts, SEXP rows, SEXP options, SEXP adjust,
                      SEXP drop_missing, SEXP progress, SEXP conditions, SEXP every_column) {
    outcome ended = outcome::done;
    SEXP token = R_NilValue;
    table_input table;
    npgc::column_pairs pairs;
    SEXP answer = guarded(
        [&] {
            scan_arguments a = arguments_from(options);
            const char *adjustment = nullptr;
            const std::optional<npgc::adjustment> how = adjustment_of(adjust, adjustment);
            read_table(names, values, texts, rows, table);
            std::vector<int> conditioning;
            for (R_xlen_t j = 0; j < XLENGTH(conditions); ++j) conditioning.push_back(INTEGER(conditions)[j] - 1);
            pairs = npgc::pairs_of_columns(table.columns, a.seed, Rf_asLogical(drop_missing) == TRUE, conditioning,
                                           Rf_asLogical(every_column) == TRUE);
            report_progress(a.opts, progress);
            const npgc::study_result study = npgc::run_study(pairs.pairs, a.opts, how);
            SEXP notices = PROTECT(notices_list(pairs.notices, study.notices));
            SEXP kept = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(pairs.kept.size())));
            for (std::size_t i = 0; i < pairs.kept.size(); ++i) INTEGER(kept)[i] = pairs.kept[i] + 1;
            SEXP study_answer = study_list({pairs.pairs, study, a.opts, adjustment}, a.seed, notices, kept);
            UNPROTECT(2);
            return study_answer;
        },
        [&](const npgc::error &e) {
            pair_facts facts;
            if (e.pair < 0 || static_cast<std::size_t>(e.pair) >= pairs.pairs.size()) return facts;
            const auto k = static_cast<std::size_t>(e.pair);
            facts.pair = e.pair;
            facts.first = pairs.pairs[k].first;
            facts.second = pairs.pairs[k].second;
            if (e.index >= 0) facts.row = pairs.row(k, e.index);
            return facts;
        },
        ended, token);
    if (ended == outcome::done && Rf_asLogical(VECTOR_ELT(answer, 0)) == TRUE) {
        // The columns left out are told before the error.
        SEXP error = PROTECT(answer);
        SEXP notices = PROTECT(notices_list(pairs.notices));
        const R_xlen_t count = XLENGTH(error);
        SEXP with = PROTECT(Rf_xlengthgets(error, count + 1));
        SEXP fields = PROTECT(Rf_xlengthgets(Rf_getAttrib(error, R_NamesSymbol), count + 1));
        SET_VECTOR_ELT(with, count, notices);
        SET_STRING_ELT(fields, count, Rf_mkChar("notices"));
        Rf_setAttrib(with, R_NamesSymbol, fields);
        UNPROTECT(4);
        answer = with;
    }
    return finish_call(answer, ended, token);
}

// .Call(npgc_r_describe, error, wording): the library's sentence for the
// error's fields (as npgc_r_scan gave them) with the subjects of wording, a
// named list of first, second, position, option and conditions (each may be
// left out; conditions a character vector naming conditioning series j at j);
// NULL for an error that is not the library's (its message is its sentence).
SEXP npgc_r_describe(SEXP error, SEXP wording) {
    std::string sentence;
    try {
        const std::optional<npgc::error_facts> facts = facts_from(error);
        if (!facts) return R_NilValue;
        const npgc::error e(*facts, text_of(error, "message"));
        npgc::wording w;
        w.first = text_of(wording, "first");
        w.second = text_of(wording, "second");
        w.position = text_of(wording, "position");
        w.option = text_of(wording, "option");
        SEXP conditions = element(wording, "conditions");
        if (TYPEOF(conditions) == STRSXP)
            for (R_xlen_t j = 0; j < XLENGTH(conditions); ++j)
                w.conditions.push_back(Rf_translateCharUTF8(STRING_ELT(conditions, j)));
        sentence = npgc::describe(e, w);
    } catch (const std::exception &e) {
        sentence = e.what();
    }
    return Rf_ScalarString(Rf_mkCharCE(sentence.c_str(), CE_UTF8));
}

// .Call(npgc_r_lines, lag, p_value, statistic, defined_replicates): the
// tool's line of each lag (integer, double, double, integer vectors of one
// length).
SEXP npgc_r_lines(SEXP lag, SEXP p_value, SEXP statistic, SEXP defined) {
    const R_xlen_t count = XLENGTH(lag);
    SEXP lines = PROTECT(Rf_allocVector(STRSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
        npgc::lag_result r{};
        r.lag = INTEGER(lag)[i];
        r.p_value = REAL(p_value)[i];
        r.statistic = REAL(statistic)[i];
        r.defined_replicates = INTEGER(defined)[i];
        const std::string line = npgc::result_line(r);
        SET_STRING_ELT(lines, i, Rf_mkCharLenCE(line.data(), static_cast<int>(line.size()), CE_UTF8));
    }
    UNPROTECT(1);
    return lines;
}

// .Call(npgc_r_constants): the library's version, its defaults (the options
// as R records them, which are the options R passes), the ranges of the
// options and of a series (each the least and the most allowed), and the
// KPSS statistic's 1% critical value.
SEXP npgc_r_constants() {
    auto range = [](double least, double most) {
        SEXP r = Rf_allocVector(REALSXP, 2);
        REAL(r)[0] = least;
        REAL(r)[1] = most;
        return r;
    };
    SEXP ranges = PROTECT(named_list(7)
                              .add("replicates", range(npgc::REPLICATES_MIN, npgc::REPLICATES_MAX))
                              .add("max_lag", range(npgc::MAX_LAG_MIN, npgc::MAX_LAG_MAX))
                              .add("threads", range(0, npgc::THREADS_MAX))
                              .add("series_length", range(0, npgc::SERIES_LENGTH_MAX))
                              .add("conditions", range(0, npgc::CONDITIONS_MAX))
                              .add("condition_lags", range(0, npgc::CONDITION_LAGS_MAX))
                              .add("prefilter_lags", range(0, npgc::PREFILTER_LAGS_MAX))
                              .finish());
    SEXP constants = named_list(4)
                         .add("version", text(npgc::version()))
                         .add("defaults", options_list(npgc::options{}))
                         .add("ranges", ranges)
                         .add("kpss_critical_1_percent", Rf_ScalarReal(npgc::KPSS_CRITICAL_1_PERCENT))
                         .finish();
    UNPROTECT(1);
    return constants;
}

static const R_CallMethodDef call_methods[] = {
    {"npgc_r_scan", reinterpret_cast<DL_FUNC>(&npgc_r_scan), 6},
    {"npgc_r_all_pairs", reinterpret_cast<DL_FUNC>(&npgc_r_all_pairs), 10},
    {"npgc_r_describe", reinterpret_cast<DL_FUNC>(&npgc_r_describe), 2},
    {"npgc_r_lines", reinterpret_cast<DL_FUNC>(&npgc_r_lines), 4},
    {"npgc_r_constants", reinterpret_cast<DL_FUNC>(&npgc_r_constants), 0},
    {nullptr, nullptr, 0},
};

void R_init_npgc(DllInfo *info) {
    R_registerRoutines(info, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
