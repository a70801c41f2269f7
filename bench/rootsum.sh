#!/usr/bin/env bash
# rootsum side by side on one generated file, medians of alternating runs:
# cat to /dev/null, wc -w, the reading floor (pread_floor: only the preads
# of rootsum's threads, on 1 and 8 threads), the reference pow-based search
# read with scanf (the model), and rootsum on 1, 2, 4 and 8 threads from the
# file (and on one thread held to each scanner layer the processor has),
# and on one thread from a pipe; CPU (user + system), wall time and peak
# memory, with ratios to the one-thread run, and then rootsum's ratios to
# the floors: one thread's CPU to the one-thread floor's, eight threads'
# wall time to the eight-thread floor's. The floors and rootsum on 1 and 8
# threads run again on a copy of the file written in 4 MiB writes ("copy"
# rows): the page cache then holds it in larger pieces, which the kernel
# reads out for a fraction of the cost of the 4 KiB pieces that the
# generator's small writes leave, so the floor, and every ratio to it,
# differs between the two files by several times. --threads adds the floor
# and rootsum on each of those numbers of threads.
#
#   bench/rootsum.sh [--build DIR] [--runs R] [--no-model] [--against DIR] [--threads "T ..."] [COUNT]
#
# Without --build it builds the release preset first. Default: 10^7 values,
# 5 runs. --against adds the rootsum of another build (say an older
# checkout's build/release) as "before", checking that it agrees.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/measure.sh"

build="" runs=5 count=10000000 model_too=1 against="" threads=""
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-model) model_too=0; shift ;;
    --against) against=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --help) usage "$0"; exit 0 ;;
    -*) unknown_option "$0" "$1" ;;
    *) count=$1; shift ;;
  esac
done
[[ $threads =~ ^[0-9\ ]*$ ]] || { echo "rootsum.sh: --threads takes numbers: '$threads'" >&2; exit 2; }
if [[ -z $build ]]; then
  build_release "$here/.." rootsum rootsum_model_run pread_floor
  build="$here/../build/release"
fi
prog="$build/bin/rootsum" model="$build/bin/rootsum_model_run" floor="$build/bin/pread_floor"
need_programs "$prog" "$floor" ${against:+"$against/bin/rootsum"}
((model_too)) && need_programs "$model"
input=$(mktemp) copy=$(mktemp)
trap 'rm -f "$input" "$copy"' EXIT
"$here/rootsum_input.sh" "$count" >"$input"
dd if="$input" of="$copy" bs=4M status=none
echo "input: $count values, $(wc -c <"$input") bytes (and a copy written in 4 MiB writes)"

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

# A row is "name:command"; the command reads the generated file, or its
# copy where the name ends in ", copy".
rows=("cat:cat" "wc -w:env LC_ALL=C wc -w")
for t in $(printf '%s\n' 1 8 $threads | sort -nu); do rows+=("floor -j $t:$floor $t"); done
[[ -n $against ]] && rows+=("before -j 1:$against/bin/rootsum -j 1")
rows+=("rootsum -j 1:$prog -j 1")
for layer in avx512 avx2 sse2; do
  if NUMTOOLS_ISA=$layer "$prog" <<<0 >/dev/null 2>&1; then
    rows+=("-j 1, $layer:env NUMTOOLS_ISA=$layer $prog -j 1")
  fi
done
for t in $(printf '%s\n' 2 4 8 $threads | sort -nu); do
  ((t > 1)) && rows+=("rootsum -j $t:$prog -j $t")
done
rows+=("pipe, 1 thread:sh -c 'cat | \"\$0\"' $prog")
((model_too)) && rows+=("model:$model")
rows+=("floor -j 1, copy:$floor 1" "floor -j 8, copy:$floor 8" "rootsum -j 1, copy:$prog -j 1"
       "rootsum -j 8, copy:$prog -j 8")
# Alternating: each round runs every row once, so that a slow spell of the
# machine falls on all of them alike.
samples=$(mktemp -d)
trap 'rm -f "$input" "$copy"; rm -rf "$samples"' EXIT
for ((i = 0; i < runs; i++)); do
  for r in "${!rows[@]}"; do
    cmd=${rows[$r]#*:} file=input
    [[ ${rows[$r]%%:*} == *", copy" ]] && file=copy
    timed "$samples/$r" "$cmd <\"\$$file\""
  done
done
row_of() { for r in "${!rows[@]}"; do [[ ${rows[$r]%%:*} == "$1" ]] && echo "$r"; done; return 0; }
base=$(row_of "rootsum -j 1")
read -r base_cpu base_wall _ < <(medians "$samples/$base")
printf '%-20s %8s %8s %10s %8s %8s\n' what cpu_s wall_s peak_KiB cpu_x wall_x
for r in "${!rows[@]}"; do
  read -r cpu wall mem < <(medians "$samples/$r")
  printf '%-20s %8s %8s %10s %8s %8s\n' "${rows[$r]%%:*}" "$cpu" "$wall" "$mem" "$(ratio "$cpu" "$base_cpu")" "$(ratio "$wall" "$base_wall")"
done
echo "medians of $runs alternating runs; cpu_x and wall_x: to rootsum -j 1"
# floor_ratios SUFFIX: rootsum's ratios to the floors on the file the rows
# named with SUFFIX read.
floor_ratios() {
  local floor1_cpu floor8_wall cpu1 wall8 _
  read -r floor1_cpu _ < <(medians "$samples/$(row_of "floor -j 1$1")")
  read -r _ floor8_wall _ < <(medians "$samples/$(row_of "floor -j 8$1")")
  read -r cpu1 _ < <(medians "$samples/$(row_of "rootsum -j 1$1")")
  read -r _ wall8 _ < <(medians "$samples/$(row_of "rootsum -j 8$1")")
  echo "rootsum -j 1$1 CPU / floor -j 1$1 CPU: $(ratio "$cpu1" "$floor1_cpu")"
  echo "rootsum -j 8$1 wall / floor -j 8$1 wall: $(ratio "$wall8" "$floor8_wall")"
}
floor_ratios ""
floor_ratios ", copy"
