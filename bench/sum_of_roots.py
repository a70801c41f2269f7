#!/usr/bin/python3
"""numtools.sum_of_roots beside the same sum written as a NumPy loop over the
exponents, on the first COUNT values of a rootsum input file, for each COUNT
given: the best of R runs of each, in nanoseconds a value, after checking
that the two agree.

  bench/sum_of_roots.py FILE [--counts "C ..."] [--repeat R]

FILE is rootsum's input (bench/rootsum_input.sh makes one: a count, then the
values); numtools is imported from PYTHONPATH (a build's python/ folder).
The NumPy loop takes, for each exponent k from 29 down to 2, the rounded
k-th root of every value above 1 and keeps it where its k-th power is the
value: the last kept root is the smallest base. 28 passes over the array,
each a few vector operations; numtools makes one pass.
"""
import argparse
import sys
import time

import numpy as np


def numpy_sum_of_roots(values):
    """(sum, nonpowers) as numtools.sum_of_roots gives them, in NumPy."""
    x = values.astype(np.int64)
    base = x.copy()
    found = x <= 1  # 0 and 1 are their own bases; negative values never match
    candidates = x > 1
    xf = np.maximum(x, 0).astype(np.float64)
    for k in range(29, 1, -1):
        root = np.rint(np.power(xf, 1.0 / k)).astype(np.int64)
        hit = candidates & (np.power(root, k) == x)
        base = np.where(hit & ~found, root, base)
        found |= hit
    nonpowers = int(np.count_nonzero(~found)) + int(np.count_nonzero(x < 0))
    return int(base.sum()), nonpowers


def best_ns(call, values, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        call(values)
        best = min(best, time.perf_counter() - start)
    return best * 1e9 / len(values)


def main():
    parser = argparse.ArgumentParser(prog="bench/sum_of_roots.py", usage="bench/sum_of_roots.py FILE "
                                     "[--counts \"C ...\"] [--repeat R]")
    parser.add_argument("file")
    parser.add_argument("--counts", default="1000 10000 100000 1000000 10000000")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    import numtools  # after the arguments: --help needs no build
    data = np.fromfile(args.file, dtype=np.int64, sep=" ")
    every = data[1:1 + int(data[0])].astype(np.int32)
    print(f"{'values':>10} {'numtools_ns':>12} {'numpy_ns':>10} {'ratio':>7}")
    for count in (int(c) for c in args.counts.split()):
        values = every[:count]
        if len(values) < count:
            sys.exit(f"sum_of_roots.py: {args.file} holds {len(every)} values, not {count}")
        expected = numtools.sum_of_roots(values)
        if numpy_sum_of_roots(values) != tuple(expected):
            sys.exit(f"sum_of_roots.py: the NumPy loop and numtools disagree on {count} values")
        ours = best_ns(numtools.sum_of_roots, values, args.repeat)
        theirs = best_ns(numpy_sum_of_roots, values, args.repeat)
        print(f"{count:>10} {ours:>12.3f} {theirs:>10.3f} {theirs / ours:>7.1f}")
    print(f"best of {args.repeat} runs each, ns a value")


if __name__ == "__main__":
    main()
