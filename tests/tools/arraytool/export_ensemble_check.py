#!/usr/bin/python3
"""Checks an ensemble cube written by `arraytool export --ensemble` with xarray.

    export_ensemble_check.py CUBE.nc TREE NAME... [--missing NAME]

The realizations in the given order; each array of each realization's working
folder (TREE/realizations/NAME/work-wellfluxv12/ks, one value a line, as
wellfluxv12 writes them) equal, cell by cell, to its place in the cube; a
realization given after --missing has no array: fill values, flag missing,
and the variables' missing_arrays attribute names it. Exit status 0 when all
holds.
"""
import glob
import math
import os
import sys

import numpy as np
import xarray as xr

failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def text_array(path):
    """The values of a one-value-a-line array; NaN where asterisks stand."""
    with open(path) as f:
        return np.array([math.nan if "*" in line else float(line) for line in f if line.strip()])


args = sys.argv[1:]
missing = []
if "--missing" in args:
    at = args.index("--missing")
    missing = args[at + 1:]
    args = args[:at]
path, tree, names = args[0], args[1], args[2:]
ds = xr.open_dataset(path)

expect([str(n) for n in ds.realization.values] == names + missing, "realizations %s" % ds.realization.values)
expect(ds.pmp.dims == ("time", "realization", "y", "x"), "pmp dims %s" % (ds.pmp.dims,))
expect(ds.mi.dims == ("year", "realization", "y", "x"), "mi dims %s" % (ds.mi.dims,))
active = ds.active.values == 1

checked = 0
for name in names:
    for file in sorted(glob.glob(os.path.join(tree, "realizations", name, "work-wellfluxv12", "ks", "2010*"))):
        parts = os.path.basename(file).split(".")
        if parts[-1] not in ("pmp", "rcg", "mi", "agw"):
            continue
        if len(parts) == 3:
            a = ds[parts[2]].sel(time="2010-" + parts[1], realization=name).isel(time=0)
        else:
            a = ds[parts[1]].sel(year="2010", realization=name).isel(year=0)
        want = text_array(file).reshape(ds.sizes["y"], ds.sizes["x"])
        want[~active] = math.nan
        got = a.values
        expect(np.array_equal(np.isnan(got), np.isnan(want)), "%s: the cells without a value" % file)
        expect(np.array_equal(got[~np.isnan(got)], want[~np.isnan(want)]), "%s: the values" % file)
        checked += 1
expect(checked == 2 * len(names) * 6 + 2 * len(names), "arrays checked: %d" % checked)

# The asterisk field of each realization's .mi is flagged, and counted.
flagged = int((ds.mi_flag == 1).sum())
expect(flagged == int(ds.mi.attrs.get("asterisk_cells", -1)) == int(ds.attrs.get("asterisk_cells", -1)) == len(names),
       "asterisk cells: %d flagged, %s counted" % (flagged, ds.mi.attrs.get("asterisk_cells")))

for name in missing:
    expect(bool(ds.pmp.sel(realization=name).isnull().all()), "%s: no value at all" % name)
    expect(bool(ds.pmp_flag.sel(realization=name).isnull().all()), "%s: no flag at all" % name)
    expect(("%s: 2010-05" % name) in ds.pmp.attrs.get("missing_arrays", ""),
           "pmp missing_arrays %r" % ds.pmp.attrs.get("missing_arrays"))
    expect(ds.mi.attrs.get("missing_arrays") == "%s: 2010" % name, "mi missing_arrays %r" % ds.mi.attrs.get("missing_arrays"))

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
