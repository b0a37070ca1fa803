"""npgc.Result: one scan's figures, read-only, picklable."""

import math

import numpy as np

from . import _core

# The options a Result's repr always shows, and the defaults of the others.
_HEAD = ("replicates", "max_lag", "epsilon", "restart_probability")
_DEFAULTS = _core.Options().to_dict()


def _frozen(values, dtype):
    array = np.array(values, dtype=dtype, copy=True)
    array.flags.writeable = False
    return array


def direction(lag, names=("x", "y")):
    """The direction a lag tests: "x -> y" (does x help predict y) for a
    negative lag, "y -> x" for a positive one, None for lag 0; names the
    series (first, second) otherwise than x and y."""
    first, second = names
    if lag < 0:
        return f"{first} -> {second}"
    if lag > 0:
        return f"{second} -> {first}"
    return None


# The per-lag figures of a Result, as the compiled layer names them, in the
# order of its frame: the attribute, the frame's column (None: not in the
# frame), the dtype, and the attribute's doc.
_COLUMNS = (
    ("lags", "lag", np.int64, "The lags, -max_lag..max_lag."),
    ("statistics", "statistic", np.float64, "The observed statistics, NaN where undefined."),
    ("p_values", "p_value", np.float64, "The p-values, NaN where none."),
    ("defined_replicates", "defined_replicates", np.int64, "V: replicates with a defined statistic."),
    ("replicates_used", "replicates_used", np.int64, "Replicates each lag drew (fewer where stop_after stopped it)."),
    ("has_null", None, np.bool_,
     "False at a lag without a null: under null='residual', one whose regression had no fit (its p-value NaN)."),
)

# The settings that decide a scan's numbers, as its frame gives them after
# n and seed: the figures of the scan and the options, each as the frame
# names it. (The command line's csv and json and R's frame use the same
# columns in the same order; docs/many-series.md describes them.)
SETTINGS = ("transform", "tested_length", "max_lag", "epsilon", "restart_probability", "replicates", "stop_after",
            "null", "conditions", "prefilter", "prefilter_lags", "random_source")

# The columns of a Result's frame and of Result.lag, in order: the series'
# names, the scan's n and seed, its settings, then the per-lag figures with
# the direction after the lag.
FRAME_COLUMNS = ("first", "second", "n", "seed") + SETTINGS + ("lag", "direction") + tuple(
    column for name, column, _, _ in _COLUMNS if name != "lags" and column is not None)

# The columns an adjusted study's frame has after FRAME_COLUMNS: the
# adjusted p-value, the adjustment ("bh", "holm", "bonferroni") and the
# family of tests it adjusted over.
ADJUSTED_COLUMNS = ("p_adjusted", "adjustment", "family")

# The options among SETTINGS, with the dtype of their frame columns.
_OPTION_SETTINGS = {"max_lag": np.int64, "epsilon": np.float64, "restart_probability": np.float64,
                    "replicates": np.int64, "stop_after": np.int64}

# The figures of the whole scan, as the compiled layer names them, and their docs.
_FIGURES = (
    ("transform", "The transform applied to both series before testing them."),
    ("tested_length", "How many values of each series were tested (n, one fewer under a transform)."),
    ("kpss_x", "The KPSS level-stationarity statistic of x as tested."),
    ("kpss_y", "The KPSS level-stationarity statistic of y as tested."),
    ("null", "The null the replicates were drawn under: 'source' or 'residual'."),
    ("autocorrelation_x", "The lag-1 autocorrelation of x as tested (demeaned, divisor n)."),
    ("autocorrelation_y", "The lag-1 autocorrelation of y as tested (demeaned, divisor n)."),
    ("correlation", "The same-time correlation of x and y as tested."),
    ("prefilter", "The prefilter the series were tested after: 'none' or 'var' (their VAR residuals)."),
    ("prefilter_lags", "The VAR prefilter's order p as fitted (chosen by BIC, or given); 0 without one."),
    ("prefilter_condition", "The VAR prefilter fit's condition estimate; NaN without one."),
)


def prefilter_heading(prefilter, lags, given):
    """How a heading names the series tested after a prefilter: "VAR(2)
    residuals (lags by BIC)", or "(lags given)" when prefilter_lags was
    given; None without a prefilter. lags: the order fitted, or the orders
    of several pairs (shown as "VAR(1-3)" where they differ)."""
    if prefilter != "var":
        return None
    orders = sorted({int(p) for p in lags}) if isinstance(lags, (list, tuple, set)) else [int(lags)]
    order = str(orders[0]) if len(orders) == 1 else f"{orders[0]}-{orders[-1]}"
    return f"VAR({order}) residuals ({'lags given' if given else 'lags by BIC'})"


class Result:
    """The result of one scan, one entry per lag from -max_lag to max_lag
    (lag 0 included, which has no test).

    Attributes (read-only):
        lags: the lags, a numpy int64 array.
        p_values: float64, NaN at lag 0 and where the statistic is undefined;
            each a multiple of 1 / (V + 1).
        statistics: the observed statistics, float64, NaN where undefined.
        defined_replicates: V, the replicates whose statistic is defined.
        replicates_used: the replicates each lag drew, defined or not:
            replicates at every lag, or fewer where stop_after stopped it.
        seed: the seed of the scan (signed 32-bit), so it can be repeated.
        names: the series' names (first, second), as directions, frames,
            plots and messages show them: names= of the scan, else those of
            two differently named pandas Series, else ("x", "y").
        n: the number of values of each series that were scanned (as
            passed, before a transform).
        options: the options of the scan, a dict; replicates, max_lag,
            epsilon, restart_probability and stop_after are attributes too.
        notices: what the library said of the scan (npgc.Notice), each
            also raised as a warning.
        prefilter: "none", or "var" where the series were tested as the
            residuals of a VAR fitted to them (prefilter="var");
            prefilter_lags: its order as fitted (chosen by BIC where
            options["prefilter_lags"] is 0), 0 without one;
            prefilter_condition: the fit's condition estimate (NaN without
            one).
        conditions: the names of the conditioning series the pair was
            tested given (condition=), a tuple, empty for none; the frame's
            conditions column joins them with "+". condition_lags: the
            past values of each that were compared (0: each lag's own).
        transform: the transform applied to both series ("none", "diff",
            "log-diff"); tested_length: the values of each series tested.
        kpss_x, kpss_y: the KPSS level-stationarity statistic of each
            series as tested; above npgc.KPSS_CRITICAL_1_PERCENT a series is
            unlikely to be stationary (npgc.StationarityWarning says so).
        null: the null the replicates were drawn under ("source",
            "residual"); has_null: per lag, False where the residual null's
            regression had no fit (no p-value; npgc.NoNullWarning).
        autocorrelation_x, autocorrelation_y, correlation: the lag-1
            autocorrelation of each series as tested and their same-time
            correlation (each demeaned, divisor n): where they are large
            under the default null, npgc.ComovementWarning says that the
            default null may find causality that is not there.

    Negative lags test whether x helps predict y ("x -> y"), positive lags
    the reverse ("y -> x").

    Views: to_frame() (pandas, one row a lag), lag(l) (one lag's row, a
    dict), adjusted(method) (the p-values adjusted over the tested lags),
    to_dict(), lines() (the console tool's lines), plot().
    """

    __slots__ = ("_columns", "_figures", "_seed", "_n", "_options", "_lines", "_names", "_notices", "_conditions")

    def __init__(self, columns, lines, seed, n, options, names=("x", "y"), notices=(), conditions=()):
        """columns: a dict of the figures of _COLUMNS and _FIGURES, by
        attribute; names: the series' names (first, second); notices: the
        npgc.Notice of the scan; conditions: the conditioning series'
        names."""
        set_ = object.__setattr__
        set_(self, "_notices", tuple(notices))
        set_(self, "_conditions", tuple(str(name) for name in conditions))
        set_(self, "_columns", {name: _frozen(columns[name], dtype) for name, _, dtype, _ in _COLUMNS})
        set_(self, "_figures", {name: columns[name] for name, _ in _FIGURES})
        set_(self, "_lines", tuple(str(line) for line in lines))
        set_(self, "_seed", int(seed))
        set_(self, "_n", int(n))
        set_(self, "_options", dict(options))
        set_(self, "_names", (str(names[0]), str(names[1])))

    def __setattr__(self, name, value):
        raise AttributeError(f"npgc.Result is read-only (cannot set {name})")

    def __delattr__(self, name):
        raise AttributeError(f"npgc.Result is read-only (cannot delete {name})")

    seed = property(lambda self: self._seed, doc="The seed of the scan.")
    n = property(lambda self: self._n, doc="How many values of each series were scanned.")
    options = property(lambda self: dict(self._options), doc="The options of the scan (a copy).")
    names = property(lambda self: self._names, doc="The series' names (first, second).")
    conditions = property(lambda self: self._conditions,
                          doc="The names of the conditioning series (condition=), empty for none.")
    notices = property(lambda self: self._notices,
                       doc="What the library said of the scan (npgc.Notice), each also raised as a warning.")

    def _setting(self, name):
        """An option among SETTINGS, as the scan had it."""
        return self._options.get(name, _DEFAULTS[name])

    def _frame_columns(self):
        """FRAME_COLUMNS, each a numpy array (an object array for the names
        and the direction, None at lag 0), one entry a lag."""
        count = len(self._columns["lags"])
        lags = self._columns["lags"]
        out = {
            "first": np.array([self._names[0]] * count, dtype=object),
            "second": np.array([self._names[1]] * count, dtype=object),
            "n": np.full(count, self._n, dtype=np.int64),
            "seed": np.full(count, self._seed, dtype=np.int64),
        }
        for name in SETTINGS:
            if name in _OPTION_SETTINGS:
                out[name] = np.full(count, self._setting(name), dtype=_OPTION_SETTINGS[name])
            elif name in ("tested_length", "prefilter_lags"):
                out[name] = np.full(count, self._figures[name], dtype=np.int64)
            elif name == "conditions":
                out[name] = np.array(["+".join(self._conditions)] * count, dtype=object)
            elif name == "random_source":
                out[name] = np.array([self._setting(name)] * count, dtype=object)
            else:
                out[name] = np.array([self._figures[name]] * count, dtype=object)
        out["lag"] = lags.copy()
        out["direction"] = np.array([direction(int(lag), self._names) for lag in lags], dtype=object)
        for name, column, _, _ in _COLUMNS:
            if name != "lags" and column is not None:
                out[column] = self._columns[name].copy()
        return out

    def lines(self):
        """The console tool's result lines for the same series, seed and
        options, without newlines: "l=-5 p-value = 0.210000", ..."""
        return list(self._lines)

    def to_dict(self):
        """Plain Python values: lists for the per-lag figures."""
        out = {name: self._columns[name].tolist() for name, *_ in _COLUMNS}
        out.update(self._figures)
        out.update(seed=self._seed, n=self._n, options=dict(self._options), names=self._names,
                   conditions=self._conditions)
        return out

    def to_frame(self):
        """A pandas DataFrame, one row a lag, its columns FRAME_COLUMNS:
        first, second (the series' names), n (the values as passed), seed,
        the settings transform, tested_length (the values as tested),
        max_lag, epsilon, restart_probability, replicates, stop_after, null,
        conditions (the conditioning series' names joined by "+", empty for
        none), prefilter ("none" or "var"), prefilter_lags (the VAR's
        order as fitted, 0 without one) and random_source ("lcg15" or
        "wide"), then lag, direction (None at lag
        0), statistic, p_value, defined_replicates and replicates_used."""
        try:
            import pandas
        except ImportError as e:
            raise ImportError(
                "npgc.Result.to_frame needs pandas (Debian: apt install python3-pandas)"
            ) from e
        return pandas.DataFrame(self._frame_columns())

    def lag(self, lag):
        """One lag's row of the frame as a dict of plain Python values, in
        the frame's column order (no pandas needed): for example
        r.lag(-1)["p_value"]. Raises ValueError for a lag not scanned."""
        lags = self._columns["lags"]
        if isinstance(lag, (bool, np.bool_)) or not isinstance(lag, (int, np.integer)):
            raise TypeError(f"lag must be an integer, not {type(lag).__name__}")
        where = np.flatnonzero(lags == lag)
        if where.size == 0:
            raise ValueError(f"lag must be from {int(lags[0])} to {int(lags[-1])} (it is {int(lag)})")
        i = int(where[0])
        return {column: (values[i].item() if isinstance(values[i], np.generic) else values[i])
                for column, values in self._frame_columns().items()}

    def adjusted(self, method="bh"):
        """The p-values adjusted for the many tests of this scan by
        npgc.adjust(p, method): over the tested lags (lag 0, which has no
        test, stays NaN and is not counted; a NaN p-value stays NaN). A
        float64 array in the order of lags."""
        from . import adjust

        out = np.full(len(self._columns["lags"]), math.nan)
        tested = self._columns["lags"] != 0
        out[tested] = adjust(self._columns["p_values"][tested], method)
        return out

    def plot(self, ax=None, *, title=None, labels=None, **line_options):
        """p-value against lag, both directions on one axes, with the 5% line;
        lags without a p-value are marked along the bottom. Returns the axes.

        title: the axes' title (default: n, seed and replicates); labels: the
        two directions' legend labels (negative lags, positive lags; default
        "x -> y (lag < 0)", "y -> x (lag > 0)" with the series' names);
        other keywords go to matplotlib's Axes.plot for both directions'
        lines (color, linewidth, markersize, alpha, ...). Without ax, a new
        figure of 6.4 x 3.6 inches with constrained layout, which a plain
        savefig writes whole."""
        try:
            import matplotlib.pyplot as plt
        except ImportError as e:
            raise ImportError(
                "npgc.Result.plot needs matplotlib (Debian: apt install python3-matplotlib)"
            ) from e
        if labels is None:
            labels = (f"{direction(-1, self._names)} (lag < 0)", f"{direction(1, self._names)} (lag > 0)")
        elif isinstance(labels, (str, bytes)) or len(labels) != 2:
            raise TypeError(f"labels must be a pair of legend labels (lag < 0, lag > 0), not {labels!r:.40}")
        if ax is None:
            # Constrained layout, so that a plain savefig keeps the axis
            # labels, the tick labels and the title inside the figure.
            _, ax = plt.subplots(figsize=(6.4, 3.6), layout="constrained")
        lags, p = self.lags, self.p_values
        for sign, label, marker in ((-1, labels[0], "o"), (1, labels[1], "s")):
            chosen = (np.sign(lags) == sign) & ~np.isnan(p)
            ax.plot(lags[chosen], p[chosen], **{"marker": marker, "linestyle": "-", "label": label, **line_options})
        undefined = (lags != 0) & np.isnan(p)
        if undefined.any():
            ax.plot(lags[undefined], np.zeros(int(undefined.sum())), marker="x", linestyle="none",
                    color="black", label="no p-value (nan)")
        ax.axhline(0.05, color="grey", linestyle="--", linewidth=1, label="5%")
        ax.set_xlabel("lag")
        ax.set_ylabel("p-value")
        ax.set_ylim(0, 1.02)
        ax.set_xticks(list(lags))
        if title is None:
            title = f"npgc: n = {self._n}, seed = {self._seed}, {self._options.get('replicates')} replicates"
        ax.set_title(title)
        ax.legend(loc="best", fontsize="small")
        return ax

    def __repr__(self):
        o = self._options
        shown = [f"n={self._n}", f"seed={self._seed}"]
        for name, value in o.items():
            # The first options always; the others where they are not their defaults.
            if name in _HEAD or (name not in ("threads", "drop_missing") and value != _DEFAULTS.get(name)):
                shown.append(f"{name}={value!r}")
        if self._names != ("x", "y"):
            shown.append(f"names={self._names!r}")
        if self._conditions:
            shown.append(f"conditions={self._conditions!r}")
        width = max(9, len(direction(-1, self._names)))
        heading = [f"npgc.Result({', '.join(shown)})"]
        tested = prefilter_heading(self._figures["prefilter"], self._figures["prefilter_lags"],
                                   self._setting("prefilter_lags") > 0)
        if tested is not None:
            heading.append(f"tested: {tested}, {self._figures['tested_length']} values")
        rows = [f"{'lag':>5}  {'direction':<{width}}  {'statistic':>12}  {'p-value':>8}  {'V':>5}  {'used':>5}"]
        for lag, s, p, v, used in zip(self.lags, self.statistics, self.p_values, self.defined_replicates,
                                      self.replicates_used):
            stat = "nan" if math.isnan(s) else f"{s:.6g}"
            pv = "nan" if math.isnan(p) else f"{p:.6f}"
            rows.append(f"{int(lag):>5}  {direction(int(lag), self._names) or '':<{width}}  {stat:>12}  {pv:>8}  {int(v):>5}  {int(used):>5}")
        return "\n".join(heading + rows)

    def __reduce__(self):
        return (_rebuild, ({**self._columns, **self._figures}, self._lines, self._seed, self._n, self._options,
                           self._names, self._notices, self._conditions))


for _name, _, _, _doc in _COLUMNS:
    setattr(Result, _name, property(lambda self, name=_name: self._columns[name], doc=_doc))
for _name, _doc in _FIGURES:
    setattr(Result, _name, property(lambda self, name=_name: self._figures[name], doc=_doc))
for _name in _OPTION_SETTINGS:
    setattr(Result, _name, property(lambda self, name=_name: self._setting(name),
                                    doc=f"The scan's {_name}, as its frame gives it."))
Result.condition_lags = property(lambda self: self._setting("condition_lags"),
                                 doc="The past values of each conditioning series compared (0: each lag's own).")


def _rebuild(*state):
    return Result(*state)
