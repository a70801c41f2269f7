# Sourced by library_test.sh and package_test.sh: consume PREFIX NAME builds
# the consumer project against the library installed in PREFIX, with
# find_package and with pkg-config, and runs both. Uses the caller's $src
# (the source tree), $cxx (the compiler) and $work (a scratch directory).
# A cross build gives its toolchain file in NUMTOOLS_TOOLCHAIN_FILE and the
# command that runs its programs in NUMTOOLS_EMULATOR: the consumer is then
# built for the target and run under the emulator.
# shellcheck disable=SC2206  # the emulator's command, split into its words
run=(${NUMTOOLS_EMULATOR-})
toolchain=()
[[ -n ${NUMTOOLS_TOOLCHAIN_FILE-} ]] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$NUMTOOLS_TOOLCHAIN_FILE")
expected=$(cat "$src/tests/consumer/expected.txt")

consume() {  # PREFIX NAME: builds and runs the consumer both ways against PREFIX
  local prefix=$1 name=$2 config_dir libdir
  config_dir=$(dirname "$(find "$prefix" -name numtools-config.cmake)")
  libdir=$(dirname "$(find "$prefix" -name 'libnumtools.*' | head -n 1)")
  # A cross toolchain finds packages under its target's root alone: the
  # consumer is shown this one's directory.
  local found=(-DCMAKE_PREFIX_PATH="$prefix")
  ((${#toolchain[@]})) && found=(-Dnumtools_DIR="$config_dir")
  cmake -S "$src/tests/consumer" -B "$work/consumer-$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "${toolchain[@]}" \
    "${found[@]}" >/dev/null
  cmake --build "$work/consumer-$name" >/dev/null
  local got
  got=$(LD_LIBRARY_PATH="$libdir" "${run[@]}" "$work/consumer-$name/consumer")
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
