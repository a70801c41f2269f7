"""A million kthsmooth queries as Dask arrays on a cluster.

    python3 dask_queries.py [SIZE [CHUNK]]

SIZE random queries (n, k) that have an answer (default a million), as
two Dask arrays in chunks of CHUNK (default 100000), answered by the
array form of numtools.kth_largest on each pair of chunks (map_blocks,
one thread each, as the worker has), and compared with one local call on
the whole arrays. Runs on two local worker processes; with a scheduler's
address in DASK_SCHEDULER, on that cluster.
"""
import logging
import os
import sys

import dask.array as da
import distributed
import numpy as np

import numtools


def queries(size, seed=0):
    """size queries: n below 10**4, and k from 1 to n's candidate count."""
    rng = np.random.default_rng(seed)
    n = rng.integers(2, 10**4, size)
    distinct, where = np.unique(n, return_inverse=True)  # each n counted once
    return n, 1 + rng.integers(0, numtools.candidate_count(distinct)[where])


def kth_largest_block(n, k):
    # A query without an answer raises ValueError naming its index in the chunk.
    return numtools.kth_largest(n, k, threads=1)


def kth_largest_chunks(n, k):
    """kth_largest over two Dask arrays of the same chunks, as a Dask array."""
    return da.map_blocks(kth_largest_block, n, k, dtype=np.int64)


def main(args):
    size, chunk = int(args[0]) if args else 1_000_000, int(args[1]) if len(args) > 1 else 100_000
    n, k = queries(size)
    address = os.environ.get("DASK_SCHEDULER")
    with (distributed.Client(address) if address else
          distributed.Client(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                             silence_logs=logging.ERROR)):
        answers = kth_largest_chunks(da.from_array(n, chunks=chunk), da.from_array(k, chunks=chunk)).compute()
    same = np.array_equal(answers, numtools.kth_largest(n, k))
    print(f"{size} queries in chunks of {chunk}: {'the same' if same else 'NOT the same'} as one local call")
    return 0 if same else 1


if __name__ == "__main__":  # not when a worker imports this file
    sys.exit(main(sys.argv[1:]))
