"""Arguments as the compiled layer takes them: series as float64 copies,
seeds as signed 32-bit values, options as plain ints and floats, each
refusal a TypeError or ValueError that names the argument."""

import numbers
import operator
import secrets

import numpy as np

from . import _core
from ._errors import InputError

_INT32_MIN = -(1 << 31)
_INT32_MAX = (1 << 31) - 1


def _is_pandas(value):
    return type(value).__module__.partition(".")[0] == "pandas"


def _is_pandas_series(value):
    if not _is_pandas(value):
        return False
    import pandas

    return isinstance(value, pandas.Series)


def _not_real(name, what):
    return TypeError(f"{name} must be a one-dimensional array of real numbers; {what}")


def as_series(value, name):
    """A one-dimensional C-contiguous float64 copy of value, which the
    caller owns (so no other thread can change it during a scan)."""
    if isinstance(value, (str, bytes, bytearray)):
        raise _not_real(name, f"got {type(value).__name__} {value!r:.40}")
    if isinstance(value, dict) or isinstance(value, (set, frozenset)):
        raise _not_real(name, f"got a {type(value).__name__}")
    if _is_pandas_series(value):
        import pandas.api.types as types

        if types.is_bool_dtype(value.dtype):
            raise _not_real(name, "got a pandas Series of booleans")
        if types.is_numeric_dtype(value.dtype) and not types.is_complex_dtype(value.dtype):
            # Nullable dtypes (Int64, Float64) hold pd.NA: it becomes NaN.
            value = value.to_numpy(dtype=np.float64, na_value=np.nan)
        else:
            value = value.to_numpy()
    try:
        array = np.asarray(value)
    except ValueError as e:  # ragged nested sequences
        raise ValueError(f"{name} must be one-dimensional; numpy cannot make an array of it ({e})") from None
    except TypeError as e:
        raise _not_real(name, str(e)) from None

    kind = array.dtype.kind
    if kind == "O":
        flat = array.reshape(-1)
        for i, item in enumerate(flat):
            if isinstance(item, (bool, np.bool_)) or not isinstance(item, numbers.Real):
                where = f"{name}[{i}]" if array.ndim == 1 else f"an element of {name}"
                hint = "; use float('nan') for a missing value" if item is None else ""
                raise _not_real(name, f"{where} is {type(item).__name__} {item!r:.40}{hint}")
        if array.ndim == 0:
            raise _not_real(name, f"got {type(value).__name__} {value!r:.40}")
    elif kind == "b":
        raise _not_real(name, "got booleans")
    elif kind == "c":
        raise _not_real(name, "got complex numbers")
    elif kind not in "iuf":
        raise _not_real(name, f"got an array of dtype {array.dtype}")

    if array.ndim != 1:
        if array.ndim == 0:
            raise ValueError(f"{name} must be one-dimensional; got a single number")
        raise ValueError(f"{name} must be one-dimensional; got an array of shape {array.shape}")
    try:
        return np.array(array, dtype=np.float64, order="C", copy=True)
    except OverflowError as e:
        raise ValueError(f"{name} holds a number too large for a double ({e})") from None


def check_aligned(x, y):
    """Refuses two pandas Series whose indexes differ: pairing them by
    position would silently pair different dates."""
    if _is_pandas_series(x) and _is_pandas_series(y) and not x.index.equals(y.index):
        raise ValueError(
            "x and y are pandas Series with different indexes; pairing them by position "
            'would misalign them: align them first, e.g. x, y = x.align(y, join="inner")'
        )


def drop_missing(x, y):
    """x and y without every position where either is NaN, and the original
    positions of the values kept (None when nothing was dropped)."""
    if x.shape != y.shape:
        return x, y, None  # the library reports the lengths
    missing = np.isnan(x) | np.isnan(y)
    if not missing.any():
        return x, y, None
    kept = np.flatnonzero(~missing)
    return np.ascontiguousarray(x[kept]), np.ascontiguousarray(y[kept]), kept


def as_seed(seed):
    """seed as the tool takes it: an integer modulo 2^32, as a signed 32-bit
    value; None draws a fresh one from the secrets module."""
    if seed is None:
        value = secrets.randbits(32)
    else:
        if isinstance(seed, (bool, np.bool_)):
            raise TypeError("seed must be an integer or None, not a bool")
        try:
            value = operator.index(seed)
        except TypeError:
            raise TypeError(f"seed must be an integer or None, not {type(seed).__name__}") from None
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= (1 << 31) else value


_RANGES = {
    "replicates": f"from {_core.REPLICATES_MIN} to {_core.REPLICATES_MAX}",
    "max_lag": f"from {_core.MAX_LAG_MIN} to {_core.MAX_LAG_MAX}",
    "threads": f"0 (automatic) or from 1 to {_core.THREADS_MAX}",
}


def as_int_option(value, name):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not a bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not _INT32_MIN <= value <= _INT32_MAX:
        # The library's sentence for a value out of range, for one it
        # could not even be given.
        raise InputError(f"{name} must be {_RANGES[name]} (it is {value})", "bad_option")
    return value


def as_real_option(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def options(replicates, max_lag, epsilon, restart_probability, threads=0):
    """The options as a dict of plain values, checked by the library (which
    raises InputError with kind "bad_option" for one out of range)."""
    return {
        "replicates": as_int_option(replicates, "replicates"),
        "max_lag": as_int_option(max_lag, "max_lag"),
        "epsilon": as_real_option(epsilon, "epsilon"),
        "restart_probability": as_real_option(restart_probability, "restart_probability"),
        "threads": as_int_option(threads, "threads"),
    }


def relabel(error, name_of_pair, kept_x):
    """error (an InputError from the library) with the position it names
    mapped back through drop_missing, when values were dropped."""
    if kept_x is None or error.index < 0 or error.index >= len(kept_x):
        return error
    original = int(kept_x[error.index])
    message = f"{error.args[0]} (index {original} before missing values were dropped)"
    if name_of_pair:
        message = f"{name_of_pair}: {message}"
    return InputError(message, error.kind, error.series, original)
