# Conditioning series: condition = of npgc_test (the formula's bar, a
# vector, a matrix, a data frame), condition_lags =, and npgc_all_pairs'
# condition =, held against the statistic's own properties and against
# unconditioned scans, to the bit.
quick <- list(replicates = 19L, max_lag = 3L, threads = 2L, progress = FALSE)
scan <- function(...) do.call(npgc_test, c(list(...), quick))
quiet <- function(...) suppressWarnings(scan(...), classes = "npgc_warning")

set.seed(11)
n <- 150
z <- rnorm(n)
d <- data.frame(x = c(0, 0.6 * z[-n]) + 0.5 * rnorm(n), y = c(0, 0, 0.6 * z[1:(n - 2)]) + 0.5 * rnorm(n),
                w = rnorm(n), mkt = z)

## A condition equal to the target, its lags the lag's own, changes nothing;
## one equal to the source makes every defined statistic 0.
plain <- scan(d$x, d$y, seed = 5)
given_y <- quiet(d$x, d$y, seed = 5, condition = d$y)
given_x <- quiet(d$x, d$y, seed = 5, condition = d$x)
negative <- plain$lag < 0
positive <- plain$lag > 0
expect_identical(given_y$statistic[negative], plain$statistic[negative])
expect_identical(given_y$p_value[negative], plain$p_value[negative])
expect_identical(given_x$statistic[positive], plain$statistic[positive])
expect_identical(given_x$p_value[positive], plain$p_value[positive])
defined <- negative & !is.nan(given_x$statistic)
expect_true(any(defined))
expect_identical(given_x$statistic[defined], rep(0, sum(defined)))

## Every form of condition is the same scan; the order of the conditions
## changes no bit.
by_formula <- scan(y ~ x | mkt + w, data = d, seed = 5, condition_lags = 2)
by_frame <- scan(d$x, d$y, seed = 5, condition = d[c("mkt", "w")], condition_lags = 2)
by_matrix <- scan(d$x, d$y, seed = 5, condition = cbind(d$mkt, d$w), condition_lags = 2)
by_list <- scan(d$x, d$y, seed = 5, condition = list(mkt = d$mkt, w = d$w), condition_lags = 2)
reversed <- scan(d$x, d$y, seed = 5, condition = d[c("w", "mkt")], condition_lags = 2)
for (r in list(by_frame, by_matrix, by_list, reversed)) {
    expect_identical(r$p_value, by_formula$p_value)
    expect_identical(r$statistic, by_formula$statistic)
}
expect_identical(unique(by_formula$conditions), "mkt+w")
expect_identical(unique(by_matrix$conditions), "z1+z2")
expect_identical(unique(reversed$conditions), "w+mkt")
expect_identical(attr(by_formula, "conditions"), c("mkt", "w"))
expect_identical(attr(by_formula, "options")$condition_lags, 2L)
## A vector is named as written (through do.call, which gives its values, "z").
written <- npgc_test(d$x, d$y, seed = 5, condition = d$mkt, replicates = 19L, max_lag = 3L, threads = 2L,
                     progress = FALSE)
expect_identical(unique(written$conditions), "d$mkt")
expect_identical(unique(scan(d$x, d$y, seed = 5, condition = d$mkt)$conditions), "z")
expect_identical(unique(plain$conditions), "")
expect_identical(attr(plain, "conditions"), character())
## The column sits after null; the formula's series are named as before.
expect_identical(match("conditions", names(plain)), match("null", names(plain)) + 1L)
expect_identical(unique(by_formula$direction[by_formula$lag < 0]), "x -> y")
expect_false(identical(by_formula$statistic, scan(y ~ x, data = d, seed = 5)$statistic))
printed <- capture.output(print(by_formula))
expect_true(any(printed == "given: mkt, w; condition lags: 2"))
expect_true(any(capture.output(print(written)) == "given: d$mkt; condition lags: the lag's"))
expect_true(any(capture.output(print(summary(by_formula))) == "given: mkt, w; condition lags: 2"))
expect_false(any(grepl("^given", capture.output(print(summary(plain))))))

## Errors name the condition; na.omit drops a row missing in any series.
gappy <- d
gappy$mkt[7] <- NA
e <- tryCatch(scan(y ~ x | w + mkt, data = gappy, seed = 1), error = function(e) e)
expect_inherits(e, c("npgc_error_not_finite", "npgc_error"))
expect_identical(c(e$condition, e$series, e$index), c(2L, 0L, 7L))
expect_true(startsWith(conditionMessage(e), "condition 'mkt' is missing (NA) at position 7; "))
expect_true(grepl("na.action = na.omit", conditionMessage(e), fixed = TRUE))
omitted <- scan(y ~ x | mkt, data = gappy, seed = 1, na.action = na.omit)
kept <- !is.na(gappy$mkt)
alone <- scan(gappy$x[kept], gappy$y[kept], seed = 1, condition = gappy$mkt[kept])
expect_identical(omitted$p_value, alone$p_value)
expect_identical(attr(omitted, "n"), as.integer(n - 1))
errors <- list(
    list(list(condition = rep(1, n)), "npgc_error_all_equal", "condition 'z'"),
    list(list(condition = list(a = d$mkt, b = d$w[-1])), "npgc_error_lengths_differ", "condition 'b'"),
    list(list(condition_lags = 2L), "npgc_error_bad_option", "'condition_lags'"),
    list(list(condition = d$mkt, condition_lags = 64L), "npgc_error_bad_option", "'condition_lags'"),
    list(list(condition = as.data.frame(matrix(rnorm(17 * n), n))), "npgc_error_bad_option", "'conditions'")
)
for (case in errors) {
    e <- tryCatch(do.call(scan, c(list(d$x, d$y, seed = 1), case[[1L]])), error = function(e) e)
    expect_inherits(e, c(case[[2L]], "npgc_error"), info = case[[3L]])
    expect_true(grepl(case[[3L]], conditionMessage(e), fixed = TRUE), info = conditionMessage(e))
}
expect_error(scan(d$x, d$y, seed = 1, condition = "mkt"), "'z' must be a numeric vector")
expect_error(scan(y ~ x | mkt, data = d, seed = 1, condition = d$w), "after its bar")
expect_error(scan(y ~ x + w | mkt, data = d, seed = 1), "names 1 on the left and 2 on the right")

## Too many conditions for the close pairs: the library's notice.
many <- tryCatch(npgc_test(d$x[1:80], d$y[1:80], seed = 7, replicates = 19L, max_lag = 3L, epsilon = 0.5,
                           condition = as.data.frame(matrix(rnorm(480), 80)), threads = 2L, progress = FALSE),
                 warning = function(w) w)
expect_inherits(many, c("npgc_warning_sparse_conditions", "npgc_warning"))
expect_identical(many$conditions, 6L)
expect_identical(many$condition_names, paste0("V", 1:6))
expect_true(grepl("(condition_lags = 1)", conditionMessage(many), fixed = TRUE))

## npgc_all_pairs: the columns of condition condition every pair and are
## not paired.
all_quick <- list(replicates = 19L, max_lag = 3L, threads = 2L, progress = FALSE)
study <- suppressWarnings(do.call(npgc_all_pairs, c(list(d, condition = "mkt", seed = 20, condition_lags = 2L),
                                                   all_quick)), classes = "npgc_warning")
expect_identical(attr(study, "columns"), c("x", "y", "w"))
expect_identical(attr(study, "conditions"), "mkt")
expect_identical(unique(study$conditions), "mkt")
expect_true(any(capture.output(print(summary(study))) == "every pair given: mkt; condition lags: 2"))
pairs <- list(c("x", "y"), c("x", "w"), c("y", "w"))
for (k in seq_along(pairs)) {
    p <- pairs[[k]]
    rows <- study$first == p[1L] & study$second == p[2L]
    alone <- scan(d[[p[1L]]], d[[p[2L]]], seed = 20 + k - 1, condition = d["mkt"], condition_lags = 2L)
    expect_identical(study$p_value[rows], alone$p_value, info = paste(p, collapse = " "))
}
by_number <- suppressWarnings(do.call(npgc_all_pairs, c(list(d, condition = 4L, seed = 20, condition_lags = 2L),
                                                       all_quick)), classes = "npgc_warning")
expect_identical(by_number$p_value, study$p_value)
e <- tryCatch(do.call(npgc_all_pairs, c(list(gappy, columns = c("x", "y"), condition = "mkt", seed = 1),
                                        all_quick)), error = function(e) e)
expect_inherits(e, c("npgc_error_not_finite", "npgc_error"))
expect_identical(c(e$condition, e$index, e$pair), c(1L, 7L, 1L))
expect_true(startsWith(conditionMessage(e), "columns 'x' (x) and 'y' (y): condition 'mkt' is missing (NA) at row 7; "))
dropped <- suppressWarnings(do.call(npgc_all_pairs, c(list(gappy, columns = c("x", "y"), condition = "mkt",
                                                           seed = 1, na.action = na.omit), all_quick)),
                            classes = "npgc_warning")
expect_identical(dropped$p_value[dropped$lag != 0] >= 0, rep(TRUE, 6L))
expect_identical(vapply(attr(dropped, "notices"), function(n) n$kind, "")[1L], "rows_dropped")
expect_error(npgc_all_pairs(d, condition = "oil"), "'condition': 'data' has no column 'oil'")
expect_error(npgc_all_pairs(d, columns = c("x", "mkt"), condition = "mkt"), "besides those of 'condition'")
expect_error(npgc_all_pairs(transform(d, mkt = as.character(mkt)), condition = "mkt"), "does not hold numbers")
