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
