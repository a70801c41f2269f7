#!/usr/bin/env bash
# Installs the build to a scratch prefix and checks that the programs land in
# bin/ and run, and the manual pages in share/man/man1/ and render cleanly.
#   tests/install_test.sh BUILD_DIR
# A cross build's programs run under the command in NUMTOOLS_EMULATOR.
set -euo pipefail
build=$1
# shellcheck disable=SC2206  # the emulator's command, split into its words
run=(${NUMTOOLS_EMULATOR-})
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for p in kthsmooth rootsum powereq; do
  [[ -x $prefix/bin/$p ]] || { echo "missing $prefix/bin/$p"; exit 1; }
  "${run[@]}" "$prefix/bin/$p" --version | grep -q "^$p [0-9]" || { echo "$p --version is wrong"; exit 1; }
  page=$prefix/share/man/man1/$p.1.gz
  [[ -f $page ]] || { echo "missing $page"; exit 1; }
  if command -v groff >/dev/null; then
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || { echo "$page: $warnings"; exit 1; }
  fi
done
[[ $(echo 20 3 | "${run[@]}" "$prefix/bin/kthsmooth") == 16 ]]
echo "installed and checked in $prefix"
