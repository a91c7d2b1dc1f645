#!/usr/bin/env bash
# runyears against a plain shell loop: a generated full-size period of ten years
# (2001 to 2010), wellfluxv12 and flumerv3 for every year, run
#
#   loop        the same twenty commands one after another in a shell loop,
#               each in its program's working folder with its console in a file
#   runyears -j1, runyears -j2
#               runyears with one and with two jobs at a time, from scratch
#   rerun       runyears again with nothing changed (nothing runs)
#
# Each is timed REPS times (default 3; from fresh working folders except the
# rerun) and the median is taken. The table gives wall seconds and the ratio
# to the loop. Wall time on a shared machine varies: run it where nothing else
# is running to compare two builds, and read the ratios, not the seconds.
#
#   bench/runyears_bench.sh
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bin=$build/bin
reps=${REPS:-3}
first=2001
last=2010
factor=0.7187758

. "$root/bench/common.sh"

build_targets runyears generate_sample wellfluxv12 flumerv3
command -v ninja > /dev/null || { echo "runyears_bench: ninja is not installed (scripts/install-deps)" >&2; exit 1; }

tree=$(mktemp -d "${TMPDIR:-/tmp}/runyears_bench.XXXXXX")
trap 'rm -rf "$tree"' EXIT
echo "== generating the full tree for $first-$last in $tree" >&2
"$bin/generate_sample" "$tree" full --years "$first-$last" >&2 || exit 1

loop() {
  rm -rf "$tree/loop-gw" "$tree/loop-sw"
  mkdir -p "$tree/loop-gw/ks" "$tree/loop-sw/ks"
  for ((y = first; y <= last; y++)); do
    (cd "$tree/loop-gw" && "$bin/wellfluxv12" "$y" "$factor" > "console$y.log" 2>&1) || return 1
    (cd "$tree/loop-sw" && "$bin/flumerv3" "$y" > "console$y.log" 2>&1) || return 1
  done
}

runyears() {
  "$bin/runyears" --years "$first-$last" --gw wellfluxv12 --sw --factor "$factor" --tree "$tree" "$@" > /dev/null
}

fresh() { rm -rf "$tree/work-wellfluxv12" "$tree/work-flumerv3" "$tree/runyears"; }

# Seconds of one timed command, three decimals.
timed() {
  local t0 t1
  t0=$(now)
  "$@" || { echo "runyears_bench: '$*' failed" >&2; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

# warm the page cache with every input once
cat "$tree"/data/ks/*/* "$tree"/data/ks/40coords.dat "$tree"/static/* "$tree"/data0/* > /dev/null

declare -A secs
for variant in loop j1 j2 rerun; do
  runs=()
  for ((r = 0; r < reps; r++)); do
    case $variant in
      loop) runs+=("$(timed loop)") ;;
      j1) fresh; runs+=("$(timed runyears --jobs 1)") ;;
      j2) fresh; runs+=("$(timed runyears --jobs 2)") ;;
      rerun) runs+=("$(timed runyears --jobs 2)") ;;
    esac
  done
  secs[$variant]=$(median "${runs[@]}")
  echo "   $variant: ${runs[*]}" >&2
done

echo "# $((last - first + 1)) years, wellfluxv12 and flumerv3, full-size tree; median of $reps; $(nproc) processors"
printf '%-14s %10s %10s\n' variant wall_s ratio
for variant in loop j1 j2 rerun; do
  name=$variant
  case $variant in j1) name="runyears -j1" ;; j2) name="runyears -j2" ;; esac
  printf '%-14s %10s %10s\n' "$name" "${secs[$variant]}" \
    "$(awk -v a="${secs[$variant]}" -v b="${secs[loop]}" 'BEGIN { printf "%.2f", a / b }')"
done
