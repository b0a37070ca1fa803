# npgc_all_pairs without columns: a column of a time or an index (by its
# name, or by values that rise in equal steps) is left out with a warning
# that says why, and is tested when columns names it.
quick <- list(replicates = 9L, max_lag = 1L, threads = 2L, progress = FALSE)
set.seed(1)
d <- data.frame(year = 1991:2020, a = rnorm(30), b = rnorm(30), step = seq(0.5, by = 0.25, length.out = 30))
caught <- list()
got <- withCallingHandlers(do.call(npgc_all_pairs, c(list(d, seed = 1), quick)),
    npgc_warning_column_left_out = function(w) {
        caught[[length(caught) + 1L]] <<- w
        invokeRestart("muffleWarning")
    },
    warning = function(w) invokeRestart("muffleWarning"))
expect_identical(attr(got, "columns"), c("a", "b"))
expect_identical(vapply(caught, `[[`, "", "reason"), c("time_name", "equal_steps"))
expect_identical(conditionMessage(caught[[1L]]),
                 paste("column 'year' is left out: its name is that of a time or an index, not a series;",
                       "to test it, give it in columns"))
named <- suppressWarnings(do.call(npgc_all_pairs, c(list(d, columns = c("year", "a", "b"), seed = 1), quick)))
expect_identical(attr(named, "columns"), c("year", "a", "b"))
