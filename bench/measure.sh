# usage SCRIPT: the usage lines of SCRIPT's opening comment (those that start
# with "#   bench/" or "#   fuzz/"), for --help and for a wrong option.
usage() { sed -n -E 's,^#   ((bench|fuzz)/),usage: \1,p' "$1"; }
# unknown_option SCRIPT ARG: the message and status 2 for a wrong option.
unknown_option() {
  echo "$(basename "$1"): unknown option '$2'" >&2
  usage "$1" >&2
  exit 2
}

# Shared by the bench scripts (sourced, not run): whole-process CPU time,
# wall time and peak memory, medians over several runs. The CPU times come
# from bash's `time`, to the millisecond (/usr/bin/time prints them in
# steps of 10 ms, too coarse for runs of a tenth of a second); the wall
# time from bash's EPOCHREALTIME, to the microsecond, since a millisecond
# is a sixth of some of the runs timed; the peak from /usr/bin/time, whose
# own start-up, about a millisecond, is inside every time alike.

# timed SAMPLES COMMAND: runs COMMAND (a string for eval, output discarded)
# once and appends "<user s> <system s> <wall s> <peak KiB>" to SAMPLES.
timed() {
  local samples=$1 cmd=$2 peak=$1.peak spent TIMEFORMAT='%3U %3S'
  # The wall time in microseconds on the first line, the CPU times on the
  # second (EPOCHREALTIME's separator is the locale's decimal point).
  spent=$({ time eval "s=\${EPOCHREALTIME/[.,]/}
    /usr/bin/time -o \"\$peak\" -f '%M' $cmd >/dev/null 2>/dev/null
    e=\${EPOCHREALTIME/[.,]/}; echo \$((e - s))"; } 2>&1) || true
  local us=${spent%%$'\n'*} cpu=${spent#*$'\n'} wall
  printf -v wall '%d.%06d' $((us / 1000000)) $((us % 1000000))
  echo "$cpu $wall $(tail -n 1 "$peak")" >>"$samples"
  rm -f "$peak"
}

# medians FILE: for lines "<user s> <system s> <wall s> <peak KiB>" as timed
# writes them, prints "<median cpu s> <median wall s> <median peak KiB>",
# cpu being user + system time, to the millisecond, and wall time to a tenth
# of one.
medians() {
  awk '
    { cpu[NR] = $1 + $2; wall[NR] = $3; mem[NR] = $4 }
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
      return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
    }
    END { printf "%.3f %.4f %d\n", median(cpu, NR), median(wall, NR), median(mem, NR) }' "$1"
}

# measure RUNS INPUT_FILE COMMAND...: prints "<median cpu seconds> <median peak KiB>".
# The command's output is discarded.
measure() {
  local runs=$1 input=$2
  shift 2
  local i samples cpu wall mem cmd
  samples=$(mktemp)
  printf -v cmd '%q ' "$@"
  for ((i = 0; i < runs; i++)); do
    timed "$samples" "$cmd <$(printf %q "$input")"
  done
  read -r cpu wall mem < <(medians "$samples")
  rm -f "$samples"
  echo "$cpu $mem"
}

# need_programs PROGRAM...: stops the bench, status 1, at the first PROGRAM
# that is no executable file (a build without it, or a wrong --build or
# --against), before anything is timed: a command that cannot start would
# be timed like any other.
need_programs() {
  local p
  for p in "$@"; do
    [[ -f $p && -x $p ]] || { echo "$p: no such program (build it, or give --build DIR)" >&2; exit 1; }
  done
}

# ratio A B: A / B to two decimals ("inf" when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "inf"; else printf "%.2f\n", a / b }'; }

# build_release SOURCE_DIR TARGET...: configures and builds the release preset.
build_release() {
  local src=$1
  shift
  cmake --preset release -S "$src" >/dev/null
  cmake --build "$src/build/release" --target "$@" >/dev/null
}
