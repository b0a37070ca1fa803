# random_source =: the wide source through R gives the library's numbers
# (here against Python's, for the same series), is recorded in the column
# random_source and the options, reaches every pair of npgc_all_pairs, and
# a bad value is one clear error.
quick <- list(replicates = 19L, max_lag = 2L, threads = 2L, progress = FALSE)
scan <- function(...) do.call(npgc_test, c(list(...), quick))

## The VAR(2) of test_prefilter.R: uniform shocks from a Park-Miller stream,
## exact in doubles, the very values of Python's run.
var2 <- function(n, seed) {
    s <- seed
    x <- numeric(n + 100L)
    y <- numeric(n + 100L)
    for (t in 3:(n + 100L)) {
        s <- (s * 16807) %% 2147483647
        u <- s / 2147483647 - 0.5
        s <- (s * 16807) %% 2147483647
        e <- s / 2147483647 - 0.5
        x[t] <- 0.4 * x[t - 1L] + 0.3 * y[t - 1L] - 0.3 * x[t - 2L] + u
        y[t] <- 0.35 * y[t - 1L] - 0.25 * y[t - 2L] + e
    }
    list(x = x[-(1:100)], y = y[-(1:100)])
}
d <- var2(300L, 12345)
expect_identical(d$x[300L], -0x1.15198e05c1c77p-3)

## The observed statistics do not depend on the source; the p-values are
## each source's own, as Python's npgc.scan gives them.
statistics <- c(-0x1.7bae3fbff7000p-11, 0x1.d94dd39136800p-10, NaN, 0x1.62112dddb57c0p-7, -0x1.514f5f427e200p-10)
wide <- scan(d$x, d$y, seed = 7, random_source = "wide")
lcg15 <- scan(d$x, d$y, seed = 7)
expect_identical(wide$statistic, statistics)
expect_identical(lcg15$statistic, statistics)
expect_identical(wide$p_value, c(0.55, 0.3, NaN, 0.05, 0.65))
expect_identical(lcg15$p_value, c(0.65, 0.3, NaN, 0.05, 0.45))
expect_identical(unique(wide$random_source), "wide")
expect_identical(unique(lcg15$random_source), "lcg15")
expect_identical(attr(wide, "options")$random_source, "wide")
expect_identical(attr(lcg15, "options")$random_source, "lcg15")
expect_identical(names(wide)[match("prefilter_lags", names(wide)) + 1L], "random_source")
expect_identical(scan(d$x, d$y, seed = 7, random_source = "lcg15")$p_value, lcg15$p_value)

## The printed heading names a source that is not the default.
expect_true(any(grepl("random_source = wide", capture.output(print(wide)), fixed = TRUE)))
expect_false(any(grepl("random_source", capture.output(print(lcg15)), fixed = TRUE)))

## The sequential rule draws from the wide source as Python's scan does.
stopped <- npgc_test(d$x, d$y, seed = 7, replicates = 199L, max_lag = 2L, stop_after = 3L,
                     random_source = "wide", threads = 2L, progress = FALSE)
expect_identical(stopped$p_value, c(0.5, 0.13636363636363635, NaN, 0.015957446808510637, 0.5))
expect_identical(stopped$replicates_used, c(6L, 22L, 0L, 188L, 6L))

## The formula method passes it on.
frame <- data.frame(x = d$x, y = d$y)
expect_identical(npgc_test(y ~ x, frame, seed = 7, replicates = 19L, max_lag = 2L, threads = 2L,
                           progress = FALSE, random_source = "wide")$p_value,
                 npgc_test(frame$x, frame$y, seed = 7, replicates = 19L, max_lag = 2L, threads = 2L,
                           progress = FALSE, random_source = "wide")$p_value)

## Every pair of a study draws from it: Python's npgc.all_pairs, row for row.
table <- data.frame(a = d$x, b = d$y, c = rev(d$x))
study <- suppressWarnings(npgc_all_pairs(table, seed = 3, replicates = 19L, max_lag = 1L, threads = 2L,
                                         progress = FALSE, random_source = "wide"),
                          classes = "npgc_warning")
expect_identical(study$seed, rep(c(3, 4, 5), each = 3L))
expect_identical(study$p_value, c(0.45, NaN, 0.05, 0.75, NaN, 0.55, 0.95, NaN, 0.1))
expect_identical(study$p_adjusted, c(0x1.a666666666667p-1, NaN, 0x1.3333333333334p-2, 0x1.cccccccccccccp-1, NaN,
                                     0x1.a666666666667p-1, 0x1.e666666666666p-1, NaN, 0x1.3333333333334p-2))
expect_identical(unique(study$random_source), "wide")
expect_identical(attr(study, "options")$random_source, "wide")

## One clear error for a source that is not one.
bad <- tryCatch(scan(d$x, d$y, seed = 7, random_source = "xoshiro"), error = function(e) e)
expect_inherits(bad, "npgc_error")
expect_true(grepl("random_source", conditionMessage(bad), fixed = TRUE))
expect_true(grepl("lcg15 or wide", conditionMessage(bad), fixed = TRUE))
bad <- tryCatch(scan(d$x, d$y, seed = 7, random_source = 1), error = function(e) e)
expect_true(grepl("random_source", conditionMessage(bad), fixed = TRUE))
