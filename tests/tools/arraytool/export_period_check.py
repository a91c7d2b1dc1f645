#!/usr/bin/python3
"""Checks a period file written by `arraytool export --format nc` with xarray.

    export_period_check.py ARRAYTOOL PERIOD.nc FOLDER...

The variables, dimensions, coordinates and units; each array's sum equal to
what `arraytool totals` gives for its file, to the last digit it shows; the
largest value of each array at the cell that `totals` names (a flipped or
transposed export puts it elsewhere). Exit status 0 when all holds.
"""
import csv
import io
import math
import subprocess
import sys

import numpy as np
import xarray as xr

failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


arraytool, path, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
ds = xr.open_dataset(path)

expect(ds.sizes["y"] == 165 and ds.sizes["x"] == 326, "y and x sizes %s" % dict(ds.sizes))
expect(ds.x.values[0] == 266023 + 2640 and ds.x.values[-1] == 266023 + 325.5 * 5280, "x of the cell centres")
expect(ds.y.values[0] == 14964006 - 2640 and ds.y.values[-1] == 14092806 + 2640, "y of the cell centres, north first")
expect(ds.x.attrs.get("units") == "US_survey_foot" and ds.y.attrs.get("units") == "US_survey_foot",
       "x and y in the feet of the system (US survey feet)")
for name, unit, dims in [("pmp", "acre_foot", ("time", "y", "x")), ("rcg", "acre_foot", ("time", "y", "x")),
                         ("agw", "acre", ("year", "y", "x")), ("mi", "acre_foot", ("year", "y", "x")),
                         ("rcs", "acre_foot", ("time", "y", "x")), ("asw", "acre", ("year", "y", "x")),
                         ("rch", "acre_foot", ("time", "y", "x")), ("are", "acre", ("year", "y", "x"))]:
    expect(name in ds, "variable %s" % name)
    if name in ds:
        expect(ds[name].dims == dims, "%s dims %s" % (name, ds[name].dims))
        expect(ds[name].attrs.get("units") == unit, "%s units %s" % (name, ds[name].attrs.get("units")))
expect(ds.pmp.attrs.get("long_name") == "groundwater pumping", "pmp long name")
expect(str(ds.time.sel(time="2010-05").values[0])[:13] == "2010-05-16T12", "May 2010 at the middle of its month")
expect(str(ds.year.sel(year="2010").values[0])[:10] == "2010-07-02", "2010 at the middle of its year")
expect(int(ds.active.sum()) > 0 and ds.active.attrs.get("flag_meanings") == "inactive active", "the boundary mask")
expect(bool(np.isnan(ds.pmp.isel(time=-1).where(ds.active == 0)).all()), "inactive cells have no value")
expect("3420" in ds.crs.attrs.get("crs_wkt", ""), "the coordinate system")
expect(ds.crs.attrs.get("grid_mapping_name") == "lambert_conformal_conic"
       and list(ds.crs.attrs.get("standard_parallel")) == [38.5666666666667, 37.2666666666667]
       and ds.crs.attrs.get("longitude_of_central_meridian") == -98.5, "the grid mapping %s" % ds.crs.attrs)
expect(ds.pmp.attrs.get("grid_mapping") == "crs", "pmp names its grid mapping")

# Each array against `arraytool totals` of its folder.
checked = 0
for folder in folders:
    out = subprocess.run([arraytool, "totals", "--csv", folder], capture_output=True, text=True, check=True).stdout
    for row in csv.DictReader(io.StringIO(out)):
        if row["layout"] == "year total" or row["layout"] == "plot file":
            continue
        name = row["file"].rsplit("/", 1)[-1]
        parts = name.split(".")
        if len(parts) == 3:
            year, month, var = parts
            a = ds[var].sel(time="%s-%s" % (year, month)).isel(time=0)
        else:
            year, var = parts
            a = ds[var].sel(year=year).isel(year=0)
        values = a.values[~np.isnan(a.values)]
        total = math.fsum(values.tolist())
        # One-decimal arrays show their sum with one decimal; the others every digit.
        shown = "%.1f" % total if row["sum"].split(".")[-1].isdigit() and len(row["sum"].split(".")[-1]) == 1 \
            else row["sum"] if float(row["sum"]) == total else repr(total)
        expect(shown == row["sum"], "%s: sum %s, totals %s" % (row["file"], shown, row["sum"]))
        if row["largest"] and row["column"]:
            at = float(a.isel(y=int(row["row"]) - 1, x=int(row["column"]) - 1))
            expect(at == float(row["largest"]), "%s: %s at the largest cell, not %s" % (row["file"], at, row["largest"]))
        checked += 1
expect(checked > 10, "arrays checked: %d" % checked)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
