"""The scan and the interpreter: the lock released during a scan, scans from
several threads, Ctrl-C, the progress callable, and fork."""

import io
import multiprocessing
import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

import npgc

from conftest import EXAMPLES, read_series


def long_pair(n=2000, seed=5):
    """Two coupled series of n values."""
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(n)
    y = 0.5 * np.roll(x, 1) + rng.standard_normal(n)
    return x, y


def task_count():
    """Threads of the process that Python did not start (the library's)."""
    return len(os.listdir("/proc/self/task")) - threading.active_count()


linux_only = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="counts threads in /proc")


def test_other_python_threads_run_during_a_scan():
    # progress is dict.update, which runs no Python code, so that the
    # scanning thread never gives the interpreter's lock away by running
    # bytecode: unless the scan releases it, the counting thread can read
    # nothing, nor count, before the scan has returned.
    x, y = long_pair()
    figures, events, seen = {}, [], []

    def count():
        while "replicates_done" not in figures:
            time.sleep(0.001)
        total = 0
        for i in range(20000):
            total += i
        seen.append(figures["replicates_done"])
        events.append("counted")

    counter = threading.Thread(target=count)
    counter.start()
    npgc.scan(x, y, 1, replicates=999, threads=1, progress=figures.update)
    events.append("scan")
    counter.join()
    assert events == ["counted", "scan"]
    assert seen[0] < figures["replicates_total"]


def scan_lines(pair_and_seed):
    (x, y), seed = pair_and_seed
    return npgc.scan(x, y, seed, replicates=49).lines()


def test_scans_from_several_threads_at_once_equal_scans_one_after_another():
    from concurrent.futures import ThreadPoolExecutor

    work = [(long_pair(300 + 50 * i, i), i * 7 - 3) for i in range(8)]
    alone = [scan_lines(w) for w in work]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(scan_lines, work))
    assert together == alone


@pytest.fixture
def default_sigint():
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@linux_only
def test_ctrl_c_ends_a_long_scan_early_and_frees_its_threads(default_sigint):
    # progress is dict.update, which runs no Python code: the signal can only
    # be seen by the module's own check between chunks. Uninterrupted, the
    # scan would run its 11 * 5000 replicates to the end.
    x, y = long_pair()
    figures = {}
    before = task_count()
    main = threading.main_thread().ident
    begun = threading.Event()

    def interrupt():
        while "replicates_done" not in figures:
            begun.wait(0.01)
        signal.pthread_kill(main, signal.SIGINT)

    sender = threading.Thread(target=interrupt)
    sender.start()
    with pytest.raises(KeyboardInterrupt):
        npgc.scan(x, y, 1, replicates=5000, progress=figures.update)
    sender.join()
    assert figures["replicates_done"] < figures["replicates_total"] // 4, figures
    # Not more than before: a thread of an earlier test may still have been
    # ending when the count before was taken.
    assert task_count() <= before, "threads left behind"
    # The next scan works and gives what it always gives.
    small = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    assert npgc.scan(*small, 42).lines()[0] == "l=-5 p-value = 0.210000"


@linux_only
def test_progress_returning_false_cancels():
    x, y = long_pair(500)
    calls = []

    def progress(**figures):
        calls.append(figures)
        return False if len(calls) == 3 else None  # None goes on: only False cancels

    before = task_count()
    with pytest.raises(npgc.Cancelled):
        npgc.scan(x, y, 1, replicates=999, progress=progress)
    assert len(calls) == 3
    assert task_count() <= before
    assert set(calls[0]) == {"lags_done", "lag_count", "replicates_done", "replicates_total"}
    assert calls[0]["lag_count"] == 11 and calls[0]["replicates_total"] == 11 * 999


@linux_only
def test_an_exception_from_progress_propagates_unchanged():
    class Stop(Exception):
        pass

    x, y = long_pair(500)
    token = object()

    def progress(**figures):
        raise Stop(token)

    before = task_count()
    with pytest.raises(Stop) as caught:
        npgc.scan(x, y, 1, replicates=999, progress=progress)
    assert caught.value.args[0] is token
    assert task_count() <= before


def test_progress_figures_rise_to_the_totals():
    x, y = long_pair(300)
    calls = []
    npgc.scan(x, y, 1, replicates=250, max_lag=2, progress=lambda **f: calls.append(f))
    done = [c["replicates_done"] for c in calls]
    assert done == sorted(done)
    assert calls[-1] == {"lags_done": 5, "lag_count": 5, "replicates_done": 1250, "replicates_total": 1250}


class Terminal(io.StringIO):
    def isatty(self):
        return True


def test_progress_true_draws_on_any_stream_and_false_never(capsys):
    x, y = long_pair(200)
    expected = npgc.scan(x, y, 1).lines()
    assert npgc.scan(x, y, 1, progress=True).lines() == expected
    assert "npgc" in capsys.readouterr().err
    assert npgc.scan(x, y, 1, progress=False).lines() == expected
    assert capsys.readouterr().err == ""


# (progress, stream): what the scan is given for the progress argument.
ARGUMENTS = [
    (None, io.StringIO(), "nothing"),
    (None, Terminal(), "after a second"),
    (True, io.StringIO(), "at once"),
    (True, Terminal(), "at once"),
    (False, Terminal(), "nothing"),
]


@pytest.mark.parametrize("progress,stream,shown", ARGUMENTS,
                         ids=[f"{a[0]}-{type(a[1]).__name__}" for a in ARGUMENTS])
def test_automatic_progress_waits_a_second_and_only_on_a_terminal(progress, stream, shown):
    from npgc import _progress

    callback, close = _progress.for_argument(progress, stream)
    if shown == "nothing":
        assert callback is None
        return
    assert callable(callback)
    delayed = isinstance(callback, _progress._After)
    assert delayed == (shown == "after a second")
    if delayed:
        assert callback._display is not None and _progress.AUTOMATIC_DELAY == 1.0
    close()


def test_a_delayed_display_draws_nothing_before_its_time():
    from npgc import _progress

    now = [100.0]
    out = io.StringIO()
    shown = _progress._After(_progress._Counter(out), 1.0, clock=lambda: now[0])
    figures = {"lags_done": 1, "lag_count": 11, "replicates_done": 5, "replicates_total": 1089}
    now[0] = 100.9
    shown(**figures)
    assert out.getvalue() == ""
    now[0] = 101.0
    shown(**figures)
    shown.close()
    assert out.getvalue() == "\rnpgc:   0% (lag 1 of 11)\n"


def test_the_plain_counter_rewrites_one_line():
    from npgc import _progress

    out = io.StringIO()
    counter = _progress._Counter(out)
    x, y = long_pair(200)
    npgc.scan(x, y, 1, progress=counter)
    counter.close()
    text = out.getvalue()
    assert text.startswith("\rnpgc:") and text.endswith("100% (lag 11 of 11)\n")


def test_progress_true_on_a_terminal_draws_a_tqdm_bar_to_the_end():
    pytest.importorskip("tqdm")
    from npgc import _progress

    out = Terminal()
    bar = _progress.display(out)
    x, y = long_pair(200)
    npgc.scan(x, y, 1, replicates=20, progress=bar)
    assert bar._bar.n == bar._bar.total == 11 * 20
    bar.close()
    assert "npgc" in out.getvalue() and "/220" in out.getvalue()


def test_a_fork_pool_works_after_scans_in_the_parent():
    work = [(long_pair(200 + 10 * i, i), i) for i in range(6)]
    in_parent = [scan_lines(w) for w in work]
    with multiprocessing.get_context("fork").Pool(3) as pool:
        in_children = pool.map(scan_lines, work)
    assert in_children == in_parent


def test_the_interpreter_exits_cleanly_under_scans_in_daemon_threads():
    import subprocess

    script = """
import threading, time
import numpy as np
import npgc
x = np.random.default_rng(1).standard_normal(4000)
y = np.roll(x, 1) + x
scanner = npgc.Scanner(2)
for work in (lambda: scanner.scan(x, y, 1, replicates=5000), lambda: npgc.scan(x, y, 2, replicates=5000)):
    threading.Thread(target=work, daemon=True).start()
time.sleep(0.3)
print("exiting")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert (done.returncode, done.stdout, done.stderr) == (0, "exiting\n", "")
