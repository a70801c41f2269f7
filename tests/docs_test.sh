#!/usr/bin/env bash
# Each program's options are the same in its --help, its manual page and its
# section of the README: every long option one of them names, the others
# name too, and so for every short option the --help lists; and each page
# has the COPYRIGHT section that --version gives.
#   tests/docs_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
long() { grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u; }
status=0
for p in kthsmooth rootsum powereq; do
  help=$("$build/bin/$p" --help)
  # The page as its reader sees it, without fonts or hyphenation.
  page=$(zcat "$build/man/$p.1.gz" | MANWIDTH=1000 groff -man -Tascii -rHY=0 -P-cbou 2>/dev/null)
  # help2man takes the lines of --version after the first as the COPYRIGHT section.
  awk '/^COPYRIGHT$/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$page" | grep -q 'NO WARRANTY' ||
    { echo "$p: the page has no COPYRIGHT section with the warranty line"; status=1; }
  readme=$(awk -v p="### $p" '$0 == p { on = 1; next } /^##/ { on = 0 } on' "$src/README.md")
  [[ -n $readme ]] || { echo "README.md has no section '### $p'"; status=1; continue; }
  for source in page readme; do
    missing=$(comm -23 <(long <<<"$help") <(long <<<"${!source}") | tr '\n' ' ')
    extra=$(comm -13 <(long <<<"$help") <(long <<<"${!source}") | tr '\n' ' ')
    [[ -z $missing ]] || { echo "$p: the $source lacks $missing(in --help)"; status=1; }
    [[ -z $extra ]] || { echo "$p: the $source names $extra(not in --help)"; status=1; }
    for short in $(grep -oE '^  -[a-z],' <<<"$help" | tr -d ' ,'); do
      grep -qE -- "(^|[^a-z-])$short([^a-z]|$)" <<<"${!source}" || { echo "$p: the $source lacks $short"; status=1; }
    done
  done
done
((status == 0)) && echo "the options of --help, the manual pages and the README agree"
exit $status
