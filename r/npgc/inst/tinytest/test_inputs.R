# Bad arguments: one error each, naming the argument, and for values that are
# not finite the position (1-based) in the series as given.
x <- sin(1:40) + cos((1:40) / 3)
y <- cos(1:40 * 1.7) + (1:40 %% 5) / 4
with_value <- function(v, at, value) { v[at] <- value; v }
scan_of <- function(...) npgc_test(..., threads = 2, progress = FALSE)

cases <- list(
    # name, call, pattern of the message, class of the condition
    list("matrix x", quote(scan_of(cbind(x, y), y)), "'x' is a matrix", "error"),
    list("data frame y", quote(scan_of(x, data.frame(y = y))), "'y' is a data frame", "error"),
    list("list x", quote(scan_of(as.list(x), y)), "'x' is a list", "error"),
    list("character y", quote(scan_of(x, as.character(y))), "'y' must be a numeric vector.*character", "error"),
    list("factor x", quote(scan_of(factor(x), y)), "'x' must be a numeric vector.*factor", "error"),
    list("dates y", quote(scan_of(x, Sys.Date() + 1:40)), "'y' must be a numeric vector.*class Date", "error"),
    list("ts over other times", quote(scan_of(ts(x, start = 1), ts(y, start = 2))), "ts.intersect", "error"),
    list("NA in x", quote(scan_of(with_value(x, 3, NA), y)), "'x' holds NA at position 3; .*na.omit", "npgc_error_not_finite"),
    list("NaN in y", quote(scan_of(x, with_value(y, 5, NaN))), "'y' holds NaN at position 5", "npgc_error_not_finite"),
    list("Inf in y", quote(scan_of(x, with_value(y, 40, Inf))), "'y' holds Inf at position 40; the test needs finite values", "npgc_error_not_finite"),
    list("-Inf after na.omit", quote(scan_of(with_value(x, 2, NA), with_value(y, 9, -Inf), na.action = na.omit)),
         "'y' holds -Inf at position 9", "npgc_error_not_finite"),
    list("lengths differ", quote(scan_of(x, y[-1])), "", "npgc_error_lengths_differ"),
    list("too short", quote(scan_of(x[1:6], y[1:6])), "", "npgc_error_too_short"),
    list("too short for max_lag", quote(scan_of(x[1:12], y[1:12], max_lag = 11)), "", "npgc_error_too_short"),
    list("too long", quote(scan_of(sin(1:32768), cos(1:32768))), "", "npgc_error_too_long"),
    list("empty", quote(scan_of(numeric(0), numeric(0))), "", "npgc_error_too_short"),
    list("all equal y", quote(scan_of(x, rep(2.5, 40))), "", "npgc_error_all_equal"),
    list("not standardizable x", quote(scan_of(1e200 * x, y)), "", "npgc_error_not_standardizable"),
    list("replicates 0", quote(scan_of(x, y, replicates = 0)), "replicates", "npgc_error_bad_option"),
    list("replicates 32768", quote(scan_of(x, y, replicates = 32768)), "replicates", "npgc_error_bad_option"),
    list("replicates 1.5", quote(scan_of(x, y, replicates = 1.5)), "'replicates' must be a whole number from 1 to 32767", "error"),
    list("replicates 2^40", quote(scan_of(x, y, replicates = 2^40)), "'replicates' must be a whole number", "error"),
    list("replicates text", quote(scan_of(x, y, replicates = "9")), "'replicates' must be a whole number", "error"),
    list("max_lag 0", quote(scan_of(x, y, max_lag = 0)), "max_lag", "npgc_error_bad_option"),
    list("max_lag 64", quote(scan_of(x, y, max_lag = 64)), "max_lag", "npgc_error_bad_option"),
    list("max_lag NA", quote(scan_of(x, y, max_lag = NA)), "'max_lag' must be a whole number from 1 to 63", "error"),
    list("epsilon 0", quote(scan_of(x, y, epsilon = 0)), "epsilon", "npgc_error_bad_option"),
    list("epsilon Inf", quote(scan_of(x, y, epsilon = Inf)), "epsilon", "npgc_error_bad_option"),
    list("epsilon NaN", quote(scan_of(x, y, epsilon = NaN)), "epsilon", "npgc_error_bad_option"),
    list("epsilon two values", quote(scan_of(x, y, epsilon = c(1, 2))), "'epsilon' must be one number", "error"),
    list("restart_probability 0", quote(scan_of(x, y, restart_probability = 0)), "restart_probability", "npgc_error_bad_option"),
    list("restart_probability 1.01", quote(scan_of(x, y, restart_probability = 1.01)), "restart_probability", "npgc_error_bad_option"),
    list("threads -1", quote(npgc_test(x, y, threads = -1, progress = FALSE)), "threads", "npgc_error_bad_option"),
    list("threads 1025", quote(npgc_test(x, y, threads = 1025, progress = FALSE)), "threads", "npgc_error_bad_option"),
    list("seed 1.5", quote(scan_of(x, y, seed = 1.5)), "'seed' must be NULL or one whole number", "error"),
    list("seed NA", quote(scan_of(x, y, seed = NA_real_)), "'seed' must be NULL or one whole number", "error"),
    list("seed Inf", quote(scan_of(x, y, seed = Inf)), "'seed' must be NULL or one whole number", "error"),
    list("seed text", quote(scan_of(x, y, seed = "1")), "'seed' must be NULL or one whole number", "error"),
    list("progress NA", quote(npgc_test(x, y, threads = 2, progress = NA)), "'progress' must be TRUE or FALSE", "error")
)
for (case in cases) {
    expect_error(eval(case[[2L]]), pattern = case[[3L]], class = case[[4L]], info = case[[1L]])
}

# A library error carries its kind and the series at fault; its sentence is
# one line.
e <- tryCatch(scan_of(x, rep(2.5, 40)), error = identity)
expect_identical(e$kind, "all_equal")
expect_identical(e$series, 2L)
expect_false(grepl("\n", conditionMessage(e)))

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
