"""One scan spread over a dask.distributed cluster, with npgc.scan's bits.

    from dask.distributed import Client, LocalCluster
    import npgc.distributed

    with LocalCluster(n_workers=4) as cluster, Client(cluster) as client:
        result = npgc.distributed.scan(client, x, y, seed=1, random_source="wide")

The scan is cut into tasks of one lag and a range of its replicates; each
task is computed on a worker by the library (npgc._core.scan_lag_part) from
the random source's position that the serial scan has at its first
replicate. The client finds those positions by replaying the draws alone
(they depend only on the seed, the number of values and the options: about
1.05 draws a value per replicate, some 0.15 ms a replicate at 100,000 values),
gathers the tasks' statistics in replicate order and finishes each lag by
the library's own rule, so the result is exactly npgc.scan's, bit for bit,
whatever the number of workers or the size of the tasks. With stop_after
the lags are taken one after another (a lag's draws start where the one
before stopped) and a lag's tasks in replicate order: the tasks past the
one where it stops are cancelled.

all_pairs(client, data, ...) is npgc.all_pairs on the workers: the same
StudyResult, each pair's scan cut into tasks as scan() cuts one, the pairs,
seeds, family, adjusted p-values and notices the library's.

dask is needed only here: importing npgc does not import it.
"""

import math

import numpy as np

from . import _convert
from . import _core
from . import _notices
from . import _study
from ._errors import InputError


def _part(x, y, options, lag, first_row, rows, position):
    """A task: the statistics of rows first_row.. of lag, on a worker."""
    return _core.scan_lag_part(x, y, _core.Options(options), lag, first_row, rows, position)


def _stopped(statistics, stop_after):
    """Whether the sequential rule stops within statistics (row 0 the
    observed statistic): stop_after replicates are at least it."""
    observed = statistics[0]
    if math.isnan(observed):
        return True
    reps = statistics[1:]
    return int(np.count_nonzero(reps >= observed)) >= stop_after


class _Lags:
    """The tasks of one pair's scan: its lags, each cut into tasks of
    task_replicates rows, and how they are gathered into the lags' results."""

    def __init__(self, client, x, y, seed, opts, task_replicates):
        self.client, self.opts, self.task_replicates = client, opts, task_replicates
        d = self.d = opts.to_dict()
        # The checks scan() makes, before any task, and the values it
        # tests (under the VAR prefilter, its order as fitted taken off).
        self.n = _core.tested_length_of(x, y, opts)
        self.at = _core.scan_start(seed, opts)
        self.xs, self.ys = client.scatter([x, y], broadcast=True, hash=False)
        self.plan = None

    def _submit(self, lag, start):
        """The lag's tasks in replicate order, each with its position, and
        the position after all its replicates."""
        replicates, size = self.d["replicates"], self.task_replicates
        tasks, position = [], start
        for first in range(0, replicates + 1, size):
            rows = min(size, replicates + 1 - first)
            if lag != 0:
                tasks.append(self.client.submit(_part, self.xs, self.ys, self.d, lag, first, rows, position,
                                                pure=False))
            position = _core.skip_replicates(position, self.n, self.opts, rows - (1 if first == 0 else 0))
        return tasks, position

    def submit(self):
        """Without stop_after every lag's start is known before any task:
        all of them are submitted at once (with it, gather submits them lag
        by lag)."""
        if self.d["stop_after"] != 0:
            return
        self.plan, at = [], self.at
        for lag in range(-self.d["max_lag"], self.d["max_lag"] + 1):
            tasks, after = self._submit(lag, at)
            self.plan.append((lag, at, tasks, after))
            at = _core.skip_tie_share(after)

    def gather(self):
        """The lags' results, as finish_lag gives them, in lag order."""
        empty = np.empty(0)
        n, opts, lags = self.n, self.opts, []
        if self.d["stop_after"] == 0:
            if self.plan is None:
                self.submit()
            for lag, start, tasks, after in self.plan:
                parts = self.client.gather(tasks) if tasks else []
                statistics = np.concatenate([p[0] for p in parts]) if parts else empty
                has_null = all(p[2] for p in parts)
                lags.append(_core.finish_lag(lag, statistics, n, opts, start, after, has_null)[0])
            return lags
        at = self.at
        for lag in range(-self.d["max_lag"], self.d["max_lag"] + 1):
            start = at
            if lag == 0:
                done, at = _core.finish_lag(0, empty, n, opts, start, start, True)
                lags.append(done)
                continue
            tasks, after = self._submit(lag, start)
            gathered, has_null = [], True
            for k, task in enumerate(tasks):
                statistics, _, part_has_null = task.result()
                gathered.append(statistics)
                has_null = has_null and part_has_null
                if _stopped(np.concatenate(gathered), self.d["stop_after"]):
                    self.client.cancel(tasks[k + 1:])
                    break
            done, at = _core.finish_lag(lag, np.concatenate(gathered), n, opts, start, after, has_null)
            lags.append(done)
        return lags


def _lags(client, x, y, seed, opts, task_replicates):
    return _Lags(client, x, y, seed, opts, task_replicates).gather()


def _task_replicates(task_replicates, most):
    if isinstance(task_replicates, bool) or not isinstance(task_replicates, int) or not (
            1 <= task_replicates <= most):
        raise ValueError(f"task_replicates must be an integer from 1 to {most}, not {task_replicates!r}")
    return task_replicates


def scan(client, x, y, seed=None, *, task_replicates=25, drop_missing=False, names=None, **options):
    """npgc.scan(x, y, seed, **options) computed on the workers of client
    (a dask.distributed Client), in tasks of one lag and task_replicates
    rows of it (its observed statistic and replicates, 1 to 32768): the same
    Result, bit for bit, with the same warnings, whatever the workers and
    the task size. progress is not taken. Errors as npgc.scan's."""
    import npgc

    given = npgc._options(npgc.scan, options)
    _task_replicates(task_replicates, npgc.REPLICATES_MAX + 1)
    drop_missing = _convert.as_flag(drop_missing, "drop_missing")
    pair = _study.Pair(x, y, seed, given, drop_missing, names=names)

    def study(pairs, opts, adjustment, callback):
        try:
            lags = _lags(client, pair.x, pair.y, pair.seed, opts, task_replicates)
        except InputError as e:
            raise pair.refusal(e, -1) from None
        return _core.study_of_lags(pairs, opts, [lags])

    results, notices, _ = _study.run(study, [pair], given, drop_missing, None, alone=True)
    _notices.warn(notices, stacklevel=2)
    return results[0]


def all_pairs(client, data, *, columns=None, seed=None, adjust="bh", drop_missing=False, task_replicates=25,
              **options):
    """npgc.all_pairs(data, ...) computed on the workers of client (a
    dask.distributed Client), each pair's scan cut into tasks as scan()
    cuts one: the same StudyResult, bit for bit (the same pairs, seeds,
    family, adjusted p-values and notices), because the pairs and their
    seeds come from the library's rule for a table's columns and the study
    is finished by the library's own study of results scanned elsewhere.
    Every pair is checked before any task. Without stop_after the tasks of
    every pair are submitted at once; with it, pair by pair and lag by lag.
    condition= and progress are not taken. Errors as npgc.all_pairs's."""
    import npgc
    from . import _panel

    for name in ("condition", "progress"):
        if name in options:
            raise TypeError(f"npgc.distributed.all_pairs does not take {name}=")
    _task_replicates(task_replicates, npgc.REPLICATES_MAX + 1)

    def run(made, opts, adjustment, callback):
        count = len(made.names)
        spread = []
        for k in range(count):
            x, y = made.series(k)
            try:
                spread.append(_Lags(client, x, y, made.seeds[k], opts, task_replicates))
            except InputError as e:
                # As run_study refuses it: the pair named by its place.
                raise InputError(str(e), **dict(e.fields(), pair=k)) from None
        for pair in spread:
            pair.submit()
        return _core.study_of_lags(made, opts, [pair.gather() for pair in spread], adjustment)

    return _panel.study_of_table(data, run, columns=columns, condition=None, seed=seed, adjust=adjust,
                                 drop_missing=drop_missing, progress=None, stacklevel=3, **options)
