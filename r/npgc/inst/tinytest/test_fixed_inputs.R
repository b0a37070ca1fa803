# Defaults give the tool's lines, byte for byte, on every fixed input the tool
# runs (expected-lines.txt is the tool's standard error for each case, made
# by r/build-package.sh; the series are the values the tool read, written
# exactly).
read_exact <- function(name) as.numeric(readLines(file.path("fixed", paste0(name, ".hex"))))
expected <- readLines(file.path("fixed", "expected-lines.txt"))
heads <- grep("^== ", expected)
ends <- c(heads[-1L] - 1L, length(expected))
expect_true(all(c("== egg.txt chicken.txt 42", "== full-a.txt full-b.txt 10803") %in% expected[heads]))
for (i in seq_along(heads)) {
    words <- strsplit(sub("^== ", "", expected[heads[i]]), " ")[[1L]]
    x <- read_exact(words[1L])
    y <- read_exact(words[2L])
    warned <- character(0)
    result <- withCallingHandlers(
        npgc_test(x, y, seed = as.numeric(words[3L]), threads = 2, progress = FALSE),
        npgc_warning = function(w) {
            warned <<- c(warned, class(w)[1L])
            invokeRestart("muffleWarning")
        })
    # A series tested against itself has the statistic 0 at every lag, and
    # is warned of, as is each series whose KPSS statistic is above the 1%
    # critical value (egg's levels, say); nothing else is.
    trending <- sum(attr(result, "kpss") > npgc:::npgc_constants()$kpss_critical_1_percent)
    expect_identical(warned, c(rep("npgc_warning_non_stationary", trending),
                               if (words[1L] == words[2L]) "npgc_warning_all_zero"),
                     info = expected[heads[i]])
    expect_identical(format_lines(result), expected[(heads[i] + 1L):ends[i]],
                     info = expected[heads[i]])
}

# The thread count changes no bit.
x <- read_exact("noise1057.txt")
y <- read_exact("echo1057.txt")
one <- npgc_test(x, y, seed = 217, threads = 1, progress = FALSE)
two <- npgc_test(x, y, seed = 217, threads = 2, progress = FALSE)
expect_identical(one$statistic, two$statistic)
expect_identical(one$p.value, two$p.value)
expect_identical(one$defined_replicates, two$defined_replicates)
