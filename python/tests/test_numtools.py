"""The Python package against the programs' answers, its errors and types,
the GIL, and a Dask reduction. The programs' paths come from the
environment (KTHSMOOTH, ROOTSUM, POWEREQ), as CTest sets them."""

import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import numtools

KTHSMOOTH = os.environ["KTHSMOOTH"]
ROOTSUM = os.environ["ROOTSUM"]
POWEREQ = os.environ["POWEREQ"]


def run(program, *args, stdin=""):
    return subprocess.run([program, *map(str, args)], input=stdin, capture_output=True, text=True)


@pytest.mark.parametrize(
    "n,k",
    [(20, 1), (20, 3), (20, 13), (2, 1), (1000, 50), (10**18, 10), (10**18, 10**6), (2**63 - 1, 1), (2**63 - 1, 300000000)],
)
def test_kth_largest_is_the_programs(n, k):
    assert numtools.kth_largest(n, k) == int(run(KTHSMOOTH, n, k).stdout)


@pytest.mark.parametrize("n", [-5, 0, 1, 2, 20, 300, 10**12, 10**18, 2**63 - 1])
def test_counts_are_the_programs(n):
    assert numtools.candidate_count(n) == int(run(KTHSMOOTH, "--count", n).stdout)
    for x in (-1, 2, 16, n // 3, n, n + 1 if n < 2**63 - 1 else n):
        assert numtools.count_at_least(n, x) == int(run(KTHSMOOTH, "--rank", n, x).stdout)


@pytest.mark.parametrize("n,first,last", [(20, 1, None), (20, 3, 5), (20, 14, None), (10**6, 1, None),
                                          (10**18, 1, 1000), (10**18, 30000000, 30050000)])
def test_listings_are_the_programs(n, first, last):
    args = ["--list", n, first] + ([] if last is None else [last])
    expected = np.array(run(KTHSMOOTH, *args).stdout.split(), dtype=np.int64)
    got = numtools.candidates(n, first, last)
    assert got.dtype == np.int64
    np.testing.assert_array_equal(got, expected)
    batches = list(numtools.iter_candidates(n, first, last))
    assert all(b.dtype == np.int64 and 0 < b.size <= 16384 for b in batches)
    np.testing.assert_array_equal(np.concatenate(batches) if batches else np.empty(0, np.int64), expected)


def test_iter_candidates_walks_a_whole_listing_in_constant_memory():
    # Every candidate of 10^12, batch by batch, against the count.
    total, last = 0, None
    for batch in numtools.iter_candidates(10**12):
        assert last is None or batch[0] < last
        last = batch[-1]
        total += batch.size
    assert total == numtools.candidate_count(10**12) and last == 2


BENCH_VALUES = np.array([0, 1, 2, 4, 8, 9, 10, 64, 1024, 59049, 10**6, 2**30, 46340**2, 2**31 - 1, -1, -8, -(2**31)]
                        + list(np.random.default_rng(3).integers(-(2**31), 2**31, 20000)), dtype=np.int64)


@pytest.mark.parametrize("dtype", [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64])
@pytest.mark.parametrize("shape", [(24,), (4, 6), (2, 3, 4)])
def test_power_root_over_arrays_of_every_integer_dtype(dtype, shape):
    info = np.iinfo(dtype)
    values = BENCH_VALUES[(BENCH_VALUES >= max(info.min, -(2**31))) & (BENCH_VALUES <= min(info.max, 2**31 - 1))]
    values = np.resize(values, shape).astype(dtype)
    got = numtools.power_root(values)
    assert got.dtype == np.int32 and got.shape == shape
    assert got.ravel().tolist() == [numtools.power_root(int(v)) for v in values.ravel()]


def test_sum_of_roots_is_the_programs():
    text = f"{BENCH_VALUES.size} " + " ".join(map(str, BENCH_VALUES))
    out = run(ROOTSUM, stdin=text)
    expected = (int(out.stdout), int(out.stderr.split()[0]))
    assert numtools.sum_of_roots(BENCH_VALUES) == expected
    assert numtools.sum_of_roots(BENCH_VALUES.astype(np.int32).reshape(-1, 1)) == expected
    assert numtools.sum_of_roots(memoryview(BENCH_VALUES.astype(np.int32))) == expected
    assert numtools.sum_of_roots([4, 8, 9, 10, 64]) == (19, 1)


def test_rootsum_file_reads_as_the_program(tmp_path):
    big = tmp_path / "big.txt"
    values = np.resize(BENCH_VALUES, 1200000)
    big.write_text(f"{values.size}\n" + " ".join(map(str, values)) + "\n")
    out = run(ROOTSUM, big)
    expected = (int(out.stdout), int(out.stderr.split()[0]))
    for threads in (0, 1, 8):
        assert numtools.rootsum_file(big, threads=threads) == expected
    uncounted = run(ROOTSUM, "--no-count", big)
    assert numtools.rootsum_file(str(big), count=False) == (int(uncounted.stdout), int(uncounted.stderr.split()[0]))


@pytest.mark.parametrize("text", ["5 10 20 30 4x4 50", "3 1 2", "", "2147483648 1", "2 4 0x10"])
def test_rootsum_file_errors_are_the_programs(tmp_path, text):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    message = run(ROOTSUM, path).stderr.removeprefix("rootsum: ").rstrip("\n")
    with pytest.raises(ValueError) as e:
        numtools.rootsum_file(path)
    assert str(e.value) == message


@pytest.mark.parametrize("a,b,c", [("3", "4", "5"), ("-3", "-4", "5"), ("1", "2", "3"), ("0", "0", "-0"), ("1", "1", "1"),
                                   ("0.1", "0.2", "0.3"), ("1e3000", "1", "1e3000"), ("1e2000", "1e2000", "1e2000"),
                                   ("1e-2000", "1e-2000", "1e-2000"), ("1e2000", "-1e2000", "1e2000")])
def test_smallest_exponent_is_the_programs(a, b, c):
    expected = int(run(POWEREQ, a, b, c).stdout)
    assert numtools.smallest_exponent(a, b, c) == expected
    assert numtools.smallest_exponent(np.longdouble(a), np.longdouble(b), np.longdouble(c)) == expected


def test_smallest_exponent_takes_ints_and_floats_exactly():
    assert numtools.smallest_exponent(3, 4, 5) == 2
    assert numtools.smallest_exponent(2**70, 0, 2**70) == 1
    # The doubles nearest 0.1, 0.2 and 0.3 are other numbers than the
    # extended ones: their extended sum is not the third.
    assert numtools.smallest_exponent(0.1, 0.2, 0.3) == int(run(POWEREQ, "0.1000000000000000055511151231257827",
                                                                "0.200000000000000011102230246251565",
                                                                "0.299999999999999988897769753748434").stdout)


@pytest.mark.parametrize("call,error,message", [
    (lambda: numtools.kth_largest(20, 14), ValueError, "there are only 13 candidates for N=20"),
    (lambda: numtools.kth_largest(1, 1), ValueError, "there are no candidates for N=1"),
    (lambda: numtools.kth_largest(20, 0), ValueError, "ranks start at 1, not 0"),
    (lambda: numtools.candidates(20, 0), ValueError, "ranks start at 1, not 0"),
    (lambda: numtools.kth_largest(2**63, 1), OverflowError, "n=9223372036854775808 is out of the signed 64-bit range"),
    (lambda: numtools.candidate_count(-(2**63) - 1), OverflowError, "signed 64-bit range"),
    (lambda: numtools.power_root(2**31), OverflowError, "x=2147483648 is out of the signed 32-bit range"),
    (lambda: numtools.power_root(np.array([1, 2**40, -(2**41)])), ValueError, "1099511627776 is out of the signed 32-bit range"),
    (lambda: numtools.sum_of_roots(np.array([2**32], dtype=np.uint64)), ValueError, "4294967296 is out of"),
    (lambda: numtools.kth_largest(20.0, 1), TypeError, "n must be an integer, not float"),
    (lambda: numtools.kth_largest("20", 1), TypeError, "n must be an integer, not str"),
    (lambda: numtools.power_root(np.array([1.5])), TypeError, "values must be integers, not float64"),
    (lambda: numtools.smallest_exponent("x", 1, 1), ValueError, "'x' is not a number"),
    (lambda: numtools.smallest_exponent("1e5000", 1, 1), ValueError, "'1e5000' is out of range"),
    (lambda: numtools.smallest_exponent(None, 1, 1), TypeError, "a must be a number or a string, not NoneType"),
    (lambda: numtools.rootsum_file("/nonexistent/values.txt"), OSError, "No such file or directory: '/nonexistent/values.txt'"),
    (lambda: numtools.rootsum_file("/"), OSError, "Is a directory: '/'"),
])
def test_errors_are_pythons(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert message in str(e.value)


@pytest.mark.parametrize("take", ["next", "fill"])
def test_a_listing_shared_by_threads_gives_each_value_once(take):
    # Four threads drain one listing at once, by batches or into buffers
    # smaller than a batch (the rest of a batch waits for the next caller).
    n, first, last = 10**18, 1, 2000000
    listing = numtools._numtools._Listing(n, first, last)
    start = threading.Barrier(4)
    taken = [[] for _ in range(4)]

    def drain(mine):
        start.wait()
        while True:
            if take == "next":
                part = listing.next()
            else:
                buffer = np.empty(5000, dtype=np.int64)
                part = buffer[:listing.fill(buffer)]
            if part.size == 0:
                return
            mine.append(part)

    threads = [threading.Thread(target=drain, args=(mine,)) for mine in taken]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    parts = [part for mine in taken for part in mine]
    assert all(np.all(np.diff(part) < 0) for part in parts)
    # Sorted back, all of them are the listing itself: no value lost or twice.
    np.testing.assert_array_equal(np.sort(np.concatenate(parts))[::-1], numtools.candidates(n, first, last))


def test_long_calls_release_the_gil():
    # With a switch interval longer than the deadline, a thread that holds the
    # GIL keeps it until it blocks or lets it go itself; so this thread runs
    # again only while the worker is inside a call that released it. The worker
    # repeats a deep query until this thread has set `ran`: with the GIL held
    # across the call, this thread could not run before the deadline ended the
    # loop, however the threads are scheduled.
    deadline = 60.0
    ran = threading.Event()
    seen = []

    def worker():
        end = time.monotonic() + deadline
        while not ran.is_set() and time.monotonic() < end:
            numtools.kth_largest(2**63 - 1, 300000000)
        seen.append(ran.is_set())

    interval = sys.getswitchinterval()
    sys.setswitchinterval(2 * deadline)
    try:
        thread = threading.Thread(target=worker)
        thread.start()
        ran.set()
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen == [True]


def test_a_dask_array_reduces_on_a_local_cluster_as_one_call():
    da = pytest.importorskip("dask.array")
    distributed = pytest.importorskip("distributed")
    values = np.resize(BENCH_VALUES, 400000).astype(np.int32)
    expected = numtools.sum_of_roots(values)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
            distributed.Client(cluster) as client:
        chunks = da.from_array(values, chunks=50000)
        parts = chunks.map_blocks(lambda block: np.array([numtools.sum_of_roots(block)], dtype=np.int64),
                                  chunks=((1,) * chunks.numblocks[0], (2,)), new_axis=1, dtype=np.int64)
        total = parts.sum(axis=0).compute()
    assert (int(total[0]), int(total[1])) == expected
