#!/usr/bin/env bash
# The Debian packages, made as the package preset makes them: lintian finds
# no error and no warning, their contents and fields are checked, and they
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
cmake -S "$src" -B "$work/package-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "${toolchain[@]}" \
  "${cross_libdir[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
  "${python_options[@]}" >/dev/null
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
# lintian says "running with root privileges is not recommended" under root;
# that line is no tag. What it still says at the info level, and why it
# stays: .comment sections (CPack strips with plain strip, which keeps
# them), and no bindnow or fortified functions (the build's flags are the
# project's own, not dpkg-buildflags'), for the programs and the module alike.
lintian --fail-on error,warning --tag-display-limit 0 "$work"/deb/*.deb 2> >(grep -v 'root privileges' >&2) ||
  { echo "lintian found errors or warnings"; exit 1; }
echo "lintian: no error or warning in $(cd "$work/deb" && ls ./*.deb | tr '\n' ' ')"
[[ $(dpkg-deb -f "$work/deb/numtools_${version}-1_${arch}.deb" Architecture) == "$arch" ]]
[[ $("${run[@]}" "$work/root/usr/bin/kthsmooth" 20 3) == 16 ]]
consume "$work/root/usr" packaged
if [[ -n $python ]]; then
  got=$(cd "$work" && PYTHONPATH=$work/root/$site "$python" -c \
    'import numtools; print(numtools.__file__, numtools.kth_largest(20, 3), numtools.rootsum_file("/dev/null", count=False))')
  [[ $got == "$work/root/$site/numtools/__init__.py 16 (0, 0)" ]] || { echo "python3-numtools imported: $got"; exit 1; }
  echo "python3-numtools: $python imports numtools from the unpacked package"
fi
echo "packages checked: contents, fields, lintian, the programs, the consumer and the Python package run from them"
