#!/usr/bin/env bash
# Runs the bench scripts and draws what they print as SVG figures with
# gnuplot (Debian's gnuplot-nox), each titled with the machine that ran it:
#   rootsum_threads.svg    rootsum's MB a second on 1 to 15 threads, beside
#                          the reading floor on as many and wc -w
#                          (bench/rootsum.sh --threads)
#   listing_threads.svg    the listing's lines a second to /dev/null on 1 to
#                          15 threads, beside seq (bench/kthsmooth.sh --list)
#   deep_instructions.svg  instructions of a query across the rank K at
#                          N = 2^63 - 1 (bench/kthsmooth.sh --callgrind)
#   sum_of_roots.svg       numtools.sum_of_roots beside a NumPy loop, ns a
#                          value (bench/sum_of_roots.py)
#
#   bench/plots.sh [--build DIR] [--out DIR] [--quick]
#
# Without --build it builds the release preset first (with the Python module,
# which needs python3-dev and pybind11-dev). --out: where the SVGs go
# (default docs/). --quick: small sizes and one run each, seconds in all, to
# check that the figures are made; its figures say nothing about speed.
# The default sizes are those of docs/benchmarks.md and take some minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/measure.sh"

build="" out="$here/../docs" quick=0
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --help) usage "$0"; exit 0 ;;
    *) unknown_option "$0" "$1" ;;
  esac
done
command -v gnuplot >/dev/null || { echo "plots.sh: gnuplot is missing (apt-get install gnuplot-nox)" >&2; exit 1; }
if [[ -z $build ]]; then
  build_release "$here/.." kthsmooth rootsum pread_floor _numtools
  build="$here/../build/release"
fi
build=$(cd "$build" && pwd)
compgen -G "$build/python/numtools/_numtools*.so" >/dev/null ||
  { echo "plots.sh: no Python module in $build/python (needs python3-dev and pybind11-dev)" >&2; exit 1; }
mkdir -p "$out"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

every_thread=$(seq -s ' ' 1 15)
if ((quick)); then
  rootsum_args=(--runs 1 --threads "1 2 4" 20000) list_args=(--runs 1 --threads "1 2 4" --list 1000000000)
  ranks=(1 1000 100000) counts="1000 10000" repeat=1
else
  rootsum_args=(--runs 11 --threads "$every_thread" 10000000)
  list_args=(--runs 5 --threads "$every_thread" --list 1000000000000000000)
  ranks=() counts="1000 10000 100000 1000000 10000000" repeat=5
fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
machine="${cpu:-$(uname -m)}, $(nproc) CPUs, Linux $(uname -r | cut -d- -f1)"

echo "== bench/rootsum.sh --no-model ${rootsum_args[*]}"
"$here/rootsum.sh" --build "$build" --no-model "${rootsum_args[@]}" | tee "$data/rootsum.txt"
echo "== bench/kthsmooth.sh ${list_args[*]}"
"$here/kthsmooth.sh" --build "$build" "${list_args[@]}" | tee "$data/list.txt"
echo "== bench/kthsmooth.sh --callgrind ${ranks[*]}"
"$here/kthsmooth.sh" --build "$build" --callgrind "${ranks[@]}" | tee "$data/callgrind.txt"
echo "== bench/sum_of_roots.py --counts \"$counts\" --repeat $repeat"
largest=${counts##* }
"$here/rootsum_input.sh" "$largest" >"$data/values.txt"
PYTHONPATH="$build/python" /usr/bin/python3 "$here/sum_of_roots.py" "$data/values.txt" --counts "$counts" \
  --repeat "$repeat" | tee "$data/sum_of_roots.txt"

# rows TABLE NAME_REGEX FIELDS: of the rows of a bench table whose name (every
# field but the last FIELDS) matches NAME_REGEX, prints "<number in the name>
# <wall s>", the wall time being the second of the last FIELDS.
rows() {
  awk -v re="$2" -v f="$3" '{
      name = $1; for (i = 2; i <= NF - f; i++) name = name " " $i
      if (name ~ re) { n = name; gsub(/[^0-9]/, "", n); print (n == "" ? 0 : n), $(NF - f + 2) }
    }' "$1"
}
bytes=$(sed -n 's/^input: [0-9]* values, \([0-9]*\) bytes.*/\1/p' "$data/rootsum.txt")
rows "$data/rootsum.txt" '^rootsum -j [0-9]+$' 5 | awk -v b="$bytes" '{ print $1, b / $2 / 1e6 }' >"$data/rootsum.dat"
rows "$data/rootsum.txt" '^floor -j [0-9]+$' 5 | awk -v b="$bytes" '{ print $1, b / $2 / 1e6 }' >"$data/floor.dat"
wc_rate=$(rows "$data/rootsum.txt" '^wc -w$' 5 | awk -v b="$bytes" '{ print b / $2 / 1e6 }')
lines=$(sed -n 's/^listing the \([0-9]*\) candidates.*/\1/p' "$data/list.txt")
rows "$data/list.txt" '^kthsmooth -j [0-9]+$' 3 | awk -v c="$lines" '{ print $1, c / $2 / 1e6 }' >"$data/list.dat"
seq_rate=$(rows "$data/list.txt" '^seq$' 3 | awk -v c="$lines" '{ print c / $2 / 1e6 }')
awk '$1 == "9223372036854775807" { print $2, $3 }' "$data/callgrind.txt" >"$data/callgrind.dat"
awk '$1 ~ /^[0-9]+$/ { print $1, $2, $3 }' "$data/sum_of_roots.txt" >"$data/sum_of_roots.dat"

# draw NAME TITLE XLABEL YLABEL SETTINGS PLOT: docs' NAME.svg from the gnuplot
# SETTINGS and PLOT command, over the data files in $data.
draw() {
  gnuplot <<EOF
set terminal svg size 760,460 dynamic font "sans,13" background "white"
set output "$out/$1.svg"
set title "$2\n{/*0.8 $machine}"
set xlabel "$3"
set ylabel "$4"
set grid
set key below
$5
plot $6
EOF
  echo "drew $out/$1.svg"
}
threads_axis='set xrange [0.5:15.5]; set xtics 1; set yrange [0:*]'
draw rootsum_threads "rootsum on $(awk -v b="$bytes" 'BEGIN { printf "%.3g", b / 1e6 }') MB of values in the page cache" \
  threads "MB a second (wall time)" "$threads_axis" \
  "'$data/rootsum.dat' with linespoints lw 2 pt 7 title 'rootsum -j T', \
   '$data/floor.dat' with linespoints lw 2 pt 5 dt 2 title 'reading floor (preads only)', \
   $wc_rate with lines lw 2 dt 3 title 'wc -w'"
draw listing_threads "kthsmooth --list of $lines candidates to /dev/null" threads "million lines a second (wall time)" \
  "$threads_axis" \
  "'$data/list.dat' with linespoints lw 2 pt 7 title 'kthsmooth --list -j T', \
   $seq_rate with lines lw 2 dt 2 title 'seq $lines'"
draw deep_instructions "kthsmooth N K at N = 2^{63} - 1 (valgrind --tool=callgrind)" "rank K" instructions \
  "set logscale x; set format x '10^{%T}'; set logscale y; set format y '10^{%T}'" \
  "'$data/callgrind.dat' with linespoints lw 2 pt 7 title 'instructions, whole process'"
draw sum_of_roots "rootsum's sum over an int32 array in Python (rootsum's bench values)" values \
  "ns a value (best run)" "set logscale x; set format x '10^{%T}'; set logscale y" \
  "'$data/sum_of_roots.dat' using 1:2 with linespoints lw 2 pt 7 title 'numtools.sum_of_roots' noenhanced, \
   '' using 1:3 with linespoints lw 2 pt 5 dt 2 title 'NumPy loop over the exponents'"
