#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, up to JOBS of them at once.
#   run.sh SOURCE_DIR BUILD_DIR SECONDS JOBS [TARGET...]
# With no targets named, runs every one in BUILD_DIR/fuzz-targets.txt, in
# order. The first target that finds a crash, leak, hang or undefined
# behaviour stops the run: the targets still running are stopped, no more
# are started, its log's end is printed and the reproducer stays in
# BUILD_DIR/crashes.
set -u

src=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
seconds=$3
jobs=$4
shift 4
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -v '^$' "$out/fuzz-targets.txt")
fi
case "$jobs" in '' | *[!0-9]* | 0) echo "FUZZ_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;; esac

mkdir -p "$out/crashes"
declare -A running=()  # pid -> target

start() {
  local t=$1 dict=
  mkdir -p "$out/corpus/$t" "$out/seeds/$t"
  [ -f "$src/fuzz/$t.dict" ] && dict="-dict=$src/fuzz/$t.dict"
  echo "== fuzz_$t for $seconds s"
  # Each target works in a folder of its own, so every path it gets is absolute.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/bin/fuzz_$t" $dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t-" \
    "$out/corpus/$t" "$out/seeds/$t" > "$out/fuzz-$t.log" 2>&1 &
  running[$!]=$t
}

# Waits for one target to end; prints its figures, or stops everything when it failed.
reap() {
  local pid status t
  wait -n -p pid "${!running[@]}"
  status=$?
  t=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -ne 0 ]; then
    for other in "${!running[@]}"; do kill "$other" 2> /dev/null; done
    for other in "${!running[@]}"; do wait "$other" 2> /dev/null; done
    tail -60 "$out/fuzz-$t.log"
    echo "fuzz_$t failed: the reproducer is in $out/crashes/"
    exit 1
  fi
  echo "== fuzz_$t clean"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$out/fuzz-$t.log" || true
}

for t in "${targets[@]}"; do
  if [ ! -x "$out/bin/fuzz_$t" ]; then echo "no target fuzz_$t in $out/bin" >&2; exit 2; fi
done
for t in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do reap; done
  start "$t"
done
while [ ${#running[@]} -gt 0 ]; do reap; done
