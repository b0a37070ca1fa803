\name{npgc_test}
\alias{npgc_test}
\alias{npgc_test.default}
\alias{npgc_test.formula}
\alias{print.npgc_test}
\alias{as.data.frame.npgc_test}
\title{Nonparametric Granger Causality Test in Both Directions}
\description{
  Tests, for every lag from \code{-max_lag} to \code{max_lag}, whether one
  series helps predict the other beyond the other's own past. The statistic
  is the difference of two conditional correlation-integral ratios over delay
  vectors of \eqn{|l|} past values of the standardized series (closeness
  within \code{epsilon} standard deviations in the maximum norm); its p-value
  comes from \code{replicates} statistics in which the series tested as the
  cause is resampled with the stationary bootstrap. The numbers are those of
  the \samp{npgc} command-line tool and C++ library, bit for bit.
}
\usage{
npgc_test(x, \dots)

\method{npgc_test}{default}(x, y, seed = NULL, replicates = 99L, max_lag = 5L, epsilon = 1,
          restart_probability = 0.05, threads = getOption("npgc.threads", 0L),
          stop_after = 0L, transform = "none", null = "source", na.action = na.fail,
          progress = NA, names = NULL, condition = NULL, condition_lags = 0L,
          prefilter = "none", prefilter_lags = 0L, random_source = "lcg15", \dots)

\method{npgc_test}{formula}(x, data = parent.frame(), \dots, names = NULL)

\method{print}{npgc_test}(x, digits = getOption("digits"), \dots)

\method{as.data.frame}{npgc_test}(x, row.names = NULL, optional = FALSE, \dots)
}
\arguments{
  \item{x, y}{the two series: numeric (double or integer) vectors of one
    length, \code{ts} objects of one series, or \pkg{zoo} or \pkg{xts}
    series of one column. A matrix, data frame, list, factor, logical or
    character vector is an error (\code{TRUE} and \code{FALSE} are not
    taken as 1 and 0). Two \code{ts} objects over different times are
    refused: align them first with \code{\link[stats]{ts.intersect}}; so are
    two \pkg{zoo} (or \pkg{xts}) series whose times differ: \code{merge(x,
    y)} pairs them by time, and \code{na.omit} of that keeps the times both
    have. Each needs at least \code{max_lag + 2} and at most 32767 values,
    not all equal; longer series are refused from their lengths alone,
    before any copy (with \code{na.omit}, once the missing values are
    dropped). For the formula method, \code{x} is a formula \code{y ~ x},
    or \code{y ~ x | z1 + z2} with conditioning series after the bar
    (below). For \code{print} and \code{as.data.frame}, \code{x} is a
    result of \code{npgc_test}.}
  \item{data}{for the formula method, a data frame (or a list, an
    environment, or a matrix such as a multiple \code{ts} with named
    columns) holding the formula's variables; by default they are looked up
    where the formula was written.}
  \item{names}{\code{NULL}, to name the two series by the arguments as
    written (\code{d$egg}, \code{diff(egg)}: a name or a call of at most 60
    characters, else \code{"x"} and \code{"y"}, as for values given by
    \code{do.call}) or, in the formula method, by the formula's two sides;
    or two strings, the names of \code{x} and of \code{y}. The names are
    the result's \code{first} and \code{second}, and appear in the
    \code{direction} column, the printed heading, the plot's legend, the
    warnings and the errors.}
  \item{seed}{\code{NULL}, to draw the seed from R's random number generator
    as \code{floor(runif(1) * 2^32) - 2^31} (so \code{\link{set.seed}} makes
    a run repeatable), or an integer of magnitude at most \eqn{2^{53}},
    taken modulo \eqn{2^{32}} into the signed 32-bit range as the tool takes
    its seed (\code{2^32 + 1} is seed 1). Beyond \eqn{2^{53}} a double does
    not hold every integer, so the number R reads is not always the number
    typed (\code{99999999999999999999} is read as \eqn{10^{20}}): such seeds
    are an error, as is anything but an integer. The seed used is recorded
    in the result.}
  \item{replicates}{bootstrap replicates per lag, 1 to 32767. A lag's p-value
    is a multiple of \eqn{1/(V + 1)}, where \eqn{V \le} \code{replicates} is
    the number of replicates whose statistic is defined: with 99 replicates
    no p-value is below 0.01.}
  \item{max_lag}{lags \code{-max_lag} to \code{max_lag} are scanned, 1 to 63.}
  \item{epsilon}{closeness threshold in standard deviations, finite and
    greater than 0: two delay vectors are close when \code{epsilon} is at
    least their maximum-norm distance.}
  \item{restart_probability}{a bootstrap step starts a new block when a
    uniform draw is at most this, in (0, 1]. Blocks have the mean length
    \eqn{32768 / (\lfloor 32767 p \rfloor + 1)}{32768 / (floor(32767 p) + 1)}:
    19.99 for 0.05.}
  \item{threads}{0 for as many threads as the work keeps busy (at most the
    CPUs the process may use, capped by the environment variable
    \env{NPGC_THREADS}), or 1 to 1024. Never changes a result. The default is
    the option \code{npgc.threads}, else 0.}
  \item{stop_after}{sequential p-values (Besag and Clifford, 1991): 0 (the
    default) for none, or \eqn{H} from 1 to \code{replicates}. A lag then
    draws its replicates one at a time and stops at the first at which
    \eqn{H} of the \eqn{V} defined so far are at least its observed
    statistic; its p-value is \eqn{H/V}, and a lag far from significance
    ends early (it uses about \eqn{H/p} replicates), while a small p-value
    still gets every replicate. A lag that reaches \code{replicates} without
    stopping has the usual p-value. The p-values stay valid; \eqn{H = 10}
    is a usual choice. Other draws, so other p-values than without it.}
  \item{transform}{how both series are changed before they are checked and
    tested: \code{"none"} (the default); \code{"diff"}, their changes
    \code{x[t] - x[t-1]} (as \code{\link{diff}}, bit for bit); or
    \code{"log-diff"}, their log returns \code{log x[t] - log x[t-1]},
    for which every value must be above 0. The series as tested are one
    value shorter; the position an error names still counts the values as
    given. Missing values are dropped (by \code{na.action}) first.}
  \item{null}{what the bootstrap replicates keep, the null hypothesis of the
    p-values. \code{"source"} (the default, every earlier version's)
    resamples the series tested as the cause (\code{x} at negative lags,
    \code{y} at positive ones) as it is, independently of the other: the
    null is no link of any kind between them. \code{"residual"} resamples
    only the part of it that a least-squares regression on the other's
    current and last \eqn{|l|} values (and a constant) does not explain:
    a replicate's cause is that regression's fit plus its residuals
    resampled with the same draws, so the replicates keep the series'
    linear same-time link, and the null is that the cause's past adds
    nothing beyond it. It removes a linear same-time link only. For series
    that are persistent and move together at the same time (two interest
    rates, two temperature records) the default null may find causality
    that is not there, and a warning says so (below). A lag whose
    regression has no fit (fewer values than its \eqn{|l| + 2} regressors,
    or values of the other that are linearly dependent) has no null: its
    statistic is reported, its p-value is \code{NaN} and
    \code{defined_replicates} 0.}
  \item{na.action}{what to do with missing values. \code{na.fail} (the
    default) refuses \code{NA} and \code{NaN} with an error naming the
    argument and the position; \code{na.omit} drops every position where
    either series (or a conditioning series) is \code{NA} from all of
    them, so they stay aligned (as \code{drop_missing = True} does in
    Python and \option{--drop-missing} on the command line: R has no
    argument \code{drop_missing}, and giving one is an error that says
    so). Infinite values are always an error.}
  \item{condition}{\code{NULL} (the default) for none, or conditioning
    series \eqn{Z_1, \dots, Z_k}{Z1, ..., Zk} (at most 16): a numeric
    vector (named as written, like \code{x}), a matrix or data frame (one
    series a column, named by its column names, else \code{z1},
    \code{z2}, \dots), or a list of vectors. Each lag then tests whether
    its source helps predict its target beyond the target's own past and
    the past of the conditioning series (details). Each is checked as
    \code{x} and \code{y} are (one length, finite, not constant, the same
    \code{transform}); \code{ts} and \pkg{zoo} series must cover the
    times of \code{x}. Not for the formula method, whose conditioning
    series follow the bar.}
  \item{condition_lags}{\eqn{K}, the past values of each conditioning
    series compared: 0 (the default) for each lag's own \eqn{|l|}, or 1 to
    63. Only with \code{condition}: without one it is an error. The series
    then need at least \code{max(max_lag, condition_lags) + 2} values.}
  \item{prefilter}{\code{"none"} (the default), or \code{"var"} to take
    the linear part out first: a vector autoregression of order \eqn{p}
    with a constant is fitted by least squares to \code{x}, \code{y} and
    any conditioning series together (after \code{transform}), and the
    test runs on its residuals, \eqn{p} fewer values, so that what it
    finds is predictive power that no linear model of those lags has. The
    numbers are the library's, bit for bit on every machine. A fit that is
    near singular warns (below); one that cannot be made (a series that
    the past values determine) is an error of kind
    \code{singular_prefilter}.}
  \item{prefilter_lags}{\eqn{p}, the VAR's order: 0 (the default) for the
    order the Schwarz criterion chooses from 1 to \code{max_lag} (every
    order fitted on the same rows; the smallest of equal ones), or 1 to
    63. Only with \code{prefilter = "var"}: otherwise it is an error. The
    column \code{prefilter_lags} records the order as fitted.}
  \item{random_source}{the source of the bootstrap's random draws:
    \code{"lcg15"} (the default, the command line's since its first
    release), which addresses at most 32767 values, or \code{"wide"}, a
    64-bit generator for series of up to \eqn{2^{20}} values. The two give
    different numbers for the same seed; each is the same, bit for bit, on
    every machine and in every front end (\code{--random-source} on the
    command line, \code{random_source=} in Python). The column
    \code{random_source} records it.}
  \item{progress}{\code{NA} (the default) shows a text progress bar once a
    scan has run for about a second, in an interactive session on a terminal
    (\code{interactive()} and \code{isatty(stdout())}); \code{TRUE} shows it
    always, from the start; \code{FALSE} never. It changes no result.}
  \item{digits}{digits to print.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{\dots}{for the formula method, the arguments of the default method
    (\code{seed}, \code{replicates}, \dots, \code{na.action},
    \code{progress}); for the default method none (an argument it does not
    know, such as a misspelt option, is an error); passed on to
    \code{print.data.frame} by \code{print}; not used by
    \code{as.data.frame}.}
}
\details{
  As in \code{lmtest::grangertest(x, y)}, negative lags test whether
  \code{x} helps predict \code{y}: \code{y}'s current value is predicted from
  its last \eqn{|l|} values, with and without the last \eqn{|l|} values of
  \code{x}, and \code{x} is resampled. Positive lags test the reverse. Lag 0
  has no test.

  The formula form \code{npgc_test(chicken ~ egg, data = ChickEgg)} reads as
  \code{lmtest::grangertest(chicken ~ egg, data = ChickEgg)}: the right
  side is tested as the cause of the left, so it is the same scan as
  \code{npgc_test(ChickEgg[, "egg"], ChickEgg[, "chicken"])}, whose negative
  lags test egg -> chicken, with the series named \code{egg} and
  \code{chicken}. Each side names one variable (an expression of it, such as
  \code{log(chicken)}, is allowed); any other formula is an error. The
  variables are taken as they are, and \code{na.action} then works as in
  the two-series form (an error names the position in the data).
  \code{npgc_test(y ~ x | z1 + z2, data = d)} is \code{npgc_test(d$x, d$y,
  condition = d[c("z1", "z2")])}, the conditioning series named by their
  variables.

  With conditioning series, a lag tests whether the source helps predict
  the target given the target's past and the last \eqn{K} values of each
  \eqn{Z_j}{Zj} (\code{condition_lags}): a pair of positions counts only
  where, besides the closeness of the two series' delay vectors, every
  conditioning series' last \eqn{K} values are within \code{epsilon} of
  each other. Each \eqn{Z_j}{Zj} is standardized as the two series are
  and is never resampled; the source is resampled with the same draws as
  without conditions. This separates a direct link from one that runs
  through a common driver: given the driver, a link that exists only
  through it is no longer found, provided \eqn{K} covers the lag at which
  the driver reaches the target (a driver that moves \code{y} two steps
  later needs \eqn{K \ge 2}{K >= 2}). A condition equal to the target,
  with \code{condition_lags = 0}, gives the unconditioned numbers bit for
  bit; the order of the conditions never changes a bit. Every condition
  makes close pairs rarer: with many, or a large \eqn{K}, most lags may
  have no statistic, and a warning says so (below).

  Every lag, lag 0 included, makes the draws of \code{replicates} bootstrap
  replicates and one draw that shares out ties, in order from lag
  \code{-max_lag}, so the seed and the options fix every result. With the
  default options a scan gives the tool's numbers for the same series and
  seed (\code{\link{format_lines}} gives its lines); other options give other
  draws, so other p-values. A p-value is \code{NaN} where the observed
  statistic is undefined (no two delay vectors are close: a short or coarse
  series at a high lag) or no replicate is defined.

  The p-value is itself an estimate: near 0.05 its Monte Carlo standard
  error with 99 replicates is about 0.02, and the lags are separate tests,
  with no correction for multiple testing. The series should be stationary:
  test the changes of trending series (\code{transform = "diff"} or
  \code{"log-diff"}); a warning tells of a series that is likely not
  stationary (below).

  Errors in the series or the options come from the library's checks, one
  \code{stop()} each, worded by the library with the two series' names
  (quoted) and the argument's name as their subjects; a value that is
  \code{NA} (\samp{'x' is missing (NA) at position 7}) or \code{NaN}
  (\samp{'x' holds NaN at position 7}) is named by its position, with the advice
  \code{na.action = na.omit}, with conditions of class
  \code{npgc_error_KIND} and \code{npgc_error}, where KIND is one of
  \code{lengths_differ}, \code{too_short}, \code{too_long},
  \code{not_finite}, \code{all_equal}, \code{not_standardizable},
  \code{bad_option}, \code{not_positive} (under \code{transform =
  "log-diff"}, a value at most 0), \code{singular_prefilter} (under
  \code{prefilter = "var"}, a fit that cannot be made) and
  \code{out_of_memory}. A
  conditioning series at fault is named \code{condition 'mkt'}. The
  condition carries the
  error's facts: \code{kind}; \code{series} (1 for \code{x}, 2 for
  \code{y}, else 0); \code{condition} (\eqn{j} for the \eqn{j}-th
  conditioning series, else 0); \code{index}, the position (from 1, in the series as
  given, before \code{na.action} dropped any) of the first value that is
  not finite, and \code{offending}, that value; \code{option},
  \code{value} (as text) and \code{range} of an option refused;
  \code{length} and \code{limit}, the series' lengths or the length and
  the least or most allowed; \code{transform}, under which the series were
  checked; \code{prefilter}, \code{"var"} where \code{all_equal} or
  \code{not_standardizable} concern the VAR's residuals; \code{mean} and
  \code{standard_deviation} of a series that cannot be standardized. An option value that is not one
  number of the option's kind (a whole number for \code{replicates},
  \code{max_lag} and \code{threads}) is a \code{bad_option} error too. A
  user interrupt stops a scan within a fraction of a second, its threads
  stopped and its memory freed.

  The warnings are the library's notices on the scan (a single pair is a
  study of one, as \code{\link{npgc_all_pairs}} runs many), worded by it
  with R's names and R's spelling of an option (\code{transform =
  "log-diff"}). Each has the class \code{npgc_warning_KIND} of its kind and
  \code{npgc_warning}, and carries its figures: \code{kind}, \code{pair},
  \code{series}, \code{first} and \code{second} (the two names), and those
  of its kind named below.

  \code{non_stationary} (class \code{npgc_warning_non_stationary}) tells of
  a series whose KPSS level-stationarity statistic (Kwiatkowski, Phillips,
  Schmidt and Shin, 1992), of the series as tested, is above 0.739, its
  1\% critical value (\code{series}, \code{kpss}, \code{transform}): such
  a series is unlikely to be stationary, and for prices or other levels
  \code{transform = "log-diff"} tests their changes.
  \code{degenerate_epsilon} (also of class \code{npgc_warning_undefined}
  or \code{npgc_warning_all_zero}) tells of a direction whose every lag has
  no statistic (an \code{epsilon} so small that too few delay vectors are
  close) or the statistic 0 (an \code{epsilon} so large that every two are
  close, or a series tested against itself): \code{direction} (-1 for
  \code{x -> y}, 1 for the reverse), \code{undefined}, \code{epsilon}.
  With conditioning series, \code{sparse_conditions} (class
  \code{npgc_warning_sparse_conditions}) tells instead of a direction
  with no statistic at most of its lags, too few delay vectors being close
  in so many dimensions: \code{direction}, \code{lags} (those without a
  statistic), \code{tested}, \code{epsilon}, \code{conditions},
  \code{condition_names}, \code{condition_lags}; fewer past values of
  each condition (\code{condition_lags = 1}) or a larger \code{epsilon}
  may give one.

  Under \code{null = "source"}, \code{persistent_comovement} (also of class
  \code{npgc_warning_comovement}) tells of two series that are persistent
  and move together at the same time: their lag-1 autocorrelations and
  same-time correlation (\code{autocorrelation_first},
  \code{autocorrelation_second}, \code{correlation}, the attributes
  \code{autocorrelation} and \code{correlation}, shown to two decimals)
  lie where the simulation study finds the default null's size at 5\%
  above 0.10 for their length (\code{tested_length}). Their replicates lose
  that link, and lags of either direction may reject although neither
  series causes the other; \code{null = "residual"} keeps a linear
  same-time link. Under \code{null = "residual"}, \code{no_null} (class
  \code{npgc_warning_no_null}) names the lags whose regression had no fit
  (\code{lags}). Under \code{prefilter = "var"},
  \code{near_singular_prefilter} (class
  \code{npgc_warning_near_singular_prefilter}) tells of a fit whose
  condition estimate (\code{condition}) is above \eqn{10^{10}}: the
  series and their past values are nearly linearly dependent and the
  residuals may have lost many digits (\code{prefilter_lags}, the order
  fitted).
  No warning changes a result.
}
\value{
  An object of class \code{c("npgc_test", "data.frame")} with one row per
  lag, from \code{-max_lag} to \code{max_lag}, and the columns every front
  end's rows have, in their order (the command line's csv, Python's frame,
  \code{\link{npgc_all_pairs}}): the pair and the settings that decide its
  numbers, the same in every row, then the lag's figures.
  \item{first, second}{the names of \code{x} and of \code{y} (see
    \code{names}).}
  \item{n}{the length passed (after \code{na.action}).}
  \item{seed}{the seed used (a double).}
  \item{transform}{\code{"none"}, \code{"diff"} or \code{"log-diff"}.}
  \item{tested_length}{the values of each series as tested: \code{n}, or
    \code{n - 1} under a transform, and \code{prefilter_lags} fewer again
    under the prefilter.}
  \item{max_lag, epsilon, restart_probability, replicates, stop_after}{the
    options as the scan used them.}
  \item{null}{the null the replicates were drawn under, \code{"source"} or
    \code{"residual"}.}
  \item{conditions}{the conditioning series' names joined by \code{"+"}
    (\code{"mkt+oil"}), empty for none.}
  \item{prefilter}{\code{"none"}, or \code{"var"} where the series were
    tested as the residuals of a VAR fitted to them.}
  \item{prefilter_lags}{the VAR's order as fitted (chosen by the Schwarz
    criterion, or as given); 0 without a prefilter.}
  \item{random_source}{the random source the replicates were drawn from,
    \code{"lcg15"} or \code{"wide"}.}
  \item{lag}{the lag.}
  \item{direction}{\code{"first -> second"} at negative lags,
    \code{"second -> first"} at positive ones, with the two names; empty at
    lag 0.}
  \item{statistic}{the observed statistic; \code{NaN} where undefined and at
    lag 0.}
  \item{p_value}{the bootstrap p-value; \code{NaN} where there is none.}
  \item{defined_replicates}{\eqn{V}, the replicates whose statistic is
    defined (0 at lag 0).}
  \item{replicates_used}{the replicates the lag drew, defined or not:
    \code{replicates} at every lag without \code{stop_after}; with it,
    where the lag stopped, and 0 for a lag without an observed statistic.}
  and the attributes \code{seed} (a double: R's integers cannot hold
  \eqn{-2^{31}}), \code{n} (the series' length, after \code{na.action}),
  \code{options} (a list of \code{replicates}, \code{max_lag},
  \code{epsilon}, \code{restart_probability}, \code{threads},
  \code{stop_after}, \code{transform}, \code{null},
  \code{condition_lags}, \code{prefilter}, \code{prefilter_lags} (as
  given: 0 for the criterion's choice) and \code{random_source}, as the
  scan used them: the library's defaults for those not given),
  \code{data.name} (the two names \code{direction} uses), \code{kpss}
  (the KPSS statistic of \code{x} and of \code{y} as tested, named
  \code{x} and \code{y}), \code{autocorrelation} (the lag-1
  autocorrelation of \code{x} and of \code{y} as tested, each demeaned,
  divisor \eqn{n}, named \code{x} and \code{y}), \code{correlation}
  (their same-time correlation), \code{tested_length} (the values of each
  series tested), \code{conditions} (the conditioning series' names,
  \code{character(0)} for none), \code{prefilter_condition} (the VAR
  fit's condition estimate, \code{NaN} without the prefilter) and, when
  positions were dropped, \code{na.action}. \code{as.data.frame} gives the
  plain data frame; \code{print} shows the names, the conditioning series
  (\samp{given: mkt; condition lags: the lag's}), the series tested after
  a prefilter (\samp{tested: VAR(2) residuals (lags by BIC), 1857
  values}; \samp{lags given} where \code{prefilter_lags} was), \code{n}, the seed and
  the options in its heading and the columns that change from lag to lag in its table.
}
\references{
  Hiemstra, C. and Jones, J. D. (1994). Testing for linear and nonlinear
  Granger causality in the stock price-volume relation. \emph{Journal of
  Finance}, \bold{49}(5), 1639--1664.

  Politis, D. N. and Romano, J. P. (1994). The stationary bootstrap.
  \emph{Journal of the American Statistical Association}, \bold{89}(428),
  1303--1313.

  Kwiatkowski, D., Phillips, P. C. B., Schmidt, P. and Shin, Y. (1992).
  Testing the null hypothesis of stationarity against the alternative of a
  unit root. \emph{Journal of Econometrics}, \bold{54}(1--3), 159--178
  (the statistic of the non-stationarity warning).

  Besag, J. and Clifford, P. (1991). Sequential Monte Carlo p-values.
  \emph{Biometrika}, \bold{78}(2), 301--304 (\code{stop_after}).
}
\seealso{
  \code{\link{summary.npgc_test}}, \code{\link{plot.npgc_test}},
  \code{\link{format_lines}}, the data sets
  \code{\link{egg}} and \code{\link{chicken}}.
}
\examples{
r <- npgc_test(egg, chicken, seed = 42, threads = 2)
r
summary(r)
# A data frame and a formula, as lmtest::grangertest(chicken ~ egg, data):
# do eggs help predict chickens (the negative lags)?
d <- data.frame(egg = diff(egg), chicken = diff(chicken))
npgc_test(chicken ~ egg, data = d, seed = 42, threads = 2)
# the same scan, named by the expressions (or by names =):
npgc_test(d$egg, d$chicken, seed = 42, threads = 2, names = c("egg", "chicken"))
# On the yearly changes, which do not trend:
npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2)
# or their log returns:
npgc_test(egg, chicken, seed = 42, threads = 2, transform = "log-diff")
# More replicates, a finer p-value:
npgc_test(diff(egg), diff(chicken), seed = 42, replicates = 999, max_lag = 2,
          threads = 2)
# Two persistent series that move together at the same time, neither
# causing the other: the default null warns, the residual null keeps
# their same-time link in the replicates.
set.seed(1)
u <- rnorm(300)
a <- stats::filter(u, 0.95, method = "recursive")
b <- stats::filter(0.8 * u + 0.6 * rnorm(300), 0.95, method = "recursive")
withCallingHandlers(npgc_test(as.numeric(a), as.numeric(b), seed = 1, max_lag = 2, threads = 2),
                    npgc_warning_comovement = function(w) {
                        message(conditionMessage(w))
                        invokeRestart("muffleWarning")
                    })
npgc_test(as.numeric(a), as.numeric(b), seed = 1, max_lag = 2, threads = 2, null = "residual")
# A common driver z moves x one step later and y two steps later: given z,
# with condition_lags covering its lag to y, the link x -> y that runs only
# through z is tested for what it is.
set.seed(3)
z <- rnorm(300)
p <- data.frame(x = c(0, 0.6 * z[-300]) + rnorm(300, sd = 0.5),
                y = c(0, 0, 0.6 * z[1:298]) + rnorm(300, sd = 0.5), z = z)
npgc_test(y ~ x | z, data = p, seed = 1, max_lag = 2, condition_lags = 2, threads = 2)
# Missing values dropped from both series:
e <- egg; e[10] <- NA
attr(npgc_test(e, chicken, seed = 1, na.action = na.omit, threads = 2), "n")
}
\keyword{htest}
\keyword{ts}
