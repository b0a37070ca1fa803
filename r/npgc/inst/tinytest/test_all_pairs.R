# npgc_all_pairs: every pair of a table's columns, each what npgc_test gives
# for its seed, with p-values adjusted by stats::p.adjust over every tested
# lag of the run.
quick <- list(replicates = 19L, max_lag = 2L, threads = 2L)
all_pairs <- function(...) suppressWarnings(do.call(npgc_all_pairs, c(list(...), quick)),
                                             classes = "npgc_warning")

## k columns of n values: AR(1) noise, column B driven by A's past.
panel <- function(n = 90L, k = 4L) {
    set.seed(3)
    noise <- matrix(rnorm(n * k), n, k)
    values <- matrix(0, n, k)
    for (t in 2:n) {
        values[t, ] <- 0.3 * values[t - 1L, ] + noise[t, ]
        values[t, 2L] <- values[t, 2L] + 0.6 * values[t - 1L, 1L]
    }
    colnames(values) <- LETTERS[seq_len(k)]
    as.data.frame(values)
}

## The rows npgc_all_pairs owes, from single npgc_test runs.
expected <- function(data, pairs, seeds, ...) {
    rows <- lapply(seq_along(pairs), function(k) {
        a <- pairs[[k]][1L]; b <- pairs[[k]][2L]
        r <- npgc_test(data[[a]], data[[b]], seed = seeds[k], replicates = 19L, max_lag = 2L,
                       threads = 2L, progress = FALSE, ...)
        data.frame(first = a, second = b, n = attr(r, "n"), seed = attr(r, "seed"), lag = r$lag,
                   direction = ifelse(r$lag < 0L, paste(a, "->", b), ifelse(r$lag > 0L, paste(b, "->", a), "")),
                   statistic = r$statistic, p.value = r$p.value,
                   defined_replicates = r$defined_replicates, stringsAsFactors = FALSE)
    })
    do.call(rbind, rows)
}
shared <- c("first", "second", "n", "seed", "lag", "direction", "statistic", "p.value", "defined_replicates")

# the frame is single scans with seeds base + k, wrapping past 2^31 - 1
data <- panel()
start <- 2^31 - 3
got <- all_pairs(data, seed = start)
pairs <- list(c("A", "B"), c("A", "C"), c("A", "D"), c("B", "C"), c("B", "D"), c("C", "D"))
seeds <- c(2^31 - 3, 2^31 - 2, 2^31 - 1, -2^31, -2^31 + 1, -2^31 + 2)
single <- names(as.data.frame(npgc_test(data$A, data$B, seed = 1, replicates = 19L, max_lag = 2L,
                                        progress = FALSE)))
at <- match("p.value", single)
expect_identical(names(got), c(single[seq_len(at)], "p.adjusted", single[-seq_len(at)]))
expect_identical(got[shared], expected(data, pairs, seeds))
expect_identical(unique(got$seed), seeds)
# every column of npgc_test's result for the pair named by its columns
for (k in seq_along(pairs)) {
    alone <- as.data.frame(npgc_test(data[[pairs[[k]][1L]]], data[[pairs[[k]][2L]]], seed = seeds[k],
                                     replicates = 19L, max_lag = 2L, threads = 2L, progress = FALSE,
                                     names = pairs[[k]]))
    rows <- got[got$first == pairs[[k]][1L] & got$second == pairs[[k]][2L], names(alone)]
    row.names(rows) <- NULL
    expect_identical(rows, alone, info = paste(pairs[[k]], collapse = " "))
}

# a matrix: columns by name, or "1", "2", ... when unnamed; numbers choose columns
m <- as.matrix(data)
expect_identical(all_pairs(m, seed = 5)[shared], expected(data, pairs, 5:10))
unnamed <- unname(m)
colnames(data) <- as.character(1:4)
expect_identical(all_pairs(unnamed, columns = c(3, 1), seed = 5)[shared],
                 expected(data, list(c("3", "1")), 5))
colnames(data) <- LETTERS[1:4]

# columns choose and order the pairs
expect_identical(all_pairs(data, columns = c("C", "A", "D"), seed = -2)[shared],
                 expected(data, list(c("C", "A"), c("C", "D"), c("A", "D")), -2:0))
expect_identical(all_pairs(data, columns = c(2, 4), seed = 0)[shared],
                 expected(data, list(c("B", "D")), 0))

# refusals, each one stop() naming what is wrong
with_text <- cbind(data, text = "word", stringsAsFactors = FALSE)
refused <- list(
    list(data, list(columns = "A"), "two or more numeric columns; it has only column 'A'"),
    list(data, list(columns = c("A", "Z")), "'data' has no column 'Z'"),
    list(data, list(columns = c("A", "B", "A")), "column 'A' is named twice"),
    list(data, list(columns = c(1, 5)), "there is no column 5 \\('data' has columns 1 to 4\\)"),
    list(data, list(columns = c(0, 1)), "there is no column 0"),
    list(data, list(columns = TRUE), "'columns' must be NULL, column names or column numbers"),
    list(with_text, list(columns = c("A", "text")), "column 'text' does not hold numbers"),
    list(data, list(adjust = "fdr"), "'adjust' must be one of \"BH\", \"holm\", \"bonferroni\", \"none\""),
    list(data, list(adjust = "bh"), "'adjust' must be one of"),
    list(1:10, list(), "'data' must be a data frame or a matrix, not of type integer"),
    list(matrix(letters[1:6], 3), list(), "'data' is a matrix of type character"),
    list(data, list(seed = "1"), "seed"))
for (case in refused)
    expect_error(suppressWarnings(do.call(npgc_all_pairs, c(list(case[[1L]]), case[[2L]], quick)),
                                  classes = "npgc_warning"), case[[3L]], info = case[[3L]])

# a data frame's columns that are not numbers are left out with a warning
mixed <- data.frame(A = data$A, label = "w", flag = TRUE, B = data$B, C = data$C, stringsAsFactors = FALSE)
mixed$group <- factor(rep(1:2, length.out = nrow(mixed)))
expect_warning(npgc_all_pairs(mixed, seed = 1, replicates = 399L, max_lag = 2L, threads = 2L),
               "leaves out the columns that do not hold numbers: 'label' \\(character\\), 'flag' \\(logical\\), 'group' \\(factor\\)")
got <- all_pairs(mixed, seed = 1)
expect_identical(got[shared], expected(data, list(c("A", "B"), c("A", "C"), c("B", "C")), 1:3))

# na.action is applied pair by pair
holes <- panel(k = 3L)
holes$A[c(5, 10)] <- NA
holes$C[c(10, 21, 31)] <- NaN
got <- all_pairs(holes, seed = 40, na.action = na.omit)
expect_identical(got[shared], expected(holes, list(c("A", "B"), c("A", "C"), c("B", "C")), 40:42,
                                       na.action = na.omit))
expect_identical(unique(got$n), c(88L, 86L, 87L))

# an error of a pair names the pair's columns; an option's error does not
caught <- tryCatch(all_pairs(holes, seed = 1), npgc_error = function(e) e)
expect_identical(caught$pair, 1L)
expect_identical(c(caught$first, caught$second), c("A", "B"))
expect_true(inherits(caught, "npgc_error_not_finite"))
expect_true(grepl("^columns 'A' \\(x\\) and 'B' \\(y\\): 'A' .*position 5", conditionMessage(caught)))
holes$A <- data$A[1:90]
holes$C <- 2
expect_error(all_pairs(holes, seed = 1), "^columns 'A' \\(x\\) and 'C' \\(y\\): .*'C'")
caught <- tryCatch(suppressWarnings(npgc_all_pairs(data, seed = 1, epsilon = -1, threads = 2L), classes = "npgc_warning"),
                   npgc_error = function(e) e)
expect_true(inherits(caught, "npgc_error_bad_option"))
expect_true(is.null(caught$pair) || is.na(caught$pair))  # no pair: not a pair's fault

# seed = NULL draws one seed for the run as npgc_test draws one
set.seed(9)
fresh <- all_pairs(data[1:3])
set.seed(9)
drawn <- floor(runif(1) * 2^32) - 2^31
expect_identical(unique(fresh$seed), drawn + 0:2)
set.seed(9)
expect_identical(all_pairs(data[1:3]), fresh)

# p.adjusted is stats::p.adjust over every tested lag of the run, both
# directions, lag 0 left out (and NA there)
for (method in c("BH", "holm", "bonferroni", "none")) {
    got <- all_pairs(data, seed = 8, adjust = method)
    tested <- got$lag != 0L
    expect_identical(got$p.adjusted[tested], stats::p.adjust(got$p.value[tested], method = method),
                     info = method)
    expect_true(all(is.na(got$p.adjusted[!tested])), info = method)
}

# the warning when a lone discovery cannot pass at 0.05 whatever the adjustment
three <- data[1:3]
warned <- list(
    list(list(replicates = 19L, max_lag = 1L),
         "among the 6 tests .* replicates = 119 or more \\(20 x 6 - 1\\), which stop_after"),
    list(list(replicates = 118L, max_lag = 1L), "replicates = 119 or more"),
    list(list(replicates = 119L, max_lag = 1L), NULL),
    list(list(replicates = 19L, max_lag = 1L, adjust = "none"), NULL),
    list(list(replicates = 19L, max_lag = 40L),
         "among the 240 tests .* replicates = 4799 or more"),
    list(list(max_lag = 63L),
         "with 99 replicates .* among the 378 tests .* replicates = 7559 or more"))
for (case in warned) {
    seen <- character(0)
    withCallingHandlers(
        do.call(npgc_all_pairs, c(list(three[1:70, ], seed = 1, threads = 2L), case[[1L]])),
        npgc_warning = function(w) {
            seen <<- c(seen, conditionMessage(w))
            invokeRestart("muffleWarning")
        })
    if (is.null(case[[2L]])) expect_identical(seen, character(0))
    else expect_true(length(seen) == 1L && grepl(case[[2L]], seen), info = case[[2L]])
}
eight <- as.data.frame(matrix(rnorm(8 * 70), 70, 8))
expect_warning(tryCatch(npgc_all_pairs(eight, max_lag = 63L, seed = 1, replicates = 1L, threads = 2L),
                        error = function(e) NULL),
               "70559 replicates \\(20 x 3528 - 1\\), more than the 32767 a scan can run: test a smaller family")
