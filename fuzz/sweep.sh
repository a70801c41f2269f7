#!/usr/bin/env bash
# An adversarial sweep of the built programs, meant for a build with the
# sanitizers (which end a run with a report on any undefined behaviour):
#  - kthsmooth on random deep queries, N in [2^62, 2^63) and K anywhere in
#    1..count, each with a listing of two ranks from K, whose first value
#    must be the query's answer;
#  - rootsum on 2, 8 and 15 threads over files made to meet its edges (bad
#    tokens and the count-th value at chunk boundaries, too few values,
#    sparse files up to 2^63 - 1 bytes), each against one thread: the same
#    output, message, status and file offset.
# Any message on standard error, a status other than expected, or a
# disagreement fails the sweep.
#
#   fuzz/sweep.sh [--build DIR] [--queries Q] [--seed S] [--jobs J]
#
# Without --build it builds the sanitize preset first. Default: 2000
# queries, seed 1, as many jobs as CPUs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../bench/measure.sh"  # usage, unknown_option
build="" queries=2000 seed=1 jobs=$(nproc)
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --queries) queries=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --help) usage "$0"; exit 0 ;;
    *) unknown_option "$0" "$1" ;;
  esac
done
if [[ -z $build ]]; then
  cmake --preset sanitize -S "$here/.." >/dev/null
  cmake --build "$here/../build/sanitize" --target kthsmooth rootsum >/dev/null
  build="$here/../build/sanitize"
fi
export KTHSMOOTH="$build/bin/kthsmooth" ROOTSUM="$build/bin/rootsum"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One query: the answer, then the listing from its rank; prints a line only
# when something is wrong.
query() {
  local n=$1 k=$2 answer listing
  answer=$("$KTHSMOOTH" "$n" "$k" 2>&1) || { echo "kthsmooth $n $k: $answer"; return; }
  listing=$("$KTHSMOOTH" --list "$n" "$k" $((k + 1)) 2>&1) || { echo "kthsmooth --list $n $k: $listing"; return; }
  [[ ${listing%%$'\n'*} == "$answer" ]] || echo "kthsmooth $n $k: $answer, but the listing starts ${listing%%$'\n'*}"
}
export -f query

echo "== kthsmooth: $queries deep queries and listings (seed $seed, $jobs jobs)"
# K up to the count of 2^62, which every larger N has too.
/usr/bin/python3 - "$queries" "$seed" "$("$KTHSMOOTH" --count 4611686018427387904)" >"$scratch/queries" <<'EOF'
import random, sys
count, seed, most = (int(a) for a in sys.argv[1:])
rng = random.Random(seed)
for _ in range(count):
    print(rng.randrange(2**62, 2**63), rng.randrange(1, most + 1))
EOF
xargs -P "$jobs" -n 2 bash -c 'query "$0" "$1"' <"$scratch/queries" >"$scratch/kthsmooth.log"
failures=$(wc -l <"$scratch/kthsmooth.log")
head -n 5 "$scratch/kthsmooth.log"
echo "queries: $queries, listings: $queries, failures: $failures"

# rootsum on FILE with THREADS against one thread: what each prints, its
# status, and what is left after it on the same descriptor.
compare() {
  local file=$1 threads=$2 one many
  one=$({ "$ROOTSUM" -j 1; echo "status $?"; head -c 64 | od -An -c; } <"$file" 2>&1)
  many=$({ "$ROOTSUM" -j "$threads"; echo "status $?"; head -c 64 | od -An -c; } <"$file" 2>&1)
  [[ $one == "$many" ]] || printf '%s on %s threads:\n%s\nagainst one thread:\n%s\n' "$file" "$threads" "$many" "$one"
}

echo "== rootsum: adversarial files on 2, 8 and 15 threads"
files=()
# make_file NAME COMMAND...: the file NAME holds what COMMAND writes.
make_file() { local name=$1; shift; "$@" >"$scratch/$name"; files+=("$scratch/$name"); }
values() { /usr/bin/python3 -c "
import sys
n, width = int(sys.argv[1]), int(sys.argv[2])
sys.stdout.write('\n'.join(str(10**(width - 1) + i % 9000) for i in range(n)) + '\n')" "$@"; }
# 9 MB of values, 8 bytes a line: chunks of 512 KiB and 4 MiB meet them at
# every offset in a line.
values 1179648 7 >"$scratch/plain"
for edge in $((512 << 10)) $((4 << 20)) $((8 << 20)); do
  for d in -9 -1 0 1 9; do
    at=$((edge + d))
    make_file "bad_$at" eval 'echo 1179648; head -c "$at" "$scratch/plain"; echo -n "x "; tail -c +"$((at + 1))" "$scratch/plain"'
    # the count-th value ends where the bad token would have been
    make_file "count_$at" eval 'head -c "$at" "$scratch/plain" | wc -w; head -c "$at" "$scratch/plain"; echo " x"; tail -c +"$((at + 1))" "$scratch/plain"'
  done
done
make_file too_few eval 'echo 1179649; cat "$scratch/plain"'
make_file long_tail eval 'echo 1179648; cat "$scratch/plain"; head -c 70000 /dev/zero'
make_file long_token eval 'echo 1179649; cat "$scratch/plain"; head -c 70000 /dev/zero'
printf '1 4\n' >"$scratch/sparse" && truncate -s $(((16 << 40) - 4096)) "$scratch/sparse" && files+=("$scratch/sparse")
shm=""
if [[ -d /dev/shm ]] && shm=$(mktemp -p /dev/shm); then
  printf '1 4\n' >"$shm" && truncate -s 9223372036854775807 "$shm" && files+=("$shm")
fi
: >"$scratch/rootsum.log"
runs=0
for file in "${files[@]}"; do
  for threads in 2 8 15; do
    compare "$file" "$threads" >>"$scratch/rootsum.log"
    runs=$((runs + 1))
  done
done
[[ -z $shm ]] || rm -f "$shm"
rfailures=$(grep -c 'threads:$' "$scratch/rootsum.log" || true)
head -n 20 "$scratch/rootsum.log"
echo "files: ${#files[@]}, runs against one thread: $runs, failures: $rfailures"
((failures == 0 && rfailures == 0))
