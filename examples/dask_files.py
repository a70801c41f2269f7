"""rootsum over many files on a Dask cluster, added exactly.

    python3 dask_files.py [--no-count] FILE...

A bag of the paths, each file read by numtools.rootsum_file on a worker
(one thread each, as the worker has), and the parts added as Python ints,
which never overflow. Prints the sum, then "N nonpowers", both on
standard output: rootsum's figures for each file, added up (with
--no-count, those of `cat FILE... | rootsum --no-count`). Runs on two
local worker processes; with a scheduler's address in DASK_SCHEDULER, on
that cluster.
"""
import logging
import os
import sys

import dask.bag as db
import distributed

import numtools


def file_part(path, count):
    """(sum, nonpowers) of one file; a bad value's message names the file."""
    try:
        return numtools.rootsum_file(path, threads=1, count=count)
    except ValueError as e:
        raise ValueError(f"{path}: {e}") from None


def add(a, b):
    return a[0] + b[0], a[1] + b[1]


def rootsum_files(paths, count=True):
    """(sum, nonpowers) over the files, on the current Dask client."""
    return db.from_sequence(paths).map(file_part, count).fold(add, initial=(0, 0)).compute()


def main(args):
    count = "--no-count" not in args
    paths = [a for a in args if a != "--no-count"]
    address = os.environ.get("DASK_SCHEDULER")
    with (distributed.Client(address) if address else
          distributed.Client(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                             silence_logs=logging.ERROR)):
        try:
            total, nonpowers = rootsum_files(paths, count)
        except (OSError, ValueError) as e:  # the first file that failed
            print(f"dask_files.py: {e}", file=sys.stderr)
            return 1
    print(total)
    print(f"{nonpowers} nonpowers")
    return 0


if __name__ == "__main__":  # not when a worker imports this file
    sys.exit(main(sys.argv[1:]))
