"""Terravel: the surface heat balance and its formulas over NumPy arrays.

The calculation is Terravel's C++ code, the same the window runs: the
results are the same bits. The formula functions (get_es, get_ts, ...) are
NumPy ufuncs with C++ loops: they broadcast, take out= and where=, cast
other real dtypes to float64, and keep a pandas Series' index and an xarray
DataArray's dimensions (lazily for Dask). Their loops run without the GIL,
so threads and Dask's threaded scheduler use every core.

    >>> import terravel
    >>> terravel.balance().Ts
    28.03466796875
    >>> terravel.balance(Ta=[10.0, 20.0], Rs=[[0.0], [800.0]]).Ts.shape
    (2, 2)
    >>> with terravel.errstate(errors="nan"):
    ...     terravel.get_tdew([10.0, 0.0])
    array([6.96845095,        nan])

terravel.pandas.balance and terravel.xarray.balance take tables and
Datasets with their own names, units and gaps.
"""
import contextlib
import operator
import os
from collections import namedtuple
from concurrent.futures import ThreadPoolExecutor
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
#: The status names of balance(errors="nan"), by code: 0 "balanced",
#: 1 "out of range", 2 "division by zero", 3 "overflow",
#: 4 "invalid operation", 5 "no balance", 6 "missing" (an input is missing).
STATUS_NAMES = _core.STATUS_NAMES
#: The error message of each fault code ("" for 0 and 1, whose message
#: depends on the input).
FAULT_MESSAGES = _core.FAULT_MESSAGES

# The formula functions: get_es, get_ts, ... (numpy.ufunc objects).
for _name in [n for n in dir(_core) if n.startswith("get_")]:
    globals()[_name] = getattr(_core, _name)
del _name


@contextlib.contextmanager
def errstate(errors="raise"):
    """How a fault in the formula functions ends, in the style of np.errstate.

    errors="raise" (the default): the first faulting element raises
    terravel.FloatingPointError or terravel.NoBalanceError, the message
    naming the element's arguments ("at T = -237.3: Floating-point division
    by zero"). errors="nan": a faulting element gets NaN in every output and
    the rest are computed; an element with a NaN argument then gives NaN
    without calling the formula.

    It holds for the calling thread, as np.errstate does: Dask data is
    computed where .compute() runs its tasks, so compute inside the block
    with the synchronous scheduler (dask.config.set(scheduler="sync")).

        with terravel.errstate(errors="nan"):
            Td = terravel.get_tdew(e)
    """
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    before = _core.set_faults_give_nan(errors == "nan")
    try:
        yield
    finally:
        _core.set_faults_give_nan(before)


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
    array; they broadcast together as a ufunc's arguments do (the row
    engine runs as the ufunc _core.balance_rows). Returns a Balance named
    tuple of the twelve results (ea hPa, qa kg/kg, Rsu W/m2, Ts degC, Lu, H,
    lE W/m2, es hPa, qs kg/kg, Rn W/m2, bowen 1, evap mm/day), bit for bit
    those of the window's calculate.

    Masked arrays (numpy.ma) give masked results, status included: an element
    is masked where any argument's element is, and is neither computed nor
    reported as failed.

    errors="raise": the first failing element (in C order) raises, with its
    index and reason in the message and as the exception's ``index``:
    ValueError for an input outside its range or missing (NaN: "G is
    missing", status "missing"), terravel.FloatingPointError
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
    args = dict(zip(INPUT_NAMES, (Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G)))
    masked = any(isinstance(a, np.ma.MaskedArray) for a in args.values())
    values = _real_arrays(args)
    shape = _broadcast_shape(values)
    mask = None
    if masked:
        mask = np.zeros(shape, dtype=bool)
        for a in args.values():
            mask |= np.ma.getmaskarray(a)
    results, status = _rows(values, shape, threads, where=None if mask is None else ~mask)
    if errors == "raise":
        _raise_first_failure(values, status)
    messages = _messages(values, status)
    if mask is not None:
        results = [np.ma.masked_array(r, mask=mask.copy()) for r in results]
        status = np.ma.masked_array(status, mask=mask.copy())
    if shape == ():
        results = [np.ma.masked if mask is not None and mask[()] else
                   (r if mask is not None else float(r)) for r in results]
        status = np.ma.masked if mask is not None and mask[()] else int(status[()])
    out = Balance(*results)
    out.status = status
    out.messages = messages
    return out


def _real_arrays(args):
    """The named arguments as arrays of real numbers; anything else is
    refused with a TypeError that names the argument."""
    values = []
    for name, value in args.items():
        array = np.asarray(np.ma.getdata(value))
        if array.dtype.kind not in "biuf":
            what = (type(value).__name__ if array.ndim == 0 and not hasattr(value, "dtype")
                    else f"an array of {array.dtype}")
            raise TypeError(f"balance() argument {name!r} must be real numbers, not {what}")
        values.append(array)
    return values


def _broadcast_shape(values):
    try:
        return np.broadcast_shapes(*(v.shape for v in values))
    except ValueError:
        shapes = ", ".join(f"{n} with shape {v.shape}"
                           for n, v in zip(INPUT_NAMES, values) if v.ndim)
        raise ValueError(f"balance(): the inputs do not broadcast together: {shapes}") from None


def _rows(values, shape, threads, where=None):
    """The twelve results and the status codes of the broadcast inputs,
    computed by the ufunc _core.balance_rows on `threads` threads, each on
    a slab of the longest axis. Elements where `where` is False are not
    computed: NaN results, status 0."""
    results = [np.full(shape, np.nan) if where is not None else np.empty(shape)
               for _ in RESULT_NAMES]
    status = np.zeros(shape, dtype=np.uint8)
    outputs = (*results, status)
    size = int(np.prod(shape))
    parts = min(threads, -(-size // 1024), max(shape, default=1))
    if parts <= 1:
        _core.balance_rows(*values, out=outputs, where=True if where is None else where)
        return results, status
    axis = int(np.argmax(shape))
    bounds = np.linspace(0, shape[axis], parts + 1).astype(int)

    def part(k):
        cut = (slice(None),) * axis + (slice(bounds[k], bounds[k + 1]),)
        _core.balance_rows(*(np.broadcast_to(v, shape)[cut] for v in values),
                           out=tuple(o[cut] for o in outputs),
                           where=True if where is None else where[cut])

    with ThreadPoolExecutor(parts - 1) as pool:
        done = [pool.submit(part, k) for k in range(1, parts)]
        part(0)
        for d in done:
            d.result()
    return results, status


def _failures(values, status):
    """The indexes of the failed elements (C order), their status codes and
    messages."""
    flat = np.flatnonzero(status)
    if status.ndim:
        indexes = [tuple(int(i) for i in place)
                   for place in zip(*np.unravel_index(flat, status.shape))]
    else:
        indexes = [()] * flat.size
    rows = np.array([[np.broadcast_to(v, status.shape)[i] for v in values] for i in indexes],
                    dtype=np.float64).reshape(-1, len(INPUT_NAMES))
    codes, messages = _core.row_messages(rows)
    return indexes, codes, messages


def _error_type(code):
    name = STATUS_NAMES[code]
    if name == "no balance":
        return NoBalanceError
    if name in ("division by zero", "overflow", "invalid operation"):
        return FloatingPointError
    return ValueError


def _raise_first_failure(values, status, locate=None):
    """Raises the first failed element (C order) as its error, if any,
    named by its index; locate, if given, takes that index to the index
    and coordinate labels to name it by (for a chunk of a larger array)."""
    if not status.any():
        return
    first = np.unravel_index(int(np.flatnonzero(status)[0]), status.shape)
    index = tuple(int(i) for i in first)
    row = np.array([[np.broadcast_to(v, status.shape)[index] for v in values]])
    codes, messages = _core.row_messages(row)
    labels = ""
    if locate:
        index, labels = locate(index)
    raise _core.located_error(_error_type(int(codes[0])), messages[0], index, labels)


def _label_text(value):
    """A coordinate's or an index's value as an error names it: times to the
    minute ("2021-07-14T05:00") or the second, floats shortest (47.75)."""
    if isinstance(value, (np.datetime64, )) or type(value).__name__ == "Timestamp":
        text = np.datetime_as_string(np.datetime64(value, "s"))
        return text[:-3] if text.endswith(":00") else text
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    if isinstance(value, (np.integer,)):
        return str(int(value))
    return str(value)


def _messages(values, status):
    """{index: message} of the failed elements, in C order."""
    if not status.any():
        return {}
    indexes, _, messages = _failures(values, status)
    return dict(zip(indexes, messages))


def __getattr__(name):
    # terravel.xarray and terravel.pandas import xarray and pandas: only
    # when asked for.
    if name in ("xarray", "pandas"):
        import importlib
        return importlib.import_module("." + name, __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


__all__ = [
    "Balance", "DEFAULTS", "Error", "FAULT_MESSAGES", "FloatingPointError",
    "INPUT_NAMES", "INPUT_UNITS", "NoBalanceError", "RESULT_NAMES", "RESULT_UNITS",
    "STATUS_NAMES", "balance", "errstate",
    "get_cp", "get_des", "get_dqs", "get_e", "get_epen", "get_ept", "get_erh",
    "get_es", "get_ewet", "get_l", "get_ldown", "get_ldown0", "get_lin_down",
    "get_lin_up", "get_prod", "get_pz", "get_q", "get_qs", "get_rho", "get_tdew",
    "get_ts", "get_ts_eq", "get_w", "get_w2",
]
