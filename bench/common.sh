# What the benchmark scripts share; sourced by them, after they set root and
# build (and jobs, default 2).

# The wall clock in nanoseconds.
now() { date +%s%N; }

# The median of the numbers given (the upper one of an even count).
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Configures a Release build in $build and builds the targets named, quietly;
# a failure ends the script.
build_targets() {
  echo "== building into $build" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null || exit 1
  cmake --build "$build" -j"${jobs:-2}" --target "$@" > /dev/null || exit 1
}

# Seconds of one timed command, three decimals; a failure ends the script.
timed() {
  local t0 t1
  t0=$(now)
  "$@" || { echo "$(basename "$0"): '$*' failed" >&2; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}
