"""npgc.all_pairs: every pair of a table's columns in one run, one tidy frame
of every lag with p-values adjusted over the whole run."""

import copy
import math
import numbers
import warnings

import numpy as np

from . import _convert
from . import _core
from ._errors import InputError, NpgcWarning

__all__ = ["all_pairs"]

# The adjustments all_pairs takes: the library's (npgc.adjust's) and "none".
ADJUSTMENTS = tuple(_core.ADJUSTMENTS) + ("none",)

# A lone discovery among m tests passes at 0.05 only if
# 1 / (replicates + 1) <= 0.05 / m, that is replicates >= 20 m - 1.
_LEVEL_INVERSE = 20  # 1 / 0.05


def _method(method):
    if method is None:
        return "none"
    if not isinstance(method, str) or method not in ADJUSTMENTS:
        raise ValueError(f"adjust must be one of {', '.join(repr(a) for a in ADJUSTMENTS)} or None, "
                         f"not {method!r}")
    return method


def _adjusted(p, method):
    """The one-dimensional float64 array p adjusted by method: by the
    library's adjust_p_values, or a copy for "none"."""
    values = np.array(p, dtype=np.float64, copy=True)
    return values if method == "none" else _core.adjust(values, method)


def _numpy_adjust(p, method):
    """R's p.adjust arithmetic in numpy, which the tests hold against the
    library's (bit for bit) and against R's own: bonferroni min(1, m p);
    holm, over p sorted ascending, the running maximum of (m - i + 1) p(i),
    capped at 1; bh, over p sorted descending (i from m down to 1), the
    running minimum of (m / i) p(i), m / i rounded first, capped at 1. NaN
    stays NaN and is not counted in m; with m <= 1 nothing changes; a value
    outside [0, 1] raises InputError."""
    values = np.array(p, dtype=np.float64, copy=True)
    flat = values.reshape(-1)
    present = np.flatnonzero(~np.isnan(flat))
    kept = flat[present]
    outside = np.flatnonzero(~((kept >= 0.0) & (kept <= 1.0)))
    if outside.size:
        i = int(present[outside[0]])
        raise InputError(f"p must be from 0 to 1 (it is {flat[i]!r} at index {i})", "bad_option")
    m = kept.size
    if m <= 1 or method == "none":
        return values
    if method == "bonferroni":
        adjusted = np.minimum(1.0, float(m) * kept)
    elif method == "holm":
        order = np.argsort(kept, kind="stable")
        factors = (m - np.arange(m, dtype=np.int64)).astype(np.float64)  # m + 1 - i, i = 1..m
        adjusted = np.empty(m)
        adjusted[order] = np.minimum(1.0, np.maximum.accumulate(factors * kept[order]))
    else:
        order = np.argsort(-kept, kind="stable")  # descending, ties in their order
        i = np.arange(m, 0, -1, dtype=np.int64).astype(np.float64)
        adjusted = np.empty(m)
        adjusted[order] = np.minimum(1.0, np.minimum.accumulate((float(m) / i) * kept[order]))
    flat[present] = adjusted
    return values


def _is_data_frame(data):
    if not _convert._is_pandas(data):
        return False
    import pandas

    return isinstance(data, pandas.DataFrame)


def _numeric_dtype(dtype):
    import pandas.api.types as types

    return (types.is_numeric_dtype(dtype) and not types.is_bool_dtype(dtype)
            and not types.is_complex_dtype(dtype))


def _table(data):
    """The table as (names, column getter, names left out as not numeric)."""
    if _is_data_frame(data):
        if not data.columns.is_unique:
            duplicated = list(dict.fromkeys(data.columns[data.columns.duplicated()]))
            raise ValueError(f"data has more than one column named {', '.join(map(repr, duplicated))}")
        names = list(data.columns)
        numeric = [name for name in names if _numeric_dtype(data[name].dtype)]
        skipped = [name for name in names if name not in numeric]
        return names, numeric, lambda name: data[name], skipped
    if isinstance(data, dict):
        names = list(data)
        return names, names, lambda name: data[name], []
    if isinstance(data, np.ndarray):
        if data.ndim != 2:
            raise ValueError(f"data must be two-dimensional (columns as series); got an array of shape {data.shape}")
        names = [str(j + 1) for j in range(data.shape[1])]
        return names, names, lambda name: data[:, int(name) - 1], []
    raise TypeError("data must be a pandas DataFrame, a dict of one-dimensional arrays or a "
                    f"two-dimensional numpy array, not {type(data).__name__}")


def _chosen(columns, names, numeric, skipped, from_array):
    """The columns to pair, in their order, and those left out for a warning."""
    if columns is None:
        chosen, left_out = list(numeric), skipped
    else:
        if isinstance(columns, (str, bytes)) or not hasattr(columns, "__iter__"):
            raise TypeError(f"columns must be a list of column names, not {type(columns).__name__}")
        chosen = []
        for column in columns:
            if (from_array and isinstance(column, numbers.Integral)
                    and not isinstance(column, (bool, np.bool_))):
                if not 1 <= column <= len(names):
                    raise ValueError(f"columns: there is no column {column} (data has columns 1 to {len(names)})")
                column = str(int(column))
            if column not in names:
                raise ValueError(f"columns: data has no column {column!r}")
            if column in chosen:
                raise ValueError(f"columns: column {column!r} is named twice")
            if column in skipped:
                raise TypeError(f"columns: column {column!r} does not hold numbers")
            chosen.append(column)
        left_out = []
    if len(chosen) < 2:
        have = "no column" if not chosen else f"only column {chosen[0]!r}"
        raise ValueError(f"all_pairs needs two or more numeric columns; it has {have}")
    return chosen, left_out


def _default(name):
    """The library's default of an option."""
    from . import _OPTION_DEFAULTS

    return _OPTION_DEFAULTS[name]


def _whole(value):
    """value as an int when it is a whole number (not a bool), else None."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        return None
    return int(value)


def _replicates_warning(replicates, family, method):
    """Warns when a lone discovery among family tests could not pass at 0.05
    under any adjustment: its least p-value, 1 / (replicates + 1), exceeds
    0.05 / family."""
    replicates = _whole(replicates)
    if method == "none" or family <= 0 or replicates is None:
        return  # nothing to adjust, or options the scan refuses
    if replicates + 1 >= _LEVEL_INVERSE * family:
        return
    needed = _LEVEL_INVERSE * family - 1
    head = (f"with {replicates} replicates no p-value is below 1/{replicates + 1}, so among the "
            f"{family} tests of this run (every lag of every pair, both directions) a lone "
            "discovery cannot pass at 0.05 whatever the adjustment")
    if needed <= _core.REPLICATES_MAX:
        advice = (f"; it would need replicates={needed} or more (20 x {family} - 1), which "
                  "stop_after (e.g. stop_after=10) makes affordable: a lag stops as soon as it is "
                  "plainly not significant")
    else:
        advice = (f"; it would need {needed} replicates (20 x {family} - 1), more than the "
                  f"{_core.REPLICATES_MAX} a scan can run: test a smaller family (fewer columns "
                  "or a smaller max_lag)")
    warnings.warn(head + advice, NpgcWarning, stacklevel=3)


def _pair_error(error, pairs):
    """error (from scan_many) raised again naming the pair's columns."""
    k = getattr(error, "pair", -1)
    if k is None or not 0 <= k < len(pairs):
        return error
    first, second = pairs[k]
    message = error.args[0]
    label = f"pairs[{k}]: "  # how scan_many names the pair, by its index
    if message.startswith(label):
        message = message[len(label):]
    named = copy.copy(error)
    named.__dict__.update(vars(error))
    named.args = (f"columns {first!r} (x) and {second!r} (y): {message}",) + error.args[1:]
    return named


def all_pairs(data, *, columns=None, seed=None, adjust="bh", drop_missing=False, **options):
    method = _method(adjust)
    names, numeric, column, skipped = _table(data)
    chosen, left_out = _chosen(columns, names, numeric, skipped, isinstance(data, np.ndarray))
    if left_out:
        described = ", ".join(f"{name!r} ({data[name].dtype})" for name in left_out)
        warnings.warn(f"all_pairs leaves out the columns that do not hold numbers: {described}",
                      NpgcWarning, stacklevel=2)
    # The columns as given, each refused here by name if it cannot be a
    # series; scan_many converts them, and words its errors for them.
    series = {name: column(name) for name in chosen}
    for name, values in series.items():
        _convert.as_series(values, f"column {name!r}")
    pairs = [(a, b) for i, a in enumerate(chosen) for b in chosen[i + 1:]]
    base = _convert.as_seed(seed)
    seeds = [_convert.as_seed(base + k) for k in range(len(pairs))]

    from . import Scanner

    max_lag = _whole(options.get("max_lag", _default("max_lag")))
    family = len(pairs) * 2 * max_lag if max_lag is not None else 0
    _replicates_warning(options.get("replicates", _default("replicates")), family, method)

    threads = options.pop("threads", 0)
    with Scanner(threads) as scanner:
        try:
            results = scanner.scan_many(
                [(series[a], series[b], s) for (a, b), s in zip(pairs, seeds)],
                drop_missing=drop_missing, **options)
        except InputError as e:
            raise _pair_error(e, pairs) from None
    return _frame(pairs, results, method)


def _frame(pairs, results, method):
    import pandas

    frames = []
    for (first, second), r in zip(pairs, results):
        one = r.to_frame()
        lags = one["lag"].to_numpy()
        one["direction"] = np.where(lags < 0, f"{first} -> {second}",
                                    np.where(lags > 0, f"{second} -> {first}", None))
        one.insert(0, "first", [first] * len(one))
        one.insert(1, "second", [second] * len(one))
        one.insert(2, "n", np.full(len(one), r.n, dtype=np.int64))
        one.insert(3, "seed", np.full(len(one), r.seed, dtype=np.int64))
        frames.append(one)
    table = pandas.concat(frames, ignore_index=True)
    tested = table["lag"].to_numpy() != 0
    adjusted = np.full(len(table), math.nan)
    adjusted[tested] = _adjusted(table["p_value"].to_numpy()[tested], method)
    table.insert(table.columns.get_loc("p_value") + 1, "p_adjusted", adjusted)
    return table


def _all_pairs_doc():
    return """Scans every unordered pair of a table's columns and returns one pandas
    DataFrame, a row per pair and lag.

    data: a pandas DataFrame (columns by name; columns whose dtype is not
        numeric are left out with an npgc.NpgcWarning), a dict of
        one-dimensional arrays (keys as names), or a two-dimensional numpy
        array (columns as series, named "1", "2", ...).
    columns: None (every column) or a list of two or more names to pair, in
        that order (for a two-dimensional array, names or 1-based numbers).
        Pairs come in the order (1, 2), (1, 3), ..., (2, 3), ... of the
        chosen columns.
    seed: pair k (0-based) is scanned with seed + k, modulo 2^32 as npgc.scan
        takes a seed; None draws one seed for the run as npgc.scan draws
        one. The frame's seed column holds each pair's seed, so that a pair
        repeats alone: npgc.scan(data[a], data[b], seed=S).
    adjust: "bh" (default), "holm", "bonferroni", or "none" (or None): the
        column p_adjusted is npgc.adjust over the family of every tested lag
        of the run (both directions of every pair; lag 0, which has no test,
        is left out and stays NaN, and a NaN p-value is not counted).
    drop_missing: as for npgc.scan, applied pair by pair: a pair drops the
        positions where either of its two columns is NaN.
    options: the options of npgc.scan (replicates, max_lag, ...); threads
        sets the threads of the one npgc.Scanner that runs every pair.

    Columns of the frame: first, second, n, seed, and those of
    Result.to_frame (lag, direction, statistic, p_value, ...) with p_adjusted
    after p_value. direction names the columns: "A -> B" at a negative lag
    tests whether A helps predict B.

    Warns (npgc.NpgcWarning) when 1 / (replicates + 1) > 0.05 / m for the m
    tests of the run: a lone discovery could then not pass at 0.05 whatever
    the adjustment. An error of one pair names the pair's columns.
    """


all_pairs.__doc__ = _all_pairs_doc()
