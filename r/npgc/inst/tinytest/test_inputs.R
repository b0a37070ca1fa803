# Bad arguments: one error each, naming the argument, and for values that are
# not finite the position (1-based) in the series as given. The library's
# errors are its sentences for R's subjects, with their fields in the
# condition.
x <- sin(1:40) + cos((1:40) / 3)
y <- cos(1:40 * 1.7) + (1:40 %% 5) / 4
with_value <- function(v, at, value) { v[at] <- value; v }
# (the series are named x and y whatever the expressions; names from the
# expressions are tested in test_names.R)
scan_of <- function(...) npgc_test(..., names = c("x", "y"), threads = 2, progress = FALSE)

cases <- list(
    # name, call, pattern of the message, class of the condition
    list("matrix x", quote(scan_of(cbind(x, y), y)), "'x' is a matrix", "error"),
    list("data frame y", quote(scan_of(x, data.frame(y = y))), "'y' is a data frame", "error"),
    list("list x", quote(scan_of(as.list(x), y)), "'x' is a list", "error"),
    list("character y", quote(scan_of(x, as.character(y))), "'y' must be a numeric vector.*character", "error"),
    list("factor x", quote(scan_of(factor(x), y)), "'x' must be a numeric vector.*factor", "error"),
    list("dates y", quote(scan_of(x, Sys.Date() + 1:40)), "'y' must be a numeric vector.*class Date", "error"),
    list("logical x", quote(scan_of(x > 0, y)), "'x' must be a numeric vector or a time series, not logical", "error"),
    list("logical NA y", quote(scan_of(x, rep(NA, 40))), "'y' must be a numeric vector or a time series, not logical", "error"),
    list("logical ts x", quote(scan_of(ts(x > 0), y)), "'x' must be a numeric vector or a time series, not logical", "error"),
    list("ts over other times", quote(scan_of(ts(x, start = 1), ts(y, start = 2))), "ts.intersect", "error"),
    list("NA in x", quote(scan_of(with_value(x, 3, NA), y)),
         "^'x' is missing \\(NA\\) at position 3; na.action = na.omit drops every position where either series is NA or NaN from both$", "npgc_error_not_finite"),
    list("NaN in y", quote(scan_of(x, with_value(y, 5, NaN))),
         "^'y' holds NaN at position 5; every value must be a finite number; na.action = na.omit drops", "npgc_error_not_finite"),
    list("Inf in y", quote(scan_of(x, with_value(y, 40, Inf))), "^'y' holds Inf at position 40; every value must be a finite number$", "npgc_error_not_finite"),
    list("NA in integers", quote(scan_of(with_value(1:40 %% 7L, 8, NA), y)), "^'x' is missing \\(NA\\) at position 8; ", "npgc_error_not_finite"),
    list("-Inf after na.omit", quote(scan_of(with_value(x, 2, NA), with_value(y, 9, -Inf), na.action = na.omit)),
         "^'y' holds -Inf at position 9; every value must be a finite number$", "npgc_error_not_finite"),
    list("lengths differ", quote(scan_of(x, y[-1])), "^'x' and 'y' differ in length \\(40 values and 39 values\\)$", "npgc_error_lengths_differ"),
    list("too short", quote(scan_of(x[1:6], y[1:6])), "^the series hold 6 values; at least 7 are needed$", "npgc_error_too_short"),
    list("too short for max_lag", quote(scan_of(x[1:12], y[1:12], max_lag = 11)), "at least 13 are needed", "npgc_error_too_short"),
    list("too long", quote(scan_of(sin(1:32768), cos(1:32768))), "^the series hold 32768 values; at most 32767 can be tested with 'random_source' lcg15 \\(the default\\); 'random_source' wide takes up to 1048576$", "npgc_error_too_long"),
    list("empty", quote(scan_of(numeric(0), numeric(0))), "", "npgc_error_too_short"),
    list("all equal y", quote(scan_of(x, rep(2.5, 40))), "^the values of 'y' are all equal; there is nothing to test$", "npgc_error_all_equal"),
    list("not standardizable x", quote(scan_of(1e200 * x, y)), "^the values of 'x' cannot be standardized exactly", "npgc_error_not_standardizable"),
    list("replicates 0", quote(scan_of(x, y, replicates = 0)), "^'replicates' must be from 1 to 32767 \\(it is 0\\)$", "npgc_error_bad_option"),
    list("replicates 32768", quote(scan_of(x, y, replicates = 32768)), "\\(it is 32768\\)$", "npgc_error_bad_option"),
    list("replicates 1.5", quote(scan_of(x, y, replicates = 1.5)), "^'replicates' must be from 1 to 32767 \\(it is 1.5\\)$", "npgc_error_bad_option"),
    list("replicates 2^40", quote(scan_of(x, y, replicates = 2^40)), "\\(it is 1099511627776\\)$", "npgc_error_bad_option"),
    list("replicates text", quote(scan_of(x, y, replicates = "9")), "\\(it is \"9\"\\)$", "npgc_error_bad_option"),
    list("replicates TRUE", quote(scan_of(x, y, replicates = TRUE)), "\\(it is TRUE\\)$", "npgc_error_bad_option"),
    list("replicates factor", quote(scan_of(x, y, replicates = factor(9))), "\\(it is an object of class factor\\)$", "npgc_error_bad_option"),
    list("max_lag 0", quote(scan_of(x, y, max_lag = 0)), "^'max_lag' must be from 1 to 63 \\(it is 0\\)$", "npgc_error_bad_option"),
    list("max_lag 64", quote(scan_of(x, y, max_lag = 64)), "max_lag", "npgc_error_bad_option"),
    list("max_lag NA", quote(scan_of(x, y, max_lag = NA)), "^'max_lag' must be from 1 to 63 \\(it is NA\\)$", "npgc_error_bad_option"),
    list("max_lag NA integer", quote(scan_of(x, y, max_lag = NA_integer_)), "\\(it is NA\\)$", "npgc_error_bad_option"),
    list("max_lag NULL", quote(scan_of(x, y, max_lag = NULL)), "\\(it is NULL\\)$", "npgc_error_bad_option"),
    list("epsilon 0", quote(scan_of(x, y, epsilon = 0)), "^'epsilon' must be a finite number above 0 \\(it is 0\\)$", "npgc_error_bad_option"),
    list("epsilon Inf", quote(scan_of(x, y, epsilon = Inf)), "epsilon", "npgc_error_bad_option"),
    list("epsilon NaN", quote(scan_of(x, y, epsilon = NaN)), "epsilon", "npgc_error_bad_option"),
    list("epsilon two values", quote(scan_of(x, y, epsilon = c(1, 2))), "\\(it is a vector of 2 values\\)$", "npgc_error_bad_option"),
    list("epsilon text", quote(scan_of(x, y, epsilon = "1")), "^'epsilon' must be a finite number above 0 \\(it is \"1\"\\)$", "npgc_error_bad_option"),
    list("restart_probability 0", quote(scan_of(x, y, restart_probability = 0)), "^'restart_probability' must be above 0 and at most 1 \\(it is 0\\)$", "npgc_error_bad_option"),
    list("restart_probability 1.01", quote(scan_of(x, y, restart_probability = 1.01)), "restart_probability", "npgc_error_bad_option"),
    list("threads -1", quote(npgc_test(x, y, threads = -1, progress = FALSE)), "^'threads' must be 0 \\(automatic\\) or from 1 to 1024 \\(it is -1\\)$", "npgc_error_bad_option"),
    list("threads 1025", quote(npgc_test(x, y, threads = 1025, progress = FALSE)), "threads", "npgc_error_bad_option"),
    list("transform unknown", quote(scan_of(x, y, transform = "logdiff")), "^'transform' must be none, diff or log-diff \\(it is logdiff\\)$", "npgc_error_bad_option"),
    list("transform number", quote(scan_of(x, y, transform = 1)), "^'transform' must be none, diff or log-diff \\(it is 1\\)$", "npgc_error_bad_option"),
    list("transform NA", quote(scan_of(x, y, transform = NA_character_)), "\\(it is NA\\)$", "npgc_error_bad_option"),
    list("log-diff of a value at most 0", quote(scan_of(exp(x), with_value(exp(y), 12, 0), transform = "log-diff")),
         "^'y' holds 0 at position 12; log-diff needs every value above 0$", "npgc_error_not_positive"),
    list("log-diff after na.omit", quote(scan_of(with_value(exp(x), 3, NA), with_value(exp(y), 20, -1), transform = "log-diff", na.action = na.omit)),
         "^'y' holds -1 at position 20; ", "npgc_error_not_positive"),
    list("diff all equal", quote(scan_of(1:40, y, transform = "diff")), "^the differences of 'x' are all equal", "npgc_error_all_equal"),
    list("diff too short", quote(scan_of(x[1:7], y[1:7], transform = "diff")), "^the series hold 7 values; at least 8 are needed \\(the differences are one value shorter\\)$", "npgc_error_too_short"),
    list("stop_after -1", quote(scan_of(x, y, stop_after = -1)), "^'stop_after' must be from 0 \\(off\\) to replicates", "npgc_error_bad_option"),
    list("stop_after above replicates", quote(scan_of(x, y, replicates = 20, stop_after = 21)), "\\(it is 21\\)$", "npgc_error_bad_option"),
    list("stop_after 1.5", quote(scan_of(x, y, stop_after = 1.5)), "\\(it is 1.5\\)$", "npgc_error_bad_option"),
    # options are checked before the series, as the library checks them
    list("options before lengths", quote(scan_of(x, y[-1], replicates = 0)), "replicates", "npgc_error_bad_option"),
    list("progress text", quote(npgc_test(x, y, threads = 2, progress = "yes")), "'progress' must be TRUE, FALSE or NA", "error"),
    list("progress two values", quote(npgc_test(x, y, threads = 2, progress = c(TRUE, FALSE))), "'progress' must be TRUE, FALSE or NA", "error")
)
for (case in cases) {
    expect_error(eval(case[[2L]]), pattern = case[[3L]], class = case[[4L]], info = case[[1L]])
}

# A library error carries its fields: the kind, the series at fault, the
# position (1-based, in the series as given, before na.omit dropped any), the
# option and its value and range, the figures; its sentence is one line.
fields_of <- function(call) tryCatch(call, error = function(e) e)
field_cases <- list(
    list(quote(scan_of(x, rep(2.5, 40))), list(kind = "all_equal", series = 2L, index = NA_integer_)),
    list(quote(scan_of(with_value(x, 2, NA), with_value(y, 9, -Inf), na.action = na.omit)),
         list(kind = "not_finite", series = 2L, index = 9L, offending = -Inf)),
    list(quote(scan_of(x, with_value(y, 7, Inf))), list(kind = "not_finite", series = 2L, index = 7L, offending = Inf)),
    list(quote(scan_of(x, y, replicates = 0)),
         list(kind = "bad_option", series = 0L, option = "replicates", value = "0", range = "from 1 to 32767")),
    list(quote(scan_of(x, y, seed = 2^53 + 2)),
         list(kind = "bad_option", option = "seed", value = "9007199254740994")),
    list(quote(scan_of(x, y[1:30])), list(kind = "lengths_differ", length = 40, limit = 30)),
    list(quote(scan_of(x[1:5], y[1:5])), list(kind = "too_short", length = 5, limit = 7)),
    list(quote(scan_of(sin(1:40000), cos(1:40000))), list(kind = "too_long", length = 40000, limit = 32767))
)
for (case in field_cases) {
    e <- fields_of(eval(case[[1L]]))
    info <- deparse1(case[[1L]])
    expect_inherits(e, "npgc_error", info = info)
    for (field in names(case[[2L]]))
        expect_identical(e[[field]], case[[2L]][[field]], info = paste(info, field))
    expect_false(grepl("\n", conditionMessage(e)), info = info)
}
e <- fields_of(scan_of(1e200 * x, y))
expect_true(is.finite(e$mean) && is.finite(e$standard_deviation) && e$standard_deviation > 1e199)
expect_true(is.na(e$pair))

# Series too long are refused from their lengths before any copy or
# conversion: these integer sequences (R holds them without their values)
# would need 17 GB as doubles. Unequal lengths are named first, as the
# library checks them.
huge <- seq_len(.Machine$integer.max)
long_cases <- list(
    list(quote(scan_of(huge, huge)), "npgc_error_too_long",
         "^the series hold 2147483647 values; at most 32767 can be tested with 'random_source' lcg15 \\(the default\\); 'random_source' wide takes up to 1048576$"),
    list(quote(scan_of(huge, 1:40)), "npgc_error_lengths_differ",
         "^'x' and 'y' differ in length \\(2147483647 values and 40 values\\)$"),
    list(quote(scan_of(1:40, huge)), "npgc_error_lengths_differ", "\\(40 values and 2147483647 values\\)$"),
    list(quote(scan_of(1:3, huge)), "npgc_error_lengths_differ", "\\(3 values and 2147483647 values\\)$"),
    list(quote(scan_of(huge, huge, max_lag = 0)), "npgc_error_bad_option", "max_lag"),
    # the same errors for doubles, read in place
    list(quote(scan_of(sin(1:32768), cos(1:40))), "npgc_error_lengths_differ", "\\(32768 values and 40 values\\)$"),
    list(quote(scan_of(sin(1:40), cos(1:32768))), "npgc_error_lengths_differ", "\\(40 values and 32768 values\\)$")
)
for (case in long_cases)
    expect_error(eval(case[[1L]]), class = case[[2L]], pattern = case[[3L]], info = deparse1(case[[1L]]))
# with na.omit the series may shrink below the limit: they are checked after
# dropping
long <- with_value(sin(1:32800), 1:40, NA)
expect_identical(attr(scan_of(long, cos(1:32800), na.action = na.omit, seed = 1, replicates = 1), "n"), 32760L)
expect_error(scan_of(with_value(sin(1:32800), 1:10, NA), cos(1:32800), na.action = na.omit),
             class = "npgc_error_too_long", pattern = "^the series hold 32790 values")

# What as.numeric takes without loss gives the numbers of the doubles.
reference <- format_lines(scan_of(x, y, seed = 5))
accepted <- list(
    integers = list(as.integer(round(10 * x)), as.integer(round(10 * y)), round(10 * x), round(10 * y)),
    ts = list(ts(x, start = 1990), ts(y, start = 1990), x, y),
    ts_and_vector = list(ts(x, frequency = 4), y, x, y)
)
for (name in names(accepted)) {
    a <- accepted[[name]]
    expect_identical(format_lines(scan_of(a[[1L]], a[[2L]], seed = 5)),
                     format_lines(scan_of(a[[3L]], a[[4L]], seed = 5)), info = name)
}
expect_identical(format_lines(scan_of(ts(x, start = 1990), ts(y, start = 1990), seed = 5)), reference)
