// The R package's glue: converts R values to the library's arguments and its
// results and errors back, and nothing else. Every number, range, default
// and sentence comes from the library.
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
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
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

// A named list of R values, filled in order; finish() returns it.
class named_list {
public:
    explicit named_list(R_xlen_t count)
        : list_(PROTECT(Rf_allocVector(VECSXP, count))), names_(PROTECT(Rf_allocVector(STRSXP, count))) {}
    named_list &add(const char *name, SEXP value) {
        SET_VECTOR_ELT(list_, next_, value);
        SET_STRING_ELT(names_, next_++, Rf_mkChar(name));
        return *this;
    }
    SEXP finish() {
        Rf_setAttrib(list_, R_NamesSymbol, names_);
        UNPROTECT(2);
        return list_;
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

// An option as R names it (the library's own name), how an R value becomes
// its field, and the field as R records it.
struct option_field {
    const char *name;
    void (*set)(npgc::options &, SEXP, const char *);
    SEXP (*get)(const npgc::options &);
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
    {"transform", &set_transform, &get_transform},
    {"null", &set_null, &get_null},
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
        if (!known) throw std::invalid_argument("npgc_r_scan: no option " + name);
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

// ---- errors as data ----

// The library's kind of the given name, or false. Kinds are numbered from 0
// and every one has a name, "unknown" past the last, so a kind added to the
// library needs nothing here.
bool kind_named(const std::string &name, npgc::error_kind &kind) {
    for (int k = 0;; ++k) {
        const std::string known = npgc::error_kind_name(static_cast<npgc::error_kind>(k));
        if (known == "unknown") return false;
        if (known == name) {
            kind = static_cast<npgc::error_kind>(k);
            return true;
        }
    }
}

double count_or_na(std::ptrdiff_t i) { return i >= 0 ? static_cast<double>(i) : NA_REAL; }
std::ptrdiff_t count_from(double x) { return std::isnan(x) ? -1 : static_cast<std::ptrdiff_t>(x); }

// An error's fields for R (those of npgc::error, or for a failure that is
// not the library's error only its kind and message): index and pair
// 1-based; index, pair, length and limit NA where there is none.
SEXP error_list(const char *kind, const npgc::error *e, const char *message) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return named_list(15)
        .add("error", Rf_ScalarLogical(TRUE))
        .add("kind", text(kind))
        .add("message", text(message))
        .add("series", Rf_ScalarInteger(e ? e->series : 0))
        .add("index", Rf_ScalarReal(e && e->index >= 0 ? static_cast<double>(e->index) + 1 : NA_REAL))
        .add("pair", Rf_ScalarReal(e && e->pair >= 0 ? static_cast<double>(e->pair) + 1 : NA_REAL))
        .add("option", text(e ? e->option : std::string()))
        .add("value", text(e ? e->value : std::string()))
        .add("range", text(e ? e->range : std::string()))
        .add("offending", Rf_ScalarReal(e ? e->offending : nan))
        .add("length", Rf_ScalarReal(count_or_na(e ? e->length : -1)))
        .add("limit", Rf_ScalarReal(count_or_na(e ? e->limit : -1)))
        .add("mean", Rf_ScalarReal(e ? e->mean : nan))
        .add("standard_deviation", Rf_ScalarReal(e ? e->standard_deviation : nan))
        .add("transform", text(npgc::transform_name(e ? e->transform : npgc::transform::none)))
        .finish();
}

SEXP error_list(const npgc::error &e) { return error_list(npgc::error_kind_name(e.kind), &e, e.what()); }

// The error error_list() described, rebuilt from its fields.
bool error_from(SEXP list, npgc::error &out) {
    npgc::error_kind kind = npgc::error_kind::cancelled;
    if (!kind_named(text_of(list, "kind"), kind)) return false;
    const double index = real_of(list, "index"), pair = real_of(list, "pair");
    npgc::error e(kind, text_of(list, "message"), Rf_asInteger(element(list, "series")),
                  std::isnan(index) ? -1 : static_cast<std::ptrdiff_t>(index) - 1,
                  real_of(list, "mean"), real_of(list, "standard_deviation"));
    e.pair = std::isnan(pair) ? -1 : static_cast<std::ptrdiff_t>(pair) - 1;
    e.option = text_of(list, "option");
    e.value = text_of(list, "value");
    e.range = text_of(list, "range");
    e.offending = real_of(list, "offending");
    e.length = count_from(real_of(list, "length"));
    e.limit = count_from(real_of(list, "limit"));
    e.transform = npgc::parse_transform(text_of(list, "transform"));
    out = e;
    return true;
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
        throw std::invalid_argument("npgc_r_scan: a series that is neither double nor integer");
    }
    return {copy.data(), n};
}

// Series too long for the library are refused from their lengths before any
// copy, with the error the library's own check gives for them
// (lengths_differ, then too_long; too_short cannot apply to them).
void check_long(SEXP first, SEXP second) {
    const auto n1 = static_cast<std::ptrdiff_t>(XLENGTH(first));
    const auto n2 = static_cast<std::ptrdiff_t>(XLENGTH(second));
    if (n1 <= npgc::SERIES_LENGTH_MAX && n2 <= npgc::SERIES_LENGTH_MAX) return;
    npgc::error fields(n1 != n2 ? npgc::error_kind::lengths_differ : npgc::error_kind::too_long, "");
    fields.length = n1;
    fields.limit = n1 != n2 ? n2 : npgc::SERIES_LENGTH_MAX;
    npgc::error e(fields.kind, npgc::describe(fields));
    e.length = fields.length;
    e.limit = fields.limit;
    throw e;
}

// ---- results ----

// One column of R's result: the field of every lag, as R integers or
// doubles as the field is.
template <auto field>
SEXP column(const npgc::result &result) {
    using type = std::remove_cvref_t<decltype(npgc::lag_result{}.*field)>;
    constexpr bool whole = std::is_same_v<type, int>;
    const auto count = static_cast<R_xlen_t>(result.lags.size());
    SEXP values = PROTECT(Rf_allocVector(whole ? INTSXP : REALSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
        const npgc::lag_result &r = result.lags[static_cast<std::size_t>(i)];
        if constexpr (whole) INTEGER(values)[i] = r.*field;
        else REAL(values)[i] = r.*field;
    }
    UNPROTECT(1);
    return values;
}

struct result_column {
    const char *name;  // as R names the column
    SEXP (*make)(const npgc::result &);
};

// The columns of R's result, in order (R puts its direction after lag). A
// field added to lag_result is one line here.
constexpr result_column COLUMNS[] = {
    {"lag", &column<&npgc::lag_result::lag>},
    {"statistic", &column<&npgc::lag_result::statistic>},
    {"p.value", &column<&npgc::lag_result::p_value>},
    {"defined_replicates", &column<&npgc::lag_result::defined_replicates>},
    {"replicates_used", &column<&npgc::lag_result::replicates_used>},
};

SEXP columns_list(const npgc::result &result) {
    const auto count = static_cast<R_xlen_t>(std::size(COLUMNS));
    SEXP list = PROTECT(Rf_allocVector(VECSXP, count));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
        SET_VECTOR_ELT(list, i, COLUMNS[i].make(result));
        SET_STRING_ELT(names, i, Rf_mkChar(COLUMNS[i].name));
    }
    Rf_setAttrib(list, R_NamesSymbol, names);
    UNPROTECT(2);
    return list;
}

SEXP result_list(const npgc::result &result, const scan_arguments &a) {
    SEXP kpss = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(kpss)[0] = result.kpss_first;
    REAL(kpss)[1] = result.kpss_second;
    SEXP autocorrelation = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(autocorrelation)[0] = result.autocorrelation_first;
    REAL(autocorrelation)[1] = result.autocorrelation_second;
    const auto count = static_cast<R_xlen_t>(result.lags.size());
    SEXP has_null = PROTECT(Rf_allocVector(LGLSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) LOGICAL(has_null)[i] = result.lags[static_cast<std::size_t>(i)].has_null;
    SEXP list = named_list(10)
                    .add("error", Rf_ScalarLogical(FALSE))
                    .add("seed", Rf_ScalarReal(a.seed))
                    .add("options", options_list(a.opts))
                    .add("columns", columns_list(result))
                    .add("kpss", kpss)
                    .add("null", Rf_mkString(npgc::null_name(result.null)))
                    .add("autocorrelation", autocorrelation)
                    .add("correlation", Rf_ScalarReal(result.correlation))
                    .add("tested_length", Rf_ScalarInteger(result.tested_length))
                    .add("has_null", has_null)
                    .finish();
    UNPROTECT(3);
    return list;
}

// What a scan ended with, when it did not end with a result.
enum class outcome { done, interrupted, r_unwind };

// Runs the scan; never throws and never long-jumps out (an interrupt or an R
// unwind is reported through `ended`, with its token in `token`).
SEXP guarded_scan(SEXP first, SEXP second, SEXP options, SEXP progress, outcome &ended,
                  SEXP &token) {
    try {
        scan_arguments a = arguments_from(options);
        npgc::check(a.opts);
        check_long(first, second);
        std::vector<double> copy1, copy2;
        const std::span<const double> x = series_of(first, copy1);
        const std::span<const double> y = series_of(second, copy2);
        const bool report = !Rf_isNull(progress);
        a.opts.progress = [report, progress](const npgc::progress_info &info) {
            Rcpp::checkUserInterrupt();
            if (report) {
                Rcpp::Function update(progress);
                update(static_cast<double>(info.replicates_done),
                       static_cast<double>(info.replicates_total));
            }
            return true;
        };
        const npgc::result result = npgc::scan(x, y, a.seed, a.opts);
        return result_list(result, a);
    } catch (const npgc::error &e) {
        return error_list(e);
    } catch (const Rcpp::internal::InterruptedException &) {
        ended = outcome::interrupted;
    } catch (const Rcpp::LongjumpException &e) {
        ended = outcome::r_unwind;
        token = e.token;
    } catch (const std::bad_alloc &) {
        return error_list("out_of_memory", nullptr, "not enough memory for the scan");
    } catch (const std::exception &e) {
        return error_list("internal", nullptr, e.what());
    }
    return R_NilValue;
}

SEXP guarded_lines(SEXP lag, SEXP p_value, SEXP statistic, SEXP defined) {
    const R_xlen_t count = XLENGTH(lag);
    SEXP lines = PROTECT(Rf_allocVector(STRSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
        npgc::lag_result r{};
        r.lag = INTEGER(lag)[i];
        r.p_value = REAL(p_value)[i];
        r.statistic = REAL(statistic)[i];
        r.defined_replicates = INTEGER(defined)[i];
        const std::string line = npgc::result_line(r);
        SET_STRING_ELT(lines, i, Rf_mkCharLenCE(line.data(), static_cast<int>(line.size()),
                                                CE_UTF8));
    }
    UNPROTECT(1);
    return lines;
}


}  // namespace

extern "C" {

// .Call(npgc_r_scan, x, y, options, progress): x and y double or integer
// vectors; options a named list of "seed" and options of the library (each
// left out keeps its default); progress NULL or an R function of
// (replicates done, replicates in all). Returns list(error = FALSE, seed,
// options, columns, kpss): the seed and options as the scan used them, the
// columns of the result (lag, statistic, p.value, defined_replicates,
// replicates_used) as a
// named list; kpss, the KPSS statistic of each series as tested; null, the
// null the replicates were drawn under; autocorrelation (the lag-1
// autocorrelation of each series as tested) and correlation (their
// same-time correlation), tested_length, and has_null (a logical for each
// lag, FALSE where it has no null); or the error's fields: list(error = TRUE, kind, message, series,
// index, pair, option, value, range, offending, length, limit, mean,
// standard_deviation, transform), index and pair 1-based or NA.
SEXP npgc_r_scan(SEXP first, SEXP second, SEXP options, SEXP progress) {
    outcome ended = outcome::done;
    SEXP token = R_NilValue;
    SEXP answer = guarded_scan(first, second, options, progress, ended, token);
    if (ended == outcome::interrupted) Rf_onintr();
    if (ended == outcome::r_unwind) Rcpp::internal::resumeJump(token);
    return answer;
}

// .Call(npgc_r_describe, error, wording): the library's sentence for the
// error's fields (as npgc_r_scan gave them) with the subjects of wording, a
// named list of first, second, position and option (each may be left out);
// NULL for an error that is not the library's (its message is its sentence).
SEXP npgc_r_describe(SEXP error, SEXP wording) {
    std::string sentence;
    try {
        npgc::error e(npgc::error_kind::cancelled, "");
        if (!error_from(error, e)) return R_NilValue;
        npgc::wording w;
        w.first = text_of(wording, "first");
        w.second = text_of(wording, "second");
        w.position = text_of(wording, "position");
        w.option = text_of(wording, "option");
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
    return guarded_lines(lag, p_value, statistic, defined);
}

// .Call(npgc_r_source_null_may_mislead, autocorrelation_x, autocorrelation_y,
// correlation, n): the library's rule for the default null's warning, TRUE or
// FALSE (doubles, n a whole number).
SEXP npgc_r_source_null_may_mislead(SEXP first, SEXP second, SEXP correlation, SEXP n) {
    const double length = Rf_asReal(n);
    const int whole = std::isfinite(length) && length >= 0 && length <= 2147483647.0 ? static_cast<int>(length) : 0;
    return Rf_ScalarLogical(
        npgc::source_null_may_mislead(Rf_asReal(first), Rf_asReal(second), Rf_asReal(correlation), whole));
}

// .Call(npgc_r_constants): the library's version, its defaults (the options
// as R records them, which are the options R passes) and the KPSS
// statistic's 1% critical value.
SEXP npgc_r_constants() {
    return named_list(3)
        .add("version", text(npgc::version()))
        .add("defaults", options_list(npgc::options{}))
        .add("kpss_critical_1_percent", Rf_ScalarReal(npgc::KPSS_CRITICAL_1_PERCENT))
        .finish();
}

static const R_CallMethodDef call_methods[] = {
    {"npgc_r_scan", reinterpret_cast<DL_FUNC>(&npgc_r_scan), 4},
    {"npgc_r_describe", reinterpret_cast<DL_FUNC>(&npgc_r_describe), 2},
    {"npgc_r_lines", reinterpret_cast<DL_FUNC>(&npgc_r_lines), 4},
    {"npgc_r_constants", reinterpret_cast<DL_FUNC>(&npgc_r_constants), 0},
    {"npgc_r_source_null_may_mislead", reinterpret_cast<DL_FUNC>(&npgc_r_source_null_may_mislead), 4},
    {nullptr, nullptr, 0},
};

void R_init_npgc(DllInfo *info) {
    R_registerRoutines(info, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
