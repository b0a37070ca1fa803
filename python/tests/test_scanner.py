"""npgc.Scanner: the same results as npgc.scan, one scan at a time, and
refused after a fork."""

import os
import sys
import threading

import numpy as np
import pytest

import npgc

from test_threads import long_pair


def figures(r):
    return (r.lines(), r.p_values.tobytes(), r.statistics.tobytes(), r.defined_replicates.tolist(), r.seed, r.n)


PAIRS = [(*long_pair(60 + 37 * i, i), 1000 * i - 2500) for i in range(12)]
OPTIONS = [{}, {"replicates": 19, "max_lag": 2}, {"epsilon": 0.7, "restart_probability": 0.3}]


@pytest.mark.parametrize("options", OPTIONS, ids=["defaults", "short", "other"])
def test_scan_and_scan_many_equal_scan(options):
    expected = [figures(npgc.scan(x, y, s, **options)) for x, y, s in PAIRS]
    with npgc.Scanner(threads=3) as scanner:
        assert scanner.threads == 3
        assert [figures(scanner.scan(x, y, s, **options)) for x, y, s in PAIRS] == expected
        assert [figures(r) for r in scanner.scan_many(PAIRS, **options)] == expected
        assert scanner.scan_many([]) == []
    with npgc.Scanner() as automatic:
        assert [figures(r) for r in automatic.scan_many(PAIRS[:4], **options)] == expected[:4]


def test_scan_many_takes_any_iterable_and_fresh_seeds():
    with npgc.Scanner(2) as scanner:
        results = scanner.scan_many((x, y, None) for x, y, _ in PAIRS[:3])
        assert [figures(r) for r in results] == [figures(npgc.scan(x, y, r.seed)) for (x, y, _), r in zip(PAIRS, results)]


def test_scan_many_refuses_a_bad_pair_before_any_work():
    bad = list(PAIRS[:5])
    bad[3] = (bad[3][0], bad[3][1][:-1], 1)
    calls = []
    with npgc.Scanner(2) as scanner:
        with pytest.raises(npgc.InputError) as caught:
            scanner.scan_many(bad, progress=lambda **f: calls.append(f))
        assert caught.value.kind == "lengths_differ"
        assert "3" in str(caught.value)
        assert calls == []
        with pytest.raises(TypeError, match=r"pairs\[1\]: y"):
            scanner.scan_many([PAIRS[0], (PAIRS[1][0], "text", 1)])
        with pytest.raises(TypeError, match=r"pairs\[0\] must be a tuple \(x, y, seed\)"):
            scanner.scan_many([(PAIRS[0][0], PAIRS[0][1])])
        with pytest.raises(npgc.InputError) as dropped:
            x = np.concatenate([[np.nan], PAIRS[2][0]])
            y = np.concatenate([[0.0], PAIRS[2][1]])
            y[5] = np.inf
            scanner.scan_many([PAIRS[0], PAIRS[1], (x, y, 1)], drop_missing=True)
        assert (dropped.value.series, dropped.value.index) == (2, 5)
        assert str(dropped.value).startswith("pairs[2]:")


def test_scan_many_progress_covers_every_pair_and_can_cancel():
    calls = []
    with npgc.Scanner(2) as scanner:
        scanner.scan_many(PAIRS[:4], replicates=30, progress=lambda **f: calls.append(f))
        assert calls[-1]["lag_count"] == 4 * 11 and calls[-1]["replicates_total"] == 4 * 11 * 30
        with pytest.raises(npgc.Cancelled):
            scanner.scan_many(PAIRS, progress=lambda **f: False)
        # Still usable after a cancel.
        assert figures(scanner.scan(*PAIRS[0])) == figures(npgc.scan(*PAIRS[0]))


def test_two_python_threads_sharing_a_scanner_take_turns():
    expected = [figures(npgc.scan(x, y, s)) for x, y, s in PAIRS]
    got, errors = {}, []
    with npgc.Scanner(2) as scanner:
        def work(k):
            try:
                for i in range(k, len(PAIRS), 2):
                    got[i] = figures(scanner.scan(*PAIRS[i]))
                got[("many", k)] = [figures(r) for r in scanner.scan_many(PAIRS[k::2])]
            except Exception as e:  # pragma: no cover - reported below
                errors.append(e)

        threads = [threading.Thread(target=work, args=(k,)) for k in (0, 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert errors == []
    assert [got[i] for i in range(len(PAIRS))] == expected
    assert got[("many", 0)] == expected[0::2] and got[("many", 1)] == expected[1::2]


def test_a_closed_scanner_refuses():
    scanner = npgc.Scanner(1)
    scanner.close()
    assert scanner.closed
    with pytest.raises(RuntimeError, match="closed"):
        scanner.scan(*PAIRS[0])
    scanner.close()  # twice is fine
    with pytest.raises(npgc.InputError) as caught:
        npgc.Scanner(-1)
    assert caught.value.kind == "bad_option"
    with pytest.raises(TypeError):
        npgc.Scanner("2")


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_a_scanner_in_a_forked_child_raises_runtime_error():
    scanner = npgc.Scanner(3)
    scanner.scan(*PAIRS[0])
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child: report in one byte, and never return into pytest
        code = b"?"
        try:
            try:
                scanner.scan(*PAIRS[0])
                code = b"s"
            except RuntimeError as e:
                code = b"R" if "another process" in str(e) else b"r"
            scanner.close()  # leaves the parent's threads alone; must not hang
            del scanner
            # npgc.scan has nothing to lose in a fork.
            npgc.scan(*PAIRS[1])
        except BaseException:
            code = b"x"
        os.write(write_end, code)
        os._exit(0)
    os.close(write_end)
    _, status = os.waitpid(pid, 0)
    code = os.read(read_end, 1)
    os.close(read_end)
    assert status == 0 and code == b"R"
    # The parent's scanner is untouched.
    assert figures(scanner.scan(*PAIRS[2])) == figures(npgc.scan(*PAIRS[2]))
    scanner.close()


REENTRY = """
import numpy as np
import npgc

rng = np.random.default_rng(1)
x = rng.standard_normal(300)
y = np.roll(x, 1) + rng.standard_normal(300)
scanner = npgc.Scanner(2)
for name, call in [("scan", lambda: scanner.scan(x, y, 2, replicates=5)),
                   ("scan_many", lambda: scanner.scan_many([(x, y, 2)], replicates=5)),
                   ("close", scanner.close)]:
    seen = []

    def progress(**figures):
        if not seen:
            try:
                call()
                seen.append("returned")
            except RuntimeError as e:
                seen.append(str(e))

    scanner.scan(x, y, 1, replicates=20, progress=progress)
    print(name, seen[0])
print("closed" if scanner.closed else "open", scanner.scan(x, y, 1).lines() == npgc.scan(x, y, 1).lines())
"""


def test_a_scanner_used_from_its_own_progress_callback_raises_at_once():
    # In a process of its own: a call that waited for itself would never end.
    import subprocess

    done = subprocess.run([sys.executable, "-c", REENTRY], capture_output=True, text=True, timeout=300)
    refused = "Scanner used from its own progress callback"
    assert done.stdout.splitlines() == [f"scan {refused}", f"scan_many {refused}", f"close {refused}",
                                        "open True"], done.stderr


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="sends SIGINT to a thread")
def test_ctrl_c_ends_a_wait_for_another_threads_scan():
    import signal

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    x, y = long_pair(2000, 1)
    began, stop, outcome = threading.Event(), threading.Event(), []

    def progress(**figures):
        began.set()
        return not stop.is_set()

    def long_scan():
        try:
            scanner.scan(x, y, 1, replicates=30000, progress=progress)
            outcome.append("finished")
        except npgc.Cancelled:
            outcome.append("cancelled")

    def interrupt_the_wait():
        # Once the main thread is inside the scanner's call (its frame is
        # the one that calls the compiled layer) and has given the
        # interpreter's lock away, it waits for the scanner. A signal sent a
        # little earlier lands inside the same call, as KeyboardInterrupt too.
        main = threading.main_thread().ident
        while sys._current_frames()[main].f_code.co_name != "run":
            threading.Event().wait(0.01)
        threading.Event().wait(0.2)
        signal.pthread_kill(main, signal.SIGINT)

    try:
        with npgc.Scanner(2) as scanner:
            worker = threading.Thread(target=long_scan)
            worker.start()
            began.wait()
            sender = threading.Thread(target=interrupt_the_wait)
            sender.start()
            with pytest.raises(KeyboardInterrupt):
                scanner.scan(x, y, 2, replicates=5)
            stop.set()
            worker.join()
            sender.join()
            assert outcome == ["cancelled"]
            assert figures(scanner.scan(*PAIRS[0])) == figures(npgc.scan(*PAIRS[0]))
    finally:
        signal.signal(signal.SIGINT, previous)
