#!/usr/bin/env bash
# The Debian packages of a static and of a shared build, made as the
# package preset makes them: lintian finds no error and no warning, nor the
# hardening and stripping tags it gives as information, their contents and
# fields are checked, and they
# are unpacked into a scratch root (dpkg-deb --extract, as dpkg would lay
# them out), where the programs run, the consumer builds against the
# library, and the interpreter imports the Python package. Skipped, saying
# why, without the Debian tools (status 77).
#   tests/package_test.sh SOURCE_DIR CXX_COMPILER VERSION [PYTHON]
# With PYTHON, the interpreter the Python package is built for, that
# package (python3-numtools) is made and checked too. A cross build sets
# NUMTOOLS_TOOLCHAIN_FILE and NUMTOOLS_EMULATOR (consumer/consume.sh) and
# its packages' architecture in NUMTOOLS_DEB_ARCHITECTURE.
set -euo pipefail
src=$1 cxx=$2 version=$3 python=${4:-}
for tool in dpkg-deb dpkg-shlibdeps dpkg-architecture lintian cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (Debian's dpkg, dpkg-dev and lintian)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=consumer/consume.sh
source "$src/tests/consumer/consume.sh"

python_options=(-DNUMTOOLS_PYTHON=OFF)
[[ -z $python ]] || python_options=(-DNUMTOOLS_PYTHON=ON -DPython3_EXECUTABLE="$python")
arch=${NUMTOOLS_DEB_ARCHITECTURE:-$(dpkg-architecture -qDEB_HOST_ARCH)}
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
# A cross build's libraries go into the target's multiarch directory, as
# its preset puts them: GNUInstallDirs gives it to a native build alone.
cross_libdir=()
((${#toolchain[@]})) && cross_libdir=(-DCMAKE_INSTALL_LIBDIR="lib/$multiarch")
# DIR [CMAKE_ARGS...]: a build configured as the package preset does, in
# $work/DIR-build, packed into $work/DIR.
make_packages() {
  local dir=$1
  shift
  cmake -S "$src" -B "$work/$dir-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "${toolchain[@]}" \
    "${cross_libdir[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
    -DNUMTOOLS_HARDENING=ON "$@" >/dev/null
  cmake --build "$work/$dir-build" >/dev/null
  (cd "$work/$dir-build" && cpack -G DEB -B "$work/$dir" >/dev/null)
}
make_packages deb "${python_options[@]}"
multiarch=usr/lib/$multiarch
# In $work/deb unless packages is set to another directory of $work.
packages=deb
check_package() {  # NAME FILE...: the package NAME holds each FILE; unpacked into its directory's root/
  local deb=$work/$packages/${1}_${version}-1_${arch}.deb contents
  shift
  [[ -f $deb ]] || { echo "no package $deb: $(ls "$(dirname "$deb")")"; exit 1; }
  contents=$(dpkg-deb --contents "$deb")
  for f in "$@"; do
    grep -Eq " \./$f( -> .*)?\$" <<<"$contents" || { echo "$(basename "$deb") lacks $f"; echo "$contents"; exit 1; }
  done
  dpkg-deb --extract "$deb" "$(dirname "$deb")/root"
}
check_package numtools usr/bin/kthsmooth usr/bin/rootsum usr/bin/powereq usr/share/man/man1/kthsmooth.1.gz \
  usr/share/man/man1/rootsum.1.gz usr/share/man/man1/powereq.1.gz usr/share/doc/numtools/copyright \
  usr/share/bash-completion/completions/kthsmooth usr/share/bash-completion/completions/rootsum \
  usr/share/bash-completion/completions/powereq usr/share/doc/numtools/changelog.Debian.gz
check_package libnumtools-dev usr/include/numtools/kthsmooth.hpp "$multiarch/libnumtools.a" \
  "$multiarch/pkgconfig/numtools.pc" "$multiarch/cmake/numtools/numtools-config.cmake" \
  usr/share/doc/libnumtools-dev/copyright usr/share/doc/libnumtools-dev/changelog.Debian.gz
if [[ -n $python ]]; then
  # Debian's layout: the module in /usr/lib/python3/dist-packages, named with
  # the interpreter's EXT_SUFFIX.
  suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
  site=usr/lib/python3/dist-packages
  check_package python3-numtools "$site/numtools/__init__.py" "$site/numtools/_numtools$suffix" \
    "$site/numtools/py.typed" usr/share/doc/python3-numtools/copyright usr/share/doc/python3-numtools/changelog.Debian.gz
  deb=$work/deb/python3-numtools_${version}-1_${arch}.deb
  # Bound to the interpreter's X.Y, to NumPy, and to the C and C++ runtimes.
  read -r xy next < <("$python" -c 'import sys; v = sys.version_info; print(f"{v[0]}.{v[1]}", f"{v[0]}.{v[1] + 1}")')
  depends=$(dpkg-deb --field "$deb" Depends)
  for d in "python3 (>= $xy~)" "python3 (<< $next)" python3-numpy libc6 libstdc++6; do
    [[ ", $depends," == *", $d"[\ ,]* ]] || { echo "python3-numtools: Depends lacks $d: $depends"; exit 1; }
  done
  [[ $(dpkg-deb --field "$deb" Section) == python ]] || { echo "python3-numtools is not in section python"; exit 1; }
fi
# Beside errors and warnings, these tags given as information must not
# come back: the hardening flags, the sections a Debian strip removes, a
# shared library's shlibs file and ldconfig trigger, a static link.
unwanted_tags='hardening-no-(bindnow|relro|pie|stackprotector)|binary-has-unneeded-section|'\
'static-library-has-unneeded-sections?|lacks-ldconfig-trigger|no-shlibs|maintscript-calls-ldconfig|'\
'statically-linked-binary|unstripped-binary-or-object'
run_lintian() {  # DIR: lintian on every package in $work/DIR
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
run_lintian deb
# The programs carry the C++ runtime (a short start); the C library stays shared.
for p in kthsmooth rootsum powereq; do
  needed=$(readelf -d "$work/deb/root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [[ $needed == *libc.so.6* && $needed != *libstdc++* && $needed != *libgcc_s* ]] ||
    { echo "$p needs: $needed"; exit 1; }
done
[[ $(dpkg-deb -f "$work/deb/numtools_${version}-1_${arch}.deb" Architecture) == "$arch" ]]
[[ $("${run[@]}" "$work/deb/root/usr/bin/kthsmooth" 20 3) == 16 ]]
consume "$work/deb/root/usr" packaged
if [[ -n $python ]]; then
  got=$(cd "$work" && PYTHONPATH=$work/deb/root/$site "$python" -c \
    'import numtools; print(numtools.__file__, numtools.kth_largest(20, 3), numtools.rootsum_file("/dev/null", count=False))')
  [[ $got == "$work/deb/root/$site/numtools/__init__.py 16 (0, 0)" ]] || { echo "python3-numtools imported: $got"; exit 1; }
  echo "python3-numtools: $python imports numtools from the unpacked package"
fi

# A shared build's packages: the library in libnumtools1, with its shlibs
# file and the trigger that has ldconfig update the loader's cache, and no
# maintainer script; the development package depends on it. (Native only:
# a cross target's shlibs come from its own cross libraries.)
if ((${#toolchain[@]} == 0)); then
  make_packages shared-deb -DBUILD_SHARED_LIBS=ON -DNUMTOOLS_PYTHON=OFF
  packages=shared-deb
  check_package libnumtools1 "$multiarch/libnumtools.so.1" "$multiarch/libnumtools.so.${version}" \
    usr/share/doc/libnumtools1/copyright
  check_package libnumtools-dev "$multiarch/libnumtools.so" usr/include/numtools/kthsmooth.hpp
  check_package numtools usr/bin/kthsmooth
  run_lintian shared-deb
  control=$work/shared-deb/control
  dpkg-deb --control "$work/shared-deb/libnumtools1_${version}-1_${arch}.deb" "$control"
  [[ $(cat "$control/shlibs") == "libnumtools 1 libnumtools1 (>= ${version}-1)" ]] ||
    { echo "libnumtools1's shlibs: $(cat "$control/shlibs")"; exit 1; }
  [[ $(cat "$control/triggers") == "activate-noawait ldconfig" ]] || { echo "libnumtools1's triggers file"; exit 1; }
  [[ ! -e $control/postinst && ! -e $control/postrm ]] || { echo "libnumtools1 has maintainer scripts"; exit 1; }
  [[ $(dpkg-deb -f "$work/shared-deb/libnumtools-dev_${version}-1_${arch}.deb" Depends) == \
     "libnumtools1 (= ${version}-1)" ]] || { echo "libnumtools-dev does not depend on libnumtools1"; exit 1; }
  consume "$work/shared-deb/root/usr" packaged-shared
fi
echo "packages checked: contents, fields, lintian, the programs, the consumer and the Python package run from them"
