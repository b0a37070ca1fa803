# Options through R give the C++ library's numbers bit for bit: p-values,
# statistics, V and the replicates used for every lag, and the KPSS
# statistics, for each set of
# option-sets.txt (rows "name first second seed [option=value ...]"),
# against option-results.txt (the library's own results, written exactly by
# r/build-package.sh), and the warnings its notices.
source("notice-lines.R", local = TRUE)
read_exact <- function(name) as.numeric(readLines(file.path("fixed", paste0(name, ".hex"))))
rows <- strsplit(grep("^[^#]", readLines("option-sets.txt"), value = TRUE), " +")
results <- readLines("option-results.txt")
heads <- grep("^== ", results)
expect_identical(sub("^== ", "", results[heads]), vapply(rows, `[`, "", 1L))
ends <- c(heads[-1L] - 1L, length(results))
for (i in seq_along(rows)) {
    row <- rows[[i]]
    words <- strsplit(row[-(1:4)], "=", fixed = TRUE)
    given <- lapply(words, function(w) utils::type.convert(w[2L], as.is = TRUE))
    names(given) <- vapply(words, `[`, "", 1L)
    kpss <- as.numeric(strsplit(results[heads[i] + 1L], " ")[[1L]][-1L])
    tested <- strsplit(results[heads[i] + 2L], " ")[[1L]]
    block <- results[(heads[i] + 3L):ends[i]]
    notices <- grep("^notice ", block, value = TRUE)
    lines <- strsplit(grep("^notice ", block, value = TRUE, invert = TRUE), " ")
    field <- function(k) vapply(lines, `[`, "", k)
    arguments <- c(list(read_exact(row[2L]), read_exact(row[3L]), seed = as.numeric(row[4L])), given,
                   list(threads = 2, progress = FALSE))
    warned <- npgc_warnings(do.call(npgc_test, arguments))
    r <- attr(warned, "value")
    # the warnings are the library's notices, kind by kind, figure by figure
    expect_notices(warned, notices, info = row[1L])
    expect_identical(r$lag, as.integer(field(1L)), info = row[1L])
    expect_identical(r$p_value, as.numeric(field(2L)), info = row[1L])
    expect_identical(r$statistic, as.numeric(field(3L)), info = row[1L])
    expect_identical(r$defined_replicates, as.integer(field(4L)), info = row[1L])
    expect_identical(r$replicates_used, as.integer(field(5L)), info = row[1L])
    expect_identical(unname(attr(r, "kpss")), kpss, info = row[1L])
    # the series as tested: their length, the prefilter and its order as fitted
    expect_identical(tested[1L], "tested", info = row[1L])
    expect_identical(unique(r$tested_length), as.integer(tested[2L]), info = row[1L])
    expect_identical(unique(r$prefilter), tested[3L], info = row[1L])
    expect_identical(unique(r$prefilter_lags), as.integer(tested[4L]), info = row[1L])
    # the options recorded: those given, the library's defaults for the rest
    recorded <- modifyList(npgc:::npgc_constants()$defaults, c(given, list(threads = 2L)))
    expect_equal(attr(r, "options"), recorded, info = row[1L])
}

# stop_after: a lag stopped early used fewer replicates than allowed, and its
# p-value is H / V; without it every lag uses them all.
early <- npgc_test(read_exact("noise217.txt"), read_exact("echo217.txt"), seed = 3, replicates = 999,
                   stop_after = 10, threads = 2, progress = FALSE)
stopped <- early$lag != 0 & early$replicates_used < 999
expect_true(any(stopped))
expect_identical(early$p_value[stopped], 10 / early$defined_replicates[stopped])
plain <- npgc_test(read_exact("noise217.txt"), read_exact("echo217.txt"), seed = 3, replicates = 999,
                   threads = 2, progress = FALSE)
expect_identical(plain$replicates_used, rep(999L, nrow(plain)))
printed <- capture.output(print(early))
expect_true(any(grepl("stop_after = 10$", printed)))
expect_true(any(grepl("^p-values are 10/V where a lag stopped early", printed)))
