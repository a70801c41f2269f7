#!/usr/bin/env bash
# Installs the build to a scratch prefix and checks that the programs land in
# bin/ and run, the manual pages in share/man/man1/ and render cleanly, and
# the bash completions are in share/bash-completion/completions/.
# With PYTHON, the interpreter the Python package is built for: the package
# lands where that interpreter searches for each prefix (the user site when
# the prefix is the user base, as ~/.local is; a virtual environment's
# site; /usr and /usr/local in its own search path) and imports from there.
#   tests/install_test.sh BUILD_DIR [PYTHON]
# A cross build's programs run under the command in NUMTOOLS_EMULATOR; a
# build configured without manual pages says so with NUMTOOLS_MANUALS=0.
set -euo pipefail
build=$1 python=${2:-}
# shellcheck disable=SC2206  # the emulator's command, split into its words
run=(${NUMTOOLS_EMULATOR-})
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for p in kthsmooth rootsum powereq; do
  [[ -x $prefix/bin/$p ]] || { echo "missing $prefix/bin/$p"; exit 1; }
  "${run[@]}" "$prefix/bin/$p" --version | grep -q "^$p [0-9]" || { echo "$p --version is wrong"; exit 1; }
  [[ -f $prefix/share/bash-completion/completions/$p ]] || { echo "no bash completion for $p"; exit 1; }
  page=$prefix/share/man/man1/$p.1.gz
  if [[ ${NUMTOOLS_MANUALS-1} == 0 ]]; then
    [[ ! -e $page ]] || { echo "$page installed by a build without manual pages"; exit 1; }
    continue
  fi
  [[ -f $page ]] || { echo "missing $page"; exit 1; }
  if command -v groff >/dev/null; then
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || { echo "$page: $warnings"; exit 1; }
  fi
done
[[ $(echo 20 3 | "${run[@]}" "$prefix/bin/kthsmooth") == 16 ]]
echo "installed and checked in $prefix"
[[ -n $python ]] || exit 0

unset PYTHONPATH PYTHONHOME
imports() {  # PYTHON DIR: PYTHON imports numtools from DIR, and it answers
  local got
  got=$(cd "$work" && "$1" -c 'import numtools; print(numtools.__file__, numtools.kth_largest(20, 3))')
  [[ $got == "$2/numtools/__init__.py 16" ]] || { echo "$1 imported: $got, not from $2"; exit 1; }
}
# The prefix as the user base (~/.local is the default one): its user site.
user_site=$(PYTHONUSERBASE=$prefix "$python" -m site --user-site)
PYTHONUSERBASE=$prefix imports "$python" "$user_site"
# A virtual environment's directory as the prefix: its own site.
"$python" -m venv --system-site-packages --without-pip "$work/venv"
cmake --install "$build" --prefix "$work/venv" --component python >/dev/null
venv_site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
imports "$work/venv/bin/python" "$venv_site"
# /usr and /usr/local, staged under DESTDIR: a directory the interpreter
# searches when it is installed in /usr itself (Debian's /usr/bin/python3).
if [[ $("$python" -c 'import sys; print(sys.prefix)') == /usr ]]; then
  for p in /usr /usr/local; do
    DESTDIR=$work/staged cmake --install "$build" --prefix "$p" --component python >/dev/null
    dir=$(cd "$work/staged" && find ".$p" -name __init__.py -path '*/numtools/*' -printf '%h\n')
    dir=${dir#.}
    "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "${dir%/numtools}" ||
      { echo "the prefix $p puts the package in $dir, where $python does not search"; exit 1; }
    rm -rf "$work/staged"
  done
fi
echo "the Python package imports from the user site, a virtual environment, /usr and /usr/local"
