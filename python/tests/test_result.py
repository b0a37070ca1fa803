"""npgc.Result: read-only, picklable, and its views of the figures."""

import copy
import pickle

import numpy as np
import pytest

import npgc

from conftest import EXAMPLES, read_series


@pytest.fixture(scope="module")
def result():
    x, y = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    return npgc.scan(x, y, 42)


def test_fields(result):
    assert result.lags.tolist() == list(range(-5, 6))
    assert result.lags.dtype.kind == "i" and result.defined_replicates.dtype.kind == "i"
    assert result.p_values.dtype == np.float64 and result.statistics.dtype == np.float64
    assert result.seed == 42 and result.n == 54
    assert result.options == {"replicates": 99, "max_lag": 5, "epsilon": 1.0, "restart_probability": 0.05,
                              "transform": "none", "threads": 0, "stop_after": 0, "null": "source",
                              "prefilter": "none", "prefilter_lags": 0, "condition_lags": 0,
                              "random_source": "lcg15", "drop_missing": False}
    assert (result.transform, result.tested_length) == ("none", 54)
    assert result.kpss_x > npgc.KPSS_CRITICAL_1_PERCENT > result.kpss_y > 0
    assert (result.replicates_used == 99).all()
    assert np.isnan(result.p_values[5]) and np.isnan(result.statistics[5]) and result.defined_replicates[5] == 0
    assert result.p_values[0] == 0.21  # the tool prints l=-5 p-value = 0.210000
    assert result.lines()[0] == "l=-5 p-value = 0.210000" and result.lines()[5] == "l=0 p-value = nan"


def test_read_only(result):
    with pytest.raises(ValueError):
        result.p_values[0] = 0.5
    with pytest.raises(AttributeError):
        result.seed = 1
    with pytest.raises(AttributeError):
        result.new_field = 1
    result.options["replicates"] = 5
    result.lines().append("x")
    assert result.options["replicates"] == 99 and len(result.lines()) == 11


@pytest.mark.parametrize("protocol", range(2, pickle.HIGHEST_PROTOCOL + 1))
def test_pickle_round_trip(result, protocol):
    back = pickle.loads(pickle.dumps(result, protocol=protocol))
    assert back.lines() == result.lines()
    assert back.p_values.tobytes() == result.p_values.tobytes()
    assert back.statistics.tobytes() == result.statistics.tobytes()
    assert back.defined_replicates.tolist() == result.defined_replicates.tolist()
    assert (back.seed, back.n, back.options) == (result.seed, result.n, result.options)
    assert (back.kpss_x, back.kpss_y, back.transform) == (result.kpss_x, result.kpss_y, result.transform)
    assert (back.null, back.autocorrelation_x, back.autocorrelation_y, back.correlation) == (
        result.null, result.autocorrelation_x, result.autocorrelation_y, result.correlation)
    assert back.has_null.tolist() == result.has_null.tolist()
    assert not back.p_values.flags.writeable
    assert copy.deepcopy(result).lines() == result.lines()


def test_exceptions_pickle():
    made = npgc.InputError("'x' holds inf at index 3", "not_finite", 1, 3, offending=float("inf"), pair=2)
    e = pickle.loads(pickle.dumps(made))
    assert (str(e), e.kind, e.series, e.index) == ("'x' holds inf at index 3", "not_finite", 1, 3)
    assert (e.offending, e.pair, e.option, e.length) == (float("inf"), 2, "", -1)
    assert isinstance(pickle.loads(pickle.dumps(npgc.Cancelled())), npgc.Cancelled)


def test_to_dict(result):
    d = result.to_dict()
    assert d["lags"] == list(range(-5, 6)) and d["seed"] == 42 and d["n"] == 54
    assert d["p_values"][0] == 0.21 and all(type(v) is float for v in d["p_values"])
    assert all(type(v) is int for v in d["defined_replicates"])


def test_to_frame(result):
    frame = result.to_frame()
    # The command line's csv header, column for column.
    assert ",".join(frame.columns) == (
        "first,second,n,seed,transform,tested_length,max_lag,epsilon,restart_probability,replicates,stop_after,"
        "null,conditions,prefilter,prefilter_lags,random_source,lag,direction,statistic,p_value,defined_replicates,replicates_used")
    assert list(frame.columns) == list(npgc.FRAME_COLUMNS)
    settings = frame[list(frame.columns[4:16])].drop_duplicates()
    assert settings.to_dict("records") == [{"transform": "none", "tested_length": 54, "max_lag": 5, "epsilon": 1.0,
                                            "restart_probability": 0.05, "replicates": 99, "stop_after": 0,
                                            "null": "source", "conditions": "", "prefilter": "none",
                                            "prefilter_lags": 0, "random_source": "lcg15"}]
    assert (frame["first"] == "x").all() and (frame["second"] == "y").all()
    assert (frame["n"] == 54).all() and (frame["seed"] == 42).all() and frame["lag"].tolist() == list(range(-5, 6))
    assert frame["direction"].tolist()[:5] == ["x -> y"] * 5 and frame["direction"].tolist()[6:] == ["y -> x"] * 5
    assert frame["direction"][5] is None
    assert frame["p_value"].to_numpy().tobytes() == result.p_values.tobytes()


def test_the_settings_are_the_scans_own():
    x, y = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    r = npgc.scan(x, y, 7, transform="log-diff", max_lag=3, epsilon=0.7, restart_probability=0.1, replicates=49,
                  stop_after=4, null="residual")
    assert (r.max_lag, r.epsilon, r.restart_probability, r.replicates, r.stop_after) == (3, 0.7, 0.1, 49, 4)
    row = r.lag(-1)
    assert {c: row[c] for c in npgc.FRAME_COLUMNS[:12]} == {
        "first": "x", "second": "y", "n": 54, "seed": 7, "transform": "log-diff", "tested_length": 53,
        "max_lag": 3, "epsilon": 0.7, "restart_probability": 0.1, "replicates": 49, "stop_after": 4,
        "null": "residual"}
    frame = r.to_frame()
    assert frame.dtypes[["n", "tested_length", "max_lag", "replicates", "stop_after"]].tolist() == [np.int64] * 5
    assert frame.dtypes[["epsilon", "restart_probability"]].tolist() == [np.float64] * 2
    back = pickle.loads(pickle.dumps(r))
    assert back.lag(-1) == row and back.notices == r.notices


def test_repr_spells_out_the_directions(result):
    text = repr(result)
    rows = text.splitlines()
    assert rows[0].startswith("npgc.Result(n=54, seed=42, replicates=99")
    assert len(rows) == 2 + 11
    assert "x -> y" in rows[2] and rows[2].split()[0] == "-5" and "0.210000" in rows[2]
    assert rows[7].split() == ["0", "nan", "nan", "0", "99"]
    assert "y -> x" in rows[-1]


def test_plot_marks_both_directions_the_five_percent_line_and_nan_lags():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    x, y = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    r = npgc.scan(x, y, 42)
    ax = r.plot()
    labels = [line.get_label() for line in ax.get_lines()]
    assert labels[:2] == ["x -> y (lag < 0)", "y -> x (lag > 0)"] and "5%" in labels
    xs, ys = ax.get_lines()[0].get_data()
    assert list(xs) == [-5, -4, -3, -2, -1] and list(ys) == list(r.p_values[:5])
    plt.close(ax.figure)
    fig, given = plt.subplots()
    assert r.plot(ax=given) is given
    plt.close(fig)


def test_a_plot_saved_as_it_is_shows_its_labels_and_title_whole():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import io

    import matplotlib.pyplot as plt

    x, y = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    ax = npgc.scan(x, y, 42, max_lag=12).plot()
    figure = ax.figure
    figure.savefig(io.BytesIO(), format="png")  # a plain savefig, no bbox_inches
    renderer = figure.canvas.get_renderer()
    whole = figure.bbox
    for text in (ax.xaxis.label, ax.yaxis.label, ax.title):
        box = text.get_window_extent(renderer)
        assert (box.x0 >= whole.x0 and box.y0 >= whole.y0 and box.x1 <= whole.x1 and box.y1 <= whole.y1), \
            (text.get_text(), box, whole)
    for tick in ax.get_xticklabels():
        assert tick.get_window_extent(renderer).y0 >= whole.y0
    plt.close(figure)


def test_without_pandas_matplotlib_or_tqdm_a_clear_import_error_or_the_plain_counter(result, monkeypatch):
    import io
    import sys
    from npgc import _progress

    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="python3-pandas"):
        result.to_frame()
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    with pytest.raises(ImportError, match="python3-matplotlib"):
        result.plot()

    class Terminal(io.StringIO):
        def isatty(self):
            return True

    monkeypatch.setitem(sys.modules, "tqdm", None)
    assert isinstance(_progress.display(Terminal()), _progress._Counter)


def test_repr_names_the_options_not_at_their_defaults():
    x, y = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    head = repr(npgc.scan(x, y, 42, transform="diff", stop_after=5, threads=2)).splitlines()[0]
    assert head == ("npgc.Result(n=54, seed=42, replicates=99, max_lag=5, epsilon=1.0, restart_probability=0.05, "
                    "transform='diff', stop_after=5)")
