"""npgc.Notice: what the library's study layer tells about a run, as data,
worded by the library for Python's subjects, and the warnings that carry it.

The package decides no notice itself: the library's run_study and
pairs_of_columns give them, and npgc::describe words them, with the subjects
the package names (the series as 'x' and 'y', or by their names, columns as
column 'DAX') and Python's spelling of options (replicates=119,
transform='log-diff')."""

import math
import warnings

from ._errors import ComovementWarning, NoNullWarning, NpgcWarning, StationarityWarning

# The warning each kind of notice (as the library names it) is raised as.
WARNING_CLASSES = {
    "column_left_out": NpgcWarning,
    "rows_dropped": NpgcWarning,
    "degenerate_epsilon": NpgcWarning,
    "non_stationary": StationarityWarning,
    "persistent_comovement": ComovementWarning,
    "no_null": NoNullWarning,
    "too_few_replicates": NpgcWarning,
    "near_singular_prefilter": NpgcWarning,
    "sparse_conditions": NpgcWarning,
}


class Notice:
    """A notice of a run: its kind, its sentence and its figures, read-only.

    kind: "column_left_out", "rows_dropped", "degenerate_epsilon",
    "non_stationary", "persistent_comovement", "no_null",
    "too_few_replicates", "near_singular_prefilter" or "sparse_conditions"
    (see docs/study-layer.md and docs/prefilter.md for when each comes);
    message: the sentence the warning says. The figures are the library's
    fields, those a kind does not use at their defaults: pair (the 0-based
    pair, -1 for column_left_out and too_few_replicates), series, column,
    first, second (the pair's series' names, or the column's), direction
    and undefined and epsilon (degenerate_epsilon), kpss and transform
    (non_stationary), autocorrelation_first, autocorrelation_second,
    correlation and tested_length (persistent_comovement), lags (no_null),
    replicates, family and needed (too_few_replicates), prefilter_lags and
    condition (near_singular_prefilter), direction,
    epsilon, lags (those without a statistic), tested, conditions,
    condition_names and condition_lags (sparse_conditions), reason ("no_values"
    or "not_numbers"), text and row (column_left_out), dropped and row
    (rows_dropped). fields() gives them all as a dict.
    """

    __slots__ = ("_message", "_fields")

    def __init__(self, message, **fields):
        if "kind" not in fields:
            raise TypeError("a Notice needs its kind")
        fields["lags"] = tuple(int(lag) for lag in fields.get("lags", ()))
        fields["condition_names"] = tuple(str(name) for name in fields.get("condition_names", ()))
        object.__setattr__(self, "_message", str(message))
        object.__setattr__(self, "_fields", fields)

    @property
    def message(self):
        return self._message

    def fields(self):
        """Every figure of the notice, its kind included, as a dict."""
        return dict(self._fields)

    def __getattr__(self, name):
        try:
            return self._fields[name]
        except KeyError:
            raise AttributeError(f"npgc.Notice has no field {name!r}") from None

    def __setattr__(self, name, value):
        raise AttributeError(f"npgc.Notice is read-only (cannot set {name})")

    def _key(self):
        """The notice as compared: NaN figures equal to each other."""
        return self._message, tuple((name, "nan" if isinstance(value, float) and math.isnan(value) else value)
                                    for name, value in sorted(self._fields.items()))

    def __eq__(self, other):
        return isinstance(other, Notice) and self._key() == other._key()

    __hash__ = None

    def __repr__(self):
        return f"npgc.Notice({self.kind!r}, {self._message!r})"

    def __reduce__(self):
        return (_rebuild, (self._message, self._fields))


def _rebuild(message, fields):
    return Notice(message, **fields)


def worded(notice, first="", second="", first_name="", second_name="", position="", conditions=()):
    """A library notice (npgc._core.Notice) as an npgc.Notice, its sentence
    the library's for these subjects, names, place and conditioning series."""
    return Notice(notice.describe(first=first, second=second, first_name=first_name, second_name=second_name,
                                  position=position, conditions=list(conditions)), **notice.to_dict())


def warn(notices, stacklevel, prefixes=None):
    """Raises each notice through warnings.warn as its kind's class, the
    warning's .notice the notice, its text the notice's sentence after the
    prefix given for it (a pair named by its place, "pairs[3]: ").
    stacklevel: the caller's, as warnings.warn counts."""
    for i, notice in enumerate(notices):
        prefix = prefixes[i] if prefixes is not None else ""
        warning = WARNING_CLASSES[notice.kind](prefix + notice.message)
        warning.notice = notice
        warnings.warn(warning, stacklevel=stacklevel + 1)
