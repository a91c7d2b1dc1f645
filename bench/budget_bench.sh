#!/usr/bin/env bash
# The budget of a run against the run itself: each program runs on a generated
# tree, then `arraytool budget` accounts for that run (replay, tables, and the
# comparison with every file of the run). The two are timed in turn, REPS times
# each (default 5), and the medians and their ratio are printed. Not part of
# the test command.
#
#   bench/budget_bench.sh [full|sample]          (default full)
#   BIN=DIR bench/budget_bench.sh                the programs of another build
set -uo pipefail

size=${1:-full}
case "$size" in full | sample) ;; *) echo "usage: $0 [full|sample]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bin}
reps=${REPS:-5}
year=2010
factor=0.7187758

. "$root/bench/common.sh"
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/budget_bench.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
"$bin/generate_sample" "$tree" "$size" > /dev/null || { echo "cannot generate the $size tree" >&2; exit 2; }

printf '%-12s %10s %10s %8s\n' program run_s budget_s ratio
for p in wellfluxv12 wellfluxv11 wellfluxv10 flumerv3 rgen; do
  case "$p" in
    rgen) wd=$tree/rgen; run=("$bin/rgen" rgen.par); budget=("$bin/arraytool" budget --rgen rgen.par) ;;
    flumerv3) wd=$tree/bench-sw; run=("$bin/flumerv3" "$year"); budget=("$bin/arraytool" budget) ;;
    *) wd=$tree/bench-$p; run=("$bin/$p" "$year" "$factor"); budget=("$bin/arraytool" budget --factor "$factor") ;;
  esac
  if [ "$p" = rgen ]; then mkdir -p "$wd/out"; else rm -rf "$wd" && cp -r "$tree/work" "$wd"; fi
  runs=() budgets=()
  for ((r = 0; r < reps; r++)); do
    t0=$(now)
    (cd "$wd" && "${run[@]}") > /dev/null 2>&1 || { echo "$p failed" >&2; exit 1; }
    t1=$(now)
    (cd "$wd" && "${budget[@]}") > "$scratch/budget.out" 2>&1
    rc=$?
    t2=$(now)
    [ "$rc" -eq 0 ] || { echo "budget of $p: status $rc" >&2; cat "$scratch/budget.out" >&2; exit 1; }
    runs+=($((t1 - t0)))
    budgets+=($((t2 - t1)))
  done
  a=$(median "${runs[@]}")
  b=$(median "${budgets[@]}")
  printf '%-12s %10s %10s %8s\n' "$p" "$(secs "$a")" "$(secs "$b")" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')"
done
