#!/usr/bin/env bash
# Times a large rgen run: 64 areas with acreage grids, the years 1990 to 2049,
# first with text arrays, then the same with BIN arrays. Reports wall time and
# peak memory from /usr/bin/time -v.
#   usage: bench/rgen_bench.sh [path/to/rgen] [scratch-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rgen=$(realpath "${1:-$here/build-rgen/bin/rgen}")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
[ -x "$rgen" ] || { echo "no rgen at $rgen" >&2; exit 2; }

# Inputs: an active-cell file with an inactive rim, 64 overlapping blocks of
# acreage (about 1700 cells each) and a monthly return table with returns in
# March to November of every year, a few of them negative.
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
rnd = random.Random(1990)
os.makedirs(f"{work}/data", exist_ok=True)
with open(f"{work}/data/ibound.txt", "w") as f:
    for r in range(1, 166):
        f.write("".join(" 0" if r in (1, 165) or c in (1, 326) else " 1" for c in range(1, 327)) + "\n")
names = []
for k in range(1, 65):
    name = f"AREA_{k:02d}"
    names.append(name)
    r0, c0 = rnd.randint(1, 125), rnd.randint(1, 280)
    h, w = rnd.randint(30, 40), rnd.randint(40, 46)
    with open(f"{work}/data/{name.lower()}.acr", "w") as f:
        f.write(f"# acreage of {name}\n")
        for r in range(1, 166):
            vals = []
            for c in range(1, 327):
                if r0 <= r < r0 + h and c0 <= c < c0 + w and rnd.random() < 0.8:
                    vals.append(f"{rnd.uniform(1, 640):.2f}")
                else:
                    vals.append("0")
            for i in range(0, 326, 10):
                f.write(" ".join(vals[i:i + 10]) + "\n")
with open(f"{work}/data/returns.txt", "w") as f:
    f.write("YRMO " + " ".join(names) + "\n")
    for y in range(1990, 2050):
        for m in range(1, 13):
            if 3 <= m <= 11:
                vals = [f"{rnd.uniform(-50, 4000):.3f}" for _ in names]
            else:
                vals = ["0"] * len(names)
            f.write(f"{y}{m:02d} " + " ".join(vals) + "\n")
for kind, opt in (("text", ""), ("bin", " BIN")):
    d = f"{work}/{kind}"
    os.makedirs(f"{d}/out", exist_ok=True)
    with open(f"{d}/rgen.par", "w") as f:
        f.write(f"FILE out rch are{opt}\nTRANSIENT 1990 2049\nIBOUND ../data/ibound.txt\n")
        for n in names:
            f.write(f"AREA {n} ../data/{n.lower()}.acr\n")
        f.write("RETURN ../data/returns.txt\n")
PY

for kind in text bin; do
  rm -f "$work/$kind"/out/*
  ( cd "$work/$kind" && /usr/bin/time -v "$rgen" rgen.par ) 2>"$work/$kind.time" >"$work/$kind.stdout"
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$kind.time")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$kind.time")
  files=$(ls "$work/$kind/out" | wc -l)
  bytes=$(du -sb "$work/$kind/out" | cut -f1)
  echo "$kind: wall $wall, peak memory ${peak} kB, $files files, $bytes bytes"
done
echo "scratch directory: $work"
