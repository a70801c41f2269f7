#!/usr/bin/env bash
# The installed library as a user of a cross target meets it: the build
# installed to a scratch prefix and the consumer outside the tree built
# against it with find_package, then the same with a shared build of the
# same sources, each run under the emulator. On Windows the shared build is
# numtools.dll, which must export the public interface and nothing else.
# With --static-only (32-bit Windows, which has no shared build) the shared
# build is left out.
#   tests/cross/library_test.sh [--static-only] SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE EMULATOR...
set -euo pipefail
static_only=
[[ ${1:-} == --static-only ]] && { static_only=1; shift; }
src=$1 build=$2 toolchain=$3
shift 3
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected=$(cat "$src/tests/consumer/expected.txt")

consume() {  # PREFIX NAME: builds the consumer against PREFIX and runs it
  local prefix=$1 name=$2
  cmake -S "$src/tests/consumer" -B "$work/consumer-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -Dnumtools_DIR="$prefix/lib/cmake/numtools" >/dev/null
  cmake --build "$work/consumer-$name" >/dev/null
  local exe=$work/consumer-$name/consumer
  [[ -e $exe.exe ]] && exe=$exe.exe
  # A DLL is looked for beside the program first.
  [[ -d $prefix/bin ]] && cp "$prefix"/bin/*.dll "$work/consumer-$name/" 2>/dev/null || true
  local got
  got=$("${emulator[@]}" "$exe" | tr -d '\r')
  [[ $got == "$expected" ]] || { printf '%s consumer printed:\n%s\n' "$name" "$got"; exit 1; }
  echo "$name: the consumer prints the answers"
}

cmake --install "$build" --prefix "$work/static" >/dev/null
consume "$work/static" static
[[ -z $static_only ]] || { echo "no shared build for this target"; exit 0; }

cmake -S "$src" -B "$work/shared-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DNUMTOOLS_MANUALS=OFF -DNUMTOOLS_PYTHON=OFF >/dev/null
cmake --build "$work/shared-build" --target numtools >/dev/null
cmake --install "$work/shared-build" --prefix "$work/shared" --component libraries >/dev/null
cmake --install "$work/shared-build" --prefix "$work/shared" --component development >/dev/null
dll=$work/shared/bin/numtools.dll
if [[ -f $dll ]]; then
  objdump=$(sed -n 's/^set(NUMTOOLS_MINGW_TRIPLET \(.*\))$/\1/p' "$toolchain")-objdump
  [[ $objdump != -objdump ]] || objdump=objdump
  exports=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' | c++filt)
  echo "numtools.dll exports $(wc -l <<<"$exports") names"
  if grep -vE '^(kthsmooth|rootsum|powereq)::' <<<"$exports"; then
    echo "numtools.dll exports the names above, outside the public namespaces"; exit 1
  fi
  if grep -E 'token_reader|solve|quoted|scan|decide|bases|read_count|isa|numtools::' <<<"$exports"; then
    echo "numtools.dll exports the internal names above"; exit 1
  fi
  grep -q '^kthsmooth::kth_largest' <<<"$exports" || { echo "kth_largest is not exported"; exit 1; }
fi
consume "$work/shared" shared
