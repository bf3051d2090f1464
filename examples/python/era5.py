#!/usr/bin/python3
"""The surface heat balance of an ERA5-style netCDF file, in a few lines.

ERA5's single-level fields come in the reanalysis' own names and units:
t2m and d2m (K), sp (Pa), u10 and v10 (m s-1), and the downward radiation
ssrd and strd accumulated over each hour (J m-2). terravel.xarray.balance
reads their CF standard names and units attributes; the period of the
accumulations is said in the unit (J m-2 h-1), and the package turns them
into rates (v / 3600), the dew point into rh and the wind components into
the wind speed, by the same operations as terravel-batch.

    examples/python/era5.py era5.nc            # a downloaded file (chunked)
    examples/python/era5.py                    # a small made-up file in memory

ERA5 has no ground heat flux: it is taken as 0 here, with the surface's
albedo, bulk transfer coefficient and evaporative efficiency as constants.
"""
import argparse

import numpy as np
import pandas as pd
import xarray as xr

import terravel.xarray

STANDARD_NAMES = {
    "t2m": "air_temperature", "d2m": "dew_point_temperature", "sp": "surface_air_pressure",
    "u10": "eastward_wind", "v10": "northward_wind",
    "ssrd": "surface_downwelling_shortwave_flux_in_air",
    "strd": "surface_downwelling_longwave_flux_in_air",
}


def made_up(hours=24):
    """An ERA5-like day over a small grid near 47.5 N, 8.5 E."""
    time = pd.date_range("2021-07-14", periods=hours, freq="H")
    lat, lon = np.array([48.0, 47.75, 47.5]), np.array([8.25, 8.5, 8.75])
    shape = (hours, lat.size, lon.size)
    hour = np.arange(hours)[:, None, None]
    sun = np.clip(np.sin((hour - 6) * np.pi / 14), 0.0, None) * np.ones(shape)
    rng = np.random.default_rng(14)
    t2m = 288.0 + 9.0 * sun + rng.normal(0.0, 0.3, shape)
    fields = {"t2m": (t2m, "K"), "d2m": (t2m - 4.0 - 5.0 * sun, "K"),
              "sp": (96500.0 + rng.normal(0.0, 50.0, shape), "Pa"),
              "u10": (rng.normal(1.0, 1.5, shape), "m s-1"),
              "v10": (rng.normal(-0.5, 1.5, shape), "m s-1"),
              "ssrd": (850.0 * 3600.0 * sun, "J m-2"),
              "strd": (340.0 * 3600.0 + rng.normal(0.0, 5000.0, shape), "J m-2")}
    return xr.Dataset({name: (("time", "latitude", "longitude"), data,
                              {"units": units, "standard_name": STANDARD_NAMES[name]})
                       for name, (data, units) in fields.items()},
                      coords={"time": time, "latitude": lat, "longitude": lon})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", nargs="?", help="an ERA5 netCDF file (default: made up)")
    args = parser.parse_args()
    ds = xr.open_dataset(args.file, chunks={"time": 24}) if args.file else made_up()

    for name, standard_name in STANDARD_NAMES.items():  # files from the CDS carry them too
        ds[name].attrs.setdefault("standard_name", standard_name)
    for name in ("ssrd", "strd"):  # hourly accumulations: J m-2 over each hour
        ds[name].attrs["units"] = "J m-2 h-1"

    out = terravel.xarray.balance(
        ds, constants={"albedo": 0.2, "ch": 0.002, "beta": 0.5, "G": 0.0}, errors="nan")
    print(out.attrs["sources"])
    noon = out.sel(time=out.time[12]).compute()
    print(noon[["Ts", "H", "lE", "Rn"]].to_dataframe().round(1))
    names = np.array(terravel.STATUS_NAMES)[out.status.values.ravel()]
    print(dict(zip(*np.unique(names, return_counts=True))))


if __name__ == "__main__":
    main()
