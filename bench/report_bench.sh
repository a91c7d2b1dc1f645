#!/usr/bin/env bash
# The time to write `arraytool report` pages of full-size runs:
#
#   wellfluxv12 2010            the program's own run, for scale
#   report of the run           the year's page
#   report --against            the same page against an edition-11 run of the
#                               year (every array differs in layout and is read
#                               cell by cell; difference maps where values differ)
#   runyears, ten years         wellfluxv12 and flumerv3 for 2001 to 2010, -j2,
#                               for scale (run once)
#   report --period             the page of those ten years with the twenty
#                               year pages beside it
#
# Each page is timed REPS times (default 3) and the median taken. On a shared
# machine wall times vary; read the ratios to the program's run.
#
#   bench/report_bench.sh [full|sample]        (default full)
#   BIN=DIR bench/report_bench.sh              the programs of another build
#   OLD=DIR bench/report_bench.sh              also the pages of the arraytool
#                                              in DIR (another build's bin
#                                              folder), timed in turn with this
#                                              build's (old, new, old, ...)
set -uo pipefail

size=${1:-full}
case "$size" in full | sample) ;; *) echo "usage: $0 [full|sample]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bin=${BIN:-$build/bin}
reps=${REPS:-3}
jobs=${JOBS:-2}
factor=0.7187758
work=$(mktemp -d "${TMPDIR:-/tmp}/report-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/common.sh"
[ -n "${BIN:-}" ] || build_targets arraytool generate_sample wellfluxv12 wellfluxv11 flumerv3 runyears

# Median wall time of a command in nanoseconds (n times); its output is dropped.
timed() {
  local n=$1 t=() i t0
  shift
  for ((i = 0; i < n; i++)); do
    t0=$(now)
    "$@" > /dev/null 2>&1 || { echo "report_bench: '$*' failed" >&2; exit 1; }
    t+=($(($(now) - t0)))
  done
  median "${t[@]}"
}
# Median wall times of a page by the old and the new arraytool, timed in turn
# n times each, into the variables named: pages N OLD_VAR NEW_VAR ARGS...
pages() {
  local n=$1 to_old=$2 to_new=$3 a=() b=() i t0
  shift 3
  for ((i = 0; i < n; i++)); do
    t0=$(now)
    "$old/arraytool" "$@" > /dev/null 2>&1 || { echo "report_bench: the old arraytool $* failed" >&2; exit 1; }
    a+=($(($(now) - t0)))
    t0=$(now)
    "$bin/arraytool" "$@" > /dev/null 2>&1 || { echo "report_bench: arraytool $* failed" >&2; exit 1; }
    b+=($(($(now) - t0)))
  done
  printf -v "$to_old" '%s' "$(median "${a[@]}")"
  printf -v "$to_new" '%s' "$(median "${b[@]}")"
}
secs() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "== $size tree for 2001-2010 in $work" >&2
"$bin/generate_sample" "$work" "$size" --years 2001-2010 > /dev/null || exit 1
for w in a b; do cp -r "$work/work" "$work/$w"; done
run_a() { (cd "$work/a" && "$bin/wellfluxv12" 2010 "$factor" > console.log 2>&1); }
t_run=$(timed "$reps" run_a)
(cd "$work/b" && "$bin/wellfluxv11" 2010 "$factor" > console.log 2>&1) || exit 1

old=${OLD:-}
if [ -n "$old" ]; then
  pages "$reps" o_page t_page report "$work/a" --out "$work/pages/year.html"
  pages "$reps" o_against t_against report "$work/a" --against "$work/b" --out "$work/pages/against.html"
else
  t_page=$(timed "$reps" "$bin/arraytool" report "$work/a" --out "$work/pages/year.html")
  t_against=$(timed "$reps" "$bin/arraytool" report "$work/a" --against "$work/b" --out "$work/pages/against.html")
fi

echo "== runyears 2001-2010 (wellfluxv12 and flumerv3, -j$jobs)" >&2
t_years=$(timed 1 "$bin/runyears" --years 2001-2010 --gw wellfluxv12 --sw --factor "$factor" --jobs "$jobs" --tree "$work")
if [ -n "$old" ]; then
  pages "$reps" o_period t_period report --period "$work" --out "$work/pages/period.html"
else
  t_period=$(timed "$reps" "$bin/arraytool" report --period "$work" --out "$work/pages/period.html")
fi
kb() { awk -v b="$(wc -c < "$1")" 'BEGIN { printf "%.0f", b / 1024 }'; }

printf '\n%s tree, median of %s\n\n' "$size" "$reps"
printf '%-52s %9s %8s %9s\n' "" "seconds" "ratio" "page KB"
printf '%-52s %9s %8s\n' "wellfluxv12 2010 (the program's run)" "$(secs "$t_run")" "1.0"
printf '%-52s %9s %8s %9s\n' "report of the run" "$(secs "$t_page")" "$(ratio "$t_page" "$t_run")" "$(kb "$work/pages/year.html")"
printf '%-52s %9s %8s %9s\n' "report --against an edition-11 run" "$(secs "$t_against")" "$(ratio "$t_against" "$t_run")" \
  "$(kb "$work/pages/against.html")"
printf '%-52s %9s %8s\n' "runyears, ten years of wellfluxv12 and flumerv3" "$(secs "$t_years")" "$(ratio "$t_years" "$t_run")"
printf '%-52s %9s %8s %9s\n' "report --period, ten years (and 20 year pages)" "$(secs "$t_period")" \
  "$(ratio "$t_period" "$t_run")" "$(kb "$work/pages/period.html")"
if [ -n "$old" ]; then
  printf '\nthe old arraytool (%s), timed in turn with this one\n\n' "$old"
  printf '%-52s %9s %8s\n' "" "seconds" "ratio"
  printf '%-52s %9s %8s\n' "report of the run" "$(secs "$o_page")" "$(ratio "$o_page" "$t_run")"
  printf '%-52s %9s %8s\n' "report --against an edition-11 run" "$(secs "$o_against")" "$(ratio "$o_against" "$t_run")"
  printf '%-52s %9s %8s\n' "report --period, ten years (and 20 year pages)" "$(secs "$o_period")" \
    "$(ratio "$o_period" "$t_run")"
fi
