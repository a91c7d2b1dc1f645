#!/usr/bin/env bash
# arraytool on full-size runs: `totals` of a run folder and `compare` of two
# run folders, each next to reading the same bytes with cat, and `picture` of
# one array.
#
#   bench/arraytool_bench.sh [full|sample]        (default full)
#
# The tree is generated, wellfluxv12 runs in two working folders and
# wellfluxv11 in a third, so that there are two identical run folders (A and
# a copy) and one with the same values in the other array layout (B).  Timed,
# each REPS times (default 5), the median taken:
#   totals A                 against  cat of A's arrays and plot files (the
#                            files totals reads; listings are passed over)
#   compare A A-copy         against  cat A/ks/* A-copy/ks/* > /dev/null
#   compare A B (layouts differ, every array read cell by cell)
#                            against  cat A/ks/* B/ks/* > /dev/null
#   picture of one .pmp      (time only)
# The files are read once beforehand so that everything reads a warm cache.
# On a shared machine the wall times vary; the ratios are what to look at.
set -uo pipefail

size=${1:-full}
case "$size" in full | sample) ;; *) echo "usage: $0 [full|sample]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bin=$build/bin
reps=${REPS:-5}
jobs=${JOBS:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/arraytool-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/common.sh"
build_targets arraytool generate_sample wellfluxv12 wellfluxv11

echo "== $size tree and runs in $work" >&2
"$bin/generate_sample" "$work" "$size" > /dev/null || exit 1
for w in a a-copy b; do cp -r "$work/work" "$work/$w"; done
(cd "$work/a" && "$bin/wellfluxv12" 2010 0.7187758 > /dev/null) || exit 1
(cd "$work/a-copy" && "$bin/wellfluxv12" 2010 0.7187758 > /dev/null) || exit 1
(cd "$work/b" && "$bin/wellfluxv11" 2010 0.7187758 > /dev/null) || exit 1
cat "$work"/a/ks/* "$work"/a-copy/ks/* "$work"/b/ks/* > /dev/null

# Median wall time of a command in nanoseconds; its output is dropped.
timed() {
  local t=() i t0
  for ((i = 0; i < reps; i++)); do
    t0=$(now)
    "$@" > /dev/null 2>&1
    t+=($(($(now) - t0)))
  done
  median "${t[@]}"
}
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

A=$work/a/ks C=$work/a-copy/ks B=$work/b/ks
bytes=$(cat "$A"/* | wc -c)
array_files=$(ls "$A" | grep -E '\.(pmp|rcg|agw|mi)$|grid' | sed "s|^|$A/|")
arrays=$(wc -w <<< "$array_files")
array_bytes=$(cat $array_files | wc -c)

t_tot=$(timed "$bin/arraytool" totals "$A")
c_tot=$(timed sh -c "cat $array_files > /dev/null")
t_same=$(timed "$bin/arraytool" compare "$A" "$C")
c_same=$(timed sh -c "cat '$A'/* '$C'/* > /dev/null")
t_diff=$(timed "$bin/arraytool" compare "$A" "$B")
c_diff=$(timed sh -c "cat '$A'/* '$B'/* > /dev/null")
t_pic=$(timed "$bin/arraytool" picture "$A/2010.07.pmp" --out "$work/pics" --ibound "$work/static/02.ibound")

printf '\n%s tree: a run folder of %s bytes, %s of them in %s arrays and plot files (median of %s)\n\n' \
  "$size" "$bytes" "$array_bytes" "$arrays" "$reps"
printf '%-44s %10s %10s %8s\n' "" "arraytool" "cat" "ratio"
printf '%-44s %8s ms %7s ms %8s\n' "totals A" "$(ms "$t_tot")" "$(ms "$c_tot")" "$(ratio "$t_tot" "$c_tot")"
printf '%-44s %8s ms %7s ms %8s\n' "compare A A-copy (identical)" "$(ms "$t_same")" "$(ms "$c_same")" "$(ratio "$t_same" "$c_same")"
printf '%-44s %8s ms %7s ms %8s\n' "compare A B (other layout, every cell read)" "$(ms "$t_diff")" "$(ms "$c_diff")" "$(ratio "$t_diff" "$c_diff")"
printf '%-44s %8s ms\n' "picture of 2010.07.pmp" "$(ms "$t_pic")"
