"""What the package takes from Python: arrays of any shape, and the
listing as one array."""

import numpy as np
import pytest

import numtools


@pytest.mark.parametrize("shape", [(), (1,), (7,), (0,), (2, 3), (3, 0), (2, 0, 2)])
def test_power_root_keeps_the_shape(shape):
    values = np.resize(np.array([64, 10, -8, 2**30, 59049, 0, 1], dtype=np.int64), shape)
    for given in (values, values.astype(np.uint16).T if values.ndim == 2 else values.astype(np.int8)):
        got = numtools.power_root(given)
        assert isinstance(got, np.ndarray) and got.dtype == np.int32 and got.shape == given.shape
        assert got.ravel().tolist() == [numtools.power_root(int(v)) for v in given.ravel()]


@pytest.mark.parametrize("n,first,last", [(20, 1, None), (20, 13, None), (20, 14, None), (20, 100, 200),
                                          (20, 5, 4), (20, 5, 1), (1, 1, None), (10**18, 16380, 16400),
                                          (10**18, 99990, 140000)])
def test_candidates_is_the_listing_in_one_array(n, first, last):
    batches = list(numtools.iter_candidates(n, first, last))
    got = numtools.candidates(n, first, last)
    assert got.dtype == np.int64 and got.ndim == 1
    np.testing.assert_array_equal(got, np.concatenate(batches) if batches else np.empty(0, np.int64))
