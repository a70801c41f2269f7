#!/usr/bin/env bash
# The wheel as pip makes it offline from a copy of the source tree
# (pip wheel --no-build-isolation: setup.py builds the module with the
# project's CMake), installed with no package index into a fresh virtual
# environment that takes NumPy from the interpreter's own site packages,
# where it imports and answers. Skipped, saying why, where the interpreter
# lacks pip, venv or setuptools (status 77).
#   tests/wheel_test.sh SOURCE_DIR PYTHON VERSION
set -euo pipefail
src=$1 python=$2 version=$3
for module in pip venv ensurepip setuptools; do
  "$python" -c "import $module" 2>/dev/null ||
    { echo "skipped: $python has no $module (Debian: python3-pip, python3-venv, python3-setuptools)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing but the wheel and the interpreter's own packages: no index, no
# other directory of wheels, no cache.
unset PIP_FIND_LINKS PYTHONPATH
export PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1

# A copy, so that the build's files (build/, the egg-info) stay out of the tree.
mkdir "$work/src"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
start=$SECONDS
(cd "$work/src" && "$python" -m pip wheel --quiet --no-build-isolation --no-deps -w "$work/dist" .)
echo "wheel built in $((SECONDS - start)) s"
tag=$("$python" -c 'import sys; print(f"cp{sys.version_info[0]}{sys.version_info[1]}")')
wheels=("$work"/dist/*.whl)
[[ ${#wheels[@]} == 1 && $(basename "${wheels[0]}") == numtools-$version-$tag-$tag-*.whl ]] ||
  { echo "not one wheel numtools-$version-$tag-$tag-*.whl: ${wheels[*]}"; exit 1; }

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet "${wheels[0]}"
got=$(cd "$work" && "$work/venv/bin/python" -c '
import sys, sysconfig, numpy, numtools
print(numtools.__file__.startswith(sysconfig.get_path("platlib")), numpy.__file__.startswith(sys.prefix),
      numtools.__version__, numtools.kth_largest(10**18, 10), numtools.power_root(numpy.array([4, 8, 10])))')
[[ $got == "True False $version 760231058654565217 [ 2  2 10]" ]] ||
  { echo "the installed wheel gave: $got (expected numtools from the venv, NumPy from outside it)"; exit 1; }
echo "the wheel installs offline into a virtual environment, and numtools imports there"
