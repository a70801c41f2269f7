"""What the package takes from Python: paths as open() takes them, arrays
of any shape, and the text shown back in its messages, each against
Python's own behaviour or the programs' output for the same input."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import numtools

POWEREQ = os.environ["POWEREQ"]


def powereq_error(token):
    """The powereq program's message for `token` (bytes) as its first number:
    on the command line, or on standard input where argv cannot hold it."""
    if b"\0" in token:
        out = subprocess.run([POWEREQ], input=token + b" 1 1", capture_output=True)
    else:
        out = subprocess.run([POWEREQ, "--", token, "1", "1"], capture_output=True)
    assert out.returncode == 1
    return out.stderr.decode("utf-8", "surrogateescape").removeprefix("powereq: ").rstrip("\n")


class BytesPath:
    """An os.PathLike whose path is bytes."""

    def __init__(self, raw):
        self.raw = raw

    def __fspath__(self):
        return self.raw


PATH_KINDS = {
    "str": os.fsdecode,  # a name that is not UTF-8 comes as surrogate escapes
    "bytes": lambda raw: raw,
    "Path": lambda raw: pathlib.Path(os.fsdecode(raw)),
    "bytes PathLike": BytesPath,
}


@pytest.mark.parametrize("kind", PATH_KINDS)
@pytest.mark.parametrize("name", [b"values.txt", "caf\u00e9.txt".encode(), b"\xff\xfe.txt", b"values.txt\0junk"])
@pytest.mark.parametrize("exists", [True, False])
def test_paths_are_taken_as_open_takes_them(tmp_path, kind, name, exists):
    raw = os.fsencode(tmp_path) + b"/" + name
    if exists:
        # A name cut at a NUL would read this file: it must be refused instead.
        with open(raw.split(b"\0")[0], "w") as f:
            f.write("4 4 8 9 10\n")
    path = PATH_KINDS[kind](raw)
    try:
        open(path).close()
    except (OSError, ValueError) as e:
        expected = e
    else:
        assert numtools.rootsum_file(path) == numtools.sum_of_roots([4, 8, 9, 10])
        return
    with pytest.raises(type(expected)) as got:
        numtools.rootsum_file(path)
    assert got.value.args == expected.args
    if isinstance(expected, OSError):
        assert (got.value.errno, got.value.strerror) == (expected.errno, expected.strerror)
        assert type(got.value.filename) is type(expected.filename) and got.value.filename == expected.filename


@pytest.mark.parametrize("token", [
    b"1\x002", b"it's", b"back\\slash", b"tab\there", b"\x7f\x1f", "caf\u00e9".encode(), b"\xff1",
    "1\u20262".encode(),  # the ellipsis of a shortened token, escaped where it is a token's own
    b"9" * 99 + b"x", b"9" * 64 + b"x", b"x" * 39 + "\u00e9".encode() + b"y" * 60,  # cut inside a character
    b"1" * 70 + b"e9999",
])
def test_messages_show_a_token_as_the_programs_do(token):
    with pytest.raises(ValueError) as got:
        numtools.smallest_exponent(os.fsdecode(token), 1, 1)
    assert str(got.value) == powereq_error(token)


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
