"""null=: the option through every entry point, what a result records of it,
and the two warnings of the null (npgc.ComovementWarning under the default
null, npgc.NoNullWarning for lags without a null)."""

import json
import subprocess
import warnings

import numpy as np
import pytest

import npgc

from conftest import EXAMPLES, SOURCE_DIR, read_series
from test_options import same_bits


def comoving(a, rho, n):
    """Two AR(a) series whose uniform shocks are correlated rho at the same
    time (two Park-Miller streams), neither causing the other: the pair of
    the command line's tests."""
    s, r = 12345, 987654321
    x = y = 0.0
    xs, ys = [], []
    other = (1.0 - rho * rho) ** 0.5
    for _ in range(n):
        s = s * 16807 % 2147483647
        r = r * 16807 % 2147483647
        u, e = 2.0 * s / 2147483647 - 1.0, 2.0 * r / 2147483647 - 1.0
        x = a * x + u
        y = a * y + rho * u + other * e
        xs.append(x)
        ys.append(y)
    return np.array(xs), np.array(ys)


PERSISTENT = comoving(0.95, 0.8, 400)
CALM = comoving(0.0, 0.0, 400)
QUICK = dict(replicates=9, max_lag=1)


def flagged(r):
    """Whether the library flagged the pair under the default null."""
    return [n.kind for n in r.notices].count("persistent_comovement") == 1


def quietly(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        return call(*args, **kwargs)


def comovement_text(r, where=""):
    first, second = r.names
    return (f"{where}'{first}' and '{second}' are persistent and move together at the same time (autocorrelations "
            f"{r.autocorrelation_x:.2f} and {r.autocorrelation_y:.2f}, same-time correlation {r.correlation:.2f}); "
            "the default null may find causality that is not there: give null='residual'")


def test_null_is_an_option_of_every_entry_point_and_every_result_records_it():
    x, y = read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
    for null in ("source", "residual"):
        r = quietly(npgc.scan, x, y, 3, null=null, **QUICK)
        assert r.null == null and r.options["null"] == null
        assert r.lag(-1)["null"] == null and list(r.lag(-1))[11] == "null"
        assert (r.to_frame()["null"] == null).all()
        assert r.has_null.dtype == np.bool_ and r.has_null.shape == r.lags.shape
        assert r.to_dict()["null"] == null
        with npgc.Scanner(2) as scanner:
            alone = quietly(scanner.scan, x, y, 3, null=null, **QUICK)
            many = quietly(scanner.scan_many, [(x, y, 3), (y, x, 4)], null=null, **QUICK)
        assert alone.lines() == r.lines() and many[0].lines() == r.lines()
        assert [m.null for m in many] == [null, null]
        study = quietly(npgc.all_pairs, {"egg": x, "chicken": y, "egg2": x[::-1].copy()}, seed=3, null=null,
                        **QUICK)
        frame = study.to_frame()
        assert (frame["null"] == null).all() and list(frame.columns)[11] == "null" and study.null == null
    # The default is source, and giving it changes no bit.
    plain, given = quietly(npgc.scan, x, y, 3), quietly(npgc.scan, x, y, 3, null="source")
    assert plain.null == "source" and plain.lines() == given.lines()
    assert plain.statistics.tobytes() == given.statistics.tobytes()
    assert "null=" not in repr(plain).splitlines()[0]
    assert "null='residual'" in repr(quietly(npgc.scan, x, y, 3, null="residual", **QUICK)).splitlines()[0]


@pytest.mark.parametrize("value, error, words", [
    ("Residual", npgc.InputError, "must be source or residual (it is Residual)"),
    ("", npgc.InputError, "must be source or residual"),
    (1, TypeError, "null must be a str ('source' or 'residual'), not int"),
    (None, TypeError, "null must be a str"),
])
def test_a_null_other_than_source_or_residual_is_refused(value, error, words):
    x, y = PERSISTENT
    with pytest.raises(error) as raised:
        npgc.scan(x, y, 1, null=value)
    assert words in str(raised.value)
    if error is npgc.InputError:
        assert (raised.value.kind, raised.value.option) == ("bad_option", "null")
    with npgc.Scanner(1) as scanner, pytest.raises(error):
        scanner.scan_many([(x, y, 1)], null=value)


def test_the_figures_are_the_librarys_as_the_command_line_gives_them(tool, tmp_path):
    x, y = PERSISTENT
    np.savetxt(tmp_path / "x.txt", x, fmt="%.17g")
    np.savetxt(tmp_path / "y.txt", y, fmt="%.17g")
    r = quietly(npgc.scan, read_series(tmp_path / "x.txt"), read_series(tmp_path / "y.txt"), 5, **QUICK)
    done = subprocess.run([tool, "--seed", "5", "--replicates", "9", "--max-lag", "1", "--format", "json",
                           "--no-warnings", str(tmp_path / "x.txt"), str(tmp_path / "y.txt")],
                          capture_output=True, text=True, check=True, timeout=600)
    report = json.loads(done.stdout)
    assert [r.autocorrelation_x, r.autocorrelation_y] == report["autocorrelations"]
    assert r.correlation == report["correlation"] and report["options"]["null"] == "source"


def test_persistent_series_that_move_together_are_warned_of_under_the_default_null_only():
    x, y = PERSISTENT
    r = quietly(npgc.scan, x, y, 5, **QUICK)
    assert flagged(r) and r.autocorrelation_x > 0.9 and r.correlation > 0.7
    with pytest.warns(npgc.ComovementWarning) as caught:
        npgc.scan(x, y, 5, **QUICK)
    said = [w.message for w in caught if w.category is npgc.ComovementWarning]
    assert [str(w) for w in said] == [comovement_text(r)]
    assert said[0].notice in r.notices and said[0].notice.kind == "persistent_comovement"
    assert (said[0].notice.autocorrelation_first, said[0].notice.autocorrelation_second, said[0].notice.correlation,
            said[0].notice.tested_length) == (r.autocorrelation_x, r.autocorrelation_y, r.correlation, 400)
    assert issubclass(npgc.ComovementWarning, npgc.NpgcWarning)
    # Named as the result names the series.
    with pytest.warns(npgc.ComovementWarning, match=r"^'rate A' and 'rate B' are persistent"):
        npgc.scan(x, y, 5, names=("rate A", "rate B"), **QUICK)
    with warnings.catch_warnings():
        warnings.simplefilter("error", npgc.ComovementWarning)
        npgc.scan(x, y, 5, null="residual", **QUICK)
        calm = npgc.scan(*CALM, 5, **QUICK)
    assert not flagged(calm)
    # scan_many names the pair by its index; all_pairs by its columns.
    with npgc.Scanner(2) as scanner, pytest.warns(npgc.ComovementWarning) as caught:
        scanner.scan_many([(CALM[0], CALM[1], 1), (x, y, 5)], **QUICK)
    assert [str(w.message) for w in caught if w.category is npgc.ComovementWarning] == [comovement_text(r, "pairs[1]: ")]
    pandas = pytest.importorskip("pandas")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        noise = np.random.default_rng(7).uniform(-1.0, 1.0, len(x))  # independent of both
        npgc.all_pairs(pandas.DataFrame({"a": x, "b": y, "c": noise}), seed=5, **QUICK)
    said = [str(w.message) for w in caught if w.category is npgc.ComovementWarning]
    assert len(said) == 1 and said[0].startswith("'a' and 'b' are persistent"), said


def test_the_nulls_notices_are_the_librarys_sentences_in_pythons_words():
    # Notices as the library makes them, worded as the package words them.
    why = " the residual null's regression on the target had no fit, so "
    cases = [
        (dict(kind="persistent_comovement", autocorrelation_first=0.9149, autocorrelation_second=0.8751,
              correlation=-0.6249, tested_length=500), npgc.ComovementWarning,
         "'x' and 'y' are persistent and move together at the same time (autocorrelations 0.91 and 0.88, same-time "
         "correlation -0.62); the default null may find causality that is not there: give null='residual'"),
        (dict(kind="no_null", lags=[2]), npgc.NoNullWarning, "at lag 2 of 'x' and 'y'" + why + "the lag has no p-value"),
        (dict(kind="no_null", lags=[-2, 2]), npgc.NoNullWarning,
         "at lags -2 and 2 of 'x' and 'y'" + why + "these lags have no p-value"),
        (dict(kind="no_null", lags=[-2, -1, 2]), npgc.NoNullWarning,
         "at lags -2, -1 and 2 of 'x' and 'y'" + why + "these lags have no p-value"),
    ]
    for fields, category, text in cases:
        notice = npgc._notices.worded(npgc._core.Notice(pair=0, first="x", second="y", **fields), first="'x'",
                                      second="'y'")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            npgc._notices.warn([notice], stacklevel=1)
        assert [(w.category, str(w.message)) for w in caught] == [(category, text)], fields
        assert caught[0].message.notice is notice and notice.lags == tuple(fields.get("lags", ()))
        assert issubclass(category, npgc.NpgcWarning)


def test_the_residual_null_gives_the_librarys_bits(library_figures, fixed_inputs):
    folder, _ = fixed_inputs
    for first, second, seed in (("noise217.txt", "echo217.txt", 3), ("persist-a.txt", "persist-b.txt", 5)):
        done = subprocess.run([library_figures, str(folder / first), str(folder / second), str(seed), "99", "3",
                               "1.0", "0.05", "residual"], capture_output=True, text=True, check=True, timeout=600)
        rows = [line.split() for line in done.stdout.splitlines()]
        r = quietly(npgc.scan, read_series(folder / first), read_series(folder / second), seed, max_lag=3,
                    null="residual")
        assert same_bits(r.p_values, np.array([float.fromhex(row[1]) for row in rows])), first
        assert same_bits(r.statistics, np.array([float.fromhex(row[2]) for row in rows])), first
        assert r.defined_replicates.tolist() == [int(row[3]) for row in rows]


def test_a_short_scan_under_the_residual_null_names_its_lags_without_a_null(tool):
    cases = SOURCE_DIR / "tests" / "cli_cases"
    x, y = read_series(cases / "noise8.txt"), read_series(cases / "noise8b.txt")
    with pytest.warns(npgc.NoNullWarning) as caught:
        r = npgc.scan(x, y, 2, replicates=9, max_lag=4, null="residual")
    assert r.has_null.tolist() == [False, True, True, True, True, True, True, True, False]
    assert np.isnan(r.p_values[[0, 8]]).all() and r.defined_replicates[[0, 8]].tolist() == [0, 0]
    said = [str(w.message) for w in caught if w.category is npgc.NoNullWarning]
    assert said == ["at lags -4 and 4 of 'x' and 'y' the residual null's regression on the target had no fit, so "
                    "these lags have no p-value"]
    done = subprocess.run([tool, "--seed", "2", "--replicates", "9", "--max-lag", "4", "--null", "residual",
                           "--format", "lines", str(cases / "noise8.txt"), str(cases / "noise8b.txt")],
                          capture_output=True, text=True, check=True, timeout=600)
    assert r.lines() == done.stdout.splitlines()
    assert "at lags -4 and 4 of " in done.stderr
    # The default null has a null at every lag.
    assert quietly(npgc.scan, x, y, 2, replicates=9, max_lag=4).has_null.all()
