#!/usr/bin/env bash
# The installed library as a user meets it: the build installed to a scratch
# prefix, a small project outside the tree built against it with
# find_package and with pkg-config, then the same with a shared build of the
# library (SONAME, only the public interface exported); and the Debian
# packages, made as the package preset makes them: lintian finds no error
# and no warning, their contents are checked, and the programs and the
# consumer run from them unpacked into a scratch root.
#   tests/library_test.sh SOURCE_DIR BUILD_DIR CXX_COMPILER VERSION
# A cross build gives its toolchain file in NUMTOOLS_TOOLCHAIN_FILE, the
# command that runs its programs in NUMTOOLS_EMULATOR and its packages'
# architecture in NUMTOOLS_DEB_ARCHITECTURE: every build here is made for
# the target, and every program of it run under the emulator.
set -euo pipefail
src=$1 build=$2 cxx=$3 version=$4
# shellcheck disable=SC2206  # the emulator's command, split into its words
run=(${NUMTOOLS_EMULATOR-})
toolchain=()
[[ -n ${NUMTOOLS_TOOLCHAIN_FILE-} ]] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$NUMTOOLS_TOOLCHAIN_FILE")
arch=${NUMTOOLS_DEB_ARCHITECTURE:-$(dpkg --print-architecture)}
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected=$(cat "$src/tests/consumer/expected.txt")

consume() {  # PREFIX NAME: builds and runs the consumer both ways against PREFIX
  local prefix=$1 name=$2 config_dir libdir
  config_dir=$(dirname "$(find "$prefix" -name numtools-config.cmake)")
  libdir=$(dirname "$(find "$prefix" -name 'libnumtools.*' | head -n 1)")
  # A cross toolchain finds packages under its target's root alone: the
  # consumer is shown this one's directory.
  local found=(-DCMAKE_PREFIX_PATH="$prefix")
  ((${#toolchain[@]})) && found=(-Dnumtools_DIR="$config_dir")
  cmake -S "$src/tests/consumer" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "${toolchain[@]}" \
    "${found[@]}" >/dev/null
  cmake --build "$work/$name" >/dev/null
  local got
  got=$(LD_LIBRARY_PATH="$libdir" "${run[@]}" "$work/$name/consumer")
  [[ $got == "$expected" ]] || { printf '%s consumer (find_package) printed:\n%s\n' "$name" "$got"; exit 1; }
  local flags pc_dir
  pc_dir=$(dirname "$(find "$prefix" -name numtools.pc)")
  flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs numtools)
  # The .pc file forces no flag: the C++20 its headers need is the user's to ask for.
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 "$src/tests/consumer/main.cpp" $flags -o "$work/$name-pc"
  got=$(LD_LIBRARY_PATH="$libdir" "${run[@]}" "$work/$name-pc")
  [[ $got == "$expected" ]] || { printf '%s consumer (pkg-config) printed:\n%s\n' "$name" "$got"; exit 1; }
  echo "$name: find_package and pkg-config consumers print the answers"
}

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

# The Debian packages, from a build configured as the package preset does
# (a cross one's, as its own preset does: in the target's multiarch
# directory, which GNUInstallDirs gives only to a native build).
cross_libdir=()
((${#toolchain[@]})) && cross_libdir=(-DCMAKE_INSTALL_LIBDIR="lib/$multiarch")
cmake -S "$src" -B "$work/package-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "${toolchain[@]}" \
  "${cross_libdir[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/package-build" >/dev/null
(cd "$work/package-build" && cpack -G DEB -B "$work/deb" >/dev/null)
multiarch=usr/lib/$multiarch
check_package() {  # NAME FILE...: the package NAME holds each FILE
  local deb=$work/deb/${1}_${version}-1_${arch}.deb contents
  shift
  [[ -f $deb ]] || { echo "no package $deb: $(ls "$work/deb")"; exit 1; }
  contents=$(dpkg-deb --contents "$deb")
  for f in "$@"; do
    grep -q " \./$f\$" <<<"$contents" || { echo "$(basename "$deb") lacks $f"; echo "$contents"; exit 1; }
  done
  dpkg-deb --extract "$deb" "$work/root"
}
check_package numtools usr/bin/kthsmooth usr/bin/rootsum usr/bin/powereq usr/share/man/man1/kthsmooth.1.gz \
  usr/share/man/man1/rootsum.1.gz usr/share/man/man1/powereq.1.gz usr/share/doc/numtools/copyright \
  usr/share/doc/numtools/changelog.Debian.gz
check_package libnumtools-dev usr/include/numtools/kthsmooth.hpp "$multiarch/libnumtools.a" \
  "$multiarch/pkgconfig/numtools.pc" "$multiarch/cmake/numtools/numtools-config.cmake" \
  usr/share/doc/libnumtools-dev/copyright usr/share/doc/libnumtools-dev/changelog.Debian.gz
# lintian says "running with root privileges is not recommended" under root;
# that line is no tag.
lintian --fail-on error,warning --tag-display-limit 0 "$work"/deb/*.deb 2> >(grep -v 'root privileges' >&2) ||
  { echo "lintian found errors or warnings"; exit 1; }
echo "lintian: no error or warning in $(cd "$work/deb" && ls ./*.deb | tr '\n' ' ')"
[[ $(dpkg-deb -f "$work/deb/numtools_${version}-1_${arch}.deb" Architecture) == "$arch" ]]
[[ $("${run[@]}" "$work/root/usr/bin/kthsmooth" 20 3) == 16 ]]
consume "$work/root/usr" packaged
echo "packages checked: contents, lintian, the programs and the consumer run from them"
