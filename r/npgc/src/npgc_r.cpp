// The R package's glue: converts R vectors to the library's arguments and its
// results back, and nothing else. Every number comes from the library.
//
// All R API calls happen on the thread that R called in on. The library calls
// the progress callback on that thread too, between chunks of work; the
// callback checks for a user interrupt there with Rcpp::checkUserInterrupt(),
// which throws a C++ exception, so the library stops and joins its threads
// and frees its memory before the exception reaches this file. R's own long
// jumps (an interrupt, an error in the R progress function) are only resumed
// here, after every C++ object of the scan has been destroyed.
#include <Rcpp.h>
#include <R_ext/Rdynload.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "npgc/npgc.h"

// Fast maths (from a user's CXX20FLAGS, say) reorders and fuses floating-point
// work, which changes results; every file of the package is compiled with
// the same flags, so this file refuses them for all.
#ifdef __FAST_MATH__
#error "npgc is not built with -ffast-math: it changes the results; remove it from CXX20FLAGS (~/.R/Makevars)"
#endif

namespace {

// What a scan ended with, when it did not end with a result.
enum class outcome { done, interrupted, r_unwind };

// A list describing a library error for the R side, which turns it into one
// stop() with the library's sentence (and the position 1-based).
SEXP error_list(const char *kind, const char *message, int series, double index, double mean,
                double standard_deviation) {
    return Rcpp::List::create(
        Rcpp::Named("error") = true, Rcpp::Named("kind") = std::string(kind),
        Rcpp::Named("message") = std::string(message), Rcpp::Named("series") = series,
        Rcpp::Named("index") = index, Rcpp::Named("mean") = mean,
        Rcpp::Named("standard_deviation") = standard_deviation);
}

SEXP result_list(const npgc::result &result) {
    const auto count = static_cast<R_xlen_t>(result.lags.size());
    Rcpp::IntegerVector lag(count), defined(count);
    Rcpp::NumericVector p_value(count), statistic(count);
    for (R_xlen_t i = 0; i < count; ++i) {
        const npgc::lag_result &r = result.lags[static_cast<std::size_t>(i)];
        lag[i] = r.lag;
        p_value[i] = r.p_value;
        statistic[i] = r.statistic;
        defined[i] = r.defined_replicates;
    }
    return Rcpp::List::create(Rcpp::Named("error") = false, Rcpp::Named("lag") = lag,
                              Rcpp::Named("p_value") = p_value,
                              Rcpp::Named("statistic") = statistic,
                              Rcpp::Named("defined_replicates") = defined);
}

// Runs the scan; never throws and never long-jumps out (an interrupt or an R
// unwind is reported through `ended`, with its token in `token`).
SEXP guarded_scan(SEXP first, SEXP second, SEXP seed, SEXP replicates, SEXP max_lag,
                  SEXP epsilon, SEXP restart_probability, SEXP threads, SEXP progress,
                  outcome &ended, SEXP &token) {
    try {
        const std::span<const double> x(REAL(first), static_cast<std::size_t>(XLENGTH(first)));
        const std::span<const double> y(REAL(second), static_cast<std::size_t>(XLENGTH(second)));
        npgc::options opts;
        opts.replicates = Rf_asInteger(replicates);
        opts.max_lag = Rf_asInteger(max_lag);
        opts.epsilon = Rf_asReal(epsilon);
        opts.restart_probability = Rf_asReal(restart_probability);
        opts.threads = Rf_asInteger(threads);
        const bool report = !Rf_isNull(progress);
        opts.progress = [report, progress](const npgc::progress_info &info) {
            Rcpp::checkUserInterrupt();
            if (report) {
                Rcpp::Function update(progress);
                update(static_cast<double>(info.replicates_done),
                       static_cast<double>(info.replicates_total));
            }
            return true;
        };
        const auto seed32 = static_cast<std::int32_t>(Rf_asReal(seed));
        const npgc::result result = npgc::scan(x, y, seed32, opts);
        return result_list(result);
    } catch (const npgc::error &e) {
        const double index = e.index >= 0 ? static_cast<double>(e.index) + 1.0 : NA_REAL;
        return error_list(npgc::error_kind_name(e.kind), e.what(), e.series, index, e.mean,
                          e.standard_deviation);
    } catch (const Rcpp::internal::InterruptedException &) {
        ended = outcome::interrupted;
    } catch (const Rcpp::LongjumpException &e) {
        ended = outcome::r_unwind;
        token = e.token;
    } catch (const std::bad_alloc &) {
        return error_list("out_of_memory", "not enough memory for the scan", 0, NA_REAL, NA_REAL,
                          NA_REAL);
    } catch (const std::exception &e) {
        return error_list("internal", e.what(), 0, NA_REAL, NA_REAL, NA_REAL);
    }
    return R_NilValue;
}

SEXP guarded_lines(SEXP lag, SEXP p_value, SEXP statistic, SEXP defined) {
    const R_xlen_t count = XLENGTH(lag);
    SEXP lines = PROTECT(Rf_allocVector(STRSXP, count));
    for (R_xlen_t i = 0; i < count; ++i) {
        npgc::lag_result r{INTEGER(lag)[i], REAL(p_value)[i], REAL(statistic)[i],
                           INTEGER(defined)[i]};
        const std::string line = npgc::result_line(r);
        SET_STRING_ELT(lines, i, Rf_mkCharLenCE(line.data(), static_cast<int>(line.size()),
                                                CE_UTF8));
    }
    UNPROTECT(1);
    return lines;
}

}  // namespace

extern "C" {

// .Call(npgc_r_scan, x, y, seed, replicates, max_lag, epsilon,
// restart_probability, threads, progress): x and y double vectors, seed a
// whole double in the signed 32-bit range, progress NULL or an R function
// of (replicates done, replicates in all). Returns list(error = FALSE, lag,
// p_value, statistic, defined_replicates) or list(error = TRUE, kind,
// message, series, index (1-based or NA), mean, standard_deviation).
SEXP npgc_r_scan(SEXP first, SEXP second, SEXP seed, SEXP replicates, SEXP max_lag,
                 SEXP epsilon, SEXP restart_probability, SEXP threads, SEXP progress) {
    outcome ended = outcome::done;
    SEXP token = R_NilValue;
    SEXP answer = guarded_scan(first, second, seed, replicates, max_lag, epsilon,
                               restart_probability, threads, progress, ended, token);
    if (ended == outcome::interrupted) Rf_onintr();
    if (ended == outcome::r_unwind) Rcpp::internal::resumeJump(token);
    return answer;
}

// .Call(npgc_r_lines, lag, p_value, statistic, defined_replicates): the
// tool's line of each lag (integer, double, double, integer vectors of one
// length).
SEXP npgc_r_lines(SEXP lag, SEXP p_value, SEXP statistic, SEXP defined) {
    return guarded_lines(lag, p_value, statistic, defined);
}

// .Call(npgc_r_seed, seed): a whole, finite double taken modulo 2^32 into the
// signed 32-bit range, as a double (std::fmod is exact).
SEXP npgc_r_seed(SEXP seed) {
    const double two32 = 4294967296.0;
    double s = std::fmod(Rf_asReal(seed), two32);
    if (s < 0) s += two32;
    if (s >= 2147483648.0) s -= two32;
    return Rf_ScalarReal(s);
}

// .Call(npgc_r_constants): the library's version and the ranges of its
// options, as the help pages and the argument checks state them.
SEXP npgc_r_constants() {
    return Rcpp::List::create(
        Rcpp::Named("version") = std::string(npgc::version()),
        Rcpp::Named("replicates_min") = npgc::REPLICATES_MIN,
        Rcpp::Named("replicates_max") = npgc::REPLICATES_MAX,
        Rcpp::Named("max_lag_min") = npgc::MAX_LAG_MIN,
        Rcpp::Named("max_lag_max") = npgc::MAX_LAG_MAX,
        Rcpp::Named("threads_max") = npgc::THREADS_MAX,
        Rcpp::Named("series_length_max") = npgc::SERIES_LENGTH_MAX);
}

static const R_CallMethodDef call_methods[] = {
    {"npgc_r_scan", reinterpret_cast<DL_FUNC>(&npgc_r_scan), 9},
    {"npgc_r_lines", reinterpret_cast<DL_FUNC>(&npgc_r_lines), 4},
    {"npgc_r_seed", reinterpret_cast<DL_FUNC>(&npgc_r_seed), 1},
    {"npgc_r_constants", reinterpret_cast<DL_FUNC>(&npgc_r_constants), 0},
    {nullptr, nullptr, 0},
};

void R_init_npgc(DllInfo *info) {
    R_registerRoutines(info, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
