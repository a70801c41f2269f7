#!/usr/bin/env bash
# Runs the fuzz targets, each for a while, starting from the checked-in seed
# corpus (new inputs go to a scratch corpus, not the checked-in one).
#
#   fuzz/run.sh [--build DIR] [--seconds S] [--jobs J] [TARGET ...]
#
# Without --build it builds the fuzz preset first. Default: 60 s each, all
# five targets: the three programs, scan (rootsum's two scanners compared)
# and expression (integer expressions and batch lines). A crash leaves its input as crash-* in the current folder
# and makes the script fail.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../bench/measure.sh"  # usage, unknown_option
build="" seconds=60 jobs=1 programs=()
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --help) usage "$0"; exit 0 ;;
    -*) unknown_option "$0" "$1" ;;
    *) programs+=("$1"); shift ;;
  esac
done
((${#programs[@]})) || programs=(kthsmooth rootsum powereq scan expression)
if [[ -z $build ]]; then
  cmake --preset fuzz -S "$here/.." >/dev/null
  cmake --build "$here/../build/fuzz" >/dev/null
  build="$here/../build/fuzz"
fi
build=$(cd "$build" && pwd)
for p in "${programs[@]}"; do
  scratch=$(mktemp -d)
  mkdir "$scratch/corpus"
  cp "$here/corpus/$p"/* "$scratch/corpus"/
  echo "== fuzz_$p for ${seconds}s, $jobs job(s)"
  status=0
  (cd "$scratch" && ASAN_OPTIONS=detect_leaks=1 "$build/bin/fuzz_$p" -max_total_time="$seconds" \
    -jobs="$jobs" -workers="$jobs" -max_len=256 -print_final_stats=1 corpus >main.log 2>&1) || status=$?
  # With several jobs each job logs to fuzz-N.log; a log may repeat its final
  # stats, so take the last of each.
  logs=("$scratch"/fuzz-*.log)
  [[ -e ${logs[0]} ]] || logs=("$scratch/main.log")
  for log in "${logs[@]}"; do
    grep -E 'ERROR|SUMMARY|DEADLY' "$log" || true
    grep 'stat::number_of_executed_units' "$log" | tail -n 1
    grep -o 'cov: [0-9]*' "$log" | tail -n 1
  done | awk '/executed_units/ { runs += $2 } /^cov:/ { if ($2 > cov) cov = $2 } /ERROR|SUMMARY|DEADLY/ { print }
              END { printf "executions: %d, edges covered: %d\n", runs, cov }'
  cp "$scratch"/crash-* "$scratch"/timeout-* . 2>/dev/null || true
  rm -rf "$scratch"
  ((status == 0)) || { echo "fuzz_$p failed (status $status)" >&2; exit 1; }
done
