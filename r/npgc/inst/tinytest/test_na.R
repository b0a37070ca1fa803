# na.omit drops every position where either series is NA from both, so they
# stay aligned; the result equals the scan of the shortened series.
x <- sin(1:60) + cos((1:60) / 3)
y <- cos(1:60 * 1.7) + (1:60 %% 5) / 4
cases <- list(list(x = 3, y = 7), list(x = c(1, 60), y = integer(0)), list(x = 10, y = 10),
              list(x = integer(0), y = c(20, 21, 22)))
for (case in cases) {
    xs <- x; ys <- y
    xs[case$x] <- NA
    ys[case$y] <- NaN
    gone <- sort(unique(c(case$x, case$y)))
    omitted <- npgc_test(xs, ys, seed = 11, na.action = na.omit, threads = 2, progress = FALSE)
    plain <- npgc_test(x[-gone], y[-gone], seed = 11, threads = 2, progress = FALSE)
    info <- paste(gone, collapse = ",")
    expect_identical(format_lines(omitted), format_lines(plain), info = info)
    expect_identical(omitted$statistic, plain$statistic, info = info)
    expect_identical(attr(omitted, "n"), 60L - length(gone), info = info)
    expect_identical(as.integer(attr(omitted, "na.action")), as.integer(gone), info = info)
}
# by name too, and the default refuses NA
expect_identical(format_lines(npgc_test(replace(x, 4, NA), y, seed = 2, na.action = "na.omit",
                                        threads = 2, progress = FALSE)),
                 format_lines(npgc_test(x[-4], y[-4], seed = 2, threads = 2, progress = FALSE)))
expect_error(npgc_test(replace(x, 4, NA), y, seed = 2, threads = 2, progress = FALSE),
             "^'replace\\(x, 4, NA\\)' is missing \\(NA\\) at position 4; na.action = na.omit drops")
# the series is named as written
with_gap <- replace(y, 33, NA)
expect_error(npgc_test(x, with_gap, seed = 2, threads = 2, progress = FALSE),
             "^'with_gap' is missing \\(NA\\) at position 33; ")
# an NA is missing, a NaN is held: each named as R writes it, after the
# values na.pass left in place
expect_error(npgc_test(x, replace(y, 8, NaN), seed = 2, na.action = na.pass, threads = 2, progress = FALSE),
             "^'replace\\(y, 8, NaN\\)' holds NaN at position 8; every value must be a finite number; na.action = na.omit drops")
expect_error(npgc_test(replace(x, 9, NA), y, seed = 2, na.action = na.pass, threads = 2, progress = FALSE),
             "^'replace\\(x, 9, NA\\)' is missing \\(NA\\) at position 9; na.action = na.omit drops")

# Python's drop_missing is R's na.action = na.omit: the argument is refused
# with the pointer, by npgc_test (both methods) and npgc_all_pairs alike.
pointer <- "has no argument 'drop_missing': R drops missing values with na.action = na.omit"
expect_error(npgc_test(x, y, seed = 2, drop_missing = TRUE), paste0("^npgc_test\\(\\) ", pointer))
expect_error(npgc_test(y ~ x, data = data.frame(x = x, y = y), drop_missing = TRUE), paste0("^npgc_test\\(\\) ", pointer))
expect_error(npgc_all_pairs(data.frame(a = x, b = replace(y, 3, NA)), seed = 2, drop_missing = TRUE),
             paste0("^npgc_all_pairs\\(\\) ", pointer, ", which drops pair by pair the rows"))
