# Other options through R give the C++ library's numbers bit for bit: p-values,
# statistics and V for every lag of each set of option-sets.txt, against
# option-results.txt (the library's own results, written exactly by
# r/build-package.sh).
read_exact <- function(name) as.numeric(readLines(file.path("fixed", paste0(name, ".hex"))))
sets <- read.table("option-sets.txt", comment.char = "#", stringsAsFactors = FALSE,
                   col.names = c("name", "first", "second", "seed", "replicates", "max_lag",
                                 "epsilon", "restart_probability"))
results <- readLines("option-results.txt")
heads <- grep("^== ", results)
expect_identical(sub("^== ", "", results[heads]), sets$name)
ends <- c(heads[-1L] - 1L, length(results))
for (i in seq_len(nrow(sets))) {
    set <- sets[i, ]
    rows <- strsplit(results[(heads[i] + 1L):ends[i]], " ")
    field <- function(k) vapply(rows, `[`, "", k)
    r <- npgc_test(read_exact(set$first), read_exact(set$second), seed = set$seed,
                   replicates = set$replicates, max_lag = set$max_lag, epsilon = set$epsilon,
                   restart_probability = set$restart_probability, threads = 2,
                   progress = FALSE)
    expect_identical(r$lag, as.integer(field(1L)), info = set$name)
    expect_identical(r$p.value, as.numeric(field(2L)), info = set$name)
    expect_identical(r$statistic, as.numeric(field(3L)), info = set$name)
    expect_identical(r$defined_replicates, as.integer(field(4L)), info = set$name)
    expect_identical(attr(r, "options")[c("replicates", "max_lag")],
                     list(replicates = as.integer(set$replicates),
                          max_lag = as.integer(set$max_lag)), info = set$name)
}
