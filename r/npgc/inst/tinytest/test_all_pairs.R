# npgc_all_pairs: every pair of a table's columns as one study of the
# library; each pair's rows what npgc_test gives for its seed, p_adjusted
# stats::p.adjust over the family, the notices the library's.
quick <- list(replicates = 19L, max_lag = 2L, threads = 2L, progress = FALSE)
all_pairs <- function(...) suppressWarnings(do.call(npgc_all_pairs, c(list(...), quick)),
                                             classes = "npgc_warning")

## The value of expr and the warnings it raised (muffled).
warned <- function(expr) {
    caught <- list()
    value <- withCallingHandlers(expr, warning = function(w) {
        caught[[length(caught) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    list(value = value, warnings = caught)
}
kinds <- function(warnings) vapply(warnings, function(w) w$kind, "")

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

## The rows npgc_all_pairs owes, from single npgc_test runs, with the pair
## named by its columns: every column of npgc_test's frame.
singles <- function(data, pairs, seeds, options = quick, ...) {
    rows <- lapply(seq_along(pairs), function(k)
        as.data.frame(suppressWarnings(do.call(npgc_test, c(list(data[[pairs[[k]][1L]]], data[[pairs[[k]][2L]]],
                                                                  seed = seeds[k], names = pairs[[k]], ...),
                                                             options)),
                                       classes = "npgc_warning")))
    do.call(rbind, c(rows, list(make.row.names = FALSE)))
}
single_columns <- function(frame) frame[setdiff(names(frame), c("p_adjusted", "adjustment", "family"))]
plain <- function(frame) { frame <- as.data.frame(frame); row.names(frame) <- NULL; frame }

# The columns every front end writes, in their order; with an adjustment
# three more.
header <- strsplit("first,second,n,seed,transform,tested_length,max_lag,epsilon,restart_probability,replicates,stop_after,null,conditions,prefilter,prefilter_lags,random_source,lag,direction,statistic,p_value,defined_replicates,replicates_used", ",")[[1L]]
data <- panel()
got <- all_pairs(data, seed = 1)
expect_identical(names(got), c(header, "p_adjusted", "adjustment", "family"))
expect_identical(class(got), c("npgc_all_pairs", "data.frame"))
expect_identical(names(all_pairs(data, seed = 1, adjust = "none")), header)
expect_identical(names(suppressWarnings(npgc_test(data$A, data$B, seed = 1, replicates = 19L, threads = 2L,
                                                  progress = FALSE), classes = "npgc_warning")), header)
expect_identical(vapply(got, typeof, ""),
                 c(first = "character", second = "character", n = "integer", seed = "double",
                   transform = "character", tested_length = "integer", max_lag = "integer", epsilon = "double",
                   restart_probability = "double", replicates = "integer", stop_after = "integer",
                   null = "character", conditions = "character", prefilter = "character",
                   prefilter_lags = "integer", random_source = "character", lag = "integer",
                   direction = "character", statistic = "double",
                   p_value = "double", defined_replicates = "integer", replicates_used = "integer",
                   p_adjusted = "double", adjustment = "character", family = "double"))
# the settings as the scan used them, in every row
changed <- all_pairs(data[1:2], seed = 1, epsilon = 0.75, restart_probability = 0.1, stop_after = 3L,
                     transform = "diff", null = "residual")
expect_identical(unique(plain(changed)[c("n", "transform", "tested_length", "max_lag", "epsilon", "restart_probability",
                                  "replicates", "stop_after", "null")]),
                 data.frame(n = 90L, transform = "diff", tested_length = 89L, max_lag = 2L, epsilon = 0.75,
                            restart_probability = 0.1, replicates = 19L, stop_after = 3L, null = "residual"))

# A table of studies. Each pair's rows are npgc_test's for its seed; the
# family is the tests with a p-value; p_adjusted is stats::p.adjust over
# them in the order of the pairs and lags; the notices are the singles'
# (each kind with its figures, each pair's own and in order), and the
# replicates advice is given exactly when a lone discovery cannot pass.
split <- panel(k = 5L)
split$D[1:45] <- NA
split$E[46:90] <- NA
with_empty <- data.frame(A = data$A, m = NA_real_, B = data$B, C = data$C)
studies <- list(
    list(name = "one pair", data = data[c("A", "B")], seed = 7, options = quick,
         pairs = list(c("A", "B"))),
    list(name = "three pairs", data = data[1:3], seed = 2^31 - 2, options = quick,
         pairs = list(c("A", "B"), c("A", "C"), c("B", "C"))),
    list(name = "a column left out", data = with_empty, seed = -3, options = quick,
         pairs = list(c("A", "B"), c("A", "C"), c("B", "C")), left_out = list(list(column = 2L, first = "m"))),
    list(name = "a family with enough replicates", data = data[1:2], seed = 4,
         options = modifyList(quick, list(replicates = 79L)), pairs = list(c("A", "B"))),
    list(name = "a family that needs more replicates", data = data[1:3], seed = 4,
         options = modifyList(quick, list(replicates = 79L)),
         pairs = list(c("A", "B"), c("A", "C"), c("B", "C"))),
    # D and E have no row in common: every other pair runs, the last one
    # has no values
    list(name = "a pair with an error at the end", data = split, seed = 1,
         options = c(quick, list(na.action = na.omit)),
         error = list(kind = "too_short", pair = 10L, first = "D", second = "E", length = 0)))
for (study in studies) {
    info <- study$name
    run <- tryCatch(warned(do.call(npgc_all_pairs, c(list(study$data, seed = study$seed), study$options))),
                    npgc_error = function(e) e)
    if (!is.null(study$error)) {
        expect_inherits(run, paste0("npgc_error_", study$error$kind), info = info)
        for (field in names(study$error)) expect_identical(run[[field]], study$error[[field]], info = paste(info, field))
        expect_identical(conditionMessage(run), "columns 'D' (x) and 'E' (y): the series hold 0 values; at least 4 are needed",
                         info = info)
        # refused before any work: a progress bar from the start draws nothing
        printed <- capture.output(invisible(tryCatch(
            suppressWarnings(do.call(npgc_all_pairs, c(list(study$data, seed = study$seed, progress = TRUE),
                                                       study$options[names(study$options) != "progress"]))),
            npgc_error = function(e) NULL)))
        expect_identical(printed, character(0), info = info)
        next
    }
    got <- run$value
    seeds <- study$seed + seq_along(study$pairs) - 1
    seeds <- ifelse(seeds >= 2^31, seeds - 2^32, seeds)
    alone <- singles(study$data, study$pairs, seeds, study$options)
    expect_identical(plain(single_columns(got)), alone, info = info)
    tested <- got$lag != 0L
    family <- sum(!is.nan(got$p_value[tested]))
    expect_identical(attr(got, "family"), as.numeric(family), info = info)
    expect_identical(unique(got$family), as.numeric(family), info = info)
    expect_identical(got$p_adjusted[tested], stats::p.adjust(got$p_value[tested], method = "BH"), info = info)
    expect_true(all(is.nan(got$p_adjusted[!tested])), info = info)
    # the notices: columns left out, then each pair's as npgc_test gives them
    # (named by the pair's columns, pair k its number), then the advice
    said <- run$warnings
    left <- Filter(function(w) w$kind == "column_left_out", said)
    expect_identical(length(left), length(study$left_out), info = info)
    for (i in seq_along(left)) {
        expect_inherits(left[[i]], c("npgc_warning_column_left_out", "npgc_warning"), info = info)
        expect_identical(left[[i]]$column, study$left_out[[i]]$column, info = info)
        expect_identical(left[[i]]$first, study$left_out[[i]]$first, info = info)
        expect_identical(left[[i]]$reason, "no_values", info = info)
        expect_identical(conditionMessage(left[[i]]), "column 'm' is left out: it holds no values", info = info)
    }
    pair_notices <- Filter(function(w) !(w$kind %in% c("column_left_out", "too_few_replicates")), said)
    expected <- unlist(lapply(seq_along(study$pairs), function(k) {
        one <- warned(do.call(npgc_test, c(list(study$data[[study$pairs[[k]][1L]]], study$data[[study$pairs[[k]][2L]]],
                                                seed = seeds[k], names = study$pairs[[k]]), study$options)))
        lapply(one$warnings, function(w) { w$pair <- k; w })
    }), recursive = FALSE)
    strip <- function(w) unclass(w)[setdiff(names(unclass(w)), c("call", "column"))]
    expect_identical(lapply(pair_notices, strip), lapply(expected, strip), info = info)
    advice <- Filter(function(w) w$kind == "too_few_replicates", said)
    short <- study$options$replicates + 1 < 20 * family
    expect_identical(length(advice), as.integer(short), info = info)
    if (short) {
        expect_inherits(advice[[1L]], c("npgc_warning_too_few_replicates", "npgc_warning"), info = info)
        expect_identical(advice[[1L]]$family, as.numeric(family), info = info)
        expect_identical(advice[[1L]]$needed, 20 * family - 1, info = info)
        expect_identical(advice[[1L]]$replicates, study$options$replicates, info = info)
        expect_true(grepl(sprintf("use more replicates \\(replicates = %d or more, and stop_after = 10 keeps", 20 * family - 1),
                          conditionMessage(advice[[1L]])), info = info)
    }
    expect_identical(length(said) > 0L && said[[length(said)]]$kind == "too_few_replicates", short, info = info)
}

# seeds base + k wrap past 2^31 - 1 as the tool's do
got <- all_pairs(data, seed = 2^31 - 3)
expect_identical(unique(got$seed), c(2^31 - 3, 2^31 - 2, 2^31 - 1, -2^31, -2^31 + 1, -2^31 + 2))
expect_identical(attr(got, "seed"), 2^31 - 3)

# a matrix: columns by name, or "1", "2", ... when unnamed; numbers choose columns
m <- as.matrix(data)
pairs <- list(c("A", "B"), c("A", "C"), c("A", "D"), c("B", "C"), c("B", "D"), c("C", "D"))
expect_identical(plain(single_columns(all_pairs(m, seed = 5))), singles(data, pairs, 5:10))
numbered <- data
colnames(numbered) <- as.character(1:4)
expect_identical(plain(single_columns(all_pairs(unname(m), columns = c(3, 1), seed = 5))),
                 singles(numbered, list(c("3", "1")), 5))
# columns choose and order the pairs
expect_identical(plain(single_columns(all_pairs(data, columns = c("C", "A", "D"), seed = -2))),
                 singles(data, list(c("C", "A"), c("C", "D"), c("A", "D")), -2:0))
expect_identical(plain(single_columns(all_pairs(data, columns = c(2, 4), seed = 0))),
                 singles(data, list(c("B", "D")), 0))

# refusals, each one stop() naming what is wrong
with_text <- cbind(data, text = "word", stringsAsFactors = FALSE)
refused <- list(
    list(data, list(columns = "A"), "two or more columns; it has only column 'A'"),
    list(data, list(columns = c("A", "Z")), "'data' has no column 'Z'"),
    list(data, list(columns = c("A", "B", "A")), "column 'A' is named twice"),
    list(data, list(columns = c(1, 5)), "there is no column 5 \\('data' has columns 1 to 4\\)"),
    list(data, list(columns = c(0, 1)), "there is no column 0"),
    list(data, list(columns = TRUE), "'columns' must be NULL, column names or column numbers"),
    list(with_text, list(columns = c("A", "text")), "two or more columns of numbers; only column 'A' holds numbers"),
    list(data.frame(a = "x", b = "y"), list(), "none of them holds numbers"),
    list(data, list(adjust = "hochberg"), "'adjust' must be one of \"bh\", \"holm\", \"bonferroni\", \"none\" \\(or p.adjust's \"BH\" or \"fdr\" for \"bh\"\\)"),
    list(data, list(adjust = "BY"), "'adjust' must be one of"),
    list(data, list(adjust = "Bh"), "'adjust' must be one of"),
    list(data, list(adjust = NA_character_), "'adjust' must be one of"),
    list(data, list(adjust = c("bh", "holm")), "'adjust' must be one of"),
    list(data, list(na.action = function(d) d), "takes na.action = na.fail \\(the default\\), na.pass, na.omit or na.exclude"),
    list(data, list(repeats = 9), "npgc_all_pairs\\(\\) has no argument 'repeats'"),
    list(1:10, list(), "'data' must be a data frame or a matrix, not of type integer"),
    list(matrix(letters[1:6], 3), list(), "'data' is a matrix of type character"),
    list(data, list(seed = "1"), "seed"))
for (case in refused)
    expect_error(suppressWarnings(do.call(npgc_all_pairs, c(list(case[[1L]]), case[[2L]], quick)),
                                  classes = "npgc_warning"), case[[3L]], info = case[[3L]])

# One spelling of the adjustments, the other front ends'; p.adjust's BH and
# fdr name bh. Each is stats::p.adjust over the family, to the bit.
## A spelling, the adjustment it names and p.adjust's method for it.
spellings <- list(c("bh", "bh", "BH"), c("BH", "bh", "BH"), c("fdr", "bh", "fdr"), c("holm", "holm", "holm"),
                  c("bonferroni", "bonferroni", "bonferroni"))
for (spelling in spellings) {
    got <- all_pairs(data, seed = 8, adjust = spelling[1L])
    tested <- got$lag != 0L
    expect_identical(unique(got$adjustment), spelling[2L], info = spelling[1L])
    expect_identical(attr(got, "adjustment"), spelling[2L], info = spelling[1L])
    expect_identical(got$p_adjusted[tested], stats::p.adjust(got$p_value[tested], method = spelling[3L]),
                     info = spelling[1L])
}
expect_identical(all_pairs(data, seed = 8, adjust = "BH"), all_pairs(data, seed = 8))
none <- all_pairs(data, seed = 8, adjust = "none")
expect_null(attr(none, "adjustment"))
expect_identical(plain(none), plain(single_columns(all_pairs(data, seed = 8))))
expect_identical(attr(none, "family"), attr(all_pairs(data, seed = 8), "family"))

# A data frame's columns that are not numbers are left out, each with its
# first value and row, named or not
mixed <- data.frame(A = data$A, label = c(NA, "w"), flag = TRUE, B = data$B, C = data$C, stringsAsFactors = FALSE)
mixed$group <- factor(rep(c("g1", "g2"), length.out = nrow(mixed)))
run <- warned(do.call(npgc_all_pairs, c(list(mixed, seed = 1), quick)))
left <- Filter(function(w) w$kind == "column_left_out", run$warnings)
expect_identical(vapply(left, conditionMessage, ""),
                 c("column 'label' is left out: its first value, 'w' on row 2, is not a number",
                   "column 'flag' is left out: its first value, 'TRUE' on row 1, is not a number",
                   "column 'group' is left out: its first value, 'g1' on row 1, is not a number"))
expect_identical(vapply(left, function(w) w$column, 0L), c(2L, 3L, 6L))
expect_identical(vapply(left, function(w) w$row, 0L), c(2L, 1L, 1L))
expect_identical(unique(vapply(left, function(w) w$reason, "")), "not_numbers")
expect_identical(attr(run$value, "columns"), c("A", "B", "C"))
expect_identical(plain(single_columns(run$value)), singles(data, list(c("A", "B"), c("A", "C"), c("B", "C")), 1:3))
# a long value is shown by its first 40 characters, as the command line shows it
wordy <- warned(do.call(npgc_all_pairs, c(list(data.frame(A = data$A, B = data$B, note = strrep("abcde", 10)),
                                                seed = 1), quick)))
expect_identical(conditionMessage(wordy$warnings[[1L]]),
                 sprintf("column 'note' is left out: its first value, '%s...' on row 1, is not a number", strrep("abcde", 8)))
named <- warned(do.call(npgc_all_pairs, c(list(mixed, columns = c("flag", "C", "A"), seed = 1), quick)))
expect_identical(conditionMessage(named$warnings[[1L]]),
                 "column 'flag' is left out: its first value, 'TRUE' on row 1, is not a number")
expect_identical(plain(single_columns(named$value)), singles(data, list(c("C", "A")), 1))

# na.omit (or na.exclude) drops, pair by pair, the rows where either column
# has no value, as npgc_test's na.omit does; n says what each pair kept
holes <- panel(k = 3L)
holes$A[c(5, 10)] <- NA
holes$C[c(10, 21, 31)] <- NaN
for (action in list(na.omit, na.exclude, "na.omit")) {
    got <- all_pairs(holes, seed = 40, na.action = action)
    expect_identical(plain(single_columns(got)),
                     singles(holes, list(c("A", "B"), c("A", "C"), c("B", "C")), 40:42, na.action = na.omit))
    expect_identical(unique(got$n), c(88L, 86L, 87L))
    # the rows dropped are told in the attribute notices, not warned of
    dropped <- Filter(function(n) n$kind == "rows_dropped", attr(got, "notices"))
    expect_identical(vapply(dropped, function(n) c(n$pair, n$dropped, n$row), numeric(3)),
                     cbind(c(1, 2, 5), c(2, 4, 5), c(3, 3, 10)))
    expect_identical(dropped[[1L]]$message, "dropped 2 rows with a missing cell (the first on row 5)")
}
expect_silent(npgc_all_pairs(holes, seed = 40, na.action = na.omit, replicates = 199L, max_lag = 1L, threads = 2L,
                             progress = FALSE))

# an error of a pair names the pair's columns and the row of the table, also
# where rows were dropped before it; an option's error names no pair
caught <- tryCatch(all_pairs(holes, seed = 1), npgc_error = function(e) e)
expect_identical(caught$pair, 1L)
expect_identical(c(caught$first, caught$second), c("A", "B"))
expect_identical(caught$index, 5L)
expect_inherits(caught, "npgc_error_not_finite")
expect_identical(conditionMessage(caught),
                 "columns 'A' (x) and 'B' (y): 'A' is missing (NA) at row 5; na.action = na.omit drops, pair by pair, every row where either column is NA or NaN")
expect_identical(tryCatch(all_pairs(holes, seed = 1, na.action = na.pass), npgc_error = function(e) e$index), 5L)
infinite <- holes
infinite$C[40] <- Inf
caught <- tryCatch(all_pairs(infinite, seed = 1, na.action = na.omit), npgc_error = function(e) e)
expect_identical(c(caught$pair, caught$index), c(2L, 40L))
expect_identical(conditionMessage(caught),
                 "columns 'A' (x) and 'C' (y): 'C' holds Inf at row 40; every value must be a finite number")
caught <- tryCatch(suppressWarnings(npgc_all_pairs(data, seed = 1, epsilon = -1, threads = 2L), classes = "npgc_warning"),
                   npgc_error = function(e) e)
expect_inherits(caught, "npgc_error_bad_option")
expect_true(is.na(caught$pair))
expect_identical(conditionMessage(caught), "'epsilon' must be a finite number above 0 (it is -1)")
# the columns left out are told before a pair's error
run <- tryCatch(withCallingHandlers(npgc_all_pairs(data.frame(a = NA, b = c(1, 3, 2, 5, 4, 7, 6, 9, 8, 10), c = 2), seed = 1, max_lag = 1L,
                                                   threads = 2L),
                                    npgc_warning = function(w) {
                                        expect_identical(w$kind, "column_left_out")
                                        invokeRestart("muffleWarning")
                                    }),
                npgc_error = function(e) e)
expect_inherits(run, "npgc_error_all_equal")

# seed = NULL draws one seed for the run as npgc_test draws one
set.seed(9)
fresh <- all_pairs(data[1:3])
set.seed(9)
drawn <- floor(runif(1) * 2^32) - 2^31
expect_identical(unique(fresh$seed), drawn + 0:2)
set.seed(9)
expect_identical(all_pairs(data[1:3]), fresh)

# threads and progress change no number; a bar is drawn from the start with
# progress = TRUE (as no bar is above for a refused run)
one <- suppressWarnings(npgc_all_pairs(data, seed = 3, replicates = 19L, max_lag = 2L, threads = 1L, progress = FALSE),
                        classes = "npgc_warning")
printed <- capture.output(three <- suppressWarnings(npgc_all_pairs(data, seed = 3, replicates = 19L, max_lag = 2L,
                                                                   threads = 3L, progress = TRUE),
                                                    classes = "npgc_warning"))
expect_true(any(grepl("100%", printed, fixed = TRUE)))
expect_identical(plain(one), plain(three))
expect_identical(attr(one, "options")[names(attr(one, "options")) != "threads"],
                 attr(three, "options")[names(attr(three, "options")) != "threads"])

# The replicates advice past the most a scan can run: a smaller family
# (eight columns of noise at max_lag = 63, epsilon = 3: some 3400 tests)
set.seed(11)
eight <- as.data.frame(matrix(rnorm(8 * 100), 100, 8))
run <- warned(npgc_all_pairs(eight, max_lag = 63L, epsilon = 3, seed = 1, replicates = 9L, threads = 2L,
                             progress = FALSE))
advice <- Filter(function(w) w$kind == "too_few_replicates", run$warnings)
expect_identical(length(advice), 1L)
most <- npgc:::npgc_constants()$ranges$replicates[2L]
expect_true(advice[[1L]]$needed > most)
expect_identical(advice[[1L]]$family, attr(run$value, "family"))
expect_true(grepl(sprintf("that takes %s replicates, more than %s, so test a smaller family \\(fewer columns, a smaller max_lag\\)$",
                          format(advice[[1L]]$needed, scientific = FALSE), format(most)),
                  conditionMessage(advice[[1L]])))

# The 7-row table at max_lag = 5: the family and the advice of the command
# line (npgc --seed 1 --max-lag 5 --format csv --all-pairs all-pairs-7.csv,
# run by r/build-package.sh), and its numbers.
table7 <- read.csv("all-pairs-7.csv")
run <- warned(npgc_all_pairs(table7, seed = 1, max_lag = 5L, threads = 2L, progress = FALSE))
tool_warnings <- sub("^npgc: warning: ", "", grep("^npgc: warning: ", readLines(file.path("fixed", "all-pairs-7.err")),
                                                  value = TRUE))
advice <- grep("replicates the smallest p-value is", tool_warnings, value = TRUE)
expect_identical(length(advice), 1L)
tool_family <- as.numeric(sub(".* among ([0-9]+) tests .*", "\\1", advice))
tool_needed <- as.numeric(sub(".*--replicates ([0-9]+) .*", "\\1", advice))
expect_identical(c(tool_family, tool_needed), c(6, 119))
expect_identical(kinds(run$warnings), "too_few_replicates")
expect_identical(c(run$warnings[[1L]]$family, run$warnings[[1L]]$needed), c(tool_family, tool_needed))
expect_identical(attr(run$value, "family"), tool_family)
## The tool's sentence in R's spelling of its options.
r_spelling <- function(text) {
    spelt <- regmatches(text, gregexpr("--[a-z]+(-[a-z]+)*( [0-9]+)?", text))[[1L]]
    for (s in spelt) {
        words <- strsplit(sub("^--", "", s), " ")[[1L]]
        text <- sub(s, paste(c(gsub("-", "_", words[1L]), if (length(words) > 1L) paste("=", words[2L])), collapse = " "),
                    text, fixed = TRUE)
    }
    text
}
expect_identical(conditionMessage(run$warnings[[1L]]), r_spelling(advice))
expect_identical(length(tool_warnings), length(run$warnings))
tool <- read.csv(file.path("fixed", "all-pairs-7.out"), stringsAsFactors = FALSE)
shared <- intersect(names(tool), names(run$value))
expect_true(all(c("first", "second", "n", "seed", "lag", "p_value", "p_adjusted", "defined_replicates") %in% shared))
for (column in shared) {
    mine <- run$value[[column]]
    theirs <- tool[[column]]
    if (is.character(mine)) theirs[is.na(theirs)] <- ""
    if (is.double(mine)) expect_equal(mine, as.numeric(theirs), info = column)
    else expect_identical(as.character(mine), as.character(theirs), info = column)
}

# summary(): per pair and direction the smallest adjusted p-value, its lag
# (the first of equal ones) and the discoveries (adjusted p-value <= alpha)
got <- all_pairs(data[1:3], seed = 2)
fixture <- got
tested <- fixture$lag != 0L
fixture$p_adjusted[tested] <- c(0.04, 0.01, 0.01, 0.2,  NaN, NaN, NaN, NaN,  0.05, 0.3, 0.06, 0.05)
s <- summary(fixture)
expect_identical(class(s), "summary.npgc_all_pairs")
expect_identical(names(s$table), c("first", "second", "direction", "smallest_p_adjusted", "lag", "discoveries",
                                   "lags_tested"))
expect_identical(s$table$first, c("A", "A", "A", "A", "B", "B"))
expect_identical(s$table$direction, c("A -> B", "B -> A", "A -> C", "C -> A", "B -> C", "C -> B"))
expect_identical(s$table$smallest_p_adjusted, c(0.01, 0.01, NaN, NaN, 0.05, 0.05))
expect_identical(s$table$lag, c(-1L, 1L, NA, NA, -2L, 2L))
expect_identical(s$table$discoveries, c(2L, 1L, 0L, 0L, 1L, 1L))
expect_identical(s$table$lags_tested, rep(2L, 6L))
expect_identical(s$discoveries, 5L)
expect_identical(summary(fixture, alpha = 0.01)$table$discoveries, c(1L, 1L, 0L, 0L, 0L, 0L))
expect_identical(c(s$adjustment, s$family, s$alpha), c("bh", attr(got, "family"), 0.05))
printed <- capture.output(print(s))
expect_true(any(grepl("adjusted by Benjamini-Hochberg \\(bh\\) over the family of [0-9]+ tests", printed)))
expect_true("5 discoveries in all" %in% printed)
expect_error(summary(got, alpha = "0.05"), "'alpha' must be one number")
# the real p-values: the summary agrees with the rows
s <- summary(got, alpha = 0.5)
for (i in seq_len(nrow(s$table))) {
    rows <- got$lag != 0L & got$first == s$table$first[i] & got$direction == s$table$direction[i]
    expect_identical(s$table$smallest_p_adjusted[i], min(got$p_adjusted[rows], na.rm = TRUE))
    expect_identical(s$table$discoveries[i], sum(got$p_adjusted[rows] <= 0.5, na.rm = TRUE))
}
# without an adjustment it reads the p-values as they are
s <- summary(all_pairs(data[1:3], seed = 2, adjust = "none"))
expect_true("smallest_p_value" %in% names(s$table))
expect_null(s$adjustment)
expect_true(any(grepl("^no adjustment", capture.output(print(s)))))
expect_identical(class(as.data.frame(got)), "data.frame")
expect_null(attr(as.data.frame(got), "family"))
