# Series as researchers bring them: named by the arguments as written or by
# names =, in a formula as lmtest::grangertest() takes them; the result
# describes itself, summary() sums it up.
data(egg, package = "npgc", envir = environment())
data(chicken, package = "npgc", envir = environment())
d <- data.frame(egg = diff(egg), chicken = diff(chicken))
scan <- function(...) npgc_test(..., seed = 42, threads = 2, progress = FALSE)
plain <- scan(d$egg, d$chicken)

# Names: the arguments as written, names = over them, "x" and "y" for
# values with no expression (do.call) or one too long to be a name.
long <- quote(d$egg + 0 * seq_along(d$egg) + 0 * seq_along(d$egg) + 0 * seq_along(d$egg))
named <- list(
    list(plain, "d$egg", "d$chicken"),
    list(scan(d$egg, d$chicken, names = c("egg", "chicken")), "egg", "chicken"),
    list(scan(diff(egg), diff(chicken)), "diff(egg)", "diff(chicken)"),
    list(do.call(npgc_test, list(d$egg, d$chicken, seed = 42, threads = 2, progress = FALSE)), "x", "y"),
    list(eval(bquote(scan(.(long), d$chicken))), "x", "d$chicken"))
for (case in named) {
    r <- case[[1L]]
    info <- paste(case[[2L]], case[[3L]])
    expect_identical(attr(r, "data.name"), c(case[[2L]], case[[3L]]), info = info)
    expect_identical(unique(r$first), case[[2L]], info = info)
    expect_identical(unique(r$second), case[[3L]], info = info)
    expect_identical(r$direction[r$lag < 0], rep(paste(case[[2L]], "->", case[[3L]]), 5L), info = info)
    expect_identical(r$direction[r$lag > 0], rep(paste(case[[3L]], "->", case[[2L]]), 5L), info = info)
    expect_identical(r$p_value, plain$p_value, info = info)
}
expect_true("data: d$egg and d$chicken" %in% capture.output(print(plain)))
for (bad in list(c("a", NA), "a", c("a", ""), 1:2, c("a", "b", "c")))
    expect_error(scan(d$egg, d$chicken, names = bad), "^'names' must be two non-empty strings",
                 info = format(bad))

# The names reach the warnings and the errors.
expect_warning(npgc_test(egg, chicken, names = c("eggs laid", "chickens"), seed = 1, threads = 2,
                         progress = FALSE),
               class = "npgc_warning_non_stationary", pattern = "^eggs laid may be non-stationary")
messages <- list(
    list(quote(scan(replace(d$egg, 4, NA), d$chicken)),
         "^'replace\\(d\\$egg, 4, NA\\)' is missing \\(NA\\) at position 4; na.action = na.omit drops every position where either series is NA or NaN from both$"),
    list(quote(scan(d$egg, replace(d$chicken, 7, NaN), names = c("E", "C"))),
         "^'C' holds NaN at position 7; every value must be a finite number; na.action = na.omit"),
    list(quote(scan(d$egg, d$chicken[-1])), "^'d\\$egg' and 'd\\$chicken\\[-1\\]' differ in length \\(53 values and 52 values\\)$"),
    list(quote(scan(d$egg, replace(d$chicken, 2, Inf), names = c("E", "C"))), "^'C' holds Inf at position 2; every value must be a finite number$"),
    list(quote(scan(cbind(d$egg, 1), d$chicken)), "^'cbind\\(d\\$egg, 1\\)' is a matrix; .*cbind\\(d\\$egg, 1\\)\\[, 1\\]"),
    list(quote(scan(ts(d$egg, start = 1), ts(d$chicken, start = 2), names = c("E", "C"))), "^'E' and 'C' are time series over different times.*ts.intersect\\(E, C\\)"),
    # the formula's series by their variables' names, the position as given
    list(quote(scan(chicken ~ egg, data = transform(d, egg = replace(egg, 9, NA)))), "^'egg' is missing \\(NA\\) at position 9; na.action = na.omit"),
    list(quote(scan(chicken ~ egg, data = transform(d, chicken = replace(chicken, 3, NA)))), "^'chicken' is missing \\(NA\\) at position 3; "),
    # whatever na.action left the value, and under a transform
    list(quote(scan(replace(d$egg, 5, NA), d$chicken, na.action = na.pass, names = c("E", "C"))),
         "^'E' is missing \\(NA\\) at position 5; na.action = na.omit drops"),
    list(quote(scan(d$egg, replace(d$chicken, 6, NA), transform = "diff", names = c("E", "C"))),
         "^'C' is missing \\(NA\\) at position 6; na.action = na.omit drops"))
for (case in messages)
    expect_error(eval(case[[1L]]), case[[2L]], info = deparse1(case[[1L]]))
# na.omit, the fix the message names, works in both forms
gappy <- transform(d, egg = replace(egg, 9, NA))
expect_identical(scan(chicken ~ egg, data = gappy, na.action = na.omit)$p_value,
                 scan(gappy$egg, gappy$chicken, na.action = na.omit)$p_value)

# The formula y ~ x tests x as the cause of y at the negative lags, as
# grangertest(y ~ x) does: the same scan as npgc_test(x, y), named by the
# variables; the options and na.action pass through.
f <- scan(chicken ~ egg, data = d)
names_and_direction <- c("first", "second", "direction")
expect_identical(as.data.frame(f)[setdiff(names(f), names_and_direction)],
                 as.data.frame(plain)[setdiff(names(plain), names_and_direction)])
expect_identical(f$direction[1], "egg -> chicken")
expect_identical(attr(f, "data.name"), c("egg", "chicken"))
expect_identical(attr(f, "options"), attr(plain, "options"))
with_options <- scan(chicken ~ egg, data = d, replicates = 19, max_lag = 2, names = c("E", "C"))
expect_identical(format_lines(with_options),
                 format_lines(scan(d$egg, d$chicken, replicates = 19, max_lag = 2)))
expect_identical(with_options$direction[1], "E -> C")
# variables found where the formula was written, and expressions of them
egg_change <- d$egg; chicken_change <- d$chicken
expect_identical(format_lines(scan(chicken_change ~ egg_change)), format_lines(plain))
expect_identical(attr(suppressWarnings(scan(log(chicken) ~ log(egg)), classes = "npgc_warning"), "data.name"),
                 c("log(egg)", "log(chicken)"))
# and a ts matrix such as lmtest's ChickEgg
both <- ts(cbind(egg = d$egg, chicken = d$chicken), start = 1931)
expect_identical(format_lines(scan(chicken ~ egg, data = both)), format_lines(plain))
# anything but one series on each side is an error
for (bad in list(~ egg, chicken ~ egg + chicken, chicken + egg ~ egg, chicken ~ egg:chicken,
                 cbind(chicken, egg) ~ egg))
    expect_error(scan(bad, data = d), "^the formula must name one series on each side, y ~ x",
                 info = deparse1(bad))
# a misspelt or unknown argument is an error, not ignored
expect_error(scan(d$egg, d$chicken, max_lags = 3), "no argument 'max_lags'")
expect_error(scan(chicken ~ egg, data = d, max_lags = 3), "no argument 'max_lags'")
expect_error(scan(d$egg), "^'y' is missing")

# summary(): per direction the smallest p-value and its lag, the lags below
# alpha; the settings.
s <- summary(plain)
expect_identical(class(s), "summary.npgc_test")
expect_identical(names(s$table), c("direction", "smallest_p_value", "lag", "lags_below_alpha", "lags_tested"))
expect_identical(s$table$direction, c("d$egg -> d$chicken", "d$chicken -> d$egg"))
expect_identical(s$table$smallest_p_value, c(0.33, 0.43))
expect_identical(s$table$lag, c(-1L, 2L))
expect_identical(s$table$lags_below_alpha, c(0L, 0L))
expect_identical(s$settings, list(replicates = 99L, max_lag = 5L, epsilon = 1, transform = "none",
                                  stop_after = 0L, null = "source", seed = 42))
expect_identical(summary(plain, alpha = 0.5)$table$lags_below_alpha, c(2L, 2L))
# a fixture with known p-values: ties go to the first lag; NaN is no p-value
fixture <- plain
fixture$p_value <- c(0.04, 0.01, 0.01, NaN, 0.2, NaN, NaN, NaN, NaN, NaN, NaN)
t <- summary(fixture)$table
expect_identical(t$smallest_p_value, c(0.01, NaN))
expect_identical(t$lag, c(-4L, NA_integer_))
expect_identical(t$lags_below_alpha, c(3L, 0L))
printed <- capture.output(print(s))
expect_true("data: d$egg and d$chicken, n = 53" %in% printed)
expect_true(any(grepl("replicates = 99, max_lag = 5, epsilon = 1, transform = none, stop_after = 0, null = source, seed = 42",
                      printed, fixed = TRUE)))
expect_true(any(grepl("lags p < 0.05", printed, fixed = TRUE)))
expect_true(any(grepl("d\\$chicken -> d\\$egg +0.43 +2 +0", printed)))
expect_error(summary(plain, alpha = "a"), "'alpha' must be one number")

# plot(): graphical parameters reach base graphics, the colours the
# directions, the legend names them (or is left out).
grDevices::pdf(NULL)
expect_silent(plot(plain, ylim = c(0, 0.5), cex.main = 2, lwd = 4, main = "eggs", col = c("blue", "red")))
expect_identical(graphics::par("usr")[3:4], c(0, 0.5) + c(-0.02, 0.02))
expect_silent(plot(plain, legend = FALSE, pch = 1))
grDevices::dev.off()
expect_identical(npgc:::legend_labels(plain, 0.05), c("d$egg -> d$chicken", "d$chicken -> d$egg", "p = 0.05"))
