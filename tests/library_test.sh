#!/usr/bin/env bash
# The installed library as a user meets it: the build installed to a scratch
# prefix, a small project outside the tree built against it with
# find_package and with pkg-config, then the same with a shared build of the
# library (SONAME, only the public interface exported). The Debian packages
# are package_test.sh's.
#   tests/library_test.sh SOURCE_DIR BUILD_DIR CXX_COMPILER
# A cross build for a POSIX target sets NUMTOOLS_TOOLCHAIN_FILE and
# NUMTOOLS_EMULATOR (consumer/consume.sh): every build here is then made
# for the target, and every program of it run under the emulator.
set -euo pipefail
src=$1 build=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=consumer/consume.sh
source "$src/tests/consumer/consume.sh"

# The static library of this build.
cmake --install "$build" --prefix "$work/static" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[[ -f $work/static/$libdir/libnumtools.a && -f $work/static/$libdir/cmake/numtools/numtools-config-version.cmake ]]
consume "$work/static" static

# A shared build of the library from the same sources.
cmake -S "$src" -B "$work/shared-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "${toolchain[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/shared-build" >/dev/null
cmake --install "$work/shared-build" --prefix "$work/shared" >/dev/null
lib=$work/shared/lib/libnumtools.so.1
readelf -d "$lib" | grep -q 'SONAME.*\[libnumtools\.so\.1\]' || { echo "no SONAME libnumtools.so.1"; exit 1; }
if nm -DC --defined-only "$lib" | grep -E 'token_reader|solve|quoted'; then
  echo "internal symbols are exported"; exit 1
fi
nm -DC --defined-only "$lib" | grep -q 'kthsmooth::kth_largest' || { echo "kth_largest is not exported"; exit 1; }
consume "$work/shared" shared
