"""numtools: exact answers on smooth numbers, perfect powers and power sums.

The computations of the kthsmooth, rootsum and powereq programs, at C++
speed, with Python ints and NumPy arrays. Inputs without an answer raise
ValueError with the programs' messages, an int that does not fit raises
OverflowError naming the range, a wrong type TypeError, and a file that
cannot be read OSError.
"""

from __future__ import annotations

import numbers
import os
from typing import Callable, Iterator, Optional, Tuple, Union

import numpy as np

from . import _numtools

__version__: str = _numtools.__version__

__all__ = [
    "__version__",
    "kth_largest",
    "candidate_count",
    "count_at_least",
    "candidates",
    "iter_candidates",
    "power_root",
    "sum_of_roots",
    "rootsum_file",
    "smallest_exponent",
]

_INT64 = (-(2**63), 2**63 - 1)
_INT32 = (-(2**31), 2**31 - 1)


def _integer(value: object, name: str, bounds: Tuple[int, int] = _INT64, range_name: str = "signed 64-bit") -> int:
    """value as a Python int within bounds, or the error a user expects."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    value = int(value)
    if not bounds[0] <= value <= bounds[1]:
        raise OverflowError(f"{name}={value} is out of the {range_name} range")
    return value


def _int64_values(value: object, name: str) -> np.ndarray:
    """An array-like of integers as an int64 array of its shape, or the error
    a user expects: TypeError for other dtypes (bool and floats too), and
    OverflowError, as for an int, for the first value outside int64."""
    array = np.asarray(value)
    if array.dtype == np.object_:
        # Python ints past every NumPy integer type come as objects: each is
        # checked as an int argument is.
        return np.array([_integer(v, name) for v in array.flat], dtype=np.int64).reshape(array.shape)
    if array.dtype == np.bool_ or not np.issubdtype(array.dtype, np.integer):
        raise TypeError(f"{name} must be integers, not {array.dtype}")
    if array.dtype == np.uint64:
        outside = array > np.uint64(_INT64[1])
        if outside.any():
            first = array.flat[int(np.flatnonzero(outside)[0])]
            raise OverflowError(f"{name}={first} is out of the signed 64-bit range")
    return array.astype(np.int64, copy=False)


def _is_scalar(value: object) -> bool:
    """Whether an argument takes the path of Python ints: a number or a
    string (which that path refuses with TypeError), not an array."""
    return isinstance(value, (numbers.Number, str, bytes))


def _over_arrays(query: Callable[..., np.ndarray], threads: int, **arguments: object) -> np.ndarray:
    """query over the arguments as int64 arrays, broadcast together, on
    `threads` threads (0: the CPUs the process may use), as an int64 array
    of the broadcast shape (0-d for 0-d arguments)."""
    threads = _integer(threads, "threads", (0, 1024), "0 to 1024")
    arrays = np.broadcast_arrays(*(_int64_values(v, name) for name, v in arguments.items()))
    shape = arrays[0].shape
    flat = [np.ascontiguousarray(a).reshape(-1) for a in arrays]
    return query(*flat, threads).reshape(shape)


def kth_largest(n: object, k: object, *, threads: int = 0) -> Union[int, np.ndarray]:
    """The k-th largest candidate of n (k = 1 is the largest): an integer
    M >= 2 whose largest prime factor q is below 128 with q^Omega(M) <= n.
    For ints an int; for arrays of integers (or anything np.asarray takes),
    broadcast together, an int64 array of their shape, computed on `threads`
    threads (0: the CPUs the process may use). A query without an answer
    raises ValueError naming the lowest such flat index."""
    if _is_scalar(n) and _is_scalar(k):
        _integer(threads, "threads", (0, 1024), "0 to 1024")
        return _numtools.kth_largest(_integer(n, "n"), _integer(k, "k"))
    return _over_arrays(_numtools.kth_largest_array, threads, n=n, k=k)


def candidate_count(n: object, *, threads: int = 0) -> Union[int, np.ndarray]:
    """How many candidates n has: 0 for n < 2, 309731236 for 2**63 - 1. For
    an array of integers an int64 array of its shape, as kth_largest."""
    if _is_scalar(n):
        _integer(threads, "threads", (0, 1024), "0 to 1024")
        return _numtools.candidate_count(_integer(n, "n"))
    return _over_arrays(_numtools.candidate_count_array, threads, n=n)


def count_at_least(n: object, x: object, *, threads: int = 0) -> Union[int, np.ndarray]:
    """How many candidates of n are >= x: x's rank when x is a candidate,
    candidate_count(n) for x <= 2, and 0 for x > n. For arrays of integers,
    broadcast together, an int64 array of their shape, as kth_largest."""
    if _is_scalar(n) and _is_scalar(x):
        _integer(threads, "threads", (0, 1024), "0 to 1024")
        return _numtools.count_at_least(_integer(n, "n"), _integer(x, "x"))
    return _over_arrays(_numtools.count_at_least_array, threads, n=n, x=x)


def _ranks(n: int, first: int, last: Optional[int]) -> Tuple[int, int, int]:
    """The arguments of a listing as ints, last defaulting to the smallest."""
    return _integer(n, "n"), _integer(first, "first"), _INT64[1] if last is None else _integer(last, "last")


def iter_candidates(n: int, first: int = 1, last: Optional[int] = None) -> Iterator[np.ndarray]:
    """The candidates of rank first..last (default: to the smallest) in
    decreasing order, as a generator of int64 arrays of at most 16384
    values, in constant memory; it can be interrupted between batches."""
    listing = _numtools._Listing(*_ranks(n, first, last))
    while True:
        batch = listing.next()
        if batch.size == 0:
            return
        yield batch


def candidates(n: int, first: int = 1, last: Optional[int] = None) -> np.ndarray:
    """The candidates of rank first..last in decreasing order, as one int64
    array; it can be interrupted."""
    n, first, last = _ranks(n, first, last)
    listing = _numtools._Listing(n, first, last)
    # The count is known first, so the listing goes straight into an array
    # of its size: no batches kept, no copy of them all at the end.
    out = np.empty(max(0, min(last, _numtools.candidate_count(n)) - first + 1), dtype=np.int64)
    filled = listing.fill(out)
    return out[:filled]  # all of it: the slice only keeps unset memory out of sight


def _int32_values(values: object) -> np.ndarray:
    """An array or buffer of integers as int32, or why not."""
    array = np.asarray(values)
    if array.dtype == np.bool_ or not np.issubdtype(array.dtype, np.integer):
        raise TypeError(f"values must be integers, not {array.dtype}")
    if array.dtype.itemsize > 4 or array.dtype == np.uint32:
        outside = (array < _INT32[0]) | (array > _INT32[1])
        if outside.any():
            first = array.flat[int(np.flatnonzero(outside)[0])]
            raise ValueError(f"{first} is out of the signed 32-bit range")
    return np.asarray(array, dtype=np.int32, order="C")  # of any shape, 0-d included


def power_root(x: Union[int, np.ndarray]) -> Union[int, np.ndarray]:
    """The smallest b with b**k == x for some k from 2 to 29, or x itself.
    For an int an int; for an array of integers an int32 array of its shape
    (ValueError for a value outside the signed 32-bit range)."""
    if isinstance(x, numbers.Integral) and not isinstance(x, bool):
        return _numtools.power_root(_integer(x, "x", _INT32, "signed 32-bit"))
    return _numtools.power_roots(_int32_values(x))


def sum_of_roots(values: object) -> Tuple[int, int]:
    """(sum, nonpowers): the sum of power_root over the values (a NumPy array
    or any buffer of integers), and how many were no perfect power."""
    return tuple(_numtools.sum_of_roots(_int32_values(values).reshape(-1)))  # type: ignore[return-value]


def rootsum_file(path: Union[str, bytes, os.PathLike], threads: int = 0, count: bool = True) -> Tuple[int, int]:
    """(sum, nonpowers) for a file in the rootsum program's text format: a
    count and that many values (count=False: no count, every value), read
    as the program reads it, on up to `threads` threads (0: all CPUs). The
    path is a str, bytes or os.PathLike, as open() takes it, and an OSError
    names it as open() does: as os.fspath gives it, str or bytes."""
    threads = _integer(threads, "threads", (0, 1024), "0 to 1024")
    given = os.fspath(path)
    name = os.fsencode(given)  # the bytes the system sees, surrogate escapes undone
    if b"\0" in name:
        raise ValueError("embedded null byte")
    return tuple(_numtools.sum_of_file(name, threads, bool(count), given))  # type: ignore[return-value]


# An extended value has a 64-bit significand, and the largest finite one is
# (2**64 - 1) * 2**16320.
_SIGNIFICAND_BITS = 64
_LARGEST_SCALE = 16384 - _SIGNIFICAND_BITS


def _int_text(value: int) -> str:
    """str(value), or for one too long for quoted() to show whole, a text
    that it shows the same: the first 40 and last 20 characters around a
    filler (quoted() shows a text of more than 64 bytes by those). Found by
    arithmetic, without the whole text, which Python does not make past a
    few thousand digits."""
    sign = "-" if value < 0 else ""
    magnitude = abs(value)
    if magnitude < 10 ** (64 - len(sign)):  # 64 characters at most
        return str(value)
    # The quotient by a power of ten is the int's leading digits: 45 or 46 of
    # them, as the int has floor(bit length * log10(2)) digits or one more.
    leading = str(magnitude // 10 ** (int(magnitude.bit_length() * 0.30102999566398120) - 45))
    return sign + leading[: 40 - len(sign)] + "0" * 5 + str(magnitude % 10**20).zfill(20)


def _int_extended(value: int) -> bytes:
    """An int's extended value, rounded to nearest (ties to even) from its
    bits as the decimal text would round, without making the text."""
    magnitude = abs(value)
    scale = max(magnitude.bit_length() - _SIGNIFICAND_BITS, 0)
    significand = magnitude >> scale
    if scale > 0:
        dropped = magnitude & ((1 << scale) - 1)
        half = 1 << (scale - 1)
        if dropped > half or (dropped == half and significand & 1):
            significand += 1
            if significand >> _SIGNIFICAND_BITS:  # carried into a 65th bit
                significand >>= 1
                scale += 1
    if scale > _LARGEST_SCALE:  # rounds past the largest finite value, as the text would
        raise ValueError(f"{_numtools.quoted(_int_text(value).encode())} is out of range")
    return _numtools.scaled_real(value < 0, significand, scale)


def _extended(value: object, name: str) -> bytes:
    """The extended value of an argument of smallest_exponent, as bytes."""
    if isinstance(value, np.longdouble):
        return value.tobytes()
    if isinstance(value, str):
        # The bytes the program would read: a str from os.fsdecode, as sys.argv
        # holds an argument, gets its own bytes back.
        return _numtools.parse_real(value.encode("utf-8", "surrogateescape"))
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a number or a string, not bool")
    if isinstance(value, numbers.Integral):
        return _int_extended(int(value))
    if isinstance(value, (float, np.floating)):
        return _numtools.real_bytes(float(value))  # exact: every double is an extended value
    raise TypeError(f"{name} must be a number or a string, not {type(value).__name__}")


def smallest_exponent(a: object, b: object, c: object) -> int:
    """The smallest n among 1, 2 and 3 with a**n + b**n == c**n exactly in
    x87 80-bit extended precision, or -1. Each argument is a str (read as
    the powereq program reads it), a numpy.longdouble (exact), an int or a
    float."""
    return _numtools.smallest_exponent(_extended(a, "a"), _extended(b, "b"), _extended(c, "c"))
