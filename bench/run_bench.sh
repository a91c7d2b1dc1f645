#!/usr/bin/env bash
# Whole-run benchmark: each program on a generated tree, its wall time next to
# the I/O floor of the same work.
#
#   bench/run_bench.sh [full|sample]        (default full)
#   BIN=DIR bench/run_bench.sh full          the programs of another build, as they are
#
# For each program, in one pass: a fresh working folder is laid, the program
# is run once and timed; then the floor is timed: reading every input byte the
# program reads (the authorized-acres file twice, as the program does) with
# cat into /dev/null, and writing every byte it produced as plain copies of its
# output files into a scratch folder.  Both the run and the copies write into
# the page cache and neither waits for the disk; the inputs are read once
# beforehand so that both also read from a warm cache.  Each is timed REPS
# times (default 5, each run into a fresh output folder) and the median is
# taken, since a single run on a shared machine varies by a fifth or more.
# The table gives wall time, floor and their ratio.
#
# A second floor does the same reading and copying on both cores: the input
# bytes and the output bytes are each cut into two halves of equal size (in
# file order, one file split between the halves where the cut falls inside
# it), and two processes read and copy one half each, side by side: each
# half is one process (bench/floor_half), as the one-core floor is one cat
# and one cp; a process per file would time little but process start-ups.  The
# programs use a second core too, so this floor is what they could reach;
# the table gives it and the ratio to it beside today's.  Not part of the test
# command.
set -uo pipefail

size=${1:-full}
case "$size" in full | sample) ;; *) echo "usage: $0 [full|sample]" >&2; exit 2 ;; esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bin=${BIN:-$build/bin}
tree=$root/$size
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
reps=${REPS:-5}
year=2010

. "$root/bench/common.sh"

if [ -z "${BIN:-}" ]; then
  echo "== building into $build" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null || exit 1
  targets=$(cmake --build "$build" --target help 2>/dev/null)
  want=(generate_sample floor_half)
  for p in wellfluxv12 wellfluxv11 wellfluxv10 flumerv3 rgen; do
    grep -qw -- "$p" <<< "$targets" && want+=("$p")
  done
  cmake --build "$build" -j"$jobs" --target "${want[@]}" > /dev/null || exit 1
fi

# the two-core floor's helper comes from this worktree's build, also for BIN=DIR
floor_half=$build/bin/floor_half
[ -x "$floor_half" ] || build_targets floor_half

echo "== generating the $size tree in $tree" >&2
"$bin/generate_sample" "$tree" "$size" >&2 || exit 1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/run_bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

gw=(static/02.ibound data0/cty.flg data/ks/gw/monthlyfactorsbycounty.txt data/ks/gw/almenapdivs.txt
    data/ks/gw/authacres$year.txt data/ks/gw/authacres$year.txt data/ks/gw/wellflux$year.txt
    data/ks/40coords.dat data/ks/gw/${year}mi.txt)
sw=(data/ks/sw/flumer.par static/02.ibound data0/cty.flg data/ks/gw/monthlyfactorsbycounty.txt
    data/ks/sw/authacres$year.txt data/ks/sw/authacres$year.txt data/ks/40coords.dat data/ks/sw/flumer$year.txt)

bytes_of() { (cd "$tree" && cat "$@" | wc -c); }

# half H FILE...: the files' bytes, in order, cut into two halves of equal
# size; prints the part of each file that falls in half H (0 or 1) as
# "whole NAME" or "part NAME OFFSET LENGTH".
half() {
  local h=$1
  shift
  for f in "$@"; do printf '%s %s\n' "$(stat -c %s -- "$f")" "$f"; done |
    awk -v h="$h" '{ size[NR] = $1; sub(/^[0-9]+ /, ""); name[NR] = $0; total += size[NR] }
      END {
        cut = int(total / 2); at = 0
        for (i = 1; i <= NR; ++i) {
          b = at; e = at + size[i]; at = e
          lo = h == 0 ? 0 : cut; hi = h == 0 ? cut : total
          s = b > lo ? b : lo; t = e < hi ? e : hi
          if (size[i] == 0) { if (h == 0) print "whole " name[i]; continue }
          if (t <= s) continue
          if (s == b && t == e) print "whole " name[i]
          else print "part " name[i] " " (s - b) " " (t - s)
        }
      }'
}

printf '%-12s %10s %10s %10s %10s %10s %8s %12s %12s\n' program wall_s floor_s ratio floor2_s ratio2 files \
  in_bytes out_bytes
failed=0
for p in wellfluxv12 wellfluxv11 wellfluxv10 flumerv3 rgen; do
  if [ ! -x "$bin/$p" ]; then
    printf '%-12s %s\n' "$p" "not built yet"
    continue
  fi
  # name the working folder, the inputs and the output folder
  case "$p" in
    rgen)
      wd=$tree/rgen
      outdir=$wd/out
      inputs=(rgen/rgen.par rgen/ibound.txt rgen/returns.txt)
      while IFS= read -r f; do inputs+=("rgen/areas/$f"); done < <(ls "$tree/rgen/areas")
      args=(rgen.par)
      ;;
    flumerv3)
      wd=$tree/bench-sw
      outdir=$wd/ks
      inputs=("${sw[@]}")
      args=("$year")
      ;;
    *)
      wd=$tree/bench-${p#wellflux}
      outdir=$wd/ks
      inputs=("${gw[@]}")
      args=("$year" 0.7187758)
      ;;
  esac
  # a fresh output folder for every run
  lay() {
    if [ "$p" = rgen ]; then
      rm -rf "$outdir" && mkdir -p "$outdir"
    else
      rm -rf "$wd" && cp -r "$tree/work" "$wd"
    fi
  }
  (cd "$tree" && cat "${inputs[@]}" > /dev/null)

  walls=() floors=() floors2=() rc=0
  for ((r = 0; r < reps; r++)); do
    lay
    t0=$(now)
    (cd "$wd" && "$bin/$p" "${args[@]}") > "$scratch/$p.console" 2>&1
    rc=$?
    t1=$(now)
    [ "$rc" -ne 0 ] && break
    walls+=($((t1 - t0)))

    # the floor: read every input byte, write every output byte as plain copies
    mkdir -p "$scratch/copy-$p"
    f0=$(now)
    (cd "$tree" && cat "${inputs[@]}" > /dev/null)
    cp -r --reflink=never "$outdir/." "$scratch/copy-$p/"
    f1=$(now)
    rm -rf "$scratch/copy-$p"
    floors+=($((f1 - f0)))

    # the same on both cores: each half read and copied by a process of its own
    (cd "$tree" && half 0 "${inputs[@]}") > "$scratch/in0"
    (cd "$tree" && half 1 "${inputs[@]}") > "$scratch/in1"
    mapfile -t outs < <(cd "$outdir" && find . -type f | sort | sed 's|^\./||')
    (cd "$outdir" && half 0 "${outs[@]}" > "$scratch/out0" && half 1 "${outs[@]}" > "$scratch/out1" &&
      find . -type d -exec mkdir -p "$scratch/copy-$p/{}" \;)
    f0=$(now)
    "$floor_half" "$tree" "$scratch/in0" "$outdir" "$scratch/out0" "$scratch/copy-$p" &
    h0=$!
    "$floor_half" "$tree" "$scratch/in1" "$outdir" "$scratch/out1" "$scratch/copy-$p" &
    h1=$!
    wait "$h0" || exit 1
    wait "$h1" || exit 1
    f1=$(now)
    if ! cmp -s <(cd "$outdir" && cat "${outs[@]}") <(cd "$scratch/copy-$p" && cat "${outs[@]}"); then
      echo "$p: the two-core copy differs from the outputs" >&2
      exit 1
    fi
    rm -rf "$scratch/copy-$p"
    floors2+=($((f1 - f0)))
  done
  if [ "$rc" -ne 0 ]; then
    printf '%-12s %s\n' "$p" "failed with status $rc"
    tail -5 "$scratch/$p.console" >&2
    failed=1
    continue
  fi
  t0=0 t1=$(median "${walls[@]}")
  f0=0 f1=$(median "${floors[@]}")
  g1=$(median "${floors2[@]}")

  nfiles=$(find "$outdir" -type f | wc -l)
  inb=$(bytes_of "${inputs[@]}")
  outb=$(find "$outdir" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  awk -v p="$p" -v a="$t0" -v b="$t1" -v c="$f0" -v d="$f1" -v g="$g1" -v n="$nfiles" -v i="$inb" -v o="$outb" 'BEGIN {
    w = (b - a) / 1e9; f = (d - c) / 1e9; f2 = g / 1e9
    printf "%-12s %10.3f %10.3f %10.1f %10.3f %10.1f %8d %12d %12d\n", p, w, f, (f > 0 ? w / f : 0), f2,
      (f2 > 0 ? w / f2 : 0), n, i, o }'
done
exit "$failed"
