"""Conditioning series: condition= of npgc.scan, Scanner.scan_many and
npgc.all_pairs, held against the statistic's own properties and against
unconditioned scans, to the bit."""

import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

import npgc

N = 150
OPTS = dict(replicates=19, max_lag=3)


def _series(seed, n=N):
    return np.random.default_rng(seed).standard_normal(n)


@pytest.fixture(scope="module")
def driven():
    """A driver z feeding x one step later and y two steps later, and an
    unrelated w."""
    rng = np.random.default_rng(5)
    z = rng.standard_normal(N)
    x = np.r_[0.0, 0.6 * z[:-1]] + 0.5 * rng.standard_normal(N)
    y = np.r_[0.0, 0.0, 0.6 * z[:-2]] + 0.5 * rng.standard_normal(N)
    return pd.DataFrame({"x": x, "y": y, "w": rng.standard_normal(N), "mkt": z},
                        index=pd.date_range("2020-01-01", periods=N, freq="D"))


def _quiet(function, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        return function(*args, **kwargs)


def _bits(values):
    return np.asarray(values, dtype=np.float64).tobytes()


def test_a_condition_equal_to_the_target_changes_nothing_and_one_equal_to_the_source_zeroes_the_statistic():
    x, y = _series(1), _series(2)
    plain = npgc.scan(x, y, 11, **OPTS)
    # At negative lags y is the target and x the source; at positive ones
    # the reverse. condition_lags 0 is each lag's own m.
    # (A direction whose source is its condition has the statistic 0 at
    # every lag, which the epsilon notice says.)
    given_y = _quiet(npgc.scan, x, y, 11, condition=y, **OPTS)
    given_x = _quiet(npgc.scan, x, y, 11, condition=x, **OPTS)
    negative, positive = plain.lags < 0, plain.lags > 0
    for conditioned, same, source_side in ((given_y, negative, positive), (given_x, positive, negative)):
        assert _bits(conditioned.statistics[same]) == _bits(plain.statistics[same])
        assert _bits(conditioned.p_values[same]) == _bits(plain.p_values[same])
        assert (conditioned.defined_replicates[same] == plain.defined_replicates[same]).all()
        defined = source_side & ~np.isnan(conditioned.statistics)
        assert defined.any()
        assert (conditioned.statistics[defined] == 0.0).all()
        assert not np.signbit(conditioned.statistics[defined]).any()


def test_the_order_of_the_conditions_changes_no_bit(driven):
    a = npgc.scan(driven.x, driven.y, 3, condition=driven[["mkt", "w"]], condition_lags=2, **OPTS)
    b = npgc.scan(driven.x, driven.y, 3, condition=driven[["w", "mkt"]], condition_lags=2, **OPTS)
    assert _bits(a.statistics) == _bits(b.statistics) and _bits(a.p_values) == _bits(b.p_values)
    assert (a.conditions, b.conditions) == (("mkt", "w"), ("w", "mkt"))


def test_every_form_of_condition_is_the_same_scan_and_names_its_series(driven):
    z, w = driven["mkt"], driven["w"]
    forms = [
        (dict(condition=driven[["mkt"]]), ("mkt",)),
        (dict(condition=z), ("mkt",)),
        (dict(condition=z.to_numpy()), ("z",)),
        (dict(condition=list(z.to_numpy())), ("z",)),
        (dict(condition=[z.to_numpy()]), ("z",)),
        (dict(condition=(z.to_numpy(),)), ("z",)),
    ]
    first = None
    for kwargs, names in forms:
        r = npgc.scan(driven.x.to_numpy(), driven.y.to_numpy(), 8, **kwargs, **OPTS)
        assert r.conditions == names, kwargs
        first = first or r
        assert _bits(r.p_values) == _bits(first.p_values) and _bits(r.statistics) == _bits(first.statistics)
    two = npgc.scan(driven.x, driven.y, 8, condition=[z.to_numpy(), w.to_numpy()], **OPTS)
    assert two.conditions == ("z1", "z2")
    assert two.to_frame()["conditions"].unique().tolist() == ["z1+z2"]
    assert npgc.scan(driven.x, driven.y, 8, **OPTS).to_frame()["conditions"].unique().tolist() == [""]
    assert npgc.scan(driven.x, driven.y, 8, **OPTS).conditions == ()


def test_conditioning_on_the_driver_is_another_test(driven):
    plain = npgc.scan(driven.x, driven.y, 4, **OPTS)
    given = npgc.scan(driven.x, driven.y, 4, condition=driven.mkt, condition_lags=2, **OPTS)
    assert _bits(plain.statistics) != _bits(given.statistics)
    assert given.condition_lags == 2 and given.options["condition_lags"] == 2 and plain.condition_lags == 0
    assert list(npgc.FRAME_COLUMNS).index("conditions") == list(npgc.FRAME_COLUMNS).index("null") + 1
    assert "condition_lags" not in npgc.FRAME_COLUMNS
    assert pickle.loads(pickle.dumps(given)).conditions == ("mkt",)
    assert "conditions=('mkt',)" in repr(given)


def _refused(kwargs, x=None, y=None):
    x = _series(1) if x is None else x
    y = _series(2) if y is None else y
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(x, y, 1, **OPTS, **kwargs)
    return caught.value


def test_errors_name_the_condition(driven):
    z = driven["mkt"].copy()
    z.iloc[7] = np.nan
    e = _refused(dict(condition=[driven.w, z]), driven.x, driven.y)
    assert (e.kind, e.condition, e.series, e.index) == ("not_finite", 2, 0, 7)
    assert str(e).startswith("condition 'mkt' holds nan at 2020-01-08 (index 7)")
    assert "drop_missing=True" in str(e)

    cases = [
        (dict(condition=np.ones(N)), "all_equal", 1, "condition 'z'"),
        (dict(condition=[_series(3), _series(4, N - 1)]), "lengths_differ", 2, "condition 'z2'"),
        (dict(condition=np.r_[_series(3)[:-1], np.inf]), "not_finite", 1, "condition 'z'"),
    ]
    for kwargs, kind, condition, named in cases:
        e = _refused(kwargs)
        assert (e.kind, e.condition) == (kind, condition), kwargs
        assert named in str(e), str(e)
    x, y, z = np.abs(_series(1)) + 1, np.abs(_series(2)) + 1, np.abs(_series(3)) + 1
    z[4] = -1.0
    e = _refused(dict(condition=z, transform="log-diff"), x, y)
    assert (e.kind, e.condition, e.index) == ("not_positive", 1, 4) and "condition 'z'" in str(e)

    e = _refused(dict(condition_lags=2))
    assert (e.kind, e.option) == ("bad_option", "condition_lags")
    assert "condition_lags" in str(e) and "--" not in str(e)
    e = _refused(dict(condition=_series(3), condition_lags=npgc.CONDITION_LAGS_MAX + 1))
    assert (e.kind, e.option) == ("bad_option", "condition_lags")
    e = _refused(dict(condition=[_series(j) for j in range(npgc.CONDITIONS_MAX + 1)]))
    assert (e.kind, e.option) == ("bad_option", "conditions")
    # too_short counts the condition lags.
    e = _refused(dict(condition=_series(3, 8), condition_lags=7), _series(1, 8), _series(2, 8))
    assert (e.kind, e.limit) == ("too_short", 9)
    with pytest.raises(ValueError, match="condition 'mkt' and x are pandas Series with different indexes"):
        npgc.scan(driven.x, driven.y, 1, condition=driven.mkt.shift(1, freq="D"), **OPTS)
    with pytest.raises(TypeError, match="condition 'z'"):
        npgc.scan(driven.x, driven.y, 1, condition="mkt", **OPTS)


def test_drop_missing_drops_a_row_missing_in_any_series(driven):
    x, y, z, w = (driven[c].to_numpy().copy() for c in ("x", "y", "mkt", "w"))
    x[3], z[10], w[20], z[20] = np.nan, np.nan, np.nan, np.nan
    r = npgc.scan(x, y, 9, condition=[z, w], drop_missing=True, **OPTS)
    keep = ~(np.isnan(x) | np.isnan(y) | np.isnan(z) | np.isnan(w))
    alone = npgc.scan(x[keep], y[keep], 9, condition=[z[keep], w[keep]], **OPTS)
    assert r.n == keep.sum() == N - 3
    assert _bits(r.p_values) == _bits(alone.p_values) and _bits(r.statistics) == _bits(alone.statistics)
    # A condition's error after dropping names its index in the series as given.
    z2 = np.ones(N)
    z2[0] = np.nan
    e = _refused(dict(condition=z2, drop_missing=True))
    assert (e.kind, e.condition) == ("all_equal", 1)


def test_scan_many_takes_a_condition_per_pair(driven):
    x, y, z = driven.x.to_numpy(), driven.y.to_numpy(), driven.mkt.to_numpy()
    with npgc.Scanner(2) as scanner:
        many = scanner.scan_many([(x, y, 1, None, z), (x, y, 1), (x, y, 1, ("a", "b"), [z, driven.w.to_numpy()])],
                                 **OPTS)
        with pytest.raises(npgc.InputError, match=r"^pairs\[1\]: condition 'z' holds nan") as caught:
            scanner.scan_many([(x, y, 1, None, z), (x, y, 1, None, np.r_[np.nan, z[1:]])], **OPTS)
    assert (caught.value.pair, caught.value.condition) == (1, 1)
    assert _bits(many[0].p_values) == _bits(npgc.scan(x, y, 1, condition=z, **OPTS).p_values)
    assert _bits(many[1].p_values) == _bits(npgc.scan(x, y, 1, **OPTS).p_values)
    assert (many[0].conditions, many[1].conditions, many[2].conditions) == (("z",), (), ("z1", "z2"))


def test_too_many_conditions_for_the_close_pairs_warn():
    x, y = _series(1, 80), _series(2, 80)
    with pytest.warns(npgc.NpgcWarning, match="too few delay vectors are close in so many dimensions") as caught:
        npgc.scan(x, y, 7, condition=[_series(10 + j, 80) for j in range(6)], replicates=19, max_lag=3,
                  epsilon=0.5)
    said = [w.message.notice for w in caught if w.message.notice.kind == "sparse_conditions"]
    assert said and said[0].conditions == 6 and said[0].tested == 3
    assert said[0].condition_names == ("z1", "z2", "z3", "z4", "z5", "z6")
    assert "(condition_lags=1)" in str(said[0].message) and "larger epsilon" in str(said[0].message)
    assert "sparse_conditions" in npgc._core.NOTICE_KINDS


def test_all_pairs_conditions_every_pair_and_pairs_the_other_columns(driven):
    study = _quiet(npgc.all_pairs, driven, condition="mkt", seed=20, condition_lags=2, **OPTS)
    assert study.columns == ("x", "y", "w") and study.conditions == ("mkt",)
    assert study.pairs == (("x", "y"), ("x", "w"), ("y", "w"))
    for k, (a, b) in enumerate(study.pairs):
        alone = npgc.scan(driven[a], driven[b], 20 + k, condition=driven[["mkt"]], condition_lags=2, **OPTS)
        assert _bits(alone.p_values) == _bits(study.results[k].p_values)
        assert study.results[k].conditions == ("mkt",)
    frame = study.to_frame()
    assert (frame["conditions"] == "mkt").all()
    assert list(frame.columns) == list(npgc.FRAME_COLUMNS + npgc.ADJUSTED_COLUMNS)
    # Two conditions, in the order given.
    two = _quiet(npgc.all_pairs, driven, condition=["w", "mkt"], seed=20, **OPTS)
    assert two.pairs == (("x", "y"),) and (two.to_frame()["conditions"] == "w+mkt").all()
    # With columns=, a condition need not be among them.
    chosen = _quiet(npgc.all_pairs, driven, columns=["x", "y"], condition=["mkt"], seed=20, condition_lags=2,
                    **OPTS)
    assert _bits(chosen.results[0].p_values) == _bits(study.results[0].p_values)


def test_all_pairs_drops_rows_missing_in_a_condition_and_names_it(driven):
    gappy = driven.copy()
    gappy.iloc[4, gappy.columns.get_loc("mkt")] = np.nan
    gappy.iloc[9, gappy.columns.get_loc("w")] = np.nan
    with pytest.warns(npgc.NpgcWarning, match="dropped") as caught:
        study = npgc.all_pairs(gappy, condition="mkt", seed=2, drop_missing=True, adjust="none", **OPTS)
    dropped = [w.message.notice for w in caught if w.message.notice.kind == "rows_dropped"]
    assert [(n.first, n.second, n.dropped, n.row) for n in dropped] == [("x", "y", 1, 4), ("x", "w", 2, 4),
                                                                         ("y", "w", 2, 4)]
    keep = gappy[["x", "w", "mkt"]].notna().all(axis=1).to_numpy()
    alone = npgc.scan(gappy.x.to_numpy()[keep], gappy.w.to_numpy()[keep], 3, condition=gappy.mkt.to_numpy()[keep],
                      **OPTS)
    assert _bits(alone.p_values) == _bits(study.results[1].p_values)
    with pytest.raises(npgc.InputError) as caught:
        _quiet(npgc.all_pairs, gappy, columns=["x", "y"], condition="mkt", seed=2, **OPTS)
    e = caught.value
    assert (e.kind, e.condition, e.pair, e.index) == ("not_finite", 1, 0, 4)
    assert str(e).startswith("columns 'x' (x) and 'y' (y): condition 'mkt' holds nan at 2020-01-05 (index 4)")


def test_all_pairs_refuses_conditions_it_cannot_take(driven):
    cases = [
        (dict(condition="oil"), ValueError, "condition: data has no column 'oil'"),
        (dict(condition=["mkt", "mkt"]), ValueError, "named twice"),
        (dict(condition=["mkt", "w"], columns=["x", "mkt", "w"]), ValueError, "besides those of condition"),
        (dict(condition_lags=2), npgc.InputError, "condition_lags"),
    ]
    for kwargs, kind, message in cases:
        with pytest.raises(kind, match=message):
            _quiet(npgc.all_pairs, driven, seed=1, **OPTS, **kwargs)
    words = driven.assign(mkt=["a"] * N)
    with pytest.raises(ValueError, match="condition: column 'mkt' is not numbers"):
        npgc.all_pairs(words, condition="mkt", seed=1, **OPTS)
    array = driven[["x", "y", "mkt"]].to_numpy()
    by_number = _quiet(npgc.all_pairs, array, condition=3, seed=20, condition_lags=2, **OPTS)
    assert by_number.columns == ("1", "2") and by_number.conditions == ("3",)


def test_a_masked_condition_is_a_missing_value_and_a_study_keeps_its_conditions(driven):
    z = np.ma.masked_array(driven.mkt.to_numpy(), mask=np.arange(N) == 3)
    e = _refused(dict(condition=z))
    assert (e.kind, e.condition, e.index) == ("not_finite", 1, 3)
    assert str(e).startswith("condition 'z' is masked at index 3; a masked entry is a missing value "
                             "(drop_missing=True drops every position where any series is missing)")
    dropped = npgc.scan(_series(1), _series(2), 1, condition=z, drop_missing=True, **OPTS)
    assert dropped.n == N - 1
    study = _quiet(npgc.all_pairs, driven, condition="mkt", seed=20, condition_lags=2, **OPTS)
    again = pickle.loads(pickle.dumps(study))
    assert again.conditions == ("mkt",) and again.to_frame().equals(study.to_frame())
    assert "conditions=('mkt',), condition_lags=2" in repr(study)
