#!/usr/bin/env bash
# Writes rootsum input to standard output: a count and COUNT mixed values
# (squares, cubes, higher powers, random 32-bit values of both signs, small
# values), seeded so that every run writes the same file.
#
#   bench/rootsum_input.sh COUNT [SEED]
set -euo pipefail
case ${1:-} in
  --help) echo "usage: bench/rootsum_input.sh COUNT [SEED]"; exit 0 ;;
  ''|-*) echo "usage: bench/rootsum_input.sh COUNT [SEED]" >&2; exit 2 ;;
esac
count=$1
seed=${2:-1}
awk -v n="$count" -v seed="$seed" 'BEGIN {
  srand(seed)
  print n
  for (i = 0; i < n; i++) {
    kind = int(rand() * 20)
    if (kind < 4) {                      # squares
      b = 2 + int(rand() * 46339); v = b * b
    } else if (kind < 6) {               # cubes
      b = 2 + int(rand() * 1289); v = b * b * b
    } else if (kind < 7) {               # exponents 4 to 29
      do { k = 4 + int(rand() * 26); b = 2 + int(rand() * 8); v = b ^ k } while (v >= 2147483648)
    } else if (kind < 16) {              # random 32-bit values
      v = int(rand() * 4294967296) - 2147483648
    } else {                             # small values
      v = int(rand() * 2001) - 1000
    }
    printf "%d\n", v
  }
}'
