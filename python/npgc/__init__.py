"""npgc: a nonparametric Granger-causality test in both directions, with
stationary-bootstrap p-values.

    >>> import npgc
    >>> r = npgc.scan(x, y, seed=42)
    >>> r.p_values, r.lines(), r.to_frame()

For the same series, seed and options it gives the very numbers of the npgc
library and of the console tool npgc (whose defaults are this module's).
Negative lags test whether x helps predict y ("x -> y"), positive lags
whether y helps predict x ("y -> x"); lag 0 has no test.
"""

from . import _core
from . import _convert
from . import _progress
from ._errors import Cancelled, InputError
from ._result import Result
from ._panel import NpgcWarning, adjust, all_pairs

__all__ = ["scan", "Scanner", "Result", "InputError", "Cancelled", "__version__"]

__version__ = _core.version()

REPLICATES_MIN = _core.REPLICATES_MIN
REPLICATES_MAX = _core.REPLICATES_MAX
MAX_LAG_MIN = _core.MAX_LAG_MIN
MAX_LAG_MAX = _core.MAX_LAG_MAX
THREADS_MAX = _core.THREADS_MAX
SERIES_LENGTH_MAX = _core.SERIES_LENGTH_MAX

_DEFAULT_REPLICATES = _core.DEFAULT_REPLICATES
_DEFAULT_MAX_LAG = _core.DEFAULT_MAX_LAG
_DEFAULT_EPSILON = _core.DEFAULT_EPSILON
_DEFAULT_RESTART_PROBABILITY = _core.DEFAULT_RESTART_PROBABILITY


def _progress_callable(progress):
    """(callable or None, closer) for the progress argument."""
    if progress is None or progress is False:
        return None, lambda: None
    if progress is True:
        display = _progress.display()
        return display, display.close
    if not callable(progress):
        raise TypeError(f"progress must be None, True or a callable, not {type(progress).__name__}")
    return progress, lambda: None


def _prepare(x, y, seed, drop_missing, where=""):
    """The series as float64 copies, the seed, and the kept positions."""
    try:
        _convert.check_aligned(x, y)
        xs = _convert.as_series(x, "x")
        ys = _convert.as_series(y, "y")
        s = _convert.as_seed(seed)
    except (TypeError, ValueError) as e:
        if not where:
            raise
        raise type(e)(f"{where}: {e}") from None
    kept = None
    if drop_missing:
        xs, ys, kept = _convert.drop_missing(xs, ys)
    return xs, ys, s, kept


def _result(raw, seed, n, opts, drop_missing):
    lags, p_values, statistics, defined, lines = raw
    options = dict(opts, drop_missing=bool(drop_missing))
    return Result(lags, p_values, statistics, defined, lines, seed, n, options)


def _scan_one(run, x, y, seed, opts, drop_missing, progress):
    """One pair through run(xs, ys, seed, callback), the compiled scan with
    its options bound, as a Result."""
    xs, ys, s, kept = _prepare(x, y, seed, drop_missing)
    callback, close = _progress_callable(progress)
    try:
        raw = run(xs, ys, s, callback)
    except InputError as e:
        if kept is None:
            raise
        raise _convert.relabel(e, "", kept) from None
    finally:
        close()
    return _result(raw, s, len(xs), opts, drop_missing)


def scan(x, y, seed=None, *, replicates=_DEFAULT_REPLICATES, max_lag=_DEFAULT_MAX_LAG,
         epsilon=_DEFAULT_EPSILON, restart_probability=_DEFAULT_RESTART_PROBABILITY,
         threads=0, drop_missing=False, progress=None):
    opts = _convert.options(replicates, max_lag, epsilon, restart_probability, threads)

    def run(xs, ys, s, callback):
        return _core.scan(xs, ys, s, opts["replicates"], opts["max_lag"], opts["epsilon"],
                          opts["restart_probability"], opts["threads"], callback)

    return _scan_one(run, x, y, seed, opts, drop_missing, progress)


class Scanner:
    """Threads kept between scans, for studies of many pairs.

        with npgc.Scanner() as scanner:
            results = scanner.scan_many([(x1, y1, 1), (x2, y2, 2)])

    threads: 0 for as many as the CPUs the process may use (capped by the
    environment variable NPGC_THREADS), or 1..THREADS_MAX. scan and
    scan_many take the arguments of npgc.scan (but not threads) and give
    exactly what npgc.scan gives. Calls from several Python threads wait
    for each other. A Scanner cannot be used in a process forked from the
    one that made it (RuntimeError): its threads stay behind.
    """

    def __init__(self, threads=0):
        self._core = _core.Scanner(_convert.as_int_option(threads, "threads"))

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

    def scan(self, x, y, seed=None, *, replicates=_DEFAULT_REPLICATES, max_lag=_DEFAULT_MAX_LAG,
             epsilon=_DEFAULT_EPSILON, restart_probability=_DEFAULT_RESTART_PROBABILITY,
             drop_missing=False, progress=None):
        """One scan on the scanner's threads; see npgc.scan."""
        opts = _convert.options(replicates, max_lag, epsilon, restart_probability)
        del opts["threads"]

        def run(xs, ys, s, callback):
            return self._core.scan(xs, ys, s, opts["replicates"], opts["max_lag"], opts["epsilon"],
                                   opts["restart_probability"], callback)

        return _scan_one(run, x, y, seed, opts, drop_missing, progress)

    def scan_many(self, pairs, *, replicates=_DEFAULT_REPLICATES, max_lag=_DEFAULT_MAX_LAG,
                  epsilon=_DEFAULT_EPSILON, restart_probability=_DEFAULT_RESTART_PROBABILITY,
                  drop_missing=False, progress=None):
        """Scans of many pairs, whole pairs side by side on the scanner's
        threads. pairs: an iterable of (x, y, seed), seed None for a fresh
        one. Every pair is checked before any work; the first that fails
        raises, its message naming the pair's 0-based index. Returns a list
        of Result, entry i what npgc.scan gives for pair i. progress sees the
        figures of all pairs together."""
        opts = _convert.options(replicates, max_lag, epsilon, restart_probability)
        prepared = []
        for i, pair in enumerate(pairs):
            try:
                x, y, seed = pair
            except (TypeError, ValueError):
                raise TypeError(f"pairs[{i}] must be a tuple (x, y, seed)") from None
            prepared.append(_prepare(x, y, seed, drop_missing, f"pairs[{i}]"))
        callback, close = _progress_callable(progress)
        try:
            raw = self._core.scan_many([(xs, ys, s) for xs, ys, s, _ in prepared], opts["replicates"],
                                       opts["max_lag"], opts["epsilon"], opts["restart_probability"],
                                       callback)
        except InputError as e:
            if all(kept is None for *_, kept in prepared):
                raise
            # Find the failing pair to name its dropped positions.
            for i, (xs, ys, _, kept) in enumerate(prepared):
                try:
                    _core.check(xs, ys, opts["replicates"], opts["max_lag"], opts["epsilon"],
                                opts["restart_probability"], 0)
                except InputError as one:
                    raise _convert.relabel(one, f"pairs[{i}]", kept) from None
            raise
        finally:
            close()
        del opts["threads"]
        return [_result(r, s, len(xs), opts, drop_missing) for r, (xs, _, s, _) in zip(raw, prepared)]


def _scan_doc():
    return f"""Scans every lag -max_lag..max_lag of the pair (x, y) and returns an npgc.Result.

    Negative lags test whether x helps predict y ("x -> y"); positive lags
    whether y helps predict x ("y -> x"); lag 0 has no test (its p-value is
    NaN). Defaults give the console tool npgc's numbers, line for line.

    x, y: one-dimensional sequences of real numbers of the same length (lists,
        tuples, numpy arrays of any real dtype, strided views, pandas Series),
        converted to float64; from max_lag + 2 to {SERIES_LENGTH_MAX} values,
        finite, neither series constant. Two pandas Series must have the same
        index (align them first: x, y = x.align(y, join="inner")).
    seed: an integer, taken modulo 2^32 as a signed 32-bit value, as the tool
        takes its seed; None (the default) draws a fresh one with the secrets
        module. Result.seed records it, so every result can be repeated.
    replicates: bootstrap replicates per lag, {REPLICATES_MIN}..{REPLICATES_MAX} (default
        {_DEFAULT_REPLICATES}). A lag's p-value is (G + U + 1) / (V + 1), a multiple of
        1 / (V + 1), V <= replicates being the replicates with a defined
        statistic: with 99 replicates no p-value is below 0.01.
    max_lag: lags -max_lag..max_lag are scanned, {MAX_LAG_MIN}..{MAX_LAG_MAX} (default {_DEFAULT_MAX_LAG}).
    epsilon: closeness threshold in standard deviations, finite and > 0
        (default {_DEFAULT_EPSILON}).
    restart_probability: a bootstrap step starts a new block with this
        probability, in (0, 1] (default {_DEFAULT_RESTART_PROBABILITY}); mean block length
        32768 / (floor(32767 p) + 1). Options other than the defaults make
        other draws, hence other p-values, than the tool's.
    threads: 0 (default) for as many as the work keeps busy, at most the CPUs
        the process may use, capped by the environment variable NPGC_THREADS;
        or 1..{THREADS_MAX}. Never changes a result.
    drop_missing: False (default): a NaN is an error naming its index. True:
        every position where x or y is NaN is dropped from both, so they stay
        aligned; Result.n says how many values remain.
    progress: None (default); True for a bar on standard error when it is a
        terminal (tqdm when installed); or a callable taking the keyword
        arguments lags_done, lag_count (2 * max_lag + 1), replicates_done and
        replicates_total, called between chunks of replicates. Returning
        False (only False) cancels with npgc.Cancelled; an exception it
        raises propagates.

    The scan runs without the interpreter's lock, so other Python threads go
    on, and Ctrl-C stops it within about a chunk of replicates.

    Raises:
        TypeError: an argument of the wrong type (the message names it).
        ValueError: a wrong shape, or differing pandas indexes.
        npgc.InputError (a ValueError): series or options the scan cannot
            take, with .kind, .series (1 for x, 2 for y, else 0) and .index.
        npgc.Cancelled: progress returned False.
        MemoryError: not even one thread's working memory could be had.
    """


scan.__doc__ = _scan_doc()
