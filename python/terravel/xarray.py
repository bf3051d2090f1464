"""terravel.balance over xarray Datasets, lazily where they are backed by Dask.

    >>> import terravel.xarray
    >>> out = terravel.xarray.balance(ds, constants={"ch": 0.002})
    >>> out.Ts.attrs["units"]
    'degC'
"""
import operator

import numpy as np
import xarray as xr

from . import DEFAULTS, INPUT_NAMES, INPUT_UNITS, RESULT_NAMES, RESULT_UNITS, STATUS_NAMES
from . import _broadcast_shape, _cores, _raise_first_failure, _rows

LONG_NAMES = {
    "ea": "vapour pressure of the air",
    "qa": "specific humidity of the air",
    "Rsu": "reflected solar radiation",
    "Ts": "ground surface temperature",
    "Lu": "upward long-wave radiation of the surface",
    "H": "sensible heat flux",
    "lE": "latent heat flux",
    "es": "saturation vapour pressure at the surface temperature",
    "qs": "saturation specific humidity at the surface temperature",
    "Rn": "net radiation",
    "bowen": "Bowen ratio H / lE",
    "evap": "evaporation",
}


def balance(ds, *, constants=None, errors="raise"):
    """terravel.balance over the variables of an xarray Dataset.

    ds holds any of the ten inputs as variables named as in
    terravel.INPUT_NAMES, in the units of terravel.INPUT_UNITS; they
    broadcast by their dimensions. An input that is not a variable takes its
    value from ``constants`` ({"pa": 1013.25, ...}), else the window's
    default (terravel.DEFAULTS).

    Returns a Dataset of the twelve results, each with ``units`` and
    ``long_name``. On Dask-backed variables nothing is computed until asked;
    each chunk is computed by one C++ call that releases the GIL.

    errors="raise": a failing element raises when it is computed (for Dask
    data, at compute time), with its index in the results' dimensions
    whatever the chunks. errors="nan": failing elements get NaN, and the
    result has a ``status`` variable with each element's code (CF flags).
    """
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    constants = dict(constants or {})
    unknown = sorted(set(constants) - set(INPUT_NAMES))
    if unknown:
        raise ValueError(f"not an input of the balance: {', '.join(unknown)} "
                         f"(the inputs are {', '.join(INPUT_NAMES)})")
    twice = sorted(set(constants) & set(ds.data_vars))
    if twice:
        raise ValueError(f"given both as a variable and as a constant: {', '.join(twice)}")

    args = [ds[name] if name in ds.data_vars else constants.get(name, DEFAULTS[name])
            for name in INPUT_NAMES]
    raise_errors = errors == "raise"

    dtypes = [np.float64] * len(RESULT_NAMES) + [np.uint8]

    def compute(*values, offset=None):
        # A Dask task (offset given) computes on its own thread: Dask already
        # spreads the chunks over the cores. Eager data takes every core.
        threads = 1 if offset is not None else _cores()
        values = [np.asarray(v) for v in values]
        results, status = _rows(values, _broadcast_shape(values), threads)
        if raise_errors:
            # A chunk's element: named by its place in the whole array.
            _raise_first_failure(values, status, locate=offset and (
                lambda index: (tuple(o + i for o, i in zip(offset, index)), "")))
        return (*results, status)

    def compute_lazily(*values):
        if not any(_is_dask(v) for v in values):
            return compute(*values)
        return _map_chunks(compute, values, dtypes)

    outputs = xr.apply_ufunc(compute_lazily, *args,
                             output_core_dims=[()] * len(dtypes), dask="allowed")
    out = xr.Dataset()
    for name, value in zip(RESULT_NAMES, outputs):
        out[name] = xr.DataArray(value).assign_attrs(
            units=RESULT_UNITS[name], long_name=LONG_NAMES[name])
    if not raise_errors:
        out["status"] = xr.DataArray(outputs[-1]).assign_attrs(
            long_name="how the balance of the element ended",
            flag_values=np.arange(len(STATUS_NAMES), dtype=np.uint8),
            flag_meanings=" ".join(n.replace(" ", "_") for n in STATUS_NAMES))
    return out


def _is_dask(value):
    return type(value).__module__.split(".")[0] == "dask"


def _map_chunks(compute, values, dtypes):
    """compute(*chunks, offset=...) on each chunk of the broadcast values, as
    Dask arrays of the given dtypes; offset is the chunk's first index in
    the whole array."""
    import dask.array as da

    ndim = max(np.ndim(v) for v in values)
    arrays = [v if _is_dask(v) or np.ndim(v) == 0 else da.from_array(np.asarray(v))
              for v in values]
    # Chunks made to agree; axes are matched from the right, as NumPy
    # broadcasts, and an axis of length 1 goes with every chunk.
    place = [k for k, a in enumerate(arrays) if np.ndim(a) > 0]
    pairs = []
    for k in place:
        pairs += [arrays[k], tuple(range(ndim - arrays[k].ndim, ndim))]
    _, unified = da.core.unify_chunks(*pairs)
    for k, a in zip(place, unified):
        arrays[k] = a
    chunks = da.core.broadcast_chunks(*(a.chunks for a in unified))

    def chunk(*chunks, block_info=None):
        offset = tuple(start for start, _ in block_info[None]["array-location"])
        return compute(*chunks, offset=offset)

    # One task a chunk computes every result; each result takes its part.
    together = da.map_blocks(chunk, *arrays, chunks=chunks, meta=np.empty((0,) * ndim))
    return tuple(together.map_blocks(operator.getitem, k, dtype=dtype,
                                     meta=np.empty((0,) * ndim, dtype=dtype))
                 for k, dtype in enumerate(dtypes))


__all__ = ["balance", "LONG_NAMES", "INPUT_UNITS"]
