#!/usr/bin/env bash
# The bash completion (completions/numtools.bash), sourced into a plain
# bash without bash-completion's helpers, called as bash calls it on a
# table of partial command lines (COMP_WORDS, COMP_CWORD), its COMPREPLY
# compared with what each should offer; and the options it offers are those
# each program's --help names. nproc is a stub that says 16 CPUs.
#   tests/completion_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/dir/notes"
printf '#!/bin/sh\necho 16\n' >"$work/bin/nproc" && chmod +x "$work/bin/nproc"
touch "$work/dir/values.txt" "$work/dir/vast.txt" "$work/dir/my file.txt" "$work/dir/-dash"
PATH=$work/bin:$PATH
cd "$work/dir"
# shellcheck disable=SC1091
source "$src/completions/numtools.bash"
failures=0

# expect 'WANTED WORDS' WORD...: COMP_WORDS is the WORDs, the last the one
# under completion; the offered words, sorted and joined by '|', are WANTED.
expect() {
  local wanted=$1 got
  shift
  COMP_WORDS=("$@") COMP_CWORD=$(($# - 1))
  _numtools_complete "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
  [[ $got == "$wanted" ]] || { echo "FAIL: ${*@Q}: got '$got', wanted '$wanted'"; failures=$((failures + 1)); }
}
all_threads=$(printf '%s\n' {0..16} | sort | paste -sd '|')
ones='1|10|11|12|13|14|15|16'

expect '--batch|--count|--help|--list|--progress|--rank|--threads=|--version' kthsmooth --
expect '--batch|--count|--help|--list|--progress|--rank|--threads=|--version' kthsmooth -
expect '--count' kthsmooth --c
expect '--threads=' kthsmooth --batch --th
expect '' kthsmooth --bogus
expect '--progress' kthsmooth --list 1e18 --pr
expect "$all_threads" kthsmooth --threads =
expect "$ones" kthsmooth --list 1e18 --threads = 1
expect "$all_threads" kthsmooth -j ''
expect "$all_threads" kthsmooth --threads ''
expect '-j1|-j10|-j11|-j12|-j13|-j14|-j15|-j16' kthsmooth -j1
expect '--threads=1|--threads=10|--threads=11|--threads=12|--threads=13|--threads=14|--threads=15|--threads=16' \
  kthsmooth --threads=1
expect '' kthsmooth --threads = 17
expect '' kthsmooth 20 ''
expect '' kthsmooth 20 -3
expect '' kthsmooth --count = ''
expect '' kthsmooth -- -
expect '--help|--no-count|--progress|--quiet|--threads=|--version' rootsum --
expect '--no-count' rootsum --n
expect "$all_threads" rootsum -j ''
expect '-dash|my file.txt|notes|values.txt|vast.txt' rootsum ''
expect 'values.txt|vast.txt' rootsum -q va
expect 'my file.txt' rootsum my
expect '-dash' rootsum -- -d
expect 'values.txt' rootsum --threads = 4 val
expect '--batch|--help|--progress|--version' powereq --
expect '' powereq -j ''
expect '' powereq ''
expect '' powereq 3 -4

# What is offered for "--" is what --help names.
for p in kthsmooth rootsum powereq; do
  expect "$("$build/bin/$p" --help | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u |
    sed 's/^--threads$/--threads=/' | sort | paste -sd '|')" "$p" --
done

((failures == 0)) || { echo "$failures completions wrong"; exit 1; }
echo "completions: every partial command line offered what it should"
