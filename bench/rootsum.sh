#!/usr/bin/env bash
# rootsum side by side on one generated file, medians of alternating runs:
# cat to /dev/null (the floor), wc -w, the reference pow-based search read
# with scanf (the model), and rootsum on 1, 2, 4 and 8 threads from the
# file (and on one thread held to the baseline SSE2 scanner), and on one
# thread from a pipe; CPU (user + system), wall time and peak memory, with
# ratios to the one-thread run.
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
  build_release "$here/.." rootsum rootsum_model_run
  build="$here/../build/release"
fi
prog="$build/bin/rootsum" model="$build/bin/rootsum_model_run"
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

rows=("cat:cat" "wc -w:env LC_ALL=C wc -w")
[[ -n $against ]] && rows+=("before:$against/bin/rootsum")
rows+=("rootsum -j 1:$prog -j 1" "-j 1, SSE2 only:env NUMTOOLS_SCAN=sse2 $prog -j 1" "rootsum -j 2:$prog -j 2" "rootsum -j 4:$prog -j 4" "rootsum -j 8:$prog -j 8"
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
base=0
for r in "${!rows[@]}"; do [[ ${rows[$r]%%:*} == "rootsum -j 1" ]] && base=$r; done
read -r base_cpu base_wall _ < <(medians "$samples/$base")
printf '%-16s %8s %8s %10s %8s %8s\n' what cpu_s wall_s peak_KiB cpu_x wall_x
for r in "${!rows[@]}"; do
  read -r cpu wall mem < <(medians "$samples/$r")
  printf '%-16s %8s %8s %10s %8s %8s\n' "${rows[$r]%%:*}" "$cpu" "$wall" "$mem" "$(ratio "$cpu" "$base_cpu")" "$(ratio "$wall" "$base_wall")"
done
echo "medians of $runs alternating runs; cpu_x and wall_x: to rootsum -j 1"
