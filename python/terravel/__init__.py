"""Terravel: the surface heat balance and its formulas over NumPy arrays.

The calculation is Terravel's C++ code, the same the window runs: the
results are the same bits. Every function takes scalars or arrays that
broadcast together like a NumPy ufunc's arguments, returns floats for scalar
arguments and arrays otherwise, and runs its loop without the GIL, so threads
and Dask's threaded scheduler use every core.

    >>> import terravel
    >>> terravel.balance().Ts
    28.03466796875
    >>> terravel.balance(Ta=[10.0, 20.0], Rs=[[0.0], [800.0]]).Ts.shape
    (2, 2)

Masked arrays (numpy.ma) give masked results, as NumPy's ufuncs do: an
element is masked where any argument's element is, and is not computed.

terravel.xarray.balance does the same over an xarray Dataset, lazily where
it is backed by Dask.
"""
import functools
import operator
import os
from collections import namedtuple
from types import MappingProxyType

import numpy as np

from . import _core
from ._core import Error, FloatingPointError, NoBalanceError

__version__ = "1.0.0"

#: The ten inputs of balance(), in order.
INPUT_NAMES = _core.INPUT_NAMES
#: The twelve results of balance(), in order.
RESULT_NAMES = _core.RESULT_NAMES
#: The inputs' units, as the window shows them (rh in per cent).
INPUT_UNITS = MappingProxyType(dict(zip(INPUT_NAMES, (
    "degC", "%", "m/s", "hPa", "1", "1", "1", "W/m2", "W/m2", "W/m2"))))
#: The results' units.
RESULT_UNITS = MappingProxyType(dict(zip(RESULT_NAMES, _core.RESULT_UNITS)))
#: The window's default inputs, balance()'s defaults.
DEFAULTS = MappingProxyType(dict(_core.DEFAULT_INPUTS))
#: The status codes of balance(errors="nan"), by code: 0 "balanced",
#: 1 "out of range", 2 "division by zero", 3 "overflow",
#: 4 "invalid operation", 5 "no balance", 6 "missing" (an input is missing).
STATUS_NAMES = _core.STATUS_NAMES
#: The error message of each fault code ("" for 0 and 1, whose message
#: depends on the input).
FAULT_MESSAGES = _core.FAULT_MESSAGES


def _index_text(index):
    return str(index[0]) if len(index) == 1 else repr(index)


def _at(error, index):
    """The error an element raised in part of an array, said again with
    `index`, the element's place in the whole array."""
    message = str(error)
    prefix = f"at index {_index_text(error.index)}: "
    if error.index != () and message.startswith(prefix):
        message = message[len(prefix):]
    moved = type(error)(f"at index {_index_text(index)}: {message}" if index != () else message)
    moved.index = index
    return moved


class _Unmasked:
    """The elements of broadcast arguments where no argument is masked.

    values are the arguments cut down to those elements, in C order, as 1-d
    arrays; spread() puts results computed from them back in place, masked
    where any argument was.
    """

    def __init__(self, values):
        self.shape = np.broadcast_shapes(*(np.shape(v) for v in values))
        self.mask = np.zeros(self.shape, dtype=bool)
        for v in values:
            np.logical_or(self.mask, np.ma.getmaskarray(v), out=self.mask)
        keep = ~self.mask
        self.places = np.flatnonzero(keep)
        self.values = [np.broadcast_to(np.ma.getdata(v), self.shape)[keep] for v in values]

    def index(self, element):
        """The place in the whole array of element `element` of values."""
        return tuple(int(i) for i in np.unravel_index(self.places[element], self.shape))

    def spread(self, part, fill, dtype=np.float64):
        whole = np.full(self.shape, fill, dtype=dtype)
        whole.flat[self.places] = part
        if self.shape == () and self.mask:
            return np.ma.masked
        return np.ma.masked_array(whole, mask=self.mask.copy())  # each its own

    def call(self, function, *args, **kwargs):
        """function(*args, **kwargs) over the unmasked elements; an error
        names its element's place in the whole array."""
        try:
            return function(*args, **kwargs)
        except (ValueError, Error) as error:
            if getattr(error, "index", None) is None:
                raise
            raise _at(error, self.index(error.index[0])) from None


def _masked(function):
    """function, with masked arrays among its arguments giving masked results."""
    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        values = [*args, *kwargs.values()]
        if not any(isinstance(v, np.ma.MaskedArray) for v in values):
            return function(*args, **kwargs)
        try:
            part = _Unmasked(values)
        except ValueError:  # shapes that do not broadcast: the function says so
            return function(*map(np.ma.getdata, args),
                            **{k: np.ma.getdata(v) for k, v in kwargs.items()})
        cut = iter(part.values)
        results = part.call(function, *[next(cut) for _ in args],
                            **{k: next(cut) for k in kwargs})
        if isinstance(results, tuple):
            return tuple(part.spread(r, np.nan) for r in results)
        return part.spread(results, np.nan)
    wrapper.__qualname__ = function.__name__
    return wrapper


# The formula functions: get_es, get_ts, ...
for _name in [n for n in dir(_core) if n.startswith("get_")]:
    globals()[_name] = _masked(getattr(_core, _name))
del _name


class Balance(namedtuple("Balance", RESULT_NAMES)):
    """The twelve results of balance(), floats or arrays of the arguments' shape.

    ea vapour pressure of the air (hPa), qa its specific humidity (kg/kg),
    Rsu reflected solar radiation, Ts the surface temperature (degC), Lu its
    long-wave emission, H the sensible and lE the latent heat flux, es and
    qs saturation vapour pressure (hPa) and specific humidity (kg/kg) at Ts,
    Rn net radiation (fluxes in W/m2), bowen H / lE (NaN where lE is 0) and
    evap the evaporation (mm/day).

    Two attributes say how each element ended:
    status    its code (STATUS_NAMES), 0 where the balance closed: an int
              for scalar arguments, a uint8 array otherwise
    messages  {index: reason} for each element that failed, the index a
              tuple (() for scalar arguments), the reason as the error would
              say it: "rh = 150 is outside 0 to 100"
    """

    @property
    def failed(self):
        """True where the element failed (its results are all NaN)."""
        return self.status != 0


def _cores():
    """The number of cores this process may run on."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:  # not on every system
        return os.cpu_count() or 1


#: The most threads balance() starts, whatever its threads argument says.
_MOST_THREADS = 1024


def _thread_count(threads):
    """balance()'s threads argument as a number of threads to start."""
    if threads is None:
        return _cores()
    try:
        # bool is an int, and NumPy's still passes operator.index: neither counts.
        if isinstance(threads, (bool, np.bool_)):
            raise TypeError
        count = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be an integer or None, "
                        f"not {type(threads).__name__}") from None
    if count < 1:
        raise ValueError(f"threads must be at least 1 or None, not {count}")
    return min(count, _MOST_THREADS)


def balance(Ta=DEFAULTS["Ta"], rh=DEFAULTS["rh"], u=DEFAULTS["u"], pa=DEFAULTS["pa"],
            albedo=DEFAULTS["albedo"], ch=DEFAULTS["ch"], beta=DEFAULTS["beta"],
            Rs=DEFAULTS["Rs"], Ld=DEFAULTS["Ld"], G=DEFAULTS["G"], *, errors="raise",
            threads=None):
    """The calculate command: the surface temperature that closes the balance.

    Ta      air temperature, degC
    rh      relative humidity, per cent, 0 to 100
    u       wind velocity, m/s, >= 0
    pa      atmospheric pressure, hPa, > 0
    albedo  surface albedo, 0 to 1
    ch      bulk transfer coefficient, 0 to 1
    beta    evaporative efficiency, >= 0
    Rs      solar radiation, W/m2
    Ld      downward long-wave radiation, W/m2
    G       ground heat flux, W/m2

    Each argument defaults to the window's value and may be a scalar or an
    array; they broadcast together. Returns a Balance named tuple of the
    twelve results, bit for bit those of the window's calculate.

    Masked arrays (numpy.ma) give masked results, status included: an element
    is masked where any argument's element is, and is neither computed nor
    reported as failed.

    errors="raise": the first failing element (in C order) raises, with its
    index and reason in the message and as the exception's ``index``:
    ValueError for an input outside its range, terravel.FloatingPointError
    for a floating-point fault, terravel.NoBalanceError when no temperature
    closes the balance.
    errors="nan": a failing element gets NaN in all twelve results; the
    result's ``status`` and ``messages`` say which failed and why.

    threads: how many threads compute the elements, an integer (a NumPy one
    too) or None. None (the default) uses every core this process may run
    on (os.sched_getaffinity), 1 computes on the calling thread only. At
    most 1024 threads start, and no more than one for each block of 1024
    elements: a larger number computes as that many. Anything but an
    integer or None raises TypeError (bool too), a number below 1
    ValueError. The results are the same bits for any number of threads;
    the GIL is released while they compute. Inside a pool that already
    spreads the work (Dask, multiprocessing, a thread pool), pass 1.
    """
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    threads = _thread_count(threads)
    args = (Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G)
    raise_errors = errors == "raise"
    if any(isinstance(a, np.ma.MaskedArray) for a in args):
        return _masked_balance(args, raise_errors, threads)
    results, status, messages = _core.balance(*args, raise_errors=raise_errors,
                                              threads=threads)
    out = Balance(*results)
    out.status = status
    out.messages = messages
    return out


def _masked_balance(args, raise_errors, threads):
    """balance() over the elements that no argument masks."""
    try:
        part = _Unmasked(args)
    except ValueError:  # shapes that do not broadcast: the module says so
        _core.balance(*map(np.ma.getdata, args), raise_errors=raise_errors)
        raise
    results, status, messages = part.call(_core.balance, *part.values,
                                          raise_errors=raise_errors, threads=threads)
    out = Balance(*(part.spread(r, np.nan) for r in results))
    out.status = part.spread(status, 0, np.uint8)
    out.messages = {part.index(i): message for (i,), message in messages.items()}
    return out


def __getattr__(name):
    # terravel.xarray imports xarray: only when asked for.
    if name == "xarray":
        import importlib
        return importlib.import_module(".xarray", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


__all__ = [
    "Balance", "DEFAULTS", "Error", "FAULT_MESSAGES", "FloatingPointError",
    "INPUT_NAMES", "INPUT_UNITS", "NoBalanceError", "RESULT_NAMES", "RESULT_UNITS",
    "STATUS_NAMES", "balance",
    "get_cp", "get_des", "get_dqs", "get_e", "get_epen", "get_ept", "get_erh",
    "get_es", "get_ewet", "get_l", "get_ldown", "get_ldown0", "get_lin_down",
    "get_lin_up", "get_prod", "get_pz", "get_q", "get_qs", "get_rho", "get_tdew",
    "get_ts", "get_ts_eq", "get_w", "get_w2",
]
