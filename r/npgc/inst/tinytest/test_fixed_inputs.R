# The tool's lines, byte for byte, on every fixed input the tool runs:
# the defaults give the dialogue's, a case's options (after its three words,
# "--max-lag 3 --null residual") the command line's, here as npgc_test's
# arguments (max_lag = 3, null = "residual"). expected-lines.txt holds the
# tool's lines for each case, made by r/build-package.sh; the series are the
# values the tool read, written exactly.
read_exact <- function(name) as.numeric(readLines(file.path("fixed", paste0(name, ".hex"))))
expected <- readLines(file.path("fixed", "expected-lines.txt"))
heads <- grep("^== ", expected)
ends <- c(heads[-1L] - 1L, length(expected))
expect_true(all(c("== egg.txt chicken.txt 42", "== full-a.txt full-b.txt 10803") %in% expected[heads]))
## The command line's options as npgc_test's arguments: --name value pairs.
case_options <- function(words) {
    if (!length(words)) return(list())
    stopifnot(length(words) %% 2L == 0L, all(startsWith(words[c(TRUE, FALSE)], "--")))
    values <- lapply(words[c(FALSE, TRUE)], utils::type.convert, as.is = TRUE)
    names(values) <- gsub("-", "_", substring(words[c(TRUE, FALSE)], 3L))
    values
}
with_options <- 0L
for (i in seq_along(heads)) {
    words <- strsplit(sub("^== ", "", expected[heads[i]]), " ")[[1L]]
    x <- read_exact(words[1L])
    y <- read_exact(words[2L])
    options <- case_options(words[-(1:3)])
    with_options <- with_options + (length(options) > 0L)
    warned <- character(0)
    result <- withCallingHandlers(
        do.call(npgc_test, c(list(x, y, seed = as.numeric(words[3L]), threads = 2, progress = FALSE), options)),
        npgc_warning = function(w) {
            warned <<- c(warned, class(w)[1L])
            invokeRestart("muffleWarning")
        })
    # A series tested against itself has the statistic 0 at every lag, and
    # is warned of, as is each series whose KPSS statistic is above the 1%
    # critical value (egg's levels, say), and under the default null two
    # series that the library's rule flags (a series against itself, the
    # persistent pair); nothing else is.
    trending <- sum(attr(result, "kpss") > npgc:::npgc_constants()$kpss_critical_1_percent)
    figures <- attr(result, "autocorrelation")
    comoving <- identical(attr(result, "options")$null, "source") &&
        npgc:::source_null_may_mislead(figures[[1L]], figures[[2L]], attr(result, "correlation"),
                                       attr(result, "tested_length"))
    expect_identical(warned, c(rep("npgc_warning_non_stationary", trending),
                               if (words[1L] == words[2L]) "npgc_warning_all_zero",
                               if (comoving) "npgc_warning_comovement"),
                     info = expected[heads[i]])
    expect_identical(format_lines(result), expected[(heads[i] + 1L):ends[i]],
                     info = expected[heads[i]])
}
expect_true(with_options > 0L)

# The thread count changes no bit.
x <- read_exact("noise1057.txt")
y <- read_exact("echo1057.txt")
one <- npgc_test(x, y, seed = 217, threads = 1, progress = FALSE)
two <- npgc_test(x, y, seed = 217, threads = 2, progress = FALSE)
expect_identical(one$statistic, two$statistic)
expect_identical(one$p.value, two$p.value)
expect_identical(one$defined_replicates, two$defined_replicates)
