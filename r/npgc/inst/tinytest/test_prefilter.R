# prefilter = and prefilter_lags =: the VAR prefilter through R, the
# library's numbers (option-sets.txt holds them against the C++ library's;
# here against Python's, for the same series), its columns, headings,
# warning and errors, and npgc_all_pairs under it.
quick <- list(replicates = 19L, max_lag = 2L, threads = 2L, progress = FALSE)
scan <- function(...) do.call(npgc_test, c(list(...), quick))
quiet <- function(expr) suppressWarnings(expr, classes = "npgc_warning")

## A VAR(2) of two series with uniform shocks from a Park-Miller stream
## (exact in doubles), series 2 helping to predict series 1 linearly: the
## very values of Python's test of the prefilter.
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

## The criterion finds the order 2; the statistics are Python's, to the bit.
r <- scan(d$x, d$y, seed = 7, prefilter = "var")
expect_identical(r$statistic, c(-0x1.5b9cfb4d85300p-7, -0x1.d3b38320fa900p-8, NaN, -0x1.1712262f29080p-8,
                                -0x1.9b0d9ad870740p-8))
expect_identical(r$p_value, c(0.9, 1, NaN, 0.95, 0.9))
expect_identical(unique(r$tested_length), 298L)
expect_identical(unique(r$prefilter), "var")
expect_identical(unique(r$prefilter_lags), 2L)
expect_identical(attr(r, "options")[c("prefilter", "prefilter_lags")], list(prefilter = "var", prefilter_lags = 0L))
expect_true(attr(r, "prefilter_condition") >= 1)
## the order given is the order fitted; the same scan by the formula
given <- scan(d$x, d$y, seed = 7, prefilter = "var", prefilter_lags = 2L)
expect_identical(given$statistic, r$statistic)
three <- scan(y ~ x, data = d, seed = 7, prefilter = "var", prefilter_lags = 3)
expect_identical(c(unique(three$prefilter_lags), unique(three$tested_length)), c(3L, 297L))
expect_identical(attr(three, "options")$prefilter_lags, 3L)
## without it, the columns say none and every number is as before
plain <- scan(d$x, d$y, seed = 7)
expect_identical(plain$statistic, scan(d$x, d$y, seed = 7, prefilter = "none", prefilter_lags = 0L)$statistic)
expect_identical(c(unique(plain$prefilter), unique(plain$prefilter_lags)), c("none", "0"))
expect_true(is.nan(attr(plain, "prefilter_condition")))
expect_identical(names(r)[match("conditions", names(r)) + 1:3], c("prefilter", "prefilter_lags", "random_source"))

## The headings name the residuals tested.
expect_true("tested: VAR(2) residuals (lags by BIC), 298 values" %in% capture.output(print(r)))
expect_true("tested: VAR(3) residuals (lags given), 297 values" %in% capture.output(print(three)))
expect_true("tested: VAR(2) residuals (lags by BIC), 298 values" %in% capture.output(print(summary(r))))
expect_false(any(grepl("^tested", capture.output(print(plain)))))
expect_false(any(grepl("^tested", capture.output(print(summary(plain))))))
expect_identical(npgc:::prefilter_heading(rep("var", 3), c(1L, 3L, 2L), 0L), "VAR(1-3) residuals (lags by BIC)")

## Options out of range, each the library's bad_option.
for (case in list(list(prefilter = "VAR", option = "prefilter"), list(prefilter = NA_character_, option = "prefilter"),
                  list(prefilter = "var", prefilter_lags = 64L, option = "prefilter_lags"),
                  list(prefilter_lags = 2L, option = "prefilter_lags"),
                  list(prefilter = "var", prefilter_lags = 1.5, option = "prefilter_lags"))) {
    e <- tryCatch(do.call(scan, c(list(d$x, d$y, seed = 1), case[names(case) != "option"])), error = function(e) e)
    expect_inherits(e, "npgc_error_bad_option", info = case$option)
    expect_identical(e$option, case$option)
}
expect_identical(npgc:::npgc_constants()$ranges$prefilter_lags, c(0, 63))

## A series the past values determine is refused, named; a near-singular
## fit warns with its class and figures.
e <- tryCatch(scan(d$x, 2 * d$x - 1, seed = 1, prefilter = "var", names = c("a", "b")), error = function(e) e)
expect_inherits(e, c("npgc_error_singular_prefilter", "npgc_error"))
expect_true(startsWith(conditionMessage(e), "the VAR prefilter of 'a' and 'b' cannot be fitted: "))
near <- list()
withCallingHandlers(scan(d$x, d$x + 3e-6 * sin(seq_along(d$x) * 1.7), seed = 1, prefilter = "var",
                         prefilter_lags = 1L, names = c("a", "b")),
                    warning = function(w) {
                        if (inherits(w, "npgc_warning_near_singular_prefilter")) near[[length(near) + 1L]] <<- w
                        invokeRestart("muffleWarning")
                    })
expect_identical(length(near), 1L)
expect_inherits(near[[1L]], c("npgc_warning_near_singular_prefilter", "npgc_warning", "warning"))
expect_identical(near[[1L]]$prefilter_lags, 1L)
expect_true(near[[1L]]$condition > 1e10)
expect_true(startsWith(conditionMessage(near[[1L]]), "the VAR(1) prefilter of a and b is near singular"))
expect_true(grepl("give fewer prefilter_lags$", conditionMessage(near[[1L]])))
## a NaN is found where it is, before the fit
e <- tryCatch(scan(d$x, replace(d$y, 41, NaN), seed = 1, prefilter = "var"), error = function(e) e)
expect_identical(c(e$kind, e$series, e$index), c("not_finite", "2", "41"))

## npgc_all_pairs: each pair's rows are npgc_test's under the prefilter, its
## order its own; an error names the pair.
table <- data.frame(a = d$x, b = d$y, c = sin(seq_len(300L) * 0.3) + cos(seq_len(300L) * 1.1))
study <- quiet(do.call(npgc_all_pairs, c(list(table, seed = 1, prefilter = "var"), quick)))
pairs <- list(c("a", "b"), c("a", "c"), c("b", "c"))
for (k in seq_along(pairs)) {
    rows <- study$first == pairs[[k]][1L] & study$second == pairs[[k]][2L]
    single <- quiet(scan(table[[pairs[[k]][1L]]], table[[pairs[[k]][2L]]], seed = k, prefilter = "var",
                         names = pairs[[k]]))
    expect_identical(study$statistic[rows], single$statistic, info = k)
    expect_identical(study$p_value[rows], single$p_value, info = k)
    expect_identical(study$prefilter_lags[rows], single$prefilter_lags, info = k)
}
expect_true(any(capture.output(print(summary(study))) == "every pair tested: VAR(2) residuals (lags by BIC)"))
e <- tryCatch(quiet(do.call(npgc_all_pairs, c(list(data.frame(a = d$x, b = 2 * d$x + 1, c = d$y), seed = 1,
                                                   prefilter = "var"), quick))),
              error = function(e) e)
expect_inherits(e, "npgc_error_singular_prefilter")
expect_identical(e$pair, 1L)
expect_true(startsWith(conditionMessage(e), "columns 'a' (x) and 'b' (y): the VAR prefilter of 'a' and 'b' cannot be fitted"))
