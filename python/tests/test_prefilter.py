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
    assert str(caught.value).startswith("the VAR prefilter cannot be fitted")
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
