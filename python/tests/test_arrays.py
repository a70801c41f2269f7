"""The calls over arrays against the scalar calls: the queries on broadcast
shapes and integer dtypes, the index of the first query without an answer,
the same answers on any number of threads; power_root at the edges of the
signed 32-bit range and at every instruction-set level."""

import os
import subprocess
import sys

import numpy as np
import pytest

import numtools

INTEGER_DTYPES = [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64]
N_POOL = [20, 100, 127, 255, 1000, 32767, 65535, 10**9, 2**31 - 1, 2**32 - 1, 10**18, 2**63 - 1]


def ns_of(dtype, shape):
    """Values of N that fit `dtype` (all with at least 13 candidates), as an array of `shape`."""
    fitting = [v for v in N_POOL if v <= np.iinfo(dtype).max]
    return np.resize(np.array(fitting, dtype=dtype), shape)


def ks_of(dtype, shape):
    """Ranks from 1 to 13, valid for every N of ns_of."""
    return np.resize(np.array([1, 13, 2, 7, 3], dtype=dtype), shape)


def scalar_answers(call, *arguments):
    """The scalar call at every index of the arguments broadcast together."""
    broadcast = np.broadcast_arrays(*map(np.asarray, arguments))
    return [call(*map(int, values)) for values in zip(*(b.flat for b in broadcast))]


SHAPES = [((), ()), ((), (5,)), ((7,), ()), ((7,), (7,)), ((3, 1), (4,)), ((2, 3), (2, 1)), ((0,), ()), ((2, 0), (1,)),
          ((1, 6), (6, 1))]


@pytest.mark.parametrize("n_shape,k_shape", SHAPES)
@pytest.mark.parametrize("n_dtype,k_dtype", [(d, d) for d in INTEGER_DTYPES] + [(np.uint64, np.int8), (np.int16, np.uint32)])
def test_kth_largest_and_count_at_least_over_arrays_are_the_scalar_calls(n_shape, k_shape, n_dtype, k_dtype):
    n, k = ns_of(n_dtype, n_shape), ks_of(k_dtype, k_shape)
    shape = np.broadcast_shapes(n_shape, k_shape)
    for call in (numtools.kth_largest, numtools.count_at_least):
        got = call(n, k)
        assert isinstance(got, np.ndarray) and got.dtype == np.int64 and got.shape == shape
        assert got.ravel().tolist() == scalar_answers(call, n, k)


@pytest.mark.parametrize("n", [np.array(N_POOL + [-(2**63), -1, 0, 1, 2, 3]).reshape(2, 9), [[5, 6], [7, 2**63 - 1]],
                               np.arange(0, 300, dtype=np.uint16), np.array(2**40), np.empty((3, 0), np.int8)])
def test_candidate_count_over_arrays_is_the_scalar_call(n):
    got = numtools.candidate_count(n)
    assert got.dtype == np.int64 and got.shape == np.shape(n)
    assert got.ravel().tolist() == scalar_answers(numtools.candidate_count, n)


def test_ints_keep_giving_ints():
    for got in (numtools.kth_largest(20, 3), numtools.kth_largest(np.int64(20), np.uint8(3), threads=2),
                numtools.candidate_count(20), numtools.count_at_least(np.int16(20), 16)):
        assert type(got) is int
    assert numtools.kth_largest(20, 3) == 16


def test_deep_queries_are_the_same_on_any_number_of_threads():
    rng = np.random.default_rng(7)
    n = rng.integers(2**62, 2**63 - 1, 400, dtype=np.int64, endpoint=True)
    counts = numtools.candidate_count(n)
    k = rng.integers(1, counts, endpoint=True)
    x = rng.integers(0, 2**63 - 1, 400, dtype=np.int64)
    expected = scalar_answers(numtools.kth_largest, n, k)
    for threads in (1, 2, 8, 0):
        assert numtools.kth_largest(n, k, threads=threads).tolist() == expected
        np.testing.assert_array_equal(numtools.candidate_count(n, threads=threads), counts)
    np.testing.assert_array_equal(numtools.count_at_least(n, x, threads=3), scalar_answers(numtools.count_at_least, n, x))


def deep_ranks_with_failures(failing):
    """200 deep queries of N = 2^63 - 1, those at the indices of `failing`
    given its ranks (0, or past the count)."""
    k = np.random.default_rng(11).integers(1, 309731236, 200)
    for i, rank in failing.items():
        k[i] = rank
    return 2**63 - 1, k


@pytest.mark.parametrize("threads", [1, 2, 8, 0])
@pytest.mark.parametrize("n,k,message", [
    (20, np.arange(20), "index 0: ranks start at 1, not 0"),
    (20, np.arange(1, 20), "index 13: there are only 13 candidates for N=20"),
    (np.array([[20, 20, 1], [20, 20, 20]]), 1, "index 2: there are no candidates for N=1"),
    (np.array([[20], [1]]), np.array([1, 14, 2]), "index 1: there are only 13 candidates for N=20"),
    # The lowest failing index behind deep queries, with failures past it in
    # chunks that other threads may reach first.
    (*deep_ranks_with_failures({199: 0, 150: 0, 121: 0, 120: 309731237, 170: 0}), "index 120: there are only 309731236 candidates for N=9223372036854775807"),
    (*deep_ranks_with_failures({199: 309731237, 100: 309731237, 99: 0, 101: 0}), "index 99: ranks start at 1, not 0"),
])
def test_the_lowest_failing_index_is_named_whatever_the_threads(threads, n, k, message):
    with pytest.raises(ValueError) as e:
        numtools.kth_largest(n, k, threads=threads)
    assert str(e.value) == message


@pytest.mark.parametrize("call,error,message", [
    (lambda: numtools.kth_largest(np.array([20.0]), 1), TypeError, "n must be integers, not float64"),
    (lambda: numtools.kth_largest(20, np.array([True])), TypeError, "k must be integers, not bool"),
    (lambda: numtools.count_at_least(20, ["16"]), TypeError, "x must be integers, not <U2"),
    (lambda: numtools.candidate_count([20, None]), TypeError, "n must be an integer, not NoneType"),
    (lambda: numtools.kth_largest(np.array([1, 2**63], dtype=np.uint64), 1), OverflowError,
     "n=9223372036854775808 is out of the signed 64-bit range"),
    (lambda: numtools.count_at_least(20, [1, -(2**63) - 1]), OverflowError, "x=-9223372036854775809 is out of the signed 64-bit range"),
    (lambda: numtools.candidate_count([[2**64]]), OverflowError, "n=18446744073709551616 is out of the signed 64-bit range"),
    (lambda: numtools.kth_largest([20, 20], [1, 2, 3]), ValueError, "shape mismatch"),
    (lambda: numtools.candidate_count([20], threads=-1), OverflowError, "threads=-1 is out of the 0 to 1024 range"),
    (lambda: numtools.kth_largest(20, 1, threads=2.0), TypeError, "threads must be an integer, not float"),
])
def test_array_argument_errors(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert message in str(e.value)


def powers_and_neighbours():
    """Every perfect power below 2^31 with an exponent from 3 up, the squares
    below 2^12 and the top 200 below 2^31, each with its neighbours; and the
    ends of the signed 32-bit range and the values next to them."""
    powers = {b * b for b in range(2, 65)} | {b * b for b in range(46141, 46341)}
    for e in range(3, 31):
        b = 2
        while b**e < 2**31:
            powers.add(b**e)
            b += 1
    values = {p + d for p in powers for d in (-1, 0, 1)} | {-(2**31), -(2**31) + 1, -(2**31) + 2, -2, -1, 0, 1, 2, 2**31 - 2}
    return np.array(sorted(v for v in values if v < 2**31), dtype=np.int64)


EDGE_VALUES = powers_and_neighbours()


@pytest.mark.parametrize("dtype", INTEGER_DTYPES)
@pytest.mark.parametrize("shape", [(), (0,), (7,), (4099,), (3, 5, 7), (2, 0, 3), "all", "strided"])
def test_power_root_over_arrays_is_the_scalar_call_at_the_edges(dtype, shape):
    # 4099 values: a whole batch of the vector decide (4096) and a tail that
    # fills no whole vector.
    info = np.iinfo(dtype)
    fitting = EDGE_VALUES[(EDGE_VALUES >= info.min) & (EDGE_VALUES <= info.max)].astype(dtype)
    if shape == "all":
        values = fitting
    elif shape == "strided":
        values = fitting[::-3]  # a view, backwards, with a gap
    else:
        values = np.resize(fitting, shape)
    got = numtools.power_root(values)
    assert got.dtype == np.int32 and got.shape == values.shape
    assert got.ravel().tolist() == [numtools.power_root(int(v)) for v in values.ravel()]


@pytest.mark.parametrize("level", ["scalar", "sse2", "avx2", "avx512"])
def test_power_root_over_arrays_at_every_instruction_set_level(tmp_path, level):
    # The vector decide at the level NUMTOOLS_ISA names (a level this
    # processor lacks runs the widest it has), against the scalar call,
    # which does not depend on the level.
    values = np.concatenate([EDGE_VALUES, np.random.default_rng(9).integers(-(2**31), 2**31, 100003)]).astype(np.int32)
    np.save(tmp_path / "values.npy", values)
    script = ("import sys, numpy as np, numtools; "
              "np.save(sys.argv[2], numtools.power_root(np.load(sys.argv[1])))")
    subprocess.run([sys.executable, "-c", script, tmp_path / "values.npy", tmp_path / "bases.npy"], check=True,
                   env={**os.environ, "NUMTOOLS_ISA": level})
    got = np.load(tmp_path / "bases.npy")
    assert got.dtype == np.int32
    assert got.tolist() == [numtools.power_root(v) for v in values.tolist()]
