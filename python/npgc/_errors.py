"""The exceptions and warnings npgc raises; the compiled layer raises them too."""

import math

# The facts of an InputError besides its kind, series and index, with the
# values they hold when they do not apply: the fields of the library's
# npgc::error.
_FIELDS = {
    "condition": 0,
    "pair": -1,
    "option": "",
    "value": "",
    "range": "",
    "offending": math.nan,
    "length": -1,
    "limit": -1,
    "mean": math.nan,
    "standard_deviation": math.nan,
    "transform": "none",
    "prefilter": "none",
}


class InputError(ValueError):
    """Series or options the scan cannot take.

    The message is the library's sentence, worded for 'x' and 'y'. ``kind``
    names the check that failed (``"lengths_differ"``, ``"too_short"``,
    ``"too_long"``, ``"not_finite"``, ``"all_equal"``,
    ``"not_standardizable"``, ``"bad_option"``, ``"not_positive"``,
    ``"singular_prefilter"``); ``series`` is 1 (x) or 2 (y)
    when one series is at fault, else 0; ``index`` is the 0-based position
    of the first offending value in the series as given, or -1.
    ``condition`` is j (1-based) when conditioning series j of condition=
    is at fault (``series`` is then 0), else 0.

    The other facts, where they apply (else -1, "" or NaN): ``pair``, the
    0-based index of the pair at fault in Scanner.scan_many or all_pairs
    (whose message names the pair: "pairs[3]: ", "columns 'a' (x) and 'b'
    (y): "); ``option``,
    ``value`` and ``range`` for bad_option (the option, the value refused as
    written, what it must be); ``offending``, the value at index for
    not_finite; ``length`` and ``limit`` (lengths_differ: the lengths of x
    and y; too_short and too_long: the length and the least or most
    allowed); ``mean`` and ``standard_deviation`` for not_standardizable;
    ``transform``, the transform the series were checked under ("none",
    "diff", "log-diff"); ``prefilter``, "var" where all_equal or
    not_standardizable concern the VAR prefilter's residuals, else "none".
    """

    def __init__(self, message, kind, series=0, index=-1, **fields):
        super().__init__(message)
        unknown = fields.keys() - _FIELDS.keys()
        if unknown:
            raise TypeError(f"InputError has no field {sorted(unknown)[0]!r}")
        self.kind = kind
        self.series = series
        self.index = index
        for name, default in _FIELDS.items():
            setattr(self, name, fields.get(name, default))

    def fields(self):
        """Every fact of the error but its message, as a dict."""
        facts = {"kind": self.kind, "series": self.series, "index": self.index}
        facts.update((name, getattr(self, name)) for name in _FIELDS)
        return facts

    def __reduce__(self):
        return (_rebuild_input_error, (type(self), self.args[0], self.fields()))


def _rebuild_input_error(cls, message, facts):
    return cls(message, **facts)


class Cancelled(Exception):
    """The progress callable returned False, and the scan stopped."""

    def __init__(self, message="the scan was cancelled"):
        super().__init__(message)
        self.kind = "cancelled"

    def __reduce__(self):
        return (type(self), (self.args[0],))


class NpgcWarning(UserWarning):
    """The base of every warning npgc gives about a result. Each is a notice
    of the library: the warning's ``notice`` is the npgc.Notice (its kind
    and figures), its text the notice's sentence."""


class StationarityWarning(NpgcWarning):
    """A series as tested may not be stationary: its KPSS level statistic is
    above the library's 1% critical value."""


class ComovementWarning(NpgcWarning):
    """Under the default null (null='source'), the two series as tested are
    persistent and move together at the same time (their lag-1
    autocorrelations and same-time correlation lie where the library's rule
    finds the default null's size too large): it may find causality that is
    not there; null='residual' keeps their linear same-time link."""


class NoNullWarning(NpgcWarning):
    """Under null='residual', lags whose regression of the source on the
    target's current and last |lag| values had no fit: they have no null,
    hence no p-value (Result.has_null is False there)."""
