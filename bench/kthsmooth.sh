#!/usr/bin/env bash
# kthsmooth against the reference heap walk (every successor pushed at once),
# side by side on the same inputs: median CPU time, peak memory and ratios.
#
#   bench/kthsmooth.sh [--build DIR] [--runs R] [--n N] [K ...]
#
# Without --build it builds the release preset first. Default: N = 10^18,
# K = 10^5 10^6 10^7, 5 runs. The model is skipped for K above 10^7
# (it needs more than a gigabyte a ten million).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/measure.sh"

build="" runs=5 n=1000000000000000000 ks=()
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --n) n=$2; shift 2 ;;
    *) ks+=("$1"); shift ;;
  esac
done
((${#ks[@]})) || ks=(100000 1000000 10000000)
if [[ -z $build ]]; then
  build_release "$here/.." kthsmooth kthsmooth_model_run
  build="$here/../build/release"
fi
prog="$build/bin/kthsmooth" model="$build/bin/kthsmooth_model_run"
input=$(mktemp)
trap 'rm -f "$input"' EXIT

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
