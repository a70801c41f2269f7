#!/usr/bin/env bash
# The README's and the manual pages' examples, run by one build of the
# programs and by another (another target's, under its emulator): each
# command's standard output, standard error and status must be the same
# bytes, CR LF line ends taken as LF.
#   tests/cross/examples.sh [--programs LIST] SOURCE_DIR REFERENCE_BIN TARGET_BIN [EMULATOR...]
# TARGET_BIN's programs may end in .exe; EMULATOR (wine, qemu-aarch64 -L ...)
# runs them. --programs LIST: the examples of these programs alone (default
# kthsmooth rootsum powereq).
set -euo pipefail
programs="kthsmooth rootsum powereq"
[[ ${1:-} == --programs ]] && { programs=$2; shift 2; }
src=$(cd "$1" && pwd) reference=$(cd "$2" && pwd) target=$(cd "$3" && pwd)
shift 3
emulator=("$@")

# The commands: the first column of each program's table in the README,
# and each "$ " line of the manual pages' examples.
commands=$(
  for p in $programs; do
    awk -v p="### $p" '$0 == p { on = 1; next } /^##/ { on = 0 } on' "$src/README.md" |
      sed -n 's/^| `\(.*\)` | .*/\1/p' | sed 's/\\|/|/g'
    sed -n 's/^\$ //p' "$src/man/$p.x" | sed 's/\\-/-/g'
  done
)
[[ -n $commands ]] || { echo "no examples found"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '6\n5 4 8 9 10 64\n' >values.txt   # the file the README's `rootsum values.txt` reads

# Each program's name, in a directory of its own for each build, runs that
# build's program (under the emulator, for the target).
wrap() {
  local dir=$1 bin=$2
  shift 2
  mkdir -p "$dir"
  local exe=
  [[ -e $bin/kthsmooth.exe ]] && exe=.exe
  for p in kthsmooth rootsum powereq; do
    printf '#!/bin/sh\nexec %s"%s" "$@"\n' "${*:+$(printf '%q ' "$@")}" "$bin/$p$exe" >"$dir/$p"
    chmod +x "$dir/$p"
  done
}
wrap "$work/reference" "$reference"
wrap "$work/target" "$target" "${emulator[@]}"

# Runs the command with the programs of $1: out, err, and its status last in err.
run() {
  set +e
  PATH="$1:$PATH" bash -c "$command" >out 2>err
  echo "status $?" >>err
  set -e
}

count=0 differences=0
while IFS= read -r command; do
  [[ -n $command ]] || continue
  count=$((count + 1))
  run "$work/reference" && mv out ref.out && mv err ref.err
  run "$work/target"
  for stream in out err; do
    if ! cmp -s "ref.$stream" <(sed 's/\r$//' "$stream"); then
      differences=$((differences + 1))
      echo "differs in standard $stream: $command"
      diff <(od -c "ref.$stream") <(sed 's/\r$//' "$stream" | od -c) | head -10 || true
    fi
  done
done <<<"$commands"
echo "$count examples, $differences differences"
((differences == 0))
