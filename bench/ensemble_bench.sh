#!/usr/bin/env bash
# An ensemble against the single period: a generated sample tree of ten years
# (2001 to 2010), wellfluxv12 and flumerv3 for every year, run
#
#   period      runyears on the base tree alone, from scratch
#   ninja       runyears --ensemble of REALIZATIONS realizations (default 20),
#               each with its own factor, through ninja on this machine
#   slurm       the same ensemble through a one-node Slurm cluster started for
#               the benchmark (tests/support/slurm-cluster); skipped when Slurm
#               is not installed
#
# Each from fresh working folders, timed once (REPS to change). The table
# gives wall seconds, the ratio to the period, and the ratio per realization
# (1.00: a realization costs what the period costs alone). Wall time on a
# shared machine varies: read the ratios, not the seconds.
#
#   bench/ensemble_bench.sh
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bin=$build/bin
reps=${REPS:-1}
count=${REALIZATIONS:-20}
years=2001-2010

. "$root/bench/common.sh"

build_targets runyears generate_sample wellfluxv12 flumerv3
command -v ninja > /dev/null || { echo "ensemble_bench: ninja is not installed (scripts/install-deps)" >&2; exit 1; }

tree=$(mktemp -d "${TMPDIR:-/tmp}/ensemble_bench.XXXXXX")
cluster=""
stop_cluster() {
  [ -n "$cluster" ] || return 0
  local pids=()
  for f in d.pid ctld.pid munge/munged.pid; do
    [ -f "$cluster/$f" ] && pids+=("$(cat "$cluster/$f")")
  done
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2> /dev/null
  for p in "${pids[@]}"; do
    while kill -0 "$p" 2> /dev/null; do sleep 0.1; done
  done
}
trap 'stop_cluster; rm -rf "$tree" ${cluster:+"$cluster"}' EXIT
echo "== generating the sample tree for $years in $tree" >&2
"$bin/generate_sample" "$tree" sample --years "$years" >&2 || exit 1
mkdir -p "$tree/ens"
{
  echo "realization,factor"
  for ((i = 1; i <= count; i++)); do printf 'r%02d,0.%d\n' "$i" $((6000000 + i * 100000)); done
} > "$tree/ens/table.csv"

runyears() { "$bin/runyears" --years "$years" --gw wellfluxv12 --sw --tree "$tree" "$@" > /dev/null; }
fresh() { rm -rf "$tree/work-wellfluxv12" "$tree/work-flumerv3" "$tree/runyears" "$tree/realizations" "$tree/ensemble"; }

variants=(period ninja)
if command -v sbatch > /dev/null && [ -x /usr/sbin/slurmctld ] && [ -x /usr/sbin/munged ]; then
  cluster=$(mktemp -d "${TMPDIR:-/tmp}/ensemble_bench_cluster.XXXXXX")
  PATH=$PATH:/usr/sbin "$root/tests/support/slurm-cluster" "$cluster" || exit 1
  export SLURM_CONF=$cluster/slurm.conf
  for ((i = 0; i < 100; i++)); do sinfo --noheader --format=%t 2> /dev/null | grep -q idle && break; sleep 0.1; done
  variants+=(slurm)
else
  echo "ensemble_bench: Slurm is not installed; the slurm variant is skipped" >&2
fi

cat "$tree"/data/ks/*/* "$tree"/data/ks/40coords.dat "$tree"/static/* "$tree"/data0/* > /dev/null

declare -A secs
for variant in "${variants[@]}"; do
  runs=()
  for ((r = 0; r < reps; r++)); do
    fresh
    case $variant in
      period) runs+=("$(timed runyears --factor 0.7187758)") ;;
      ninja) runs+=("$(timed runyears --ensemble "$tree/ens/table.csv" --engine ninja)") ;;
      slurm) runs+=("$(timed runyears --ensemble "$tree/ens/table.csv" --engine slurm)") ;;
    esac
  done
  secs[$variant]=$(median "${runs[@]}")
  echo "   $variant: ${runs[*]}" >&2
done

echo "# $count realizations of 10 sample years, wellfluxv12 and flumerv3; median of $reps; $(nproc) processors"
printf '%-8s %10s %10s %16s\n' variant wall_s ratio per_realization
for variant in "${variants[@]}"; do
  n=1
  [ "$variant" = period ] || n=$count
  awk -v v="$variant" -v s="${secs[$variant]}" -v p="${secs[period]}" -v n="$n" \
    'BEGIN { printf "%-8s %10.2f %10.2f %16.2f\n", v, s, s / p, s / p / n }'
done
