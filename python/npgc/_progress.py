"""progress=True: a bar on standard error while a scan runs."""

import sys


class _Counter:
    """One line on standard error, rewritten in place."""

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


class _Null:
    def __call__(self, **figures):
        return None

    def close(self):
        pass


def display(stream=None):
    """A progress callable for progress=True, with a close() to call after
    the scan: tqdm when it can be imported, else a one-line counter, and
    nothing at all when standard error is not a terminal."""
    stream = sys.stderr if stream is None else stream
    try:
        terminal = stream.isatty()
    except (AttributeError, ValueError):
        terminal = False
    if not terminal:
        return _Null()
    try:
        from tqdm import tqdm
    except ImportError:
        return _Counter(stream)
    return _Bar(tqdm, stream)
