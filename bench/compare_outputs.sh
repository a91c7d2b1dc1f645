#!/usr/bin/env bash
# Runs every program of two builds on the same generated tree and compares
# what they leave byte for byte: every output file, standard output, standard
# error and the exit status.
#
#   bench/compare_outputs.sh BIN_A BIN_B [full|sample]     (default full)
#
# BIN_A and BIN_B are folders holding wellfluxv12, wellfluxv11, wellfluxv10,
# flumerv3, rgen and (in BIN_A) generate_sample. Each program runs in a fresh
# copy of the tree's working folder (for rgen, a fresh output folder). Prints
# one line per program; exit status 0 when everything agrees, 1 otherwise,
# 2 on a usage or setup error.
set -uo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BIN_A BIN_B [full|sample]" >&2
  exit 2
fi
bin_a=$(cd "$1" && pwd) || exit 2
bin_b=$(cd "$2" && pwd) || exit 2
size=${3:-full}
case "$size" in full | sample) ;; *) echo "usage: $0 BIN_A BIN_B [full|sample]" >&2; exit 2 ;; esac
year=2010

scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
"$bin_a/generate_sample" "$tree" "$size" > /dev/null || { echo "cannot generate the $size tree" >&2; exit 2; }

# run SIDE BIN PROGRAM: a fresh copy of the tree for one run; leaves the
# tree, console and status under $scratch/SIDE-PROGRAM.
run() {
  local side=$1 bin=$2 p=$3 dest=$scratch/$1-$3
  mkdir -p "$dest"
  cp -r "$tree" "$dest/tree"
  local wd args
  case "$p" in
    rgen) wd=$dest/tree/rgen; rm -rf "$wd/out"; mkdir -p "$wd/out"; args=(rgen.par) ;;
    flumerv3) wd=$dest/tree/work; args=("$year") ;;
    *) wd=$dest/tree/work; args=("$year" 0.7187758) ;;
  esac
  (cd "$wd" && "$bin/$p" "${args[@]}") > "$dest/stdout" 2> "$dest/stderr"
  echo $? > "$dest/status"
}

failed=0
for p in wellfluxv12 wellfluxv11 wellfluxv10 flumerv3 rgen; do
  for side in a b; do
    bin=$bin_a
    [ "$side" = b ] && bin=$bin_b
    if [ ! -x "$bin/$p" ]; then
      echo "$p: missing in $bin" >&2
      exit 2
    fi
    run "$side" "$bin" "$p"
  done
  a=$scratch/a-$p b=$scratch/b-$p
  nfiles=$(find "$a/tree" -type f | wc -l)
  if diff -r -q "$a" "$b" > "$scratch/diff-$p"; then
    printf '%-12s same   (%d files, status %s)\n' "$p" "$nfiles" "$(cat "$a/status")"
  else
    printf '%-12s DIFFER\n' "$p"
    sed 's/^/    /' "$scratch/diff-$p" | head -20
    failed=1
  fi
  rm -rf "$a" "$b"
done
exit "$failed"
