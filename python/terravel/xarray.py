"""terravel.balance over an xarray Dataset with its CF names and units,
lazily where it is backed by Dask.

    >>> import xarray as xr, terravel.xarray
    >>> ds = xr.open_dataset("era5.nc", chunks={"time": 24})
    >>> out = terravel.xarray.balance(ds, constants={"albedo": 0.2, "ch": 0.002,
    ...                                              "beta": 0.5})
    >>> out.Ts.attrs["standard_name"]
    'surface_temperature'

Where each input comes from, its unit, its missing values and stand-ins are
decided by Terravel's table library, the rules terravel-batch follows.
"""
import operator

import numpy as np
import xarray as xr

from . import RESULT_NAMES, STATUS_NAMES, _core, _cores, _error_type, _label_text
from .pandas import _pairs, _plan, _warn_implausible

#: The long name of each result.
LONG_NAMES = {name: long_name for name, long_name, _, _ in _core.RESULT_DESCRIPTIONS}


def balance(ds, *, variables=None, constants=None, defaults=False, errors="raise"):
    """The calculate command over the variables of an xarray Dataset.

    Each input is found, in this order: by ``variables`` ({"Ta": "t2m"}), as
    a variable of its own name ("Ta", "rh", ...; "Td", "u_east", "u_north"
    stand in for rh and u), or by its CF ``standard_name``: air_temperature
    (Ta), relative_humidity (rh), dew_point_temperature (Td), wind_speed
    (u), eastward_wind and northward_wind (u_east, u_north),
    surface_air_pressure or air_pressure (pa),
    surface_downwelling_shortwave_flux_in_air (Rs),
    surface_downwelling_longwave_flux_in_air (Ld), downward_heat_flux_in_soil
    (G). Variables broadcast by their dimensions.

    Units: each variable's ``units`` attribute is converted to Terravel's
    unit (Ta degC, rh %, u m/s, pa hPa, Rs, Ld, G W m-2, Td degC) by the one
    operation of Terravel's unit table: K is v - 273.15, Pa is v / 100,
    J m-2 h-1 is v / 3600. A variable without ``units`` is taken in
    Terravel's unit. An unknown unit raises ValueError listing the accepted
    ones; an accumulated amount (J m-2 with no period) raises with how to
    turn it into a rate.

    constants: {input: value} in Terravel's unit for inputs without a
    variable. defaults=True gives every input still without a source the
    window's default; otherwise inputs not found raise ValueError naming
    them.

    Returns a Dataset of the twelve results, each with ``units``,
    ``long_name`` and, where CF has one, ``standard_name``, and ``status``,
    each element's code (CF flag_values and flag_meanings, the names of
    terravel.STATUS_NAMES). An element with a NaN input is "missing": NaN
    results, never computed. On Dask-backed variables nothing is computed
    until asked; each chunk is one C++ call that releases the GIL.

    errors="raise" (the default): the first element (in C order) that fails
    otherwise than by a missing value raises when it is computed (for Dask
    data, at compute time), named by its coordinate labels and its index in
    the results' dimensions: "at time=2021-07-14T05:00, lat=47.75, lon=8.5,
    index (5, 1, 2): ...". errors="nan": failing elements get NaN and their
    status.

    Values outside an input's plausible range are computed and reported, as
    a UserWarning with their counts per input (once per chunk for Dask).
    """
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    header = [str(name) for name in ds.data_vars]
    attrs = [ds[name].attrs for name in ds.data_vars]
    plan = _plan("variables", header, _pairs(variables, str, "variables"), [],
                      _pairs(constants, float, "constants"), [], "", bool(defaults),
                      [str(a.get("units", "")) for a in attrs],
                      [str(a.get("standard_name", "")) for a in attrs])
    args = [ds[header[column]] for _, column in plan.reads]
    for (field, _), arg in zip(plan.reads, args):
        if arg.dtype.kind not in "biuf":
            raise ValueError(f"variable {arg.name!r} (for {field}) holds {arg.dtype}, "
                             f"not real numbers")
    raise_errors = errors == "raise"
    # The results' dimensions and coordinates, as apply_ufunc gives them.
    template = xr.broadcast(*args)[0] if args else xr.DataArray(0.0)
    dims, coords = template.dims, template.coords

    def labels(index):
        return ", ".join(f"{dim}={_label_text(coords[dim].values[i])}"
                         for dim, i in zip(dims, index) if dim in coords)

    def compute(*values, offset=None):
        values = [np.asarray(v, dtype=np.float64) for v in values]
        shape = np.broadcast_shapes(*(v.shape for v in values))
        flat = [np.broadcast_to(v, shape).ravel() for v in values]
        # A Dask task (offset given) computes on its own thread: Dask already
        # spreads the chunks over the cores. Eager data takes every core.
        threads = 1 if offset is not None else _cores()
        results, status, failed, plausibility = _core.planned_rows(plan, flat, threads=threads)
        start = offset or (0,) * len(shape)

        def place(row):
            return tuple(int(o + i) for o, i in zip(start, np.unravel_index(row, shape)))

        _warn_implausible(plausibility, lambda row: f"{labels(place(row))}, index {place(row)}")
        if raise_errors:
            for row, message in failed:
                if STATUS_NAMES[status[row]] != "missing":
                    index = place(row)
                    raise _core.located_error(_error_type(int(status[row])), message, index,
                                              labels(index))
        return (*results.reshape((len(RESULT_NAMES), *shape)), status.reshape(shape))

    def compute_lazily(*values):
        if not any(_is_dask(v) for v in values):
            return compute(*values)
        return _map_chunks(compute, values, [np.float64] * len(RESULT_NAMES) + [np.uint8])

    outputs = xr.apply_ufunc(compute_lazily, *args,
                             output_core_dims=[()] * (len(RESULT_NAMES) + 1), dask="allowed")
    out = xr.Dataset()
    for (name, long_name, units, standard_name), value in zip(_core.RESULT_DESCRIPTIONS, outputs):
        attrs = {"units": units, "long_name": long_name}
        if standard_name:
            attrs["standard_name"] = standard_name
        out[name] = xr.DataArray(value).assign_attrs(attrs)
    out["status"] = xr.DataArray(outputs[-1]).assign_attrs(
        long_name="how the balance of the element ended",
        flag_values=np.arange(len(STATUS_NAMES), dtype=np.uint8),
        flag_meanings=" ".join(n.replace(" ", "_") for n in STATUS_NAMES))
    out.attrs["sources"] = plan.sources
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


__all__ = ["balance", "LONG_NAMES"]
