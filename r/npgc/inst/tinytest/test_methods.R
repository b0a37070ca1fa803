# The result: a data frame with the documented columns and attributes, the
# tool's lines, a heading when printed, a plot.
data(egg, package = "npgc", envir = environment())
data(chicken, package = "npgc", envir = environment())
# egg's levels trend and are warned of (tested below); the rest of the
# checks run without that warning
quiet <- function(expr) suppressWarnings(expr, classes = "npgc_warning_non_stationary")
r <- quiet(npgc_test(egg, chicken, seed = 42, threads = 2, progress = FALSE))
expect_identical(class(r), c("npgc_test", "data.frame"))
# the pair and the settings that decide its numbers, then each lag's
# figures: the columns of every front end's rows, in their order
expect_identical(names(r), c("first", "second", "n", "seed", "transform", "tested_length", "max_lag", "epsilon",
                             "restart_probability", "replicates", "stop_after", "null", "conditions", "prefilter",
                             "prefilter_lags", "random_source", "lag", "direction",
                             "statistic", "p_value", "defined_replicates", "replicates_used"))
expect_identical(unique(as.data.frame(r)[c("transform", "tested_length", "max_lag", "epsilon", "restart_probability",
                                           "replicates", "stop_after")]),
                 data.frame(transform = "none", tested_length = 54L, max_lag = 5L, epsilon = 1,
                            restart_probability = 0.05, replicates = 99L, stop_after = 0L))
expect_identical(unique(r$null), "source")
expect_identical(unique(r$random_source), "lcg15")
expect_identical(unique(r$first), "egg")
expect_identical(unique(r$second), "chicken")
expect_identical(unique(r$n), 54L)
expect_identical(unique(r$seed), 42)
expect_identical(attr(r, "n"), 54L)
expect_identical(attr(r, "seed"), 42)
expect_identical(attr(r, "options"),
                 list(replicates = 99L, max_lag = 5L, epsilon = 1, restart_probability = 0.05,
                      threads = 2L, stop_after = 0L, transform = "none", null = "source", condition_lags = 0L,
                      prefilter = "none", prefilter_lags = 0L, random_source = "lcg15"))
# lag 0 has no test: no statistic, no p-value, V = 0
expect_true(is.nan(r$p_value[6]) && is.nan(r$statistic[6]) && r$defined_replicates[6] == 0L)
# p-values are multiples of 1 / (V + 1)
tested <- r$lag != 0
k <- r$p_value[tested] * (r$defined_replicates[tested] + 1)
expect_true(all(abs(k - round(k)) < 1e-9))
# The README's run: the tool's lines for egg and chicken with seed 42.
expect_identical(format_lines(r)[c(1, 6, 11)],
                 c("l=-5 p-value = 0.210000", "l=0 p-value = nan", "l=5 p-value = 0.500000"))

plain <- as.data.frame(r)
expect_identical(class(plain), "data.frame")
expect_true(is.null(attr(plain, "seed")))
expect_identical(plain$p_value, r$p_value)

printed <- capture.output(print(r))
expect_true(any(grepl("Nonparametric Granger causality test", printed)))
expect_true(any(grepl("n = 54, seed = 42, replicates = 99", printed)))
expect_true(any(grepl("egg -> chicken", printed)))
expect_true("data: egg and chicken" %in% printed)
# the table hides the columns every row repeats (they are in the heading):
# the pair and its settings, conditions, the prefilter and the random
# source among them
table_lines <- capture.output(print(as.data.frame(r)[-(1:16)], row.names = FALSE))
expect_identical(printed[seq_along(table_lines) + length(printed) - length(table_lines)], table_lines)
expect_identical(length(printed), length(table_lines) + 7L)

# The plot draws (nan lags included) without an error.
short <- npgc_test(diff(egg)[1:25], diff(chicken)[1:25], seed = 1, threads = 2, progress = FALSE)
expect_true(any(is.nan(short$p_value[short$lag != 0])))
grDevices::pdf(NULL)
expect_silent(plot(short))
expect_silent(plot(r))
grDevices::dev.off()

# The defaults the usage shows are the library's, which a scan uses for
# every option not given (threads aside: R's option npgc.threads, else 0).
defaults <- npgc:::npgc_constants()$defaults
expect_identical(names(defaults), c("replicates", "max_lag", "epsilon", "restart_probability", "threads",
                                    "stop_after", "transform", "null", "condition_lags", "prefilter",
                                    "prefilter_lags", "random_source"))
for (name in names(defaults))
    expect_identical(eval(formals(npgc:::npgc_test.default)[[name]]), defaults[[name]], info = name)
expect_identical(attr(r, "options")[names(defaults) != "threads"], defaults[names(defaults) != "threads"])
old_threads <- options(npgc.threads = 3L)
expect_identical(attr(quiet(npgc_test(egg, chicken, seed = 42, progress = FALSE)), "options")$threads, 3L)
options(old_threads)

# progress: TRUE shows the bar from the start, FALSE never; NA (the
# default) only in an interactive session on a terminal, once a scan has
# run for a second, so never here. None changes a result.
expect_true(is.na(formals(npgc:::npgc_test.default)$progress))
for (progress in list(TRUE, FALSE, NA)) {
    printed <- capture.output(shown <- quiet(npgc_test(egg, chicken, seed = 42, threads = 2, progress = progress)))
    expect_identical(any(grepl("100%", printed, fixed = TRUE)), isTRUE(progress), info = format(progress))
    expect_identical(format_lines(shown), format_lines(r), info = format(progress))
}
expect_null(npgc:::progress_reporter(NA))

# The library's notices of a degenerate epsilon, a warning per direction:
# one so small that too few delay vectors are close leaves every statistic
# undefined; one so large that every two are close makes every statistic 0.
# Each names epsilon as R sets it, and carries its direction and epsilon.
## The warnings of npgc's a call raised, muffled.
warned <- function(expr) {
    caught <- list()
    withCallingHandlers(expr, npgc_warning = function(w) {
        caught[[length(caught) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    caught
}
degenerate <- list(
    list(1e-320, "npgc_warning_undefined", TRUE,
         "^no lag of %s has a statistic: at epsilon 1e-320 too few delay vectors are close; a larger epsilon may give one$"),
    list(1e308, "npgc_warning_all_zero", FALSE,
         "^every lag of %s has the statistic 0: at epsilon 1e\\+308 every delay vector is close to every other, and the p-values are only tie-break draws; a smaller epsilon may give a test$"))
for (case in degenerate) {
    said <- Filter(function(w) w$kind == "degenerate_epsilon",
                   warned(npgc_test(egg, chicken, seed = 1, epsilon = case[[1L]], threads = 2, progress = FALSE)))
    expect_identical(length(said), 2L, info = case[[2L]])
    expect_identical(vapply(said, function(w) w$direction, 0L), c(-1L, 1L), info = case[[2L]])
    for (i in 1:2) {
        expect_inherits(said[[i]], c(case[[2L]], "npgc_warning_degenerate_epsilon", "npgc_warning"), info = case[[2L]])
        expect_identical(said[[i]]$undefined, case[[3L]], info = case[[2L]])
        expect_identical(said[[i]]$epsilon, case[[1L]], info = case[[2L]])
        expect_true(grepl(sprintf(case[[4L]], c("egg -> chicken", "chicken -> egg")[i]), conditionMessage(said[[i]])),
                    info = conditionMessage(said[[i]]))
    }
}
# NaN at some lags only (the short series above) is not warned of
expect_silent(npgc_test(diff(egg)[1:25], diff(chicken)[1:25], seed = 1, threads = 2, progress = FALSE))
expect_silent(npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2, progress = FALSE))

# The KPSS statistic of each series as tested: egg's levels trend, and are
# warned of, naming the figures and the transform to try; their log
# differences do not.
kpss <- attr(r, "kpss")
expect_identical(names(kpss), c("x", "y"))
expect_true(kpss[["x"]] > 0.739)
expect_warning(npgc_test(egg, chicken, seed = 42, threads = 2, progress = FALSE),
               class = "npgc_warning_non_stationary",
               pattern = sprintf("^egg may be non-stationary \\(KPSS level statistic %s, above 0.739, its 1%% critical value\\); if these are prices or other levels, test their changes with transform = \"log-diff\"$",
                                 format(kpss[["x"]], digits = 3)))
expect_silent(changes <- npgc_test(egg, chicken, seed = 42, threads = 2, transform = "log-diff", progress = FALSE))
expect_true(all(attr(changes, "kpss") < 0.739))
lifted <- egg
lifted[] <- cumsum(seq_along(egg)^2)
said <- warned(lifted_result <- npgc_test(lifted, chicken, seed = 42, threads = 2, transform = "diff",
                                          progress = FALSE))
expect_identical(length(said), 1L)
expect_inherits(said[[1L]], "npgc_warning_non_stationary")
expect_identical(c(said[[1L]]$kind, said[[1L]]$transform), c("non_stationary", "diff"))
expect_identical(said[[1L]]$series, 1L)
expect_identical(said[[1L]]$kpss, attr(lifted_result, "kpss")[["x"]])
expect_true(grepl("^lifted may be non-stationary \\(KPSS level statistic [0-9.]+, above 0.739, its 1% critical value\\) even under transform = \"diff\"; look for a trend",
                  conditionMessage(said[[1L]])))

# transform = "diff" tests R's diff() of each series, bit for bit; the
# position of an error counts the values as given.
expect_identical(format_lines(quiet(npgc_test(egg, chicken, seed = 3, transform = "diff", threads = 2,
                                              progress = FALSE))),
                 format_lines(npgc_test(diff(egg), diff(chicken), seed = 3, threads = 2, progress = FALSE)))

# The ranges are the library's: the least and the most of each, which its
# errors name, and the most replicates a scan takes.
ranges <- npgc:::npgc_constants()$ranges
expect_identical(names(ranges), c("replicates", "max_lag", "threads", "series_length", "conditions",
                                  "condition_lags", "prefilter_lags"))
expect_identical(ranges$conditions, c(0, 16))
expect_identical(ranges$condition_lags, c(0, 63))
expect_identical(ranges$replicates, c(1, 32767))
expect_identical(ranges$max_lag, c(1, 63))
expect_identical(ranges$series_length[2L], 32767)
for (name in c("replicates", "max_lag")) {
    beyond <- list(ranges[[name]][2L] + 1)
    names(beyond) <- name
    e <- tryCatch(do.call(npgc_test, c(list(diff(egg), diff(chicken), seed = 1, threads = 2, progress = FALSE), beyond)),
                  npgc_error_bad_option = function(e) e)
    expect_identical(e$range, sprintf("from %d to %d", ranges[[name]][1L], ranges[[name]][2L]), info = name)
}
e <- tryCatch(npgc_test(diff(egg), diff(chicken), threads = ranges$threads[2L] + 1, progress = FALSE),
              npgc_error_bad_option = function(e) e)
expect_true(grepl(sprintf("from 1 to %d", ranges$threads[2L]), e$range))
most <- npgc_test(diff(egg)[1:10], diff(chicken)[1:10], seed = 1, max_lag = 1, replicates = ranges$replicates[2L],
                  threads = 2, progress = FALSE)
expect_identical(unique(most$replicates), as.integer(ranges$replicates[2L]))

# The package compiles the library of the version it carries.
expect_identical(npgc:::npgc_constants()$version, as.character(utils::packageVersion("npgc")))
