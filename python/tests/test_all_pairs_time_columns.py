"""all_pairs without columns=: a column of a time or an index (by its name,
or by values that rise in equal steps) is left out with a warning that says
why, and is tested when columns= names it."""

import warnings

import numpy as np
import pandas as pd

import npgc

QUICK = dict(replicates=9, max_lag=1, threads=2)


def test_time_and_index_columns_are_left_out_unless_named():
    rng = np.random.default_rng(1)
    table = pd.DataFrame({"year": np.arange(1991, 2021), "a": rng.normal(size=30), "b": rng.normal(size=30),
                          "step": 0.5 + 0.25 * np.arange(30)})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(table, seed=1, **QUICK)
    assert study.columns == ("a", "b")
    left = [n for n in study.notices if n.kind == "column_left_out"]
    assert [(n.column, n.reason) for n in left] == [(0, "time_name"), (3, "equal_steps")]
    assert ("column 'year' is left out: its name is that of a time or an index, not a series; "
            "to test it, give it in columns") in [str(w.message) for w in caught]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        named = npgc.all_pairs(table, columns=["year", "a", "b"], seed=1, **QUICK)
    assert named.columns == ("year", "a", "b")
