#!/usr/bin/env bash
# rootsum against the reference pow-based search (read with scanf) and
# against `wc -w`, side by side on the same generated file: median CPU time,
# peak memory and ratios.
#
#   bench/rootsum.sh [--build DIR] [--runs R] [--no-model] [COUNT]
#
# Without --build it builds the release preset first. Default: 10^7 values,
# 5 runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/measure.sh"

build="" runs=5 count=10000000 model_too=1
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-model) model_too=0; shift ;;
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
if ((model_too)) && [[ $(both "$prog") != $(both "$model") ]]; then
  echo "rootsum and the model disagree" >&2
  exit 1
fi
read -r cpu mem < <(measure "$runs" "$input" "$prog")
read -r wcpu wmem < <(measure "$runs" "$input" env LC_ALL=C wc -w)
printf '%-10s %10s %10s\n' what cpu_s peak_KiB
printf '%-10s %10s %10s\n' rootsum "$cpu" "$mem" "wc -w" "$wcpu" "$wmem"
if ((model_too)); then
  read -r mcpu mmem < <(measure "$runs" "$input" "$model")
  printf '%-10s %10s %10s\n' model "$mcpu" "$mmem"
  echo "model / rootsum cpu: $(ratio "$mcpu" "$cpu")"
fi
echo "rootsum / wc -w cpu: $(ratio "$cpu" "$wcpu")"
