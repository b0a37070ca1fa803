# Options through R give the C++ library's numbers bit for bit: p-values,
# statistics and V for every lag, and the KPSS statistics, for each set of
# option-sets.txt (rows "name first second seed [option=value ...]"),
# against option-results.txt (the library's own results, written exactly by
# r/build-package.sh). Levels such as egg's are warned of; not tested here.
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
    lines <- strsplit(results[(heads[i] + 2L):ends[i]], " ")
    field <- function(k) vapply(lines, `[`, "", k)
    arguments <- c(list(read_exact(row[2L]), read_exact(row[3L]), seed = as.numeric(row[4L])), given,
                   list(threads = 2, progress = FALSE))
    r <- suppressWarnings(do.call(npgc_test, arguments))
    expect_identical(r$lag, as.integer(field(1L)), info = row[1L])
    expect_identical(r$p.value, as.numeric(field(2L)), info = row[1L])
    expect_identical(r$statistic, as.numeric(field(3L)), info = row[1L])
    expect_identical(r$defined_replicates, as.integer(field(4L)), info = row[1L])
    expect_identical(unname(attr(r, "kpss")), kpss, info = row[1L])
    # the options recorded: those given, the library's defaults for the rest
    recorded <- modifyList(npgc:::npgc_constants()$defaults, c(given, list(threads = 2L)))
    expect_equal(attr(r, "options"), recorded, info = row[1L])
}
