#!/usr/bin/env bash
# kthsmooth against the reference heap walk (every successor pushed at once),
# side by side on the same inputs: median CPU time, peak memory and ratios.
#
#   bench/kthsmooth.sh [--build DIR] [--runs R] [--n N] [K ...]
#   bench/kthsmooth.sh [--build DIR] [--against DIR] --callgrind [K ...]
#   bench/kthsmooth.sh [--build DIR] [--against DIR] --random R [--seed S]
#   bench/kthsmooth.sh [--build DIR] [--against DIR] --edges
#   bench/kthsmooth.sh [--build DIR] [--runs R] [--threads "T ..."] --list [N]
#
# Without --build it builds the release preset first. Default: N = 10^18,
# K = 10^5 10^6 10^7, 5 runs. The model is skipped for K above 10^7
# (it needs more than a gigabyte a ten million).
#
# --callgrind counts instructions with valgrind --tool=callgrind (stable on
# a busy machine, unlike seconds) at the slowest queries found and over a
# sweep of K at N = 2^63 - 1 (with K operands, only those K at 2^63 - 1);
# with --against, beside the kthsmooth of another build (say an older
# checkout's build/release), checking the answers agree.
# --random counts them at R random deep queries, N uniform in [2^62, 2^63)
# and K uniform in 1..count(N), and prints the largest and the mean.
# --edges counts them on both sides of each edge where the query takes the
# deep tables, at N = 2^62, 127^9 and 2^63 - 1: 2^21 from the top and from
# the bottom, and from the bottom the rank whose answer passes 2^16 (and
# 2^18, an earlier edge), and prints the largest and where.
# --list times listing every candidate of N (default 10^18) on 1 and 8
# threads (and on each of --threads) beside seq writing as many lines, to
# /dev/null, and on 1 and 8 threads through a pipe beside a bare pipe of as
# many bytes, checking the listings on 1 and 8 threads agree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/measure.sh"

build="" against="" runs=5 n=1000000000000000000 ks=() mode=model random_queries=0 seed=1 threads=""
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --against) against=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --n) n=$2; shift 2 ;;
    --callgrind) mode=callgrind; shift ;;
    --random) mode=random random_queries=$2; shift 2 ;;
    --edges) mode=edges; shift ;;
    --seed) seed=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --list) mode=list; shift; [[ ${1:-} =~ ^[0-9]+$ ]] && { n=$1; shift; } ;;
    --help) usage "$0"; exit 0 ;;
    -*) unknown_option "$0" "$1" ;;
    *) ks+=("$1"); shift ;;
  esac
done
[[ $threads =~ ^[0-9\ ]*$ ]] || { echo "kthsmooth.sh: --threads takes numbers: '$threads'" >&2; exit 2; }
custom_ks=${#ks[@]}
((custom_ks)) || ks=(100000 1000000 10000000)
if [[ -z $build ]]; then
  build_release "$here/.." kthsmooth kthsmooth_model_run
  build="$here/../build/release"
fi
prog="$build/bin/kthsmooth" model="$build/bin/kthsmooth_model_run"
input=$(mktemp)
trap 'rm -f "$input"' EXIT

# instructions PROGRAM N K: prints "<instructions> <answer>".
instructions() {
  local out
  out=$(printf '%s %s' "$2" "$3" | valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>"$input.err")
  echo "$(sed -n 's/.*refs: *//p' "$input.err" | tr -d ,) $out"
}

old="${against:+$against/bin/kthsmooth}"
need_programs "$prog" ${old:+"$old"}
[[ $mode == model ]] && need_programs "$model"
if [[ $mode == random ]]; then
  RANDOM=$seed
  random62() { echo $(((RANDOM << 47 ^ RANDOM << 32 ^ RANDOM << 17 ^ RANDOM << 2 ^ RANDOM) & ((1 << 62) - 1))); }
  most=0 most_at="" total=0
  for ((i = 0; i < random_queries; i++)); do
    qn=$(((1 << 62) + $(random62)))
    count=$("$prog" --count "$qn")
    qk=$((1 + $(random62) % count))
    read -r ins answer < <(instructions "$prog" "$qn" "$qk")
    if [[ -n $old && $("$old" "$qn" "$qk") != "$answer" ]]; then
      echo "answers differ at N=$qn K=$qk" >&2
      exit 1
    fi
    total=$((total + ins))
    ((ins > most)) && most=$ins most_at="N=$qn K=$qk"
  done
  echo "$random_queries random deep queries: mean $((total / random_queries)) instructions, most $most at $most_at"
  exit 0
fi

if [[ $mode == edges ]]; then
  printf '%-20s %-10s %-22s %16s %s\n' N K edge instructions answer
  most=0 most_at=""
  for qn in 4611686018427387904 8594754748609397887 9223372036854775807; do
    count=$("$prog" --count "$qn")
    # The first rank from the top whose answer is past 2^16.
    past16=$("$prog" --rank "$qn" 65537)
    queries=()
    for side in $(((1 << 21) - 2)) $(((1 << 21) - 1)) $((1 << 21)) $(((1 << 21) + 1)); do
      queries+=("$side:top 2^21" "$((count - side + 1)):bottom 2^21")
    done
    for side in $(((1 << 18) - 1)) $((1 << 18)); do queries+=("$((count - side + 1)):bottom 2^18"); done
    for k in $((past16 - 1)) "$past16" $((past16 + 1)) $((past16 + 2)); do queries+=("$k:bottom, answer 2^16"); done
    for q in "${queries[@]}"; do
      qk=${q%%:*}
      read -r ins answer < <(instructions "$prog" "$qn" "$qk")
      if [[ -n $old && $("$old" "$qn" "$qk") != "$answer" ]]; then
        echo "answers differ at N=$qn K=$qk" >&2
        exit 1
      fi
      printf '%-20s %-10s %-22s %16s %s\n' "$qn" "$qk" "${q#*:}" "$ins" "$answer"
      ((ins > most)) && most=$ins most_at="N=$qn K=$qk"
    done
  done
  echo "most $most at $most_at"
  exit 0
fi

if [[ $mode == callgrind ]]; then
  max=9223372036854775807
  queries="8781670808569397248 251724749
$max 154865618
8582059130514485248 173402026
8673734319414791168 216528228
$max 300000000
9094667554099542016 271880883
6090095609532825779 258203738
$max 1
$max 1000
$max 100000
$max 1000000
$max 3000000
$max 10000000
$max 30000000
$max 100000000
$max 200000000
$max 309731234"
  ((custom_ks)) && queries=$(for k in "${ks[@]}"; do echo "$max $k"; done)
  printf '%-20s %-10s %16s %16s %8s %s
' N K instructions before before_x answer
  while read -r qn qk; do
    read -r ins answer < <(instructions "$prog" "$qn" "$qk")
    if [[ -n $old ]]; then
      read -r oins oanswer < <(instructions "$old" "$qn" "$qk")
      [[ $answer == "$oanswer" ]] || { echo "answers differ at N=$qn K=$qk" >&2; exit 1; }
      printf '%-20s %-10s %16s %16s %8s %s
' "$qn" "$qk" "$ins" "$oins" "$(ratio "$oins" "$ins")" "$answer"
    else
      printf '%-20s %-10s %16s %16s %8s %s
' "$qn" "$qk" "$ins" - - "$answer"
    fi
  done <<<"$queries"
  exit 0
fi

if [[ $mode == list ]]; then
  count=$("$prog" --count "$n")
  bytes=$("$prog" --list -j 1 "$n" | wc -c)
  [[ $("$prog" --list -j 8 "$n" | md5sum) == $("$prog" --list -j 1 "$n" | md5sum) ]] ||
    { echo "the listing on 8 threads differs from that on one" >&2; exit 1; }
  echo "listing the $count candidates of N=$n ($bytes bytes), beside seq $count and a bare pipe of as many bytes"
  rows=()
  for t in $(printf '%s\n' 1 8 $threads | sort -nu); do rows+=("kthsmooth -j $t:$prog --list -j $t $n"); done
  rows+=("seq:seq $count"
        "pipe, -j 1:sh -c '\"\$0\" --list -j 1 $n | cat' $prog" "pipe, -j 8:sh -c '\"\$0\" --list -j 8 $n | cat' $prog"
        "bare pipe:sh -c 'head -c $bytes /dev/zero | cat'")
  samples=$(mktemp -d)
  trap 'rm -f "$input"; rm -rf "$samples"' EXIT
  for ((i = 0; i < runs; i++)); do  # alternating, as in rootsum.sh
    for r in "${!rows[@]}"; do timed "$samples/$r" "${rows[$r]#*:}"; done
  done
  printf '%-16s %8s %8s %10s\n' what cpu_s wall_s peak_KiB
  declare -A cpu wall
  for r in "${!rows[@]}"; do
    read -r c w m < <(medians "$samples/$r")
    name=${rows[$r]%%:*}
    cpu[$name]=$c wall[$name]=$w
    printf '%-16s %8s %8s %10s\n' "$name" "$c" "$w" "$m"
  done
  echo "medians of $runs alternating runs"
  echo "kthsmooth -j 1 / seq, CPU: $(ratio "${cpu[kthsmooth -j 1]}" "${cpu[seq]}")"
  echo "kthsmooth -j 8 / -j 1, wall: $(ratio "${wall[kthsmooth -j 8]}" "${wall[kthsmooth -j 1]}")"
  echo "pipe -j 1 / bare pipe, wall: $(ratio "${wall[pipe, -j 1]}" "${wall[bare pipe]}")"
  echo "pipe -j 8 / bare pipe, wall: $(ratio "${wall[pipe, -j 8]}" "${wall[bare pipe]}")"
  exit 0
fi

printf '%-12s %10s %10s %10s %10s %8s %8s\n' K cpu_s model_s mem_KiB model_KiB cpu_x mem_x
for k in "${ks[@]}"; do
  printf '%s %s' "$n" "$k" >"$input"
  if ((k <= 10000000)) && [[ $("$prog" <"$input") != $("$model" <"$input") ]]; then
    echo "kthsmooth and the model disagree at N=$n K=$k" >&2
    exit 1
  fi
  read -r cpu mem < <(measure "$runs" "$input" "$prog")
  if ((k <= 10000000)); then
    read -r mcpu mmem < <(measure "$runs" "$input" "$model")
    printf '%-12s %10s %10s %10s %10s %8s %8s\n' "$k" "$cpu" "$mcpu" "$mem" "$mmem" \
      "$(ratio "$mcpu" "$cpu")" "$(ratio "$mmem" "$mem")"
  else
    printf '%-12s %10s %10s %10s %10s %8s %8s\n' "$k" "$cpu" - "$mem" - - -
  fi
done
