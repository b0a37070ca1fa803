"""The series' names (names=, or those of pandas Series) in directions,
frames, plots, messages and warnings; one lag's row, the adjusted p-values,
and plot's keywords."""

import math
import warnings

import numpy as np
import pytest

import npgc

from conftest import EXAMPLES, read_series

EGG, CHICKEN = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")


def _scan(x, y, **given):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.StationarityWarning)
        return npgc.scan(x, y, 42, **given)


def _series(name_x, name_y):
    pandas = pytest.importorskip("pandas")
    return pandas.Series(EGG, name=name_x), pandas.Series(CHICKEN, name=name_y)


# (case, the Series' names or None for arrays, names=, the names the result carries)
NAMING = [
    ("arrays", None, None, ("x", "y")),
    ("named Series", ("DAX", "FTSE"), None, ("DAX", "FTSE")),
    ("names= over the Series'", ("DAX", "FTSE"), ("egg", "chicken"), ("egg", "chicken")),
    ("names= for arrays", None, ["egg", "chicken"], ("egg", "chicken")),
    ("one Series unnamed", ("DAX", None), None, ("x", "y")),
    ("both unnamed", (None, None), None, ("x", "y")),
    ("equal names", ("close", "close"), None, ("x", "y")),
    ("names that are not strings", (2020, 2021), None, ("2020", "2021")),
]


@pytest.mark.parametrize("case, series_names, names, expected", NAMING, ids=[c[0] for c in NAMING])
def test_names_in_directions_frame_and_repr(case, series_names, names, expected):
    x, y = (EGG, CHICKEN) if series_names is None else _series(*series_names)
    r = _scan(x, y, names=names)
    first, second = expected
    assert r.names == expected
    assert r.p_values.tobytes() == _scan(EGG, CHICKEN).p_values.tobytes()  # names change no number
    row = r.lag(-1)
    assert (row["first"], row["second"], row["direction"]) == (first, second, f"{first} -> {second}")
    assert r.lag(2)["direction"] == f"{second} -> {first}" and r.lag(0)["direction"] is None
    text = repr(r).splitlines()
    assert f"{first} -> {second}" in text[2] and f"{second} -> {first}" in text[-1]
    assert ("names=" in text[0]) == (expected != ("x", "y"))
    pytest.importorskip("pandas")
    frame = r.to_frame()
    assert (frame["first"] == first).all() and (frame["second"] == second).all()
    assert frame["direction"].tolist()[:5] == [f"{first} -> {second}"] * 5


@pytest.mark.parametrize("names, error", [
    (("DAX", "DAX"), ValueError),
    (("DAX",), TypeError),
    ("DAX", TypeError),
    (("DAX", ""), TypeError),
    (("DAX", 3), TypeError),
])
def test_names_refused(names, error):
    with pytest.raises(error, match="names must"):
        npgc.scan(EGG, CHICKEN, 1, names=names)


def test_names_survive_pickling_and_scan_many():
    import pickle

    r = _scan(EGG, CHICKEN, names=("egg", "chicken"))
    assert pickle.loads(pickle.dumps(r)).names == ("egg", "chicken")
    assert r.to_dict()["names"] == ("egg", "chicken")
    with npgc.Scanner(2) as scanner, warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.StationarityWarning)
        a, b = scanner.scan_many([(EGG, CHICKEN, 42, ("egg", "chicken")), (EGG, CHICKEN, 42)])
        one = scanner.scan(EGG, CHICKEN, 42, names=("egg", "chicken"))
    assert (a.names, b.names, one.names) == (("egg", "chicken"), ("x", "y"), ("egg", "chicken"))
    assert a.p_values.tobytes() == b.p_values.tobytes() == r.p_values.tobytes()
    with npgc.Scanner(1) as scanner, pytest.raises(TypeError, match=r"pairs\[0\] must be a tuple"):
        scanner.scan_many([(EGG, CHICKEN, 42, ("a", "b"), None, "extra")])


def test_stationarity_warning_names_the_series():
    with pytest.warns(npgc.StationarityWarning, match="^'egg' may be non-stationary"):
        npgc.scan(EGG, CHICKEN, 42, names=("egg", "chicken"))


def test_degenerate_warning_names_the_directions():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        npgc.scan(EGG, CHICKEN, 42, names=("egg", "chicken"), epsilon=1e-9, transform="diff")
    said = [str(w.message) for w in caught if w.message.notice.kind == "degenerate_epsilon"]
    assert [s.split(":")[0] for s in said] == ["no lag of egg -> chicken has a statistic",
                                               "no lag of chicken -> egg has a statistic"]


# (case, x, y, the subject the message must begin with or hold)
MESSAGES = [
    ("all equal", np.ones(54), CHICKEN, "the values of 'egg' are all equal"),
    ("lengths", EGG, CHICKEN[:-1], "'egg' and 'chicken' differ in length (54 values and 53 values)"),
    ("not finite", EGG, np.where(np.arange(54) == 3, np.inf, CHICKEN), "'chicken' holds inf at index 3"),
]


@pytest.mark.parametrize("case, x, y, words", MESSAGES, ids=[c[0] for c in MESSAGES])
def test_messages_name_the_series(case, x, y, words):
    with pytest.raises(npgc.InputError) as raised:
        npgc.scan(x, y, 1, names=("egg", "chicken"))
    assert words in str(raised.value)
    with npgc.Scanner(1) as scanner, pytest.raises(npgc.InputError) as raised:
        scanner.scan_many([(EGG, CHICKEN, 1), (x, y, 1, ("egg", "chicken"))])
    assert str(raised.value).startswith("pairs[1]: ") and words in str(raised.value)
    assert raised.value.pair == 1


def test_lag_is_one_row_of_the_frame():
    r = _scan(EGG, CHICKEN)
    row = r.lag(-5)
    assert list(row) == list(npgc.FRAME_COLUMNS)
    assert row == {"first": "x", "second": "y", "n": 54, "seed": 42, "transform": "none", "tested_length": 54,
                   "max_lag": 5, "epsilon": 1.0, "restart_probability": 0.05, "replicates": 99, "stop_after": 0,
                   "null": "source", "conditions": "", "prefilter": "none", "prefilter_lags": 0, "random_source": "lcg15", "lag": -5, "direction": "x -> y", "statistic": r.statistics[0], "p_value": 0.21,
                   "defined_replicates": 99, "replicates_used": 99}
    assert all(type(row[c]) is int for c in ("n", "seed", "tested_length", "max_lag", "replicates", "stop_after",
                                             "prefilter_lags", "lag", "defined_replicates", "replicates_used"))
    assert type(row["epsilon"]) is float and type(row["restart_probability"]) is float
    assert type(row["p_value"]) is float and math.isnan(r.lag(0)["p_value"])
    pandas = pytest.importorskip("pandas")
    frame = r.to_frame()
    for lag in range(-5, 6):
        expected = frame[frame["lag"] == lag].iloc[0].to_dict()
        got = r.lag(lag)
        assert list(got) == list(expected)
        assert all(got[c] == expected[c] or (pandas.isna(got[c]) and pandas.isna(expected[c])) for c in got)
    for bad, error in ((6, ValueError), (-6, ValueError), (1.0, TypeError), (True, TypeError)):
        with pytest.raises(error, match="lag must be"):
            r.lag(bad)
    assert r.lag(np.int64(3))["lag"] == 3


@pytest.mark.parametrize("method", ["bh", "holm", "bonferroni"])
def test_adjusted_over_the_tested_lags(method):
    r = _scan(EGG, CHICKEN, max_lag=3)
    got = r.adjusted(method)
    tested = r.lags != 0
    assert got.shape == r.p_values.shape and math.isnan(got[3])
    assert got[tested].tobytes() == npgc.adjust(r.p_values[tested], method).tobytes()
    assert (got[tested] >= r.p_values[tested]).all()
    assert r.adjusted().tobytes() == r.adjusted("bh").tobytes()
    with pytest.raises(ValueError, match="method must be"):
        r.adjusted("fdr")


def test_adjusted_keeps_nan_p_values_out_of_the_count():
    # A lag whose statistic is undefined has no p-value; it stays NaN and is not one of the m tests.
    x = np.r_[np.zeros(40), np.arange(1.0, 21.0)]
    r = _scan(x, CHICKEN[:60] if len(CHICKEN) >= 60 else np.r_[CHICKEN, CHICKEN][:60], epsilon=0.05)
    p = r.p_values
    tested = (r.lags != 0) & ~np.isnan(p)
    got = r.adjusted("bonferroni")
    assert np.isnan(got[np.isnan(p)]).all()
    assert got[tested].tolist() == np.minimum(1.0, tested.sum() * p[tested]).tolist()


def test_plot_names_title_labels_and_matplotlib_keywords():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    r = _scan(EGG, CHICKEN, names=("egg", "chicken"))
    ax = r.plot()
    labels = [line.get_label() for line in ax.get_lines()]
    assert labels[:2] == ["egg -> chicken (lag < 0)", "chicken -> egg (lag > 0)"]
    assert [t.get_text() for t in ax.get_legend().get_texts()][:2] == labels[:2]
    plt.close(ax.figure)
    ax = r.plot(title="Eggs and chickens", labels=("eggs first", "chickens first"), color="red", linewidth=3,
                marker="^")
    lines = ax.get_lines()
    assert ax.get_title() == "Eggs and chickens"
    assert [line.get_label() for line in lines[:2]] == ["eggs first", "chickens first"]
    assert all(line.get_color() == "red" and line.get_linewidth() == 3 and line.get_marker() == "^"
               for line in lines[:2])
    assert lines[-1].get_label() == "5%" and lines[-1].get_color() == "grey"  # keywords are the directions' only
    plt.close(ax.figure)
    with pytest.raises(TypeError, match="labels must be a pair"):
        r.plot(labels="one")
    with pytest.raises(AttributeError):
        r.plot(no_such_property=1)
    plt.close("all")


def _front_paths():
    """Each way in to a scan, as a function (x, y) -> the error it raises."""

    def through_scan(x, y):
        return npgc.scan(x, y, 1)

    def through_scanner(x, y):
        with npgc.Scanner(1) as scanner:
            return scanner.scan(x, y, 1)

    def through_scan_many(x, y):
        with npgc.Scanner(1) as scanner:
            return scanner.scan_many([(EGG, CHICKEN, 1), (x, y, 1)])

    return {"scan": through_scan, "Scanner.scan": through_scanner, "scan_many": through_scan_many}


@pytest.mark.parametrize("path", list(_front_paths()))
@pytest.mark.parametrize("missing", ["nan", "pd.NA"])
def test_a_missing_value_is_named_by_its_date_and_the_fix_given(path, missing):
    pd = pytest.importorskip("pandas")
    dates = pd.date_range("2020-01-01", periods=54)
    dax = pd.Series(EGG, index=dates, name="DAX")
    ftse = pd.Series(CHICKEN.copy(), index=dates, name="FTSE", dtype="Float64" if missing == "pd.NA" else "float64")
    ftse.iloc[9] = pd.NA if missing == "pd.NA" else np.nan
    with pytest.raises(npgc.InputError) as raised:
        _front_paths()[path](dax, ftse)
    e = raised.value
    prefix = "pairs[1]: " if path == "scan_many" else ""
    assert str(e) == (f"{prefix}'FTSE' holds nan at 2020-01-10 (index 9); every value must be a finite number "
                      "(drop_missing=True drops every position where either series is NaN)")
    assert (e.kind, e.series, e.index) == ("not_finite", 2, 9)
