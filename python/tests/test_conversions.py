"""What the package takes from Python: paths as open() takes them, ints of
any size, arrays of any shape, and the text shown back in its messages, each
against Python's own behaviour or the programs' output for the same input."""

import decimal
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


def decimal_text(value):
    """str(value) without Python's limit on the digits of an int."""
    return str(decimal.Decimal(value))


TOP = 2**16384 - 2**16320  # the largest finite extended value
INTS = [0, 1, -1, 7, -(2**63), 2**64 - 1, 2**64,
        2**64 + 1,  # halfway between 2^64 and 2^64 + 2: down, to the even significand
        2**64 + 2,  # 65 bits: a step of 2, and this one exact
        2**64 + 3,  # halfway between 2^64 + 2 and 2^64 + 4: up, to the even significand
        2**64 + 5,  # halfway between 2^64 + 4 and 2^64 + 6: down, to the even significand
        2**65 - 1,  # rounds up to 2^65, a carry out of the significand
        -(2**65 - 1),
        # Far from 1: exact, halfway on an odd significand (a carry), halfway on an
        # even and on an odd one, and just either side of halfway.
        (2**64 - 1) << 200, ((2**64 - 1) << 200) + (1 << 199),
        ((2**63 + 2) << 999) + (1 << 998), ((2**63 + 3) << 999) + (1 << 998),
        ((2**63 + 3) << 999) + (1 << 998) - 1, ((2**63 + 2) << 999) + (1 << 998) + 1,
        10**27, 3**5000, -(7**3000), 10**4400, -(10**4400),
        TOP, -TOP, TOP + 2**16319 - 1,  # just under halfway above the largest: down to it
        TOP + 2**16319,  # halfway: up to an even significand of 2^16384, out of range
        TOP + 2**16319 + 1, -(TOP + 2**16319), 2**16384, 10**5000, -(10**5000)]
INTS += [int(v) * 10**k + 1 for k, v in enumerate(np.random.default_rng(7).integers(1, 2**62, 60), 1)]


def int_id(value):
    return f"{'-' if value < 0 else ''}{value.bit_length()}bits"  # pytest would print them, past Python's limit


@pytest.mark.parametrize("value", INTS, ids=int_id)
def test_ints_round_as_their_decimal_text(value):
    text = decimal_text(value)
    try:
        numtools.smallest_exponent(text, 0, 0)
    except ValueError as e:
        with pytest.raises(ValueError) as got:
            numtools.smallest_exponent(value, 0, 0)
        assert str(got.value) == str(e)
        return
    # value + 0 == text exactly: the int reads as the same extended value.
    assert numtools.smallest_exponent(value, 0, text) == 1


@pytest.mark.parametrize("value", [10**4400, -(2**16384), 10**5000, -(10**5000)], ids=int_id)
def test_ints_longer_than_python_prints_are_the_programs(value):
    text = decimal_text(value).encode()
    out = subprocess.run([POWEREQ, "--", text, "1", "1"], capture_output=True, text=True)
    if out.returncode == 0:
        assert numtools.smallest_exponent(value, 1, 1) == int(out.stdout)
    else:
        with pytest.raises(ValueError) as got:
            numtools.smallest_exponent(value, 1, 1)
        assert str(got.value) == out.stderr.removeprefix("powereq: ").rstrip("\n")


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
