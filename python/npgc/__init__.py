"""npgc: a nonparametric Granger-causality test in both directions, with
stationary-bootstrap p-values.

    >>> import npgc
    >>> r = npgc.scan(x, y, seed=42)
    >>> r.p_values, r.lines(), r.to_frame()
    >>> study = npgc.all_pairs(table, seed=1)     # every pair of its columns
    >>> study.summary(level=0.05), study.to_frame()

For the same series, seed and options it gives the very numbers of the npgc
library and of the console tool npgc (whose defaults are this module's).
Negative lags test whether x helps predict y ("x -> y"), positive lags
whether y helps predict x ("y -> x"); lag 0 has no test. names=("DAX",
"FTSE"), or two pandas Series so named, make the directions "DAX -> FTSE"
and "FTSE -> DAX" in results, frames, plots, messages and warnings.

References: Hiemstra and Jones (1994), Journal of Finance 49(5), 1639-1664
(the statistic); Politis and Romano (1994), Journal of the American
Statistical Association 89(428), 1303-1313 (the stationary bootstrap);
Kwiatkowski, Phillips, Schmidt and Shin (1992), Journal of Econometrics
54(1-3), 159-178 (the KPSS test behind StationarityWarning).

null="residual" draws the replicates under a null that keeps the series'
linear same-time link (see scan's null=); ComovementWarning says when the
default null may find causality that is not there.
"""

import inspect

from . import _core
from . import _convert
from . import _notices
from . import _study
from ._errors import Cancelled, ComovementWarning, InputError, NoNullWarning, NpgcWarning, StationarityWarning
from ._notices import Notice
from ._result import ADJUSTED_COLUMNS, FRAME_COLUMNS, Result
from ._panel import StudyResult, all_pairs

__all__ = ["scan", "adjust", "Scanner", "Result", "FRAME_COLUMNS", "ADJUSTED_COLUMNS", "InputError", "Cancelled",
           "NpgcWarning", "StationarityWarning", "ComovementWarning", "NoNullWarning", "Notice", "all_pairs",
           "StudyResult", "__version__"]

__version__ = _core.version()

REPLICATES_MIN = _core.REPLICATES_MIN
REPLICATES_MAX = _core.REPLICATES_MAX
MAX_LAG_MIN = _core.MAX_LAG_MIN
MAX_LAG_MAX = _core.MAX_LAG_MAX
THREADS_MAX = _core.THREADS_MAX
SERIES_LENGTH_MAX = _core.SERIES_LENGTH_MAX
KPSS_CRITICAL_1_PERCENT = _core.KPSS_CRITICAL_1_PERCENT
CONDITIONS_MAX = _core.CONDITIONS_MAX
CONDITION_LAGS_MAX = _core.CONDITION_LAGS_MAX

# The library's options and their defaults, in the order help() lists them.
_OPTION_DEFAULTS = _core.Options().to_dict()


def _taking_options(*, without=()):
    """function(..., **options) with a signature that lists each of the
    library's options (but those without) with its default, before the
    function's own keyword-only arguments."""

    def mark(function):
        signature = inspect.signature(function)
        own = [p for p in signature.parameters.values() if p.kind is not inspect.Parameter.VAR_KEYWORD]
        names = tuple(name for name in _OPTION_DEFAULTS if name not in without)
        options = [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=_OPTION_DEFAULTS[name])
                   for name in names]
        at = next((i for i, p in enumerate(own) if p.kind is inspect.Parameter.KEYWORD_ONLY), len(own))
        function.__signature__ = signature.replace(parameters=own[:at] + options + own[at:])
        function._option_names = names
        return function

    return mark


def _options(function, given):
    """The library's Options for the keyword arguments given to function."""
    for name in given:
        if name not in function._option_names:
            raise TypeError(f"{function.__qualname__}() got an unexpected keyword argument {name!r}")
    return _core.Options(given)


def _scan(study, x, y, seed, options, drop_missing, progress, names, condition, without=()):
    """One pair as a study of one through study (the compiled run_study of
    the module or of a scanner), as a Result; its notices are raised as
    warnings from the caller's caller."""
    drop_missing = _convert.as_flag(drop_missing, "drop_missing")
    pair = _study.Pair(x, y, seed, options, drop_missing, names=names, condition=condition)
    results, notices, _ = _study.run(study, [pair], options, drop_missing, progress, alone=True, without=without)
    _notices.warn(notices, stacklevel=3)
    return results[0]


@_taking_options()
def scan(x, y, seed=None, *, condition=None, drop_missing=False, progress=None, names=None, **options):
    return _scan(_core.run_study, x, y, seed, _options(scan, options), drop_missing, progress, names, condition)


class Scanner:
    """Threads kept between scans, for studies of many pairs.

        with npgc.Scanner() as scanner:
            results = scanner.scan_many([(x1, y1, 1), (x2, y2, 2)])

    threads: 0 for as many as the CPUs the process may use (capped by the
    environment variable NPGC_THREADS), or 1..THREADS_MAX. scan and
    scan_many take the arguments of npgc.scan (but not threads) and give
    exactly what npgc.scan gives, scan_many as one study of the library
    (its warnings prefixed "pairs[k]: ", naming the pair by its place).
    Calls from several Python threads wait
    for each other (Ctrl-C ends a wait); a call from the progress callable
    of the scanner's own scan raises RuntimeError. A Scanner cannot be used
    in a process forked from the one that made it (RuntimeError): its
    threads stay behind.
    """

    def __init__(self, threads=0):
        self._core = _core.Scanner(threads)

    @property
    def threads(self):
        """Threads of the scanner, the calling thread included."""
        return self._core.threads

    @property
    def closed(self):
        return self._core.closed

    def close(self):
        """Stops the scanner's threads; later calls raise RuntimeError."""
        self._core.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def __repr__(self):
        if self.closed:
            return "npgc.Scanner(closed)"
        try:
            return f"npgc.Scanner(threads={self.threads})"
        except RuntimeError:
            return "npgc.Scanner(made in another process)"

    def __reduce__(self):
        raise TypeError("an npgc.Scanner holds threads and cannot be pickled; make one in each process")

    @_taking_options(without=("threads",))
    def scan(self, x, y, seed=None, *, condition=None, drop_missing=False, progress=None, names=None, **options):
        """One scan on the scanner's threads; see npgc.scan."""
        return _scan(self._core.run_study, x, y, seed, _options(Scanner.scan, options), drop_missing, progress,
                     names, condition, without=("threads",))

    @_taking_options(without=("threads",))
    def scan_many(self, pairs, *, drop_missing=False, progress=None, **options):
        """Scans of many pairs, whole pairs side by side on the scanner's
        threads. pairs: an iterable of (x, y, seed), seed None for a fresh
        one, (x, y, seed, names), names as npgc.scan takes them (None for
        the default), or (x, y, seed, names, condition), condition as
        npgc.scan takes it. Every pair is checked before any work; the first that fails
        raises, its message naming the pair's 0-based index ("pairs[3]: ")
        and its .pair field holding it. Returns a list of Result, entry i
        what npgc.scan gives for pair i. progress sees the figures of all
        pairs together."""
        opts = _options(Scanner.scan_many, options)
        drop_missing = _convert.as_flag(drop_missing, "drop_missing")
        prepared = []
        for i, given in enumerate(pairs):
            try:
                x, y, seed, *rest = given
                if len(rest) > 2:
                    raise ValueError
            except (TypeError, ValueError):
                raise TypeError(f"pairs[{i}] must be a tuple (x, y, seed), (x, y, seed, names) or "
                                "(x, y, seed, names, condition)") from None
            names = rest[0] if rest else None
            condition = rest[1] if len(rest) > 1 else None
            prepared.append(_study.Pair(x, y, seed, opts, drop_missing, i, names, condition))
        results, notices, prefixes = _study.run(self._core.run_study, prepared, opts, drop_missing, progress,
                                                alone=False, without=("threads",))
        _notices.warn(notices, stacklevel=2, prefixes=prefixes)
        return results


def adjust(p, method="bh"):
    """p-values adjusted for the many tests among them, by the library
    (the figures of R's p.adjust, to the bit).

    p: p-values from 0 to 1, or NaN, one-dimensional (a list, a
        one-dimensional numpy array, a pandas Series); NaN entries stay NaN
        and are not counted among the m tests. Result.p_values of several
        scans, concatenated, are such.
    method: "bh" (default), Benjamini and Hochberg's step-up, for the false
        discovery rate; "holm", Holm's step-down, for the family-wise error
        rate; "bonferroni", m times each p-value. Every figure is capped at 1.

    Returns the adjusted p-values in p's order, as a float64 numpy array (a
    pandas Series with p's index for a Series). Raises npgc.InputError
    (kind "bad_option", option "p", .index its position) for a value
    outside [0, 1], ValueError for another method or for p of another
    shape (a single number, a grid: concatenate or ravel it first).
    """
    if method not in _core.ADJUSTMENTS:
        names = ", ".join(repr(name) for name in _core.ADJUSTMENTS)
        raise ValueError(f"method must be one of {names}, not {method!r}")
    values, _ = _convert.as_series(p, "p")
    try:
        adjusted = _core.adjust(values, method)
    except InputError as e:
        if e.index < 0:
            raise
        raise InputError(_core.describe(e, option=f"p[{e.index}]"), **e.fields()) from None
    if _convert._is_pandas_series(p):
        import pandas

        return pandas.Series(adjusted, index=p.index, name=p.name)
    return adjusted


def _scan_doc():
    d = _OPTION_DEFAULTS
    d_max_condition_lags = _core.CONDITION_LAGS_MAX
    d_conditions_max = _core.CONDITIONS_MAX
    return f"""Scans every lag -max_lag..max_lag of the pair (x, y) and returns an npgc.Result.

    Negative lags test whether x helps predict y ("x -> y"); positive lags
    whether y helps predict x ("y -> x"); lag 0 has no test (its p-value is
    NaN). Defaults give the console tool npgc's numbers, line for line.
    With names (names=, or two differently named pandas Series) the
    directions say "DAX -> FTSE" and "FTSE -> DAX". With condition= each
    lag tests whether its source helps predict its target beyond the
    target's own past and the past of the conditioning series.

    The statistic is Hiemstra and Jones's nonparametric test of Granger
    causality (C. Hiemstra and J. D. Jones (1994), "Testing for linear and
    nonlinear Granger causality in the stock price-volume relation",
    Journal of Finance 49(5), 1639-1664); its p-values come from the
    stationary bootstrap (D. N. Politis and J. P. Romano (1994), "The
    stationary bootstrap", Journal of the American Statistical Association
    89(428), 1303-1313). npgc.StationarityWarning rests on the KPSS test
    (D. Kwiatkowski, P. C. B. Phillips, P. Schmidt and Y. Shin (1992),
    "Testing the null hypothesis of stationarity against the alternative
    of a unit root", Journal of Econometrics 54(1-3), 159-178).

    x, y: one-dimensional sequences of real numbers of the same length (lists,
        tuples, numpy arrays of any real dtype, strided views, masked arrays,
        pandas Series), converted to float64; from max_lag + 2 to
        {SERIES_LENGTH_MAX} values, finite, neither series constant. Integers
        beyond 2**53 in magnitude, which a double cannot all hold exactly, are
        refused; so are iterators without a length (pass a list). Two pandas
        Series must have the same index (align them first:
        x, y = x.align(y, join="inner")).
    seed: an integer, taken modulo 2^32 as a signed 32-bit value, as the tool
        takes its seed; None (the default) draws a fresh one with the secrets
        module. Result.seed records it, so every result can be repeated.
    replicates: bootstrap replicates per lag, {REPLICATES_MIN}..{REPLICATES_MAX} (default
        {d["replicates"]}). A lag's p-value is (G + U + 1) / (V + 1), a multiple of
        1 / (V + 1), V <= replicates being the replicates with a defined
        statistic: with 99 replicates no p-value is below 0.01.
    max_lag: lags -max_lag..max_lag are scanned, {MAX_LAG_MIN}..{MAX_LAG_MAX} (default {d["max_lag"]}).
    epsilon: closeness threshold in standard deviations, finite and > 0
        (default {d["epsilon"]}). When every lag of a direction has an
        undefined statistic, or every one a statistic of exactly 0, epsilon
        is too small or too large for the series: npgc.NpgcWarning says so.
    restart_probability: a bootstrap step starts a new block with this
        probability, in (0, 1] (default {d["restart_probability"]}); mean block length
        32768 / (floor(32767 p) + 1). Options other than the defaults make
        other draws, hence other p-values, than the tool's.
    transform: what is tested, of both series: "none" (default) the values
        as given; "diff" their changes x[t] - x[t-1]; "log-diff" their log
        changes (every value must be above 0), for prices and other levels.
        The series as tested hold one value fewer; every index an error
        names still counts the values as given. Result.kpss_x and kpss_y
        are the KPSS level-stationarity statistics of the series as tested:
        above {KPSS_CRITICAL_1_PERCENT} (its 1% critical value) npgc.StationarityWarning says
        the series may not be stationary.
    threads: 0 (default) for as many as the work keeps busy, at most the CPUs
        the process may use, capped by the environment variable NPGC_THREADS;
        or 1..{THREADS_MAX}. Never changes a result.
    null: what the bootstrap replicates keep, the null hypothesis of the
        p-values: "source" (default, every earlier version's) resamples the
        series tested as the cause (x at negative lags, y at positive ones)
        as it is, independently of the other: no link of any kind between
        the two. "residual" resamples only the part of it that a linear
        regression on the other's current and last |lag| values (and a
        constant) does not explain, so that the replicates keep the series'
        linear same-time link, and only a linear one. For persistent series
        that move together at the same time the default null may find
        causality that is not there: npgc.ComovementWarning says when
        (Result.autocorrelation_x, autocorrelation_y and correlation are its
        figures). A lag whose regression has no fit (too few values, or
        linearly dependent values of the other) has no p-value
        (Result.has_null False; npgc.NoNullWarning). Result.null records it.
    prefilter: "none" (default) or "var": a vector autoregression with a
        constant, fitted by least squares to x, y and any conditions together after the
        transform, and the test run on its residuals (n - p values), so that
        what it finds no linear model of these lags has (docs/prefilter.md).
        A near-singular fit warns; a singular one raises npgc.InputError
        (kind "singular_prefilter").
    prefilter_lags: the VAR's order p: 0 (default) for the order the Schwarz
        criterion chooses from 1..max_lag, or 1..63; above 0 only with
        prefilter="var".
    condition_lags: K, the past values of each conditioning series compared,
        0 (the default: each lag's own |lag|) or 1..{d_max_condition_lags}; only with
        condition= (without one, npgc.InputError, kind "bad_option").
        K should cover the lag at which a common driver reaches the target:
        a driver that moves the target two steps later needs K >= 2.
    stop_after: sequential p-values: 0 (the default: off) or H from 1 to
        replicates. A lag then stops drawing at the first replicate at which
        H of the V defined so far are >= its statistic, its p-value H / V;
        one that never stops gets the usual p-value. A lag far from
        significance ends early, a small p-value still gets every replicate.
        Result.replicates_used says how many each lag drew.
    condition: conditioning series Z1..Zk (at most {d_conditions_max}): None (default) for
        none; one series; a list or tuple of series; or a pandas DataFrame,
        one series a column. Each is taken as x and y are (the same length,
        finite, not constant, transformed with transform=, aligned by index
        when x, y and it are pandas Series), standardized as they are and
        never resampled: a lag then counts a pair of positions only where
        also every condition's last K values are within epsilon of each
        other, so it tests whether the source helps predict the target given
        the target's past and the conditions' past. A series is named by
        its DataFrame column or pandas name, else "z" (one) or "z1", "z2",
        ... (several); Result.conditions records the names and errors name
        the series at fault ("condition 'mkt'", InputError.condition its
        1-based place). A condition equal to the target with
        condition_lags equal to the lag gives the unconditioned numbers,
        bit for bit; the order of the conditions never changes a bit. Each
        condition makes the close pairs rarer: with many of them, or a
        large condition_lags, most lags may have no statistic (an
        npgc.NpgcWarning, notice kind "sparse_conditions", says so).
    names: None (default) or (first, second), two different strings naming
        x and y in directions, Result.to_frame, plot legends, error messages
        and warnings. None: the names of x and y when both are pandas Series
        with names that differ, else "x" and "y". Result.names records them.
    drop_missing: False (default): a missing value (NaN, pandas' NA, a masked
        entry) is an error naming its index (its pandas label, a date, where
        the series has one) and pointing to drop_missing=True. True: every position where x,
        y or a condition is missing is dropped from all of them, so they stay aligned; Result.n
        says how many values remain. A bool.
    progress: None (default): a bar on standard error (tqdm when installed)
        once the scan has run for about a second, when standard error is a
        terminal; True: the bar from the start, wherever standard error goes;
        False: none; or a callable taking the keyword arguments lags_done,
        lag_count (2 * max_lag + 1), replicates_done and replicates_total,
        called between chunks of replicates. Returning False (only False)
        cancels with npgc.Cancelled; an exception it raises propagates.

    The scan runs without the interpreter's lock, so other Python threads go
    on, and Ctrl-C stops it within about a chunk of replicates.

    It is a study of one pair of the library: every warning is one of the
    library's notices (Result.notices, npgc.Notice; the warning's .notice),
    its sentence the library's for 'x' and 'y' (or the series' names) with
    Python's spelling of options, e.g. "'x' may be non-stationary (KPSS
    level statistic 1.07, above 0.739, its 1% critical value); if these are
    prices or other levels, test their changes with transform='log-diff'".

    Raises:
        TypeError: an argument of the wrong type (the message names it).
        ValueError: a wrong shape, differing pandas indexes, or integers a
            double cannot hold exactly.
        npgc.InputError (a ValueError): series or options the scan cannot
            take, with .kind, .series (1 for x, 2 for y, else 0),
            .condition (j for the j-th conditioning series, else 0), .index
            (in the series as given) and the library's other facts.
        npgc.Cancelled: progress returned False.
        MemoryError: not even one thread's working memory could be had.
    """


scan.__doc__ = _scan_doc()
