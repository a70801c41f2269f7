#!/usr/bin/env bash
# bench/plots.sh at its quick sizes against a build: every figure is made,
# is well-formed SVG, and draws each of its data series (gnuplot names a
# series in a <title> of its own, and its points in a path).
#   tests/plots_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$src/bench/plots.sh" --build "$build" --out "$out" --quick >"$out/log" 2>&1 || { cat "$out/log"; exit 1; }
/usr/bin/python3 - "$out" <<'PY'
import sys, xml.etree.ElementTree as ET
series = {
    "rootsum_threads": ["rootsum -j T", "reading floor (preads only)", "wc -w"],
    "listing_threads": ["kthsmooth --list -j T", "seq"],
    "deep_instructions": ["instructions, whole process"],
    "sum_of_roots": ["numtools.sum_of_roots", "NumPy loop over the exponents"],
}
svg = "{http://www.w3.org/2000/svg}"
for name, titles in series.items():
    path = f"{sys.argv[1]}/{name}.svg"
    root = ET.parse(path).getroot()  # raises on a missing or malformed file
    assert root.tag == svg + "svg", f"{path}: the root is {root.tag}"
    drawn = [t.text or "" for t in root.iter(svg + "title")]
    for title in titles:
        assert any(t.startswith(title) for t in drawn), f"{path}: no series '{title}' in {drawn}"
    assert len(list(root.iter(svg + "path"))) > 10, f"{path}: hardly anything drawn"
    print(f"{name}.svg: well-formed, series {', '.join(titles)}")
PY
