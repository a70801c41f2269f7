#!/usr/bin/env bash
# The installed library as a user meets it: the build installed to a scratch
# prefix, a small project outside the tree built against it with
# find_package and with pkg-config, then the same with a shared build of the
# library (SONAME, only the public interface exported), and the Debian
# package's contents and one of its programs.
#   tests/library_test.sh SOURCE_DIR BUILD_DIR CXX_COMPILER VERSION
set -euo pipefail
src=$1 build=$2 cxx=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected="13 760231058654565217
19 17 16 13 
rank 14 is outside 1..13 for N=20
2 10 1
19 1
2 1"

consume() {  # PREFIX NAME: builds and runs the consumer both ways against PREFIX
  local prefix=$1 name=$2
  cmake -S "$src/tests/consumer" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$name" >/dev/null
  local got
  got=$(LD_LIBRARY_PATH="$prefix/lib" "$work/$name/consumer")
  [[ $got == "$expected" ]] || { printf '%s consumer (find_package) printed:\n%s\n' "$name" "$got"; exit 1; }
  local flags
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs numtools)
  # shellcheck disable=SC2086
  "$cxx" "$src/tests/consumer/main.cpp" $flags -o "$work/$name-pc"
  got=$(LD_LIBRARY_PATH="$prefix/lib" "$work/$name-pc")
  [[ $got == "$expected" ]] || { printf '%s consumer (pkg-config) printed:\n%s\n' "$name" "$got"; exit 1; }
  echo "$name: find_package and pkg-config consumers print the answers"
}

# The static library of this build.
cmake --install "$build" --prefix "$work/static" >/dev/null
[[ -f $work/static/lib/libnumtools.a && -f $work/static/lib/cmake/numtools/numtools-config-version.cmake ]]
consume "$work/static" static

# A shared build of the library from the same sources.
cmake -S "$src" -B "$work/shared-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/shared-build" >/dev/null
cmake --install "$work/shared-build" --prefix "$work/shared" >/dev/null
lib=$work/shared/lib/libnumtools.so.1
readelf -d "$lib" | grep -q 'SONAME.*\[libnumtools\.so\.1\]' || { echo "no SONAME libnumtools.so.1"; exit 1; }
if nm -DC --defined-only "$lib" | grep -E 'token_reader|solve|quoted'; then
  echo "internal symbols are exported"; exit 1
fi
nm -DC --defined-only "$lib" | grep -q 'kthsmooth::kth_largest' || { echo "kth_largest is not exported"; exit 1; }
consume "$work/shared" shared

# The Debian package of this build.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$work/deb/numtools_${version}_amd64.deb
[[ -f $deb ]] || { echo "no package: $(ls "$work/deb")"; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for f in usr/bin/kthsmooth usr/bin/rootsum usr/bin/powereq usr/share/man/man1/kthsmooth.1 \
         usr/include/numtools/kthsmooth.hpp usr/lib/libnumtools.a usr/lib/pkgconfig/numtools.pc \
         usr/lib/cmake/numtools/numtools-config.cmake; do
  grep -q " \./$f\$" <<<"$contents" || { echo "the package lacks $f"; echo "$contents"; exit 1; }
done
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb -x "$deb" "$work/root"
[[ $("$work/root/usr/bin/kthsmooth" 20 3) == 16 ]]
echo "package $(basename "$deb"): contents checked, kthsmooth runs"
