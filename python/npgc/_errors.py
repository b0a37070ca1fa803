"""The exceptions npgc raises; the compiled layer raises them too."""


class InputError(ValueError):
    """Series or options the scan cannot take.

    The message is the library's sentence. ``kind`` names the check that
    failed (``"lengths_differ"``, ``"too_short"``, ``"too_long"``,
    ``"not_finite"``, ``"all_equal"``, ``"not_standardizable"``,
    ``"bad_option"``); ``series`` is 1 (x) or 2 (y) when one series is at
    fault, else 0; ``index`` is the 0-based position of the first offending
    value, or -1.
    """

    def __init__(self, message, kind, series=0, index=-1):
        super().__init__(message)
        self.kind = kind
        self.series = series
        self.index = index

    def __reduce__(self):
        return (type(self), (self.args[0], self.kind, self.series, self.index))


class Cancelled(Exception):
    """The progress callable returned False, and the scan stopped."""

    def __init__(self, message="the scan was cancelled", kind="cancelled", series=0, index=-1):
        super().__init__(message)
        self.kind = kind

    def __reduce__(self):
        return (type(self), (self.args[0],))
