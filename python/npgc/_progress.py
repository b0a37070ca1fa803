"""The progress argument: a display on standard error (tqdm when it can be
imported, else a one-line counter), automatic by default, or the caller's
callable.

progress=None: the display appears once the scan has run for about a
second, and only when standard error is a terminal; True: from the start,
on whatever standard error is; False: never. Nothing predicts how long a
scan will take: a short one ends before it would show."""

import sys
import time

# How long a scan runs before the automatic display appears, in seconds.
AUTOMATIC_DELAY = 1.0


class _Counter:
    """One line on the stream, rewritten in place."""

    def __init__(self, stream):
        self._stream = stream
        self._shown = -1

    def __call__(self, *, lags_done, lag_count, replicates_done, replicates_total):
        percent = 100 * replicates_done // max(replicates_total, 1)
        if percent != self._shown:
            self._shown = percent
            self._stream.write(f"\rnpgc: {percent:3d}% (lag {lags_done} of {lag_count})")
            self._stream.flush()

    def close(self):
        if self._shown >= 0:
            self._stream.write("\n")
            self._stream.flush()


class _Bar:
    """A tqdm bar over the replicates of the scan."""

    def __init__(self, tqdm, stream):
        self._tqdm = tqdm
        self._stream = stream
        self._bar = None

    def __call__(self, *, lags_done, lag_count, replicates_done, replicates_total):
        if self._bar is None:
            self._bar = self._tqdm(total=replicates_total, file=self._stream, unit="replicate",
                                   desc="npgc", leave=False, dynamic_ncols=True)
        self._bar.update(replicates_done - self._bar.n)
        self._bar.set_postfix_str(f"lag {lags_done}/{lag_count}", refresh=False)

    def close(self):
        if self._bar is not None:
            self._bar.close()


class _After:
    """A display that starts once delay seconds have passed since it was made."""

    def __init__(self, display, delay, clock=time.monotonic):
        self._display = display
        self._clock = clock
        self._from = clock() + delay

    def __call__(self, **figures):
        if self._clock() >= self._from:
            self._display(**figures)

    def close(self):
        self._display.close()


def display(stream=None):
    """A progress callable with a close() to call after the scan, drawing on
    stream (standard error by default): tqdm when it can be imported, else a
    one-line counter."""
    stream = sys.stderr if stream is None else stream
    try:
        from tqdm import tqdm
    except ImportError:
        return _Counter(stream)
    return _Bar(tqdm, stream)


def _is_terminal(stream):
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


def for_argument(progress, stream=None):
    """(the callable the scan calls, or None; what to call after it) for
    the progress argument of a scan."""
    if progress is None:
        stream = sys.stderr if stream is None else stream
        if stream is None or not _is_terminal(stream):
            return None, lambda: None
        shown = _After(display(stream), AUTOMATIC_DELAY)
        return shown, shown.close
    if progress is True:
        shown = display(stream)
        return shown, shown.close
    if progress is False:
        return None, lambda: None
    if not callable(progress):
        raise TypeError(f"progress must be None, True, False or a callable, not {type(progress).__name__}")
    return progress, lambda: None
