#!/usr/bin/env bash
# arraytool export of a whole period to one NetCDF file, against copying the
# same array files: a generated full-size period of ten years (2001 to 2010),
# wellfluxv12 and flumerv3 run for every year by runyears, then timed
#
#   copy    cp of every array and plot file of both run folders into a folder
#   export  arraytool export --format nc of both run folders into one file
#
# each REPS times (default 3), the median taken, after one read of the files
# so that both read a warm cache. The table gives wall seconds, the ratio to
# the copy, and the bytes of the array files and of the NetCDF file. On a
# shared machine read the ratio, not the seconds.
#
#   bench/export_bench.sh          (BIN=DIR times the programs of another build)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bin=${BIN:-$build/bin}
reps=${REPS:-3}
first=2001
last=2010
factor=0.7187758

. "$root/bench/common.sh"

[ -n "${BIN:-}" ] || build_targets arraytool runyears generate_sample wellfluxv12 flumerv3

tree=$(mktemp -d "${TMPDIR:-/tmp}/export_bench.XXXXXX")
trap 'rm -rf "$tree"' EXIT
echo "== generating the full tree for $first-$last in $tree and running the period" >&2
"$bin/generate_sample" "$tree" full --years "$first-$last" > /dev/null || exit 1
"$bin/runyears" --years "$first-$last" --gw wellfluxv12 --sw --factor "$factor" --tree "$tree" --jobs 2 \
  > /dev/null || { echo "export_bench: runyears failed" >&2; exit 1; }

folders=("$tree/work-wellfluxv12/ks" "$tree/work-flumerv3/ks")
mapfile -t arrays < <(find "${folders[@]}" -type f \( -name '*.pmp' -o -name '*.rcg' -o -name '*.agw' \
  -o -name '*.mi' -o -name '*.rcs' -o -name '*.asw' -o -name 'pumpgrid*' -o -name 'gwretgrid*' \
  -o -name 'acresgrid*' -o -name '*migrid.dat' -o -name 'swretgrid*' -o -name 'swacresgrid*' \) | sort)
cat "${arrays[@]}" > /dev/null

copy() { rm -rf "$tree/copy" && mkdir "$tree/copy" && cp "${arrays[@]}" "$tree/copy/"; }
export_nc() { "$bin/arraytool" export --format nc "${folders[@]}" --to "$tree/period.nc" \
  --ibound "$tree/static/02.ibound" > /dev/null 2>&1; }

timed() {
  local t0 t1
  t0=$(now)
  "$@" || { echo "export_bench: '$*' failed" >&2; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

[ ${#arrays[@]} -gt 0 ] || { echo "export_bench: the period wrote no arrays" >&2; exit 1; }
declare -A secs
copy_runs=() export_runs=()
for ((r = 0; r < reps; r++)); do  # interleaved
  copy_runs+=("$(timed copy)")
  export_runs+=("$(timed export_nc)")
done
secs[copy]=$(median "${copy_runs[@]}")
secs[export]=$(median "${export_runs[@]}")
echo "   copy: ${copy_runs[*]}" >&2
echo "   export: ${export_runs[*]}" >&2

array_bytes=$(cat "${arrays[@]}" | wc -c)
nc_bytes=$(wc -c < "$tree/period.nc")
echo "# $((last - first + 1)) years, wellfluxv12 and flumerv3, full-size tree: ${#arrays[@]} array files;" \
  "median of $reps; $(nproc) processors"
printf '%-8s %10s %10s %14s\n' variant wall_s ratio bytes
printf '%-8s %10s %10s %14s\n' copy "${secs[copy]}" 1.00 "$array_bytes"
printf '%-8s %10s %10s %14s\n' export "${secs[export]}" \
  "$(awk -v a="${secs[export]}" -v b="${secs[copy]}" 'BEGIN { printf "%.2f", a / b }')" "$nc_bytes"
