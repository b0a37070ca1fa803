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


def _lags(client, x, y, seed, opts, task_replicates):
    d = opts.to_dict()
    n = _core.tested_length(len(x), opts)
    replicates, max_lag, stop_after = d["replicates"], d["max_lag"], d["stop_after"]
    at = _core.scan_start(seed, opts)
    # The checks scan() makes, before any task: a part of no rows.
    _core.scan_lag_part(x, y, opts, -max_lag, 0, 0, at)
    xs, ys = client.scatter([x, y], broadcast=True, hash=False)

    def submit(lag, start):
        """The lag's tasks in replicate order, each with its position, and
        the position after all its replicates."""
        tasks, position = [], start
        for first in range(0, replicates + 1, task_replicates):
            rows = min(task_replicates, replicates + 1 - first)
            if lag != 0:
                tasks.append(client.submit(_part, xs, ys, d, lag, first, rows, position, pure=False))
            position = _core.skip_replicates(position, n, opts, rows - (1 if first == 0 else 0))
        return tasks, position

    lags = []
    empty = np.empty(0)
    if stop_after == 0:
        # Every lag's start is known before any task: all are submitted at once.
        plan = []
        for lag in range(-max_lag, max_lag + 1):
            tasks, after = submit(lag, at)
            plan.append((lag, at, tasks, after))
            at = _core.skip_tie_share(after)
        for lag, start, tasks, after in plan:
            parts = client.gather(tasks) if tasks else []
            statistics = np.concatenate([p[0] for p in parts]) if parts else empty
            has_null = all(p[2] for p in parts)
            lags.append(_core.finish_lag(lag, statistics, n, opts, start, after, has_null)[0])
        return lags
    for lag in range(-max_lag, max_lag + 1):
        start = at
        if lag == 0:
            done, at = _core.finish_lag(0, empty, n, opts, start, start, True)
            lags.append(done)
            continue
        tasks, after = submit(lag, start)
        gathered, has_null = [], True
        for k, task in enumerate(tasks):
            statistics, _, part_has_null = task.result()
            gathered.append(statistics)
            has_null = has_null and part_has_null
            if _stopped(np.concatenate(gathered), stop_after):
                client.cancel(tasks[k + 1:])
                break
        done, at = _core.finish_lag(lag, np.concatenate(gathered), n, opts, start, after, has_null)
        lags.append(done)
    return lags


def scan(client, x, y, seed=None, *, task_replicates=25, drop_missing=False, names=None, **options):
    """npgc.scan(x, y, seed, **options) computed on the workers of client
    (a dask.distributed Client), in tasks of one lag and task_replicates
    rows of it (its observed statistic and replicates, 1 to 32768): the same
    Result, bit for bit, with the same warnings, whatever the workers and
    the task size. progress is not taken. Errors as npgc.scan's."""
    import npgc

    given = npgc._options(npgc.scan, options)
    if isinstance(task_replicates, bool) or not isinstance(task_replicates, int) or not (
            1 <= task_replicates <= npgc.REPLICATES_MAX + 1):
        raise ValueError(f"task_replicates must be an integer from 1 to {npgc.REPLICATES_MAX + 1}, "
                         f"not {task_replicates!r}")
    drop_missing = _convert.as_flag(drop_missing, "drop_missing")
    pair = _study.Pair(x, y, seed, given, drop_missing, names=names)

    def study(pairs, opts, adjustment, callback):
        try:
            lags = _lags(client, pair.x, pair.y, pair.seed, opts, task_replicates)
        except InputError as e:
            raise pair.refusal(e, -1) from None
        return _core.study_of_lags(pairs, opts, lags)

    results, notices, _ = _study.run(study, [pair], given, drop_missing, None, alone=True)
    _notices.warn(notices, stacklevel=2)
    return results[0]
