"""terravel.xarray.balance over Datasets with CF names and units, eager and chunked with Dask."""
import dask
import dask.array
import numpy as np
import pandas as pd
import pytest
import xarray as xr

import terravel
import terravel.xarray
from conftest import same_bits

CONSTANTS = {"albedo": 0.2, "ch": 0.002, "beta": 0.5}
TIMES = pd.date_range("2021-07-14", periods=6, freq="H")
LAT = np.array([47.5, 47.75])
LON = np.array([8.25, 8.5, 8.75])
GRID = ("time", "lat", "lon")


def field(low, high, seed):
    return np.random.default_rng(seed).uniform(low, high, (6, 2, 3))


def cf(data, units, standard_name):
    return xr.Variable(GRID, data, {"units": units, "standard_name": standard_name})


def era5_like():
    """Reanalysis-style names in K, Pa and m s-1, a dew point, wind components
    and one gap (t2m at time 2, lat 1, lon 0)."""
    t2m = field(283.0, 303.0, 1)
    t2m[2, 1, 0] = np.nan
    return xr.Dataset(
        {"t2m": cf(t2m, "K", "air_temperature"),
         "d2m": cf(t2m - field(1.0, 12.0, 2), "K", "dew_point_temperature"),
         "sp": cf(field(90000.0, 102000.0, 3), "Pa", "surface_air_pressure"),
         "u10": cf(field(-6.0, 6.0, 4), "m s-1", "eastward_wind"),
         "v10": cf(field(-6.0, 6.0, 5), "m s-1", "northward_wind"),
         "ssrd": cf(field(0.0, 900.0, 6), "W m-2", "surface_downwelling_shortwave_flux_in_air"),
         "strd": cf(field(250.0, 420.0, 7), "W m-2", "surface_downwelling_longwave_flux_in_air"),
         "gflx": cf(field(-30.0, 80.0, 8), "W m-2", "downward_heat_flux_in_soil")},
        coords={"time": TIMES, "lat": LAT, "lon": LON})


def era5_by_hand(ds):
    """The inputs converted by hand, each by its written operation."""
    Ta = ds.t2m.values - 273.15
    Td = ds.d2m.values - 273.15
    with terravel.errstate(errors="nan"):
        rh = 100 * terravel.get_es(Td) / terravel.get_es(Ta)
    u = np.sqrt(ds.u10.values * ds.u10.values + ds.v10.values * ds.v10.values)
    return dict(Ta=Ta, rh=rh, u=u, pa=ds.sp.values / 100, Rs=ds.ssrd.values,
                Ld=ds.strd.values, G=ds.gflx.values, **CONSTANTS)


def native():
    """Terravel's own names, no units: taken in Terravel's units."""
    return xr.Dataset({"Ta": (GRID, field(5.0, 30.0, 9)), "rh": (("lon",), [40.0, 60.0, 80.0]),
                       "u": ((), 2.0), "pa": (("time",), np.linspace(950.0, 1010.0, 6)),
                       "Rs": (GRID, field(0.0, 800.0, 10)), "Ld": ((), 330.0),
                       "G": ((), 20.0)}, coords={"time": TIMES, "lat": LAT, "lon": LON})


def native_by_hand(ds):
    b = xr.broadcast(*ds.data_vars.values())
    return dict({name: a.transpose(*GRID).values for name, a in zip(ds.data_vars, b)},
                **CONSTANTS)


def with_attr(ds, name, **attrs):
    ds = ds.copy()
    ds[name] = ds[name].assign_attrs(attrs)
    return ds


CASES = [
    ("CF names in K and Pa, a dew point, wind components and a gap", era5_like,
     era5_by_hand, None),
    ("native names without units", native, native_by_hand, None),
    ("an unknown unit", lambda: with_attr(native(), "pa", units="bar"), None,
     r'unknown unit "bar"; accepted: hPa'),
    ("accumulated radiation", lambda: with_attr(era5_like(), "ssrd", units="J m-2"), None,
     r"accumulated .* divide it by the period in seconds"),
    ("nothing matching", lambda: xr.Dataset({"foo": ("x", [1.0]), "bar": ("x", [2.0])}), None,
     r"^Ta, rh, u, pa, Rs, Ld, G have no column .*defaults=True"),
]


@pytest.mark.parametrize("case,make,by_hand,refusal", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("chunks", [None, {"time": 2, "lon": 1}], ids=["eager", "dask"])
def test_datasets_give_the_bits_of_their_hand_converted_inputs_or_are_refused(
        case, make, by_hand, refusal, chunks):
    ds = make() if chunks is None else make().chunk(
        {dim: n for dim, n in chunks.items() if dim in make().dims})
    if refusal:
        with pytest.raises(ValueError, match=refusal):
            terravel.xarray.balance(ds, constants=CONSTANTS, errors="nan")
        return
    out = terravel.xarray.balance(ds, constants=CONSTANTS, errors="nan")
    assert isinstance(out.Ts.data, dask.array.Array) == (chunks is not None)
    out = out.compute().transpose(*GRID)
    want = terravel.balance(**by_hand(make().compute()), errors="nan")
    gap = np.isnan(by_hand(make().compute())["Ta"])  # the gap: Ta missing
    for name in terravel.RESULT_NAMES:
        assert same_bits(out[name].values[~gap], getattr(want, name)[~gap]), name
        assert np.isnan(out[name].values[gap]).all()
    names = np.array(terravel.STATUS_NAMES)[out.status.values]
    assert (names[gap] == "missing").all() and (names[~gap] == "balanced").all()
    assert out.Ts.dims == GRID and out.Ts.time.equals(make().time)


def test_results_carry_units_long_names_and_cf_standard_names():
    out = terravel.xarray.balance(native(), constants=CONSTANTS)
    assert out.Ts.attrs == {"units": "degC", "long_name": "surface temperature",
                            "standard_name": "surface_temperature"}
    assert out.H.attrs["standard_name"] == "surface_upward_sensible_heat_flux"
    assert out.lE.attrs["standard_name"] == "surface_upward_latent_heat_flux"
    assert out.Rn.attrs["standard_name"] == "surface_net_downward_radiative_flux"
    assert out.Lu.attrs["standard_name"] == "surface_upwelling_longwave_flux_in_air"
    assert out.Rsu.attrs["standard_name"] == "surface_upwelling_shortwave_flux_in_air"
    assert "standard_name" not in out.bowen.attrs
    assert out.status.attrs["flag_meanings"].split()[-1] == "missing"


def test_variables_and_defaults_are_sources_too():
    ds = native().rename({"Ta": "air"})
    out = terravel.xarray.balance(ds, variables={"Ta": "air"}, defaults=True)
    want = terravel.balance(**{**native_by_hand(native()), **{k: terravel.DEFAULTS[k]
                                                             for k in CONSTANTS}})
    assert same_bits(out.Ts.transpose(*GRID), want.Ts)
    with pytest.raises(ValueError, match="albedo, ch, beta have no column"):
        terravel.xarray.balance(ds, variables={"Ta": "air"})


@pytest.mark.parametrize("chunks", [None, {"time": 1, "lat": 1, "lon": 1}, {"time": 4}],
                         ids=["eager", "dask 1x1x1", "dask by time"])
def test_a_failing_element_is_named_by_its_coordinates_and_index(chunks):
    ds = native()
    ds["rh"] = (GRID, np.full((6, 2, 3), 50.0))
    ds.rh[5, 1, 2] = 150.0
    ds.rh[5, 0, 0] = np.nan  # missing: never raises
    if chunks:
        ds = ds.chunk(chunks)
    with dask.config.set(scheduler="synchronous"), pytest.raises(ValueError) as raised:
        terravel.xarray.balance(ds, constants=CONSTANTS).compute()  # eager raises at once
    assert str(raised.value) == ("at time=2021-07-14T05:00, lat=47.75, lon=8.75, "
                                 "index (5, 1, 2): rh = 150 is outside 0 to 100")
    assert raised.value.index == (5, 1, 2)


def test_implausible_values_are_computed_and_reported():
    ds = native()
    ds["G"] = (GRID, np.where(field(0, 1, 11) < 0.2, -9999.0, 20.0))
    with pytest.warns(UserWarning, match=r"implausible values: .*G.*-9999 looks like a missing"):
        out = terravel.xarray.balance(ds, constants=CONSTANTS, errors="nan")
    assert (out.status == 0).sum() > 0


def test_chunked_gives_the_bits_of_eager():
    ds = era5_like()
    eager = terravel.xarray.balance(ds, constants=CONSTANTS, errors="nan")
    with dask.config.set(scheduler="threads", num_workers=2):
        computed = terravel.xarray.balance(ds.chunk({"time": 1, "lon": 2}), constants=CONSTANTS,
                                           errors="nan").compute()
    for name in [*terravel.RESULT_NAMES, "status"]:
        assert same_bits(computed[name], eager[name]), name
