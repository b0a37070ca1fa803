# null =: the option through npgc_test (both methods) and npgc_all_pairs,
# what a result records of it, and the two warnings of the null.
quick <- list(replicates = 9L, max_lag = 1L, threads = 2L, progress = FALSE)
scan <- function(...) do.call(npgc_test, c(list(...), quick))
quiet <- function(...) suppressWarnings(scan(...), classes = "npgc_warning")

## Two AR(a) series whose uniform shocks are correlated rho at the same time
## (two Park-Miller streams), neither causing the other: the pair of the
## command line's and Python's tests.
comoving <- function(a, rho, n) {
    s <- 12345; r <- 987654321; x <- 0; y <- 0
    xs <- ys <- numeric(n)
    other <- sqrt(1 - rho * rho)
    for (i in seq_len(n)) {
        s <- (s * 16807) %% 2147483647
        r <- (r * 16807) %% 2147483647
        u <- 2 * s / 2147483647 - 1
        e <- 2 * r / 2147483647 - 1
        x <- a * x + u
        y <- a * y + rho * u + other * e
        xs[i] <- x
        ys[i] <- y
    }
    list(x = xs, y = ys)
}
persistent <- comoving(0.95, 0.8, 400)
calm <- comoving(0, 0, 400)
## The classes and messages of npgc's warnings of a call.
warned <- function(expr) {
    caught <- list()
    withCallingHandlers(expr, npgc_warning = function(w) {
        caught[[length(caught) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    caught
}
of_class <- function(caught, class) Filter(function(w) inherits(w, class), caught)

# Every result records the null: the column before lag, the options, the
# printed heading and the summary's settings.
for (null in c("source", "residual")) {
    r <- quiet(egg, chicken, seed = 3, null = null)
    expect_identical(unique(r$null), null, info = null)
    expect_identical(names(r)[12L], "null")
    expect_identical(attr(r, "options")$null, null)
    expect_true(any(grepl(sprintf("null = %s$", null), capture.output(print(r)))), info = null)
    expect_identical(summary(r)$settings$null, null)
    formula <- suppressWarnings(npgc_test(chicken ~ egg, data = data.frame(egg = egg, chicken = chicken),
                                          seed = 3, replicates = 9L, max_lag = 1L, threads = 2L,
                                          progress = FALSE, null = null),
                                classes = "npgc_warning")
    expect_identical(formula$p_value, r$p_value, info = null)
    expect_identical(unique(formula$null), null)
    pairs <- suppressWarnings(do.call(npgc_all_pairs, c(list(data.frame(a = egg, b = chicken, c = rev(egg)),
                                                             seed = 3, null = null), quick)),
                              classes = "npgc_warning")
    expect_identical(unique(pairs$null), null, info = null)
    expect_identical(names(pairs)[12L], "null")
}
# The default is source, and giving it changes no bit.
expect_identical(quiet(egg, chicken, seed = 3)$p_value, quiet(egg, chicken, seed = 3, null = "source")$p_value)
expect_identical(npgc:::npgc_constants()$defaults$null, "source")
expect_identical(eval(formals(npgc:::npgc_test.default)$null), "source")

# A null other than source or residual: the library's bad_option error.
for (bad in list("Residual", "", NA_character_, 1, c("source", "residual"), TRUE)) {
    e <- tryCatch(scan(egg, chicken, seed = 1, null = bad), npgc_error_bad_option = function(e) e)
    expect_inherits(e, "npgc_error_bad_option", info = format(bad))
    expect_identical(e$option, "null")
}
e <- tryCatch(scan(egg, chicken, seed = 1, null = "Residual"), error = function(e) e)
expect_identical(conditionMessage(e), "'null' must be source or residual (it is Residual)")

# The figures: each series' lag-1 autocorrelation and their same-time
# correlation, of the series as tested, whatever the null.
r <- quiet(persistent$x, persistent$y, seed = 5)
expect_identical(names(attr(r, "autocorrelation")), c("x", "y"))
expect_true(all(attr(r, "autocorrelation") > 0.9) && attr(r, "correlation") > 0.7)
expect_identical(attr(r, "tested_length"), 400L)
expect_identical(attr(quiet(persistent$x, persistent$y, seed = 5, null = "residual"), "correlation"),
                 attr(r, "correlation"))

# Persistent series that move together: one warning under the default null,
# the library's notice, worded with R's names and the figures to two
# decimals, carrying the result's figures; none under the residual null or
# for a pair the library's rule does not flag.
said <- of_class(warned(scan(persistent$x, persistent$y, seed = 5, names = c("rate A", "rate B"))),
                 "npgc_warning_comovement")
expect_identical(length(said), 1L)
expect_inherits(said[[1L]], c("npgc_warning_persistent_comovement", "npgc_warning"))
figures <- attr(r, "autocorrelation")
expect_identical(conditionMessage(said[[1L]]),
                 sprintf("rate A and rate B are persistent and move together at the same time (autocorrelations %.2f and %.2f, same-time correlation %.2f); the default null may find causality that is not there: give null = \"residual\"",
                         figures[[1L]], figures[[2L]], attr(r, "correlation")))
expect_identical(c(said[[1L]]$autocorrelation_first, said[[1L]]$autocorrelation_second, said[[1L]]$correlation),
                 c(figures[[1L]], figures[[2L]], attr(r, "correlation")))
expect_identical(said[[1L]]$tested_length, 400L)
expect_identical(c(said[[1L]]$first, said[[1L]]$second), c("rate A", "rate B"))
expect_identical(length(of_class(warned(scan(persistent$x, persistent$y, seed = 5, null = "residual")),
                                 "npgc_warning_comovement")), 0L)
expect_identical(length(of_class(warned(scan(calm$x, calm$y, seed = 5)), "npgc_warning_comovement")), 0L)
# npgc_all_pairs: once for the flagged pair, named by its columns.
set.seed(7)
table <- data.frame(a = persistent$x, b = persistent$y, c = runif(400, -1, 1))
said <- of_class(warned(do.call(npgc_all_pairs, c(list(table, seed = 5), quick))), "npgc_warning_comovement")
expect_identical(length(said), 1L)
expect_true(startsWith(conditionMessage(said[[1L]]), "a and b are persistent"))
expect_identical(said[[1L]]$pair, 1L)

# A real scan under the residual null: 8 values at max_lag = 4 leave lags -4
# and 4 without a null (4 rows for 6 regressors); one warning names them, as
# the tool's does, and the default null has a null at every lag.
short_x <- c(48.70, 50.62, 49.39, 49.55, 48.74, 49.03, 49.47, 51.29)
short_y <- c(49.56, 48.62, 49.87, 49.85, 49.70, 51.40, 48.97, 51.26)
caught <- warned(r <- npgc_test(short_x, short_y, seed = 2, replicates = 9L, max_lag = 4L, null = "residual",
                                threads = 2L, progress = FALSE))
said <- of_class(caught, "npgc_warning_no_null")
expect_identical(length(said), 1L)
expect_identical(said[[1L]]$kind, "no_null")
expect_identical(said[[1L]]$lags, c(-4L, 4L))
expect_identical(conditionMessage(said[[1L]]),
                 "at lags -4 and 4 of short_x and short_y the residual null's regression on the target had no fit, so these lags have no p-value")
expect_true(all(is.nan(r$p_value[c(1L, 9L)])))
expect_identical(r$defined_replicates[c(1L, 9L)], c(0L, 0L))
expect_identical(length(of_class(warned(npgc_test(short_x, short_y, seed = 2, replicates = 9L, max_lag = 4L,
                                                  threads = 2L, progress = FALSE)),
                                 "npgc_warning_no_null")), 0L)
