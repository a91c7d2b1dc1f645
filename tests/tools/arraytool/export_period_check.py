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
expect("Plane system of the test grid" in ds.crs.attrs.get("crs_wkt", ""), "the coordinate system")
expect(ds.crs.attrs.get("grid_mapping_name") == "transverse_mercator"
       and ds.crs.attrs.get("longitude_of_central_meridian") == -99
       and ds.crs.attrs.get("scale_factor_at_central_meridian") == 0.9996, "the grid mapping %s" % ds.crs.attrs)
expect(ds.pmp.attrs.get("grid_mapping") == "crs", "pmp names its grid mapping")

# Where the values come from, and what a cell of each holds.
expect(ds.attrs.get("history", "").split(": ", 1)[-1].startswith("arraytool export --format nc"),
       "history %r" % ds.attrs.get("history"))
expect(ds.pmp.attrs.get("source") == "the array files .pmp of v12/ks", "pmp source %r" % ds.pmp.attrs.get("source"))
expect(ds.pmp.attrs.get("cell_methods") == "time: sum" and ds.mi.attrs.get("cell_methods") == "year: sum"
       and "cell_methods" not in ds.agw.attrs, "sums over the month or year, acres none")
for name in ["pmp", "mi", "agw"]:
    flag = ds[name + "_flag"]
    expect(ds[name].attrs.get("ancillary_variables") == name + "_flag"
           and flag.attrs.get("flag_meanings") == "value asterisks not_finite inactive"
           and list(flag.attrs.get("flag_values")) == [0, 1, 2, 3], "%s's flags" % name)
    expect(bool(((flag == 3) == (ds.active == 0)).where(flag >= 0, True).all()), "%s: inactive cells flagged" % name)
# The asterisk field of the year 2011: flagged apart from the inactive cells, counted.
asterisk = ds.mi_flag.sel(year="2011").isel(year=0)
expect(int((asterisk == 1).sum()) == 1, "the asterisk cell of 2011 flagged")
expect(bool(np.isnan(ds.mi.sel(year="2011").isel(year=0).where(asterisk == 1)).all()), "the asterisk cell has no value")
counts = {name: int((ds[name + "_flag"] == 1).sum()) for name in ds.data_vars if name + "_flag" in ds}
expect(all(int(ds[name].attrs.get("asterisk_cells", -1)) == n for name, n in counts.items())
       and int(ds.attrs.get("asterisk_cells", -1)) == sum(counts.values()), "asterisk counts in the metadata %s" % counts)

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
