# The tool's lines, byte for byte, on every fixed input the tool runs:
# the defaults give the dialogue's, a case's options (after its three words,
# "--max-lag 3 --null residual") the command line's, here as npgc_test's
# arguments (max_lag = 3, null = "residual"; each "--condition FILE" a
# series of the list condition =). expected-lines.txt holds the
# tool's lines for each case, made by r/build-package.sh; the series are the
# values the tool read, written exactly.
read_exact <- function(name) as.numeric(readLines(file.path("fixed", paste0(name, ".hex"))))
expected <- readLines(file.path("fixed", "expected-lines.txt"))
heads <- grep("^== ", expected)
ends <- c(heads[-1L] - 1L, length(expected))
expect_true(all(c("== egg.txt chicken.txt 42", "== full-a.txt full-b.txt 10803") %in% expected[heads]))
## The command line's options as npgc_test's arguments: --name value pairs,
## every --condition FILE (repeatable) a series of condition =, in order.
case_options <- function(words) {
    if (!length(words)) return(list())
    stopifnot(length(words) %% 2L == 0L, all(startsWith(words[c(TRUE, FALSE)], "--")))
    given <- words[c(TRUE, FALSE)]
    conditioning <- given == "--condition"
    values <- lapply(words[c(FALSE, TRUE)][!conditioning], utils::type.convert, as.is = TRUE)
    names(values) <- gsub("-", "_", substring(given[!conditioning], 3L))
    if (any(conditioning)) values$condition <- lapply(words[c(FALSE, TRUE)][conditioning], read_exact)
    values
}
# The library's results and notices for the same cases, a block each in
# their order (r/expected-values.cpp): the warnings are its notices.
source("notice-lines.R", local = TRUE)
library_results <- readLines(file.path("fixed", "case-results.txt"))
case_heads <- grep("^== ", library_results)
expect_identical(sub("^== ", "", library_results[case_heads]), as.character(seq_along(heads)))
case_ends <- c(case_heads[-1L] - 1L, length(library_results))
with_options <- 0L
kinds_seen <- character(0)
for (i in seq_along(heads)) {
    words <- strsplit(sub("^== ", "", expected[heads[i]]), " ")[[1L]]
    x <- read_exact(words[1L])
    y <- read_exact(words[2L])
    options <- case_options(words[-(1:3)])
    with_options <- with_options + (length(options) > 0L)
    warned <- npgc_warnings(do.call(npgc_test, c(list(x, y, seed = as.numeric(words[3L]), threads = 2, progress = FALSE),
                                                 options)))
    result <- attr(warned, "value")
    block <- library_results[(case_heads[i] + 1L):case_ends[i]]
    expect_notices(warned, grep("^notice ", block, value = TRUE), info = expected[heads[i]])
    kinds_seen <- c(kinds_seen, vapply(warned, function(w) w$kind, ""))
    expect_identical(format_lines(result), expected[(heads[i] + 1L):ends[i]],
                     info = expected[heads[i]])
}
# a series against itself, trending levels and the persistent pair are
# among the cases
expect_true(all(c("degenerate_epsilon", "non_stationary", "persistent_comovement") %in% kinds_seen))
expect_true(with_options > 0L)
expect_true(any(grepl(" --condition ", expected[heads], fixed = TRUE)))

# The thread count changes no bit.
x <- read_exact("noise1057.txt")
y <- read_exact("echo1057.txt")
one <- npgc_test(x, y, seed = 217, threads = 1, progress = FALSE)
two <- npgc_test(x, y, seed = 217, threads = 2, progress = FALSE)
expect_identical(one$statistic, two$statistic)
expect_identical(one$p_value, two$p_value)
expect_identical(one$defined_replicates, two$defined_replicates)
