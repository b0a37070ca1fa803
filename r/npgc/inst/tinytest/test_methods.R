# The result: a data frame with the documented columns and attributes, the
# tool's lines, a heading when printed, a plot.
data(egg, package = "npgc", envir = environment())
data(chicken, package = "npgc", envir = environment())
r <- npgc_test(egg, chicken, seed = 42, threads = 2, progress = FALSE)
expect_identical(class(r), c("npgc_test", "data.frame"))
expect_identical(names(r), c("lag", "direction", "statistic", "p.value", "defined_replicates"))
expect_identical(attr(r, "n"), 54L)
expect_identical(attr(r, "seed"), 42)
expect_identical(attr(r, "options"),
                 list(replicates = 99L, max_lag = 5L, epsilon = 1, restart_probability = 0.05,
                      threads = 2L))
# lag 0 has no test: no statistic, no p-value, V = 0
expect_true(is.nan(r$p.value[6]) && is.nan(r$statistic[6]) && r$defined_replicates[6] == 0L)
# p-values are multiples of 1 / (V + 1)
tested <- r$lag != 0
k <- r$p.value[tested] * (r$defined_replicates[tested] + 1)
expect_true(all(abs(k - round(k)) < 1e-9))
# The README's run: the tool's lines for egg and chicken with seed 42.
expect_identical(format_lines(r)[c(1, 6, 11)],
                 c("l=-5 p-value = 0.210000", "l=0 p-value = nan", "l=5 p-value = 0.500000"))

plain <- as.data.frame(r)
expect_identical(class(plain), "data.frame")
expect_true(is.null(attr(plain, "seed")))
expect_identical(plain$p.value, r$p.value)

printed <- capture.output(print(r))
expect_true(any(grepl("Nonparametric Granger causality test", printed)))
expect_true(any(grepl("n = 54, seed = 42, replicates = 99", printed)))
expect_true(any(grepl("egg -> chicken", printed)))
expect_identical(length(printed), length(capture.output(print(as.data.frame(r), row.names = FALSE))) + 6L)

# The plot draws (nan lags included) without an error.
short <- npgc_test(diff(egg)[1:25], diff(chicken)[1:25], seed = 1, threads = 2, progress = FALSE)
expect_true(any(is.nan(short$p.value[short$lag != 0])))
grDevices::pdf(NULL)
expect_silent(plot(short))
expect_silent(plot(r))
grDevices::dev.off()

# progress = TRUE runs the same scan (the bar only shows once a scan has
# taken a second).
expect_identical(format_lines(npgc_test(egg, chicken, seed = 42, threads = 2, progress = TRUE)),
                 format_lines(r))
