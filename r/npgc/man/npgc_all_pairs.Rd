\name{npgc_all_pairs}
\alias{npgc_all_pairs}
\alias{as.data.frame.npgc_all_pairs}
\title{Every Pair of a Table's Columns in One Study}
\description{
  Tests every unordered pair of the chosen columns of a data frame or
  matrix as one study of the library: every pair is checked before any
  work, all of them run on one set of threads, and the p-values of the
  family of their tests are adjusted together. Returns one data frame, a
  row per pair and lag; each pair's rows are what \code{\link{npgc_test}}
  gives for it with its seed.
}
\usage{
npgc_all_pairs(data, columns = NULL, seed = NULL, adjust = "bh",
               na.action = na.fail, threads = getOption("npgc.threads", 0L),
               progress = NA, condition = NULL, \dots)

\method{as.data.frame}{npgc_all_pairs}(x, row.names = NULL, optional = FALSE, \dots)
}
\arguments{
  \item{data}{a data frame or a numeric matrix, a column a series. A matrix's
    columns are named \code{"1"}, \code{"2"}, \ldots when it has no column
    names.}
  \item{columns}{\code{NULL} for every column, or two or more column names
    or numbers; pairs follow the order given. With \code{NULL} a column of
    a time or an index is left out with a warning, as on the command line:
    one named as one (\code{date}, \code{year}, \code{index}, \code{id},
    \code{t}, ..., in any case), with an empty name, or whose values rise
    in equal steps; name it in \code{columns} to test it.}
  \item{seed}{\code{NULL}, to draw one seed for the run from R's random
    number generator as \code{npgc_test} draws one (so
    \code{\link{set.seed}} makes a run repeatable), or a whole number. Pair
    \eqn{k} (from 0) is scanned with the seed plus \eqn{k}, taken modulo
    \eqn{2^{32}} as \code{npgc_test} takes a seed, so that any pair can be
    repeated alone with \code{npgc_test(data$a, data$b, seed = S)}.}
  \item{adjust}{the adjustment over the family: \code{"bh"} (Benjamini and
    Hochberg's false discovery rate, the default), \code{"holm"},
    \code{"bonferroni"} or \code{"none"}, spelt as the command line and
    Python spell them; \code{\link[stats]{p.adjust}}'s \code{"BH"} and
    \code{"fdr"} name \code{"bh"}. The figures are \code{p.adjust}'s, to
    the bit. For \code{p.adjust}'s other methods, adjust the
    \code{p_value} column with it.}
  \item{na.action}{\code{na.fail} (the default) or \code{na.pass}: a missing
    value is an error naming the pair and the row; \code{na.omit} or
    \code{na.exclude}: each pair drops the rows where either of its columns
    is \code{NA} or \code{NaN} (its \code{n} says how many it kept), or
    where a column of \code{condition} is, as \code{drop_missing = True}
    does in Python (R has no argument \code{drop_missing}). No
    other function is taken: apply it to \code{data} first.}
  \item{condition}{\code{NULL} (the default), or column names or numbers
    of \code{data} that condition every pair, as \code{npgc_test}'s
    \code{condition} (each pair then tests whether one column helps predict
    the other beyond its own past and the past of these), and that are not
    paired themselves (whether \code{columns} names them or not). They must
    hold numbers. The \code{conditions} column (\code{"mkt+oil"}) and the
    attribute \code{conditions} name them; \code{condition_lags}, among the
    options, sets their past values.}
  \item{threads}{as for \code{npgc_test}: the threads of the one scanner
    every pair runs on.}
  \item{progress}{as for \code{npgc_test}, one bar for the whole run.}
  \item{\dots}{options of \code{npgc_test}, for every pair:
    \code{replicates}, \code{max_lag}, \code{epsilon},
    \code{restart_probability}, \code{stop_after}, \code{transform},
    \code{null}, \code{condition_lags} (with \code{condition}),
    \code{prefilter}, \code{prefilter_lags} and \code{random_source}
    (\code{"lcg15"} or \code{"wide"}, recorded in the column
    \code{random_source}). Under \code{prefilter =
    "var"} each pair's VAR is fitted to its two columns (and those of
    \code{condition}), its order chosen pair by pair when
    \code{prefilter_lags} is 0: the column \code{prefilter_lags} records
    each pair's.}
  \item{x}{a result of \code{npgc_all_pairs}.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
}
\details{
  Which columns become pairs is the command line's rule
  (\command{npgc --all-pairs}): a column that holds no value, or whose
  first value that is not missing is not a number (a character, factor or
  logical column, dates), is left out with a warning of class
  \code{npgc_warning_column_left_out} (its figures \code{column},
  \code{reason} \code{"no_values"} or \code{"not_numbers"}, \code{text} and
  \code{row}), and at least two columns must remain. The pairs of the
  columns kept, \eqn{1, 2, \ldots}, come in the order (1, 2), (1, 3),
  \ldots, (2, 3), \ldots.

  The family is the tests that have a p-value after the scan: every lag but
  0 of every pair, both directions, whose p-value is not \code{NaN} (the
  attribute \code{family}). The adjustment's guarantee is over these
  lag-level tests: one link may be found at several lags. A lone discovery
  among \eqn{m} tests can pass at level 0.05 only if \eqn{1/(replicates +
  1) \le 0.05/m}{1/(replicates + 1) <= 0.05/m}, that is \eqn{replicates
  \ge 20m - 1}{replicates >= 20m - 1}; when the replicates fall short, a
  warning of class \code{npgc_warning_too_few_replicates} says how many it
  would take (its figures \code{replicates}, \code{family} and
  \code{needed}), or past 32767 that the family must be smaller.

  The warnings of the pairs are \code{npgc_test}'s, worded with the
  columns' names: a column that may not be stationary once however many
  pairs hold it, two persistent columns that move together under the
  default null, a direction whose statistic is degenerate, lags without a
  null under \code{null = "residual"}; each carries \code{pair}, the pair's
  number from 1.

  Every pair is checked before any is scanned. An error of a pair is
  signalled as \code{npgc_test} signals it (classes \code{npgc_error_KIND}
  and \code{npgc_error}), its message prefixed with the pair's columns, the
  value at fault placed by its row of \code{data}; the condition also
  carries \code{pair} (from 1), \code{first} and \code{second}, and
  \code{index}, the row. An option's error names no pair.
}
\value{
  An object of class \code{c("npgc_all_pairs", "data.frame")} with a row
  per pair and lag and the columns of \code{npgc_test}'s result, in the
  order every front end writes them (\code{first}, \code{second}, \code{n},
  \code{seed}, \code{transform}, \code{tested_length}, \code{max_lag},
  \code{epsilon}, \code{restart_probability}, \code{replicates},
  \code{stop_after}, \code{null}, \code{lag}, \code{direction},
  \code{statistic}, \code{p_value}, \code{defined_replicates},
  \code{replicates_used}), \code{first} being \code{x} of \code{npgc_test}
  and \code{second} its \code{y}; with an adjustment three more:
  \item{p_adjusted}{the p-value adjusted over the family; \code{NaN} at lag
    0 and where there is no p-value.}
  \item{adjustment}{\code{"bh"}, \code{"holm"} or \code{"bonferroni"}.}
  \item{family}{the tests in the family.}
  and the attributes \code{seed} (the first pair's), \code{options} (as
  \code{npgc_test} records them), \code{columns} (the columns kept),
  \code{adjustment} (\code{NULL} for none), \code{family} and
  \code{notices}: every notice of the run, each a list of its fields
  (\code{kind}, \code{message} and its figures), the warnings' and, for
  each pair that \code{na.omit} dropped rows from, a \code{rows_dropped}
  notice (\code{pair}, \code{dropped}, \code{row}, the first row dropped),
  which is not warned of.
  \code{\link{summary.npgc_all_pairs}} sums it up; \code{as.data.frame}
  gives the plain data frame.
}
\seealso{
  \code{\link{summary.npgc_all_pairs}}, \code{\link{npgc_test}},
  \code{\link[stats]{p.adjust}}.
}
\examples{
d <- data.frame(egg = diff(egg), chicken = diff(chicken),
                noise = sin(seq_len(length(egg) - 1)))
r <- npgc_all_pairs(d, seed = 1, replicates = 239, max_lag = 2, threads = 2)
r[r$lag != 0, c("direction", "lag", "p_value", "p_adjusted")]
summary(r)
# Every pair given a common driver: the pairs of x, y and w, each given mkt.
set.seed(2)
z <- rnorm(200)
panel <- data.frame(x = c(0, 0.6 * z[-200]) + rnorm(200, sd = 0.5),
                    y = c(0, 0, 0.6 * z[1:198]) + rnorm(200, sd = 0.5),
                    w = rnorm(200), mkt = z)
given <- npgc_all_pairs(panel, condition = "mkt", seed = 1, replicates = 119,
                        max_lag = 2, condition_lags = 2, threads = 2)
summary(given)
}
\keyword{htest}
\keyword{ts}
