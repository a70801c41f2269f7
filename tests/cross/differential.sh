#!/usr/bin/env bash
# Two builds of the programs on the same seeded inputs (tests/cross/inputs.py):
# a reference build and another target's, run under its emulator. Every
# run's standard output, standard error and status must be the same, CR LF
# line ends taken as LF. Covers kthsmooth queries of every bit length (one
# batch, and a part as operands), batch lines with bad ones among them,
# powereq triples of every class (one batch, and a part as operands), and
# rootsum files, LF and CR LF, bad values around 4 MiB boundaries, on 1 and
# 4 threads, named, redirected and piped; and the listing of 10^12, whose
# md5sum it prints. --operands N: the first N queries and triples as
# operands too, one process each (default 60). --programs LIST: only these
# of kthsmooth, rootsum and powereq.
#   tests/cross/differential.sh [--seed S] [--small] [--operands N] [--programs LIST] REFERENCE_BIN TARGET_BIN [EMULATOR...]
set -euo pipefail
seed=1 sizes=() operands=60 programs="kthsmooth rootsum powereq"
while [[ ${1:-} == --* ]]; do
  case $1 in
    --seed) seed=$2; shift 2 ;;
    --small) sizes=(--queries 500 --lines 500 --triples 2000 --files 6); shift ;;
    --operands) operands=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --help) sed -n 's/^#   //p' "$0"; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
reference=$(cd "$1" && pwd) target=$(cd "$2" && pwd)
shift 2
emulator=("$@")
exe=
[[ -e $target/kthsmooth.exe ]] && exe=.exe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/inputs.py" "$work/in" --seed "$seed" "${sizes[@]}"

runs=0 differences=0
# compare NAME STDIN PROGRAM ARGS...: one run by each build, with STDIN
# redirected, or through a pipe where piped is set.
piped=
compare() {
  local name=$1 input=$2 program=$3
  shift 3
  runs=$((runs + 1))
  set +e
  if [[ -n $piped ]]; then
    # The program's status, not cat's (which a program that stops early ends).
    cat "$input" | "$reference/$program" "$@" >"$work/ref.out" 2>"$work/ref.err"
    echo "status ${PIPESTATUS[1]}" >>"$work/ref.err"
    cat "$input" | "${emulator[@]}" "$target/$program$exe" "$@" >"$work/got.out" 2>"$work/got.err"
    echo "status ${PIPESTATUS[1]}" >>"$work/got.err"
  else
    "$reference/$program" "$@" <"$input" >"$work/ref.out" 2>"$work/ref.err"
    echo "status $?" >>"$work/ref.err"
    "${emulator[@]}" "$target/$program$exe" "$@" <"$input" >"$work/got.out" 2>"$work/got.err"
    echo "status $?" >>"$work/got.err"
  fi
  set -e
  for s in out err; do
    sed -i 's/\r$//' "$work/got.$s"
    if ! cmp -s "$work/ref.$s" "$work/got.$s"; then
      differences=$((differences + 1))
      echo "$name: standard $s differs ($program $*)"
      diff "$work/ref.$s" "$work/got.$s" | head -6 || true
    fi
  done
}

cd "$work/in"
testing() { [[ " $programs " == *" $1 "* ]]; }
if testing kthsmooth; then
  compare "kthsmooth queries" kthsmooth_queries kthsmooth --batch
  compare "kthsmooth queries, 4 threads" kthsmooth_queries kthsmooth --batch -j 4
  compare "kthsmooth lines" kthsmooth_lines kthsmooth --batch
  compare "kthsmooth lines, 4 threads" kthsmooth_lines kthsmooth --batch -j 4
  compare "kthsmooth counts" kthsmooth_lines kthsmooth --batch --count
  # A part as operands, one process a query.
  head -n "$operands" kthsmooth_queries >operands
  while read -r n k; do compare "kthsmooth operands" /dev/null kthsmooth "$n" "$k"; done <operands
  compare "kthsmooth listing of 10^12" /dev/null kthsmooth --list 10^12
  echo "kthsmooth --list 10^12: $(wc -l <"$work/ref.out") lines, md5sum $(md5sum <"$work/ref.out" | cut -d' ' -f1)"
fi
if testing powereq; then
  compare "powereq triples" powereq_triples powereq --batch
  head -n "$operands" powereq_triples >operands
  while read -r a b c; do compare "powereq operands" /dev/null powereq -- "$a" "$b" "$c"; done <operands
fi
if testing rootsum; then
  for f in rootsum_*; do
    for j in 1 4; do
      compare "rootsum $f named" /dev/null rootsum -j "$j" "$f"
      compare "rootsum $f redirected" "$f" rootsum -j "$j"
    done
    piped=1 compare "rootsum $f piped" "$f" rootsum
  done
fi
echo "$runs runs on both builds ($programs), $differences differences"
((differences == 0))
