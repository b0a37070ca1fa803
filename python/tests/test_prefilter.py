"""prefilter= and prefilter_lags=: the VAR prefilter through Python, the same
results by every entry point, the series as tested its residuals, its
errors and its warning."""

import warnings

import numpy as np
import pytest

import npgc


def var2(n, seed):
    """A VAR(2) of two series with the project's kind of uniform shocks (a
    Park-Miller stream), series 2 helping to predict series 1 linearly."""
    s = seed
    x = np.zeros(n + 100)
    y = np.zeros(n + 100)
    for t in range(2, n + 100):
        s = s * 16807 % 2147483647
        u = s / 2147483647 - 0.5
        s = s * 16807 % 2147483647
        e = s / 2147483647 - 0.5
        x[t] = 0.4 * x[t - 1] + 0.3 * y[t - 1] - 0.3 * x[t - 2] + u
        y[t] = 0.35 * y[t - 1] - 0.25 * y[t - 2] + e
    return x[100:], y[100:]


X, Y = var2(300, 12345)
QUICK = dict(replicates=19, max_lag=2)


def same_bits(a, b):
    return np.array_equal(np.asarray(a).view(np.uint64), np.asarray(b).view(np.uint64))


def test_the_series_as_tested_are_the_residuals():
    r = npgc.scan(X, Y, 7, prefilter="var", **QUICK)
    # The criterion finds the VAR's order, 2, and the residuals are n - 2.
    assert r.tested_length == 298
    given = npgc.scan(X, Y, 7, prefilter="var", prefilter_lags=2, **QUICK)
    assert same_bits(r.p_values, given.p_values) and same_bits(r.statistics, given.statistics)
    three = npgc.scan(X, Y, 7, prefilter="var", prefilter_lags=3, **QUICK)
    assert three.tested_length == 297
    under = npgc.scan(np.exp(np.cumsum(X) / 50), np.exp(np.cumsum(Y) / 50), 7, transform="log-diff",
                      prefilter="var", **QUICK)
    assert under.tested_length == 297


def test_none_is_the_default_bits():
    plain = npgc.scan(X, Y, 3, **QUICK)
    none = npgc.scan(X, Y, 3, prefilter="none", prefilter_lags=0, **QUICK)
    assert same_bits(plain.p_values, none.p_values) and same_bits(plain.statistics, none.statistics)
    assert plain.tested_length == 300


def test_every_entry_point_gives_the_same_bits():
    want = npgc.scan(X, Y, 5, prefilter="var", **QUICK)
    with npgc.Scanner(2) as scanner:
        one = scanner.scan(X, Y, 5, prefilter="var", **QUICK)
        many = scanner.scan_many([(X, Y, 5), (Y, X, 6)], prefilter="var", **QUICK)
    for got in (one, many[0]):
        assert same_bits(want.p_values, got.p_values) and same_bits(want.statistics, got.statistics)
    # The fit is of the pair together: swapping the series swaps the directions.
    swapped = npgc.scan(Y, X, 5, prefilter="var", **QUICK)
    assert same_bits(swapped.statistics[::-1], want.statistics)


@pytest.mark.parametrize("options, option", [
    (dict(prefilter="VAR"), "prefilter"),
    (dict(prefilter="var", prefilter_lags=64), "prefilter_lags"),
    (dict(prefilter_lags=2), "prefilter_lags"),
])
def test_options_out_of_range(options, option):
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(X, Y, 1, **options)
    assert (caught.value.kind, caught.value.option) == ("bad_option", option)


def test_a_wrong_type_is_named():
    with pytest.raises(TypeError, match="prefilter"):
        npgc.scan(X, Y, 1, prefilter=1)


def test_refused_and_near_singular():
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(X, 2 * X - 1, 1, prefilter="var", **QUICK)
    assert caught.value.kind == "singular_prefilter"
    assert str(caught.value).startswith("the VAR prefilter of 'x' and 'y' cannot be fitted")
    # A NaN is found where it is, before the fit.
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(X, np.where(np.arange(300) == 40, np.nan, Y), 1, prefilter="var", **QUICK)
    assert (caught.value.kind, caught.value.series, caught.value.index) == ("not_finite", 2, 40)
    jitter = np.sin(np.arange(300) * 1.7)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        npgc.scan(X, X + 3e-6 * jitter, 1, prefilter="var", prefilter_lags=1, **QUICK)
    said = [w.message for w in caught if w.message.notice.kind == "near_singular_prefilter"]
    assert len(said) == 1
    assert str(said[0]).startswith("the VAR(1) prefilter of 'x' and 'y' is near singular")
    assert "prefilter_lags" in str(said[0])
    assert said[0].notice.prefilter_lags == 1 and said[0].notice.condition > 1e10


def test_the_frames_record_the_prefilter_and_its_order_as_fitted():
    columns = list(npgc.FRAME_COLUMNS)
    assert columns[columns.index("conditions") + 1:columns.index("lag")] == ["prefilter", "prefilter_lags",
                                                                               "random_source"]
    chosen = npgc.scan(X, Y, 7, prefilter="var", **QUICK)
    given = npgc.scan(X, Y, 7, prefilter="var", prefilter_lags=3, **QUICK)
    plain = npgc.scan(X, Y, 7, **QUICK)
    # The order as fitted, not as given: 0 asks the criterion, which finds 2.
    for r, prefilter, order, asked in ((chosen, "var", 2, 0), (given, "var", 3, 3), (plain, "none", 0, 0)):
        assert (r.prefilter, r.prefilter_lags, r.options["prefilter_lags"]) == (prefilter, order, asked)
        row = r.lag(-1)
        assert (row["prefilter"], row["prefilter_lags"]) == (prefilter, order)
        assert type(row["prefilter_lags"]) is int
        assert r.to_dict()["prefilter_lags"] == order
    assert chosen.prefilter_condition >= 1 and np.isnan(plain.prefilter_condition)
    pd = pytest.importorskip("pandas")
    frame = chosen.to_frame()
    assert frame["prefilter"].unique().tolist() == ["var"] and frame["prefilter_lags"].unique().tolist() == [2]
    assert frame["prefilter_lags"].dtype == np.int64
    table = pd.DataFrame({"a": X, "b": Y, "c": np.sin(np.arange(300) * 0.3) + np.cos(np.arange(300) * 1.1)})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        study = npgc.all_pairs(table, seed=1, prefilter="var", **QUICK)
    rows = study.to_frame()
    assert list(rows.columns) == list(npgc.FRAME_COLUMNS + npgc.ADJUSTED_COLUMNS)
    for r in study.results:
        mine = rows[(rows["first"] == r.names[0]) & (rows["second"] == r.names[1])]
        assert mine["prefilter_lags"].unique().tolist() == [r.prefilter_lags]
    assert study.prefilter == "var"


def test_the_headings_name_the_residuals():
    chosen = npgc.scan(X, Y, 7, prefilter="var", **QUICK)
    given = npgc.scan(X, Y, 7, prefilter="var", prefilter_lags=3, **QUICK)
    assert repr(chosen).splitlines()[1] == "tested: VAR(2) residuals (lags by BIC), 298 values"
    assert repr(given).splitlines()[1] == "tested: VAR(3) residuals (lags given), 297 values"
    assert "residuals" not in repr(npgc.scan(X, Y, 7, **QUICK))
    pd = pytest.importorskip("pandas")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        study = npgc.all_pairs(pd.DataFrame({"a": X, "b": Y}), seed=1, prefilter="var", **QUICK)
        fixed = npgc.all_pairs(pd.DataFrame({"a": X, "b": Y}), seed=1, prefilter="var", prefilter_lags=1, **QUICK)
    assert "prefilter='var', prefilter_lags=0" in repr(study).splitlines()[0]
    assert repr(study).splitlines()[1] == "tested: VAR(2) residuals (lags by BIC)"
    assert repr(fixed).splitlines()[1] == "tested: VAR(1) residuals (lags given)"
    # Pairs whose orders differ show their range.
    assert npgc._result.prefilter_heading("var", [1, 3, 2], False) == "VAR(1-3) residuals (lags by BIC)"


def test_pickling_keeps_the_prefilter():
    import pickle

    r = npgc.scan(X, Y, 7, prefilter="var", **QUICK)
    back = pickle.loads(pickle.dumps(r))
    assert (back.prefilter, back.prefilter_lags) == ("var", 2) and repr(back) == repr(r)


@pytest.mark.parametrize("first, second, seed, words", [
    ("noise217.txt", "echo217.txt", 3, ["prefilter=var"]),
    ("noise217.txt", "echo217.txt", -7, ["prefilter=var", "prefilter_lags=4"]),
    ("persist-a.txt", "persist-b.txt", 5, ["residual", "transform=diff", "prefilter=var"]),
])
def test_the_prefilter_gives_the_librarys_bits(library_figures, fixed_inputs, first, second, seed, words):
    import subprocess

    from conftest import read_series

    folder, _ = fixed_inputs
    done = subprocess.run([library_figures, str(folder / first), str(folder / second), str(seed), "99", "3", "1.0",
                           "0.05", *words], capture_output=True, text=True, check=True, timeout=600)
    rows = [line.split() for line in done.stdout.splitlines()]
    options = {}
    for word in words:
        name, _, value = word.partition("=")
        if not value:
            name, value = "null", name
        options[name] = int(value) if name == "prefilter_lags" else value
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        r = npgc.scan(read_series(folder / first), read_series(folder / second), seed, max_lag=3, **options)
    assert r.prefilter == "var"
    assert same_bits(r.p_values, np.array([float.fromhex(row[1]) for row in rows]))
    assert same_bits(r.statistics, np.array([float.fromhex(row[2]) for row in rows]))
    assert r.defined_replicates.tolist() == [int(row[3]) for row in rows]
