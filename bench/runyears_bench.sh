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
#   bench/runyears_bench.sh                   this worktree's build
#   BIN=DIR bench/runyears_bench.sh           the programs of another build, as they are
#   BIN=DIR_A:DIR_B bench/runyears_bench.sh   two builds (or more) in one sitting
#
# With several folders every timing goes round them in turn (A, B, A, B, ...),
# each build's loop with its own programs, and there is a table for each.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
reps=${REPS:-3}
first=2001
last=2010
factor=0.7187758

. "$root/bench/common.sh"

if [ -n "${BIN:-}" ]; then
  IFS=: read -r -a bins <<< "$BIN"
  for ((b = 0; b < ${#bins[@]}; b++)); do bins[b]=$(cd "${bins[b]}" && pwd) || exit 1; done
else
  build_targets runyears generate_sample wellfluxv12 flumerv3
  bins=("$build/bin")
fi
for bin in "${bins[@]}"; do
  for p in runyears wellfluxv12 flumerv3; do
    [ -x "$bin/$p" ] || { echo "runyears_bench: no $p in $bin" >&2; exit 1; }
  done
done
command -v ninja > /dev/null || { echo "runyears_bench: ninja is not installed (scripts/install-deps)" >&2; exit 1; }

tree=$(mktemp -d "${TMPDIR:-/tmp}/runyears_bench.XXXXXX")
trap 'rm -rf "$tree"' EXIT
echo "== generating the full tree for $first-$last in $tree" >&2
generate=${bins[0]}/generate_sample
[ -x "$generate" ] || generate=$build/bin/generate_sample
"$generate" "$tree" full --years "$first-$last" >&2 || exit 1

# loop BIN: the twenty runs of the programs in BIN.
loop() {
  rm -rf "$tree/loop-gw" "$tree/loop-sw"
  mkdir -p "$tree/loop-gw/ks" "$tree/loop-sw/ks"
  for ((y = first; y <= last; y++)); do
    (cd "$tree/loop-gw" && "$1/wellfluxv12" "$y" "$factor" > "console$y.log" 2>&1) || return 1
    (cd "$tree/loop-sw" && "$1/flumerv3" "$y" > "console$y.log" 2>&1) || return 1
  done
}

# runyears BIN ARGS...: the period through the runyears of BIN.
runyears() {
  local bin=$1
  shift
  "$bin/runyears" --years "$first-$last" --gw wellfluxv12 --sw --factor "$factor" --tree "$tree" "$@" > /dev/null
}

fresh() { rm -rf "$tree/work-wellfluxv12" "$tree/work-flumerv3" "$tree/runyears"; }

# warm the page cache with every input once
cat "$tree"/data/ks/*/* "$tree"/data/ks/40coords.dat "$tree"/static/* "$tree"/data0/* > /dev/null

# runs[VARIANT BUILD]: the timings, one word each
declare -A runs secs
for variant in loop j1 j2 rerun; do
  for ((r = 0; r < reps; r++)); do
    for ((b = 0; b < ${#bins[@]}; b++)); do
      bin=${bins[b]}
      case $variant in
        loop) t=$(timed loop "$bin") || exit 1 ;;
        j1) fresh; t=$(timed runyears "$bin" --jobs 1) || exit 1 ;;
        j2) fresh; t=$(timed runyears "$bin" --jobs 2) || exit 1 ;;
        # the tree as this build's own -j2 run left it
        rerun) fresh; runyears "$bin" --jobs 2 || exit 1; t=$(timed runyears "$bin" --jobs 2) || exit 1 ;;
      esac
      runs[$variant $b]+="$t "
    done
  done
  for ((b = 0; b < ${#bins[@]}; b++)); do
    # shellcheck disable=SC2086  # the timings are words
    secs[$variant $b]=$(median ${runs[$variant $b]})
    echo "   $variant ${bins[b]}: ${runs[$variant $b]}" >&2
  done
done

for ((b = 0; b < ${#bins[@]}; b++)); do
  echo "# ${bins[b]}: $((last - first + 1)) years, wellfluxv12 and flumerv3, full-size tree; median of $reps; $(nproc) processors"
  printf '%-14s %10s %10s\n' variant wall_s ratio
  for variant in loop j1 j2 rerun; do
    name=$variant
    case $variant in j1) name="runyears -j1" ;; j2) name="runyears -j2" ;; esac
    printf '%-14s %10s %10s\n' "$name" "${secs[$variant $b]}" \
      "$(awk -v a="${secs[$variant $b]}" -v b="${secs[loop $b]}" 'BEGIN { printf "%.2f", a / b }')"
  done
done
