# Time series are paired by position only when they cover the same times:
# ts by start, end and frequency; zoo and xts series (where those packages
# are installed; the package itself needs neither) by their times. A
# one-column zoo or xts series is a series.
x <- sin(1:40) + cos((1:40) / 3)
y <- cos(1:40 * 1.7) + (1:40 %% 5) / 4
# (the series named x and y whatever the expressions)
scan_of <- function(...) npgc_test(..., names = c("x", "y"), seed = 5, threads = 2, progress = FALSE)
reference <- format_lines(scan_of(x, y))

expect_error(scan_of(ts(x, start = 1), ts(y, start = 2)), pattern = "ts.intersect")
expect_identical(format_lines(scan_of(ts(x, start = 1990), ts(y, start = 1990))), reference)

if (requireNamespace("zoo", quietly = TRUE)) {
    days <- as.Date("2020-01-01") + 0:39
    zx <- zoo::zoo(x, days)
    zy <- zoo::zoo(y, days)
    refused <- list(
        shifted = list(zx, zoo::zoo(y, days + 1)),
        last_time_differs = list(zx, zoo::zoo(y, c(days[-40], days[40] + 10))),
        other_class = list(zx, zoo::zoo(y, seq_along(y))),
        one_column = list(zoo::zoo(cbind(x), days), zoo::zoo(cbind(y), days + 1))
    )
    for (name in names(refused))
        expect_error(scan_of(refused[[name]][[1L]], refused[[name]][[2L]]),
                     pattern = "^'x' and 'y' are zoo series over different times; .*merge\\(x, y\\)",
                     info = name)
    accepted <- list(
        same_times = list(zx, zy),
        one_column = list(zoo::zoo(cbind(a = x), days), zoo::zoo(cbind(b = y), days)),
        zoo_and_vector = list(zx, y),
        integers = list(zoo::zoo(as.integer(round(10 * x)), days), zoo::zoo(round(10 * y), days))
    )
    for (name in names(accepted)) {
        a <- accepted[[name]]
        plain <- if (name == "integers") scan_of(round(10 * x), round(10 * y)) else scan_of(x, y)
        expect_identical(format_lines(scan_of(a[[1L]], a[[2L]])), format_lines(plain), info = name)
    }
    # two columns are two series
    expect_error(scan_of(zoo::zoo(cbind(x, y), days), zy), pattern = "'x' is a matrix")
    # na.omit keeps them aligned, positions counted in the series as given
    gappy <- zx
    gappy[4] <- NA
    expect_identical(format_lines(scan_of(gappy, zy, na.action = na.omit)),
                     format_lines(scan_of(x[-4], y[-4])))
    expect_error(scan_of(zx, replace(zy, 6, NA)), pattern = "^'y' is missing \\(NA\\) at position 6; ")
}

if (requireNamespace("xts", quietly = TRUE)) {
    days <- as.Date("2020-01-01") + 0:39
    ax <- xts::xts(x, days)
    ay <- xts::xts(y, days)
    expect_identical(format_lines(scan_of(ax, ay)), reference)
    expect_identical(format_lines(scan_of(ax[, 1], ay)), reference)
    expect_error(scan_of(ax, xts::xts(y, days + 1)), pattern = "zoo series over different times")
    expect_error(scan_of(xts::xts(cbind(x, y), days), ay), pattern = "'x' is a matrix")
}
