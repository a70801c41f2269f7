#!/usr/bin/env bash
# The installed library as a user meets it: the build installed to a scratch
# prefix, a small project outside the tree built against it with
# find_package and with pkg-config, then the same with a shared build of the
# library (SONAME, only the public interface exported); and the Debian
# packages of a static and of a shared build, made as the package preset
# makes them: lintian finds no error and no warning, nor the hardening and
# stripping tags it gives as information, their contents are checked, and
# the programs and the consumer run from them unpacked into a scratch root.
#   tests/library_test.sh SOURCE_DIR BUILD_DIR CXX_COMPILER VERSION
set -euo pipefail
src=$1 build=$2 cxx=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected=$(cat "$src/tests/consumer/expected.txt")

consume() {  # PREFIX NAME: builds and runs the consumer both ways against PREFIX
  local prefix=$1 name=$2
  cmake -S "$src/tests/consumer" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$name" >/dev/null
  local got flags pc_dir libdir
  pc_dir=$(dirname "$(find "$prefix" -name numtools.pc)")
  libdir=$(dirname "$pc_dir")
  got=$(LD_LIBRARY_PATH="$libdir" "$work/$name/consumer")
  [[ $got == "$expected" ]] || { printf '%s consumer (find_package) printed:\n%s\n' "$name" "$got"; exit 1; }
  flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs numtools)
  # The .pc file forces no flag: the C++20 its headers need is the user's to ask for.
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 "$src/tests/consumer/main.cpp" $flags -o "$work/$name-pc"
  got=$(LD_LIBRARY_PATH="$libdir" "$work/$name-pc")
  [[ $got == "$expected" ]] || { printf '%s consumer (pkg-config) printed:\n%s\n' "$name" "$got"; exit 1; }
  echo "$name: find_package and pkg-config consumers print the answers"
}

# The static library of this build.
cmake --install "$build" --prefix "$work/static" >/dev/null
[[ -f $work/static/lib/libnumtools.a && -f $work/static/lib/cmake/numtools/numtools-config-version.cmake ]]
consume "$work/static" static

# The Debian packages, from builds configured as the package preset does:
# DIR [CMAKE_ARGS...] builds in $work/DIR-build and packs into $work/DIR.
make_packages() {
  local dir=$1
  shift
  cmake -S "$src" -B "$work/$dir-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DNUMTOOLS_HARDENING=ON "$@" >/dev/null
  cmake --build "$work/$dir-build" >/dev/null
  (cd "$work/$dir-build" && cpack -G DEB -B "$work/$dir" >/dev/null)
}
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# A shared build of the library from the same sources, packed too (below).
make_packages shared-deb -DBUILD_SHARED_LIBS=ON
cmake --install "$work/shared-deb-build" --prefix "$work/shared" >/dev/null
lib=$work/shared/${multiarch#usr/}/libnumtools.so.1
readelf -d "$lib" | grep -q 'SONAME.*\[libnumtools\.so\.1\]' || { echo "no SONAME libnumtools.so.1"; exit 1; }
if nm -DC --defined-only "$lib" | grep -E 'token_reader|solve|quoted'; then
  echo "internal symbols are exported"; exit 1
fi
nm -DC --defined-only "$lib" | grep -q 'kthsmooth::kth_largest' || { echo "kth_largest is not exported"; exit 1; }
consume "$work/shared" shared

check_package() {  # DIR NAME FILE...: the package NAME in DIR holds each FILE; unpacked into DIR/root
  local deb=$work/$1/${2}_${version}-1_amd64.deb contents
  shift 2
  [[ -f $deb ]] || { echo "no package $deb: $(ls "$(dirname "$deb")")"; exit 1; }
  contents=$(dpkg-deb --contents "$deb")
  for f in "$@"; do
    grep -Eq " \./$f( -> .*)?\$" <<<"$contents" || { echo "$(basename "$deb") lacks $f"; echo "$contents"; exit 1; }
  done
  dpkg-deb --extract "$deb" "$(dirname "$deb")/root"
}
# Beside errors and warnings, these tags given as information must not
# come back: the hardening flags, the sections a Debian strip removes, a
# shared library's shlibs file and ldconfig trigger, a static link.
unwanted_tags='hardening-no-(bindnow|relro|pie|stackprotector)|binary-has-unneeded-section|'\
'static-library-has-unneeded-sections?|lacks-ldconfig-trigger|no-shlibs|maintscript-calls-ldconfig|'\
'statically-linked-binary|unstripped-binary-or-object'
run_lintian() {  # DIR: lintian on every package in DIR
  local tags
  # lintian says "running with root privileges is not recommended" under
  # root; that line is no tag.
  tags=$(lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$work/$1"/*.deb \
           2> >(grep -v 'root privileges' >&2)) || { echo "$tags"; echo "lintian found errors or warnings"; exit 1; }
  if grep -E "^.: [^ ]+: ($unwanted_tags) " <<<"$tags"; then
    echo "lintian: the tags above are back"
    exit 1
  fi
  echo "lintian: no error, warning or hardening or strip tag in $(cd "$work/$1" && ls ./*.deb | tr '\n' ' ')"
}

make_packages deb
check_package deb numtools usr/bin/kthsmooth usr/bin/rootsum usr/bin/powereq usr/share/man/man1/kthsmooth.1.gz \
  usr/share/man/man1/rootsum.1.gz usr/share/man/man1/powereq.1.gz usr/share/doc/numtools/copyright \
  usr/share/doc/numtools/changelog.Debian.gz
check_package deb libnumtools-dev usr/include/numtools/kthsmooth.hpp "$multiarch/libnumtools.a" \
  "$multiarch/pkgconfig/numtools.pc" "$multiarch/cmake/numtools/numtools-config.cmake" \
  usr/share/doc/libnumtools-dev/copyright usr/share/doc/libnumtools-dev/changelog.Debian.gz
run_lintian deb
# The programs carry the C++ runtime (a short start); the C library stays shared.
for p in kthsmooth rootsum powereq; do
  needed=$(readelf -d "$work/deb/root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [[ $needed == *libc.so.6* && $needed != *libstdc++* && $needed != *libgcc_s* ]] ||
    { echo "$p needs: $needed"; exit 1; }
done
[[ $("$work/deb/root/usr/bin/kthsmooth" 20 3) == 16 ]]
consume "$work/deb/root/usr" packaged

# A shared build's packages: the library in libnumtools1, with its shlibs
# file and the trigger that has ldconfig update the loader's cache, and no
# maintainer script; the development package depends on it.
check_package shared-deb libnumtools1 "$multiarch/libnumtools.so.1" "$multiarch/libnumtools.so.${version}" \
  usr/share/doc/libnumtools1/copyright
check_package shared-deb libnumtools-dev "$multiarch/libnumtools.so" usr/include/numtools/kthsmooth.hpp
check_package shared-deb numtools usr/bin/kthsmooth
run_lintian shared-deb
control=$work/shared-deb/control
dpkg-deb --control "$work/shared-deb/libnumtools1_${version}-1_amd64.deb" "$control"
[[ $(cat "$control/shlibs") == "libnumtools 1 libnumtools1 (>= ${version}-1)" ]] ||
  { echo "libnumtools1's shlibs: $(cat "$control/shlibs")"; exit 1; }
[[ $(cat "$control/triggers") == "activate-noawait ldconfig" ]] || { echo "libnumtools1's triggers file"; exit 1; }
[[ ! -e $control/postinst && ! -e $control/postrm ]] || { echo "libnumtools1 has maintainer scripts"; exit 1; }
[[ $(dpkg-deb -f "$work/shared-deb/libnumtools-dev_${version}-1_amd64.deb" Depends) == \
   "libnumtools1 (= ${version}-1)" ]] || { echo "libnumtools-dev does not depend on libnumtools1"; exit 1; }
consume "$work/shared-deb/root/usr" packaged-shared
echo "packages checked: contents, lintian, the programs and the consumer run from them, static and shared"
