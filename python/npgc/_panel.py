"""npgc.all_pairs: every pair of a table's columns as one study of the
library, and npgc.StudyResult, what it gives: the results, the p-values
adjusted over the family, the notices, a frame and a summary."""

import math
import numbers

import numpy as np

from . import _convert
from . import _core
from . import _notices
from . import _progress
from . import _study
from ._errors import InputError
from ._result import ADJUSTED_COLUMNS, FRAME_COLUMNS, Result, direction, prefilter_heading

__all__ = ["all_pairs", "StudyResult"]

# The adjustments all_pairs takes: the library's (npgc.adjust's) and "none".
ADJUSTMENTS = tuple(_core.ADJUSTMENTS) + ("none",)

# The options all_pairs takes: the library's, threads included.
_OPTION_NAMES = tuple(_core.Options().to_dict())


def _method(method):
    if method is None:
        return "none"
    if not isinstance(method, str) or method not in ADJUSTMENTS:
        raise ValueError(f"adjust must be one of {', '.join(repr(a) for a in ADJUSTMENTS)} or None, "
                         f"not {method!r}")
    return method


def _is_data_frame(data):
    if not _convert._is_pandas(data):
        return False
    import pandas

    return isinstance(data, pandas.DataFrame)


def _table(data):
    """The table as (names, column getter, the labels of its rows or None)."""
    if _is_data_frame(data):
        if not data.columns.is_unique:
            duplicated = list(dict.fromkeys(data.columns[data.columns.duplicated()]))
            raise ValueError(f"data has more than one column named {', '.join(map(repr, duplicated))}")
        index = data.index
        import pandas

        counting = isinstance(index, pandas.RangeIndex) and index.start == 0 and index.step == 1
        return list(data.columns), lambda name: data[name], None if counting else index
    if isinstance(data, dict):
        return list(data), lambda name: data[name], None
    if isinstance(data, np.ndarray):
        if data.ndim != 2:
            raise ValueError(f"data must be two-dimensional (columns as series); got an array of shape {data.shape}")
        names = [str(j + 1) for j in range(data.shape[1])]
        return names, lambda name: data[:, int(name) - 1], None
    raise TypeError("data must be a pandas DataFrame, a dict of one-dimensional arrays or a "
                    f"two-dimensional numpy array, not {type(data).__name__}")


def _chosen(columns, names, from_array):
    """The columns to pair, in their order."""
    if columns is None:
        chosen = list(names)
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
            chosen.append(column)
    if len(chosen) < 2:
        have = "no column" if not chosen else f"only column {chosen[0]!r}"
        raise ValueError(f"all_pairs needs two or more numeric columns; it has {have}")
    return chosen


def _conditioning(condition, names, from_array):
    """The columns of condition= (None, a name, or a list of names; for a
    two-dimensional array names or 1-based numbers), in the order given."""
    if condition is None:
        return []
    if isinstance(condition, (str, numbers.Integral)) and not isinstance(condition, (bool, np.bool_)):
        condition = [condition]
    if isinstance(condition, bytes) or not hasattr(condition, "__iter__"):
        raise TypeError(f"condition must be a column name or a list of them, not {type(condition).__name__}")
    out = []
    for column in condition:
        if (from_array and isinstance(column, numbers.Integral) and not isinstance(column, (bool, np.bool_))):
            if not 1 <= column <= len(names):
                raise ValueError(f"condition: there is no column {column} (data has columns 1 to {len(names)})")
            column = str(int(column))
        if column not in names:
            raise ValueError(f"condition: data has no column {column!r}")
        if column in out:
            raise ValueError(f"condition: column {column!r} is named twice")
        out.append(column)
    if len(out) > _core.CONDITIONS_MAX:
        raise InputError(f"condition: at most {_core.CONDITIONS_MAX} columns may condition the pairs, not "
                         f"{len(out)}", "bad_option", option="conditions", value=str(len(out)),
                         range=f"at most {_core.CONDITIONS_MAX}")
    return out


def _position(row, labels):
    """The place of a row as a notice names it: "row 4", or by its label."""
    if labels is not None and 0 <= row < len(labels):
        return f"row {_convert.label_text(labels[row])} (index {row})"
    return f"row {row}"


def _column_notice(notice, names, labels):
    """A notice of pairs_of_columns (a column left out, rows dropped) as an
    npgc.Notice, with the prefix its warning puts before it."""
    if notice.kind == "column_left_out":
        worded = _notices.worded(notice, first=f"column {names[notice.column]!r}",
                                 position=_position(notice.row, labels))
        return worded, ""
    first, second = notice.first, notice.second
    return _notices.worded(notice, position=_position(notice.row, labels)), _pair_prefix(first, second)


def _pair_prefix(first, second):
    """How a pair's errors and notices are introduced."""
    return f"columns {first!r} (x) and {second!r} (y): "


def _pair_notice(notice, pairs, conditioning=()):
    """A notice of the study on pair notice.pair (or on the family) as an
    npgc.Notice, worded for the pair's columns."""
    if notice.pair < 0:
        return _notices.worded(notice)
    first, second = pairs[notice.pair]
    return _notices.worded(notice, first=f"'{first}'", second=f"'{second}'", first_name=first, second_name=second,
                           conditions=conditioning)


def all_pairs(data, *, columns=None, condition=None, seed=None, adjust="bh", drop_missing=False, progress=None,
              **options):
    return study_of_table(data, None, columns=columns, condition=condition, seed=seed, adjust=adjust,
                          drop_missing=drop_missing, progress=progress, stacklevel=3, **options)


def study_of_table(data, run, *, columns, condition, seed, adjust, drop_missing, progress, stacklevel, **options):
    """all_pairs with the study run by run(made, options, adjustment,
    callback) in the place of _core.run_study (None: run_study itself), so
    that npgc.distributed.all_pairs makes the same pairs, seeds, family and
    notices; stacklevel: the warnings' stacklevel (the caller of the public
    function)."""
    method = _method(adjust)
    for name in options:
        if name not in _OPTION_NAMES:
            raise TypeError(f"all_pairs() got an unexpected keyword argument {name!r}")
    opts = _core.Options(options)
    drop_missing = _convert.as_flag(drop_missing, "drop_missing")
    names, column, labels = _table(data)
    conditioning = _conditioning(condition, names, isinstance(data, np.ndarray))
    chosen = _chosen(columns, names, isinstance(data, np.ndarray))
    # The conditioning columns condition every pair and are not paired.
    chosen = [name for name in chosen if name not in conditioning]
    if conditioning and len(chosen) < 2:
        raise ValueError("all_pairs needs two or more numeric columns besides those of condition; it has "
                         f"{'none' if not chosen else 'only ' + repr(chosen[0])}")
    given, masks = [], []
    for name in chosen + conditioning:
        values, mask, not_a_number, row = _convert.as_column(column(name), f"column {name!r}")
        if name in conditioning and not_a_number:
            raise ValueError(f"condition: column {name!r} is not numbers (its first value, {not_a_number}, "
                             f"on {_position(row, labels)})")
        given.append((str(name), values, not_a_number, row))
        masks.append(mask)
    base = _convert.as_seed(seed)
    # With no columns= every column is taken, and the library leaves out
    # those that hold a time or an index (columns_not_series).
    made = _core.Pairs.of_columns(given, base, drop_missing, list(range(len(chosen), len(given))), columns is None)

    # What pairs_of_columns said (the columns left out, the rows dropped),
    # before the scans.
    said = [_column_notice(n, chosen, labels) for n in made.notices]
    _notices.warn([n for n, _ in said], stacklevel=stacklevel, prefixes=[p for _, p in said])
    kept = [chosen[i] for i in made.kept]
    if len(kept) < 2:
        have = "no column" if not kept else f"only column {kept[0]!r}"
        raise ValueError(f"all_pairs needs two or more numeric columns; it has {have} (see the warnings)")

    pairs = [tuple(p) for p in made.names]
    callback, close = _progress.for_argument(progress)
    try:
        raw = (run or _core.run_study)(made, opts, None if method == "none" else method, callback)
    except InputError as e:
        raise _refusal(e, made, pairs, given, masks, labels, drop_missing, len(chosen), conditioning) from None
    finally:
        close()
    notices = [_pair_notice(n, pairs, conditioning) for n in raw["notices"]]
    _notices.warn(notices, stacklevel=stacklevel)

    recorded = dict(opts.to_dict(), drop_missing=drop_missing)
    results = []
    for k, (r, (first, second), pair_seed, (n, _)) in enumerate(zip(raw["results"], pairs, made.seeds,
                                                                     made.lengths)):
        results.append(Result(r, r["lines"], pair_seed, n, recorded, (first, second),
                              [notice for notice in notices if notice.pair == k], conditioning))
    return StudyResult(results, raw["p_adjusted"], raw["family"], method, base, kept, recorded,
                       [n for n, _ in said] + notices)


def _refusal(e, made, pairs, given, masks, labels, drop_missing, paired=0, conditioning=()):
    """The library's refusal e of pair e.pair, named by its columns; the
    conditioning columns follow the paired ones in given and masks."""
    if not 0 <= e.pair < len(pairs):
        return e
    first, second = pairs[e.pair]
    columns = made.columns[e.pair]
    index = made.row(e.pair, e.index) if e.index >= 0 else -1
    mask = masks[columns[e.series - 1]] if e.series in (1, 2) else None
    if 0 < e.condition <= len(conditioning):
        mask = masks[paired + e.condition - 1]
    n, _ = made.lengths[e.pair]
    rows = len(given[columns[0]][1])
    dropped = (rows - n, rows) if drop_missing and n != rows else None
    return _study.reworded(e, (f"'{first}'", f"'{second}'"), index=index, labels=labels, mask=mask,
                           dropped=dropped, drop_missing=drop_missing, pair=e.pair,
                           prefix=_pair_prefix(first, second),
                           conditions=_study.condition_subjects(conditioning))


class StudyResult:
    """The result of npgc.all_pairs: every pair of a table's columns, scanned
    as one study of the library, with the p-values adjusted together.

    Attributes (read-only):
        results: the npgc.Result of each pair, in the order (1, 2), (1, 3),
            ..., (2, 3), ... of the columns kept, named by its columns.
        pairs: the pairs' columns, (first, second) each.
        columns: the columns kept, in their order (those of condition=
            are not among them).
        conditions: the columns that conditioned every pair (condition=),
            a tuple, empty for none.
        seed: the run's seed; pair k was scanned with seed + k (modulo 2^32).
        adjustment: "bh", "holm", "bonferroni" or "none".
        family: the tests adjusted together: the tested lags that have a
            p-value, of every pair (the library's count, with an adjustment
            or without).
        p_adjusted: per pair, its lags' p-values adjusted over the family
            (NaN at lag 0 and where there is no p-value); None under "none".
        notices: what the library said of the run (npgc.Notice), each also
            raised as a warning: columns left out, rows dropped, then per
            pair, then the replicates the family would need.
        options: the options of the run, a dict (drop_missing included);
            replicates, max_lag, epsilon, restart_probability, transform,
            stop_after, null, prefilter and random_source are attributes too (each pair's
            prefilter_lags as fitted is its Result's, and its rows').

    Views: to_frame() (pandas, a row per pair and lag), summary(level)
    (pandas, a row per pair and direction).
    """

    __slots__ = ("_results", "_p_adjusted", "_family", "_adjustment", "_seed", "_columns", "_options", "_notices")

    def __init__(self, results, p_adjusted, family, adjustment, seed, columns, options, notices):
        set_ = object.__setattr__
        set_(self, "_results", tuple(results))
        if p_adjusted is not None:
            p_adjusted = tuple(_frozen(p) for p in p_adjusted)
        set_(self, "_p_adjusted", p_adjusted)
        set_(self, "_family", int(family))
        set_(self, "_adjustment", str(adjustment))
        set_(self, "_seed", int(seed))
        set_(self, "_columns", tuple(columns))
        set_(self, "_options", dict(options))
        set_(self, "_notices", tuple(notices))

    def __setattr__(self, name, value):
        raise AttributeError(f"npgc.StudyResult is read-only (cannot set {name})")

    def __delattr__(self, name):
        raise AttributeError(f"npgc.StudyResult is read-only (cannot delete {name})")

    results = property(lambda self: self._results, doc="The npgc.Result of each pair.")
    pairs = property(lambda self: tuple(r.names for r in self._results), doc="The pairs' columns (first, second).")
    columns = property(lambda self: self._columns, doc="The columns kept, in their order.")
    seed = property(lambda self: self._seed, doc="The run's seed: pair k was scanned with seed + k.")
    adjustment = property(lambda self: self._adjustment, doc='"bh", "holm", "bonferroni" or "none".')
    family = property(lambda self: self._family, doc="The tests adjusted together: tested lags with a p-value.")
    p_adjusted = property(lambda self: self._p_adjusted,
                          doc="Per pair, its lags' p-values adjusted over the family; None under 'none'.")
    notices = property(lambda self: self._notices, doc="What the library said of the run (npgc.Notice).")
    options = property(lambda self: dict(self._options), doc="The options of the run (a copy).")
    conditions = property(lambda self: self._results[0].conditions if self._results else (),
                          doc="The columns that conditioned every pair (condition=), empty for none.")

    def _frame_columns(self):
        """The columns of to_frame(), each a numpy array."""
        parts = [r._frame_columns() for r in self._results]
        names = FRAME_COLUMNS + (ADJUSTED_COLUMNS if self._p_adjusted is not None else ())
        if not parts:
            return {name: np.empty(0, dtype=object) for name in names}
        out = {name: np.concatenate([part[name] for part in parts]) for name in FRAME_COLUMNS}
        if self._p_adjusted is not None:
            count = len(out["lag"])
            out["p_adjusted"] = np.concatenate(self._p_adjusted)
            out["adjustment"] = np.array([self._adjustment] * count, dtype=object)
            out["family"] = np.full(count, self._family, dtype=np.int64)
        return out

    def to_frame(self):
        """A pandas DataFrame, a row per pair and lag: the columns of
        npgc.FRAME_COLUMNS (those of Result.to_frame) and, with an
        adjustment, npgc.ADJUSTED_COLUMNS after them: p_adjusted, adjustment
        ("bh", "holm", "bonferroni") and family."""
        return _pandas("to_frame").DataFrame(self._frame_columns())

    def _summary_rows(self, level):
        """The rows of summary(level), as tuples of plain values."""
        level = _level(level)
        rows = []
        for k, r in enumerate(self._results):
            first, second = r.names
            lags, p = r.lags, r.p_values
            q = self._p_adjusted[k] if self._p_adjusted is not None else p
            for sign in (-1, 1):
                chosen = np.flatnonzero((np.sign(lags) == sign) & ~np.isnan(q))
                name = direction(sign, r.names)
                if chosen.size == 0:
                    best_lag, best_p, best_q = None, math.nan, math.nan
                else:
                    # The smallest figure; of equal ones, the shortest lag.
                    best = min(chosen, key=lambda i: (q[i], abs(int(lags[i]))))
                    best_lag, best_p, best_q = int(lags[best]), float(p[best]), float(q[best])
                found = tuple(int(lags[i]) for i in chosen if q[i] <= level)
                rows.append((first, second, name, best_lag, best_p, best_q, len(found), found))
        return rows

    def summary(self, level=0.05):
        """A pandas DataFrame, a row per pair and direction (first -> second,
        then second -> first): first, second, direction; lag, the lag of the
        smallest adjusted p-value in that direction (of equal ones, the
        shortest lag; <NA> where no lag has a p-value), p_value there and
        p_adjusted, that smallest adjusted p-value; discoveries, how many
        lags of the direction have an adjusted p-value at or below level,
        and lags, which. Under adjust="none" the p-values themselves stand
        for the adjusted ones, and the frame has no p_adjusted column.
        level: above 0 and at most 1."""
        pandas = _pandas("summary")
        rows = self._summary_rows(level)
        columns = ["first", "second", "direction", "lag", "p_value", "p_adjusted", "discoveries", "lags"]
        frame = pandas.DataFrame(rows, columns=columns)
        frame["lag"] = pandas.array([row[3] for row in rows], dtype="Int64")
        frame["discoveries"] = frame["discoveries"].astype(np.int64)
        if self._p_adjusted is None:
            frame = frame.drop(columns="p_adjusted")
        return frame

    def __repr__(self):
        o = self._options
        count = len(self._results)
        shown = [f"{count} pair{'' if count == 1 else 's'} of {len(self._columns)} columns", f"seed={self._seed}",
                 f"adjust={self._adjustment!r}", f"family={self._family}"]
        shown += [f"{name}={o[name]!r}" for name in ("replicates", "max_lag", "transform", "null", "stop_after")
                  if name in o]
        if o.get("prefilter", "none") != "none":
            shown += [f"prefilter={o['prefilter']!r}", f"prefilter_lags={o.get('prefilter_lags', 0)!r}"]
        if o.get("random_source", "lcg15") != "lcg15":
            shown.append(f"random_source={o['random_source']!r}")
        if self.conditions:
            shown += [f"conditions={self.conditions!r}", f"condition_lags={o.get('condition_lags', 0)!r}"]
        figure = "p_adjusted" if self._p_adjusted is not None else "p_value"
        width = max([9] + [len(row[2]) for row in self._summary_rows(0.05)])
        lines = [f"npgc.StudyResult({', '.join(shown)})"]
        tested = prefilter_heading(o.get("prefilter", "none"), [r.prefilter_lags for r in self._results],
                                   o.get("prefilter_lags", 0) > 0) if self._results else None
        if tested is not None:
            lines.append(f"tested: {tested}")
        lines += [f"{'direction':<{width}}  {'lag':>4}  {figure:>10}  discoveries at 0.05"]
        for _, _, name, lag, _, q, count, _ in self._summary_rows(0.05):
            figure_text = "nan" if math.isnan(q) else f"{q:.6f}"
            lines.append(f"{name:<{width}}  {'' if lag is None else lag:>4}  {figure_text:>10}  {count}")
        return "\n".join(lines)

    def __reduce__(self):
        return (StudyResult, (self._results, self._p_adjusted, self._family, self._adjustment, self._seed,
                              self._columns, self._options, self._notices))


for _name in ("replicates", "max_lag", "epsilon", "restart_probability", "transform", "stop_after", "null",
              "prefilter", "random_source"):
    setattr(StudyResult, _name, property(lambda self, name=_name: self._options[name],
                                         doc=f"The run's {_name}."))


def _frozen(values):
    array = np.array(values, dtype=np.float64, copy=True)
    array.flags.writeable = False
    return array


def _level(level):
    if isinstance(level, (bool, np.bool_)) or not isinstance(level, numbers.Real):
        raise TypeError(f"level must be a real number, not {type(level).__name__}")
    if not 0 < level <= 1:
        raise ValueError(f"level must be above 0 and at most 1 (it is {level!r})")
    return float(level)


def _pandas(what):
    try:
        import pandas
    except ImportError as e:
        raise ImportError(f"npgc.StudyResult.{what} needs pandas (Debian: apt install python3-pandas)") from e
    return pandas


def _all_pairs_doc():
    return """Scans every unordered pair of a table's columns as one study of the
    library (one scanner, every pair checked before any work) and returns an
    npgc.StudyResult: to_frame() a row per pair and lag, summary(level) a row
    per pair and direction.

    data: a pandas DataFrame (columns by name), a dict of one-dimensional
        arrays (keys as names), or a two-dimensional numpy array (columns as
        series, named "1", "2", ...). As on the command line, a column whose
        first value that is not missing is not a number (a word, a bool, a
        date), or that holds no value at all, is left out with an
        npgc.NpgcWarning; a later value that is not a number is an error.
    columns: None (every column) or a list of two or more names to pair, in
        that order (for a two-dimensional array, names or 1-based numbers).
        With None a column of a time or an index is left out with an
        npgc.NpgcWarning, as on the command line: one named as one (date,
        year, index, id, t, ..., in any case), with an empty name, or whose
        values rise in equal steps; name it in columns to test it.
        Pairs come in the order (1, 2), (1, 3), ..., (2, 3), ... of the
        columns kept.
    condition: None (default), a column name or a list of them (for a
        two-dimensional array, names or 1-based numbers): columns that
        condition every pair, as npgc.scan's condition= (each pair then
        tests whether one column helps predict the other beyond its own
        past and the past of these), and that are not paired themselves.
        Every Result's conditions, and the frame's conditions column
        ("mkt+oil"), name them; condition_lags= sets their past values.
    seed: pair k (0-based) is scanned with seed + k, modulo 2^32 as npgc.scan
        takes a seed; None draws one seed for the run as npgc.scan draws
        one. The frame's seed column holds each pair's seed, so that a pair
        repeats alone: npgc.scan(data[a], data[b], seed=S).
    adjust: "bh" (default), "holm", "bonferroni", or "none" (or None): the
        p-values adjusted together over the family, the tested lags of every
        pair that have a p-value (lag 0, which has no test, and a NaN
        p-value stay NaN and are not counted).
    drop_missing: as for npgc.scan, applied pair by pair: a pair drops the
        rows where either of its two columns, or a column of condition, has
        no value (NaN, NA, a masked entry), with an npgc.NpgcWarning saying
        how many.
    progress: as for npgc.scan, over every pair together.
    options: the options of npgc.scan (replicates, max_lag, ...); threads
        sets the threads of the one scanner that runs every pair.

    Every warning is the library's notice (npgc.Notice, also in
    StudyResult.notices), worded for the columns: a column left out, rows
    dropped, a series that may not be stationary (once per column),
    persistent columns that move together under the default null, lags
    without a null, an epsilon that tests nothing, and, with an adjustment,
    when 1 / (replicates + 1) > 0.05 / family: a lone discovery could then
    not pass at 0.05 whatever the adjustment (the warning says how many
    replicates it would take). An error of one pair names the pair's
    columns ("columns 'a' (x) and 'b' (y): ..."), and its .pair holds the
    pair's index.
    """


all_pairs.__doc__ = _all_pairs_doc()
