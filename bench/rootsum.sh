#!/usr/bin/env bash
# rootsum side by side on one generated file, medians of alternating runs:
# cat to /dev/null, wc -w, the reading floor (pread_floor: only the preads
# of rootsum's threads, on 1 and 8 threads), the reference pow-based search
# read with scanf (the model), and rootsum on 1, 2, 4 and 8 threads from the
# file (and on one thread held to each scanner layer the processor has),
# and on one thread from a pipe; CPU (user + system), wall time and peak
# memory, with ratios to the one-thread run, and then rootsum's ratios to
# the floors: one thread's CPU to the one-thread floor's, eight threads'
# wall time to the eight-thread floor's.
#
#   bench/rootsum.sh [--build DIR] [--runs R] [--no-model] [--against DIR] [COUNT]
#
# Without --build it builds the release preset first. Default: 10^7 values,
# 5 runs. --against adds the rootsum of another build (say an older
# checkout's build/release) as "before", checking that it agrees.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/measure.sh"

build="" runs=5 count=10000000 model_too=1 against=""
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-model) model_too=0; shift ;;
    --against) against=$2; shift 2 ;;
    --help) usage "$0"; exit 0 ;;
    -*) unknown_option "$0" "$1" ;;
    *) count=$1; shift ;;
  esac
done
if [[ -z $build ]]; then
  build_release "$here/.." rootsum rootsum_model_run pread_floor
  build="$here/../build/release"
fi
prog="$build/bin/rootsum" model="$build/bin/rootsum_model_run" floor="$build/bin/pread_floor"
need_programs "$prog" "$floor" ${against:+"$against/bin/rootsum"}
((model_too)) && need_programs "$model"
input=$(mktemp)
trap 'rm -f "$input"' EXIT
"$here/rootsum_input.sh" "$count" >"$input"
echo "input: $count values, $(wc -c <"$input") bytes"

both() { "$@" <"$input" 2>/dev/null; "$@" <"$input" 2>&1 >/dev/null; }  # stdout, then stderr
expected=$(both "$prog" -j 1)
for j in 2 8; do
  [[ $(both "$prog" -j "$j") == "$expected" ]] || { echo "rootsum -j $j disagrees with -j 1" >&2; exit 1; }
done
if ((model_too)) && [[ $(both "$model") != "$expected" ]]; then
  echo "rootsum and the model disagree" >&2
  exit 1
fi
if [[ -n $against ]] && [[ $(both "$against/bin/rootsum") != "$expected" ]]; then
  echo "rootsum and the one in $against disagree" >&2
  exit 1
fi

rows=("cat:cat" "wc -w:env LC_ALL=C wc -w" "floor -j 1:$floor 1" "floor -j 8:$floor 8")
[[ -n $against ]] && rows+=("before -j 1:$against/bin/rootsum -j 1")
rows+=("rootsum -j 1:$prog -j 1")
for layer in avx512 avx2 sse2; do
  if NUMTOOLS_SCAN=$layer "$prog" <<<0 >/dev/null 2>&1; then
    rows+=("-j 1, $layer:env NUMTOOLS_SCAN=$layer $prog -j 1")
  fi
done
rows+=("rootsum -j 2:$prog -j 2" "rootsum -j 4:$prog -j 4" "rootsum -j 8:$prog -j 8"
       "pipe, 1 thread:sh -c 'cat | \"\$0\"' $prog")
((model_too)) && rows+=("model:$model")
# Alternating: each round runs every row once, so that a slow spell of the
# machine falls on all of them alike.
samples=$(mktemp -d)
trap 'rm -f "$input"; rm -rf "$samples"' EXIT
for ((i = 0; i < runs; i++)); do
  for r in "${!rows[@]}"; do
    cmd=${rows[$r]#*:}
    timed "$samples/$r" "$cmd <\"\$input\""
  done
done
row_of() { for r in "${!rows[@]}"; do [[ ${rows[$r]%%:*} == "$1" ]] && echo "$r"; done; return 0; }
base=$(row_of "rootsum -j 1")
read -r base_cpu base_wall _ < <(medians "$samples/$base")
printf '%-16s %8s %8s %10s %8s %8s\n' what cpu_s wall_s peak_KiB cpu_x wall_x
for r in "${!rows[@]}"; do
  read -r cpu wall mem < <(medians "$samples/$r")
  printf '%-16s %8s %8s %10s %8s %8s\n' "${rows[$r]%%:*}" "$cpu" "$wall" "$mem" "$(ratio "$cpu" "$base_cpu")" "$(ratio "$wall" "$base_wall")"
done
echo "medians of $runs alternating runs; cpu_x and wall_x: to rootsum -j 1"
read -r floor1_cpu _ < <(medians "$samples/$(row_of "floor -j 1")")
read -r _ floor8_wall _ < <(medians "$samples/$(row_of "floor -j 8")")
read -r _ wall8 _ < <(medians "$samples/$(row_of "rootsum -j 8")")
echo "rootsum -j 1 CPU / floor -j 1 CPU: $(ratio "$base_cpu" "$floor1_cpu")"
echo "rootsum -j 8 wall / floor -j 8 wall: $(ratio "$wall8" "$floor8_wall")"
