#!/usr/bin/python3
"""Seeded inputs for comparing two builds of the programs: kthsmooth
queries of every bit length and batch lines with bad ones among them,
powereq triples of every class, and rootsum files (LF and CR LF line ends,
bad values placed just before, at and after 4 MiB boundaries, where the
threads' chunks meet).

    inputs.py DIRECTORY [--seed S] [--queries N] [--lines N] [--triples N] [--files N]
"""
import argparse
import os
import random


def kthsmooth_queries(rng, n):
    """N of every bit length 1..63 and K from 1 to past the count."""
    out = []
    for i in range(n):
        bits = 1 + i % 63
        big = rng.randrange(1 << (bits - 1), 1 << bits) if bits > 1 else 1
        k = rng.choice([1, 2, 3, rng.randrange(1, 1000), rng.randrange(1, 10**6), rng.randrange(1, 10**9), 0, -5])
        out.append(f"{big} {k}")
    return out


def kthsmooth_lines(rng, n):
    """Batch lines: queries, expressions, and lines without an answer."""
    forms = [
        lambda: f"{rng.randrange(1, 1 << 63)} {rng.randrange(1, 10**6)}",
        lambda: f"10^{rng.randrange(1, 19)} {rng.randrange(1, 1000)}",
        lambda: f"2^{rng.randrange(1, 63)}-{rng.randrange(0, 100)} {rng.randrange(1, 50)}",
        lambda: f"({rng.randrange(1, 10**9)})*{rng.randrange(1, 10**9)} 7",
        lambda: f"{rng.randrange(1, 10**6)}e{rng.randrange(0, 13)} {rng.randrange(1, 99)}",
        lambda: f"{rng.randrange(2, 200)} {rng.randrange(1, 500)}",
        lambda: f"{rng.randrange(1, 1000)}",
        lambda: "",
        lambda: f"{rng.randrange(1, 1000)} 3 4",
        lambda: f"x{rng.randrange(1, 1000)} 3",
        lambda: "9223372036854775808 1",
        lambda: f"20 {rng.randrange(-3, 20)}",
        lambda: f"  {rng.randrange(1, 10**12)}\t{rng.randrange(1, 10**4)}  ",
    ]
    return [rng.choice(forms)() for _ in range(n)]


def decimal_text(rng):
    """A real of one of the classes: integers, short and long decimals,
    huge and tiny exponents, subnormals, overflow, signs and zeros."""
    kind = rng.randrange(9)
    sign = rng.choice(["", "", "-", "+"])
    if kind == 0:
        return sign + str(rng.randrange(0, 10**rng.randrange(1, 25)))
    if kind == 1:
        return sign + f"{rng.randrange(0, 10**6)}.{rng.randrange(0, 10**6):06d}"
    if kind == 2:
        return sign + "0." + "".join(rng.choice("0123456789") for _ in range(rng.randrange(20, 60)))
    if kind == 3:
        return sign + f"{rng.randrange(1, 10**8)}e{rng.randrange(-4960, 4933)}"
    if kind == 4:
        return sign + f"{rng.randrange(1, 10**5)}e-{rng.randrange(4940, 4960)}"
    if kind == 5:
        return sign + f"1.{rng.randrange(0, 10**4)}e{rng.randrange(4925, 4940)}"
    if kind == 6:
        return sign + rng.choice(["0", "0.0", ".0", "0e99", "1", "1.", ".5"])
    if kind == 7:
        return sign + str(rng.randrange(1, 1 << 64))
    return sign + f"{rng.random():.20f}"


def powereq_triples(rng, n):
    """Triples of every class, with Pythagorean and cubic ones scaled among them."""
    out = []
    for i in range(n):
        if i % 4 == 0:
            m = rng.randrange(2, 10**rng.randrange(1, 10))
            k = rng.randrange(1, m)
            scale = rng.choice(["", "e-3", "e10", "e-4930", "e4900"])
            a, b, c = m * m - k * k, 2 * m * k, m * m + k * k
            out.append(f"{a}{scale} {b}{scale} {c}{scale}")
        elif i % 4 == 1:
            x = decimal_text(rng)
            out.append(f"{x} {decimal_text(rng)} {x}")
        else:
            out.append(" ".join(decimal_text(rng) for _ in range(3)))
    return out


def rootsum_file(rng, path, index):
    """A count and values (about 4.5 MB), LF or CR LF, some with a bad value
    placed near a 4 MiB boundary, or with too few values."""
    crlf = index % 2 == 1
    values = []
    size = 0
    while size < (4 << 20) + 300000:
        v = rng.choice([rng.randrange(-2**31, 2**31), rng.randrange(-100, 100), rng.randrange(1, 2**16) ** 2,
                        rng.randrange(1, 1290) ** 3, rng.choice([1 << 30, -(1 << 30), 2**31 - 1, -2**31])])
        values.append(str(v))
        size += len(values[-1]) + (2 if crlf else 1)
    count = len(values)
    mode = index % 5
    if mode == 3:
        count += rng.randrange(1, 10)  # too few values
    sep = "\r\n" if crlf else "\n"
    text = str(count) + sep + sep.join(values) + sep
    if mode in (1, 2, 4):
        # A bad value whose first byte lies a few bytes around the boundary.
        edge = (4 << 20) + rng.randrange(-12, 13)
        start = text.rfind(sep, 0, edge) + len(sep)
        end = text.find(sep, start)
        bad = rng.choice(["4x4", "99999999999", "-", "+", "1.5", "0x10", "\x1a7"])
        text = text[:start] + bad + text[end:]
    with open(path, "w", newline="") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("directory")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--queries", type=int, default=10000)
    p.add_argument("--lines", type=int, default=10000)
    p.add_argument("--triples", type=int, default=100000)
    p.add_argument("--files", type=int, default=100)
    a = p.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.directory, exist_ok=True)
    for name, lines in [("kthsmooth_queries", kthsmooth_queries(rng, a.queries)),
                        ("kthsmooth_lines", kthsmooth_lines(rng, a.lines)),
                        ("powereq_triples", powereq_triples(rng, a.triples))]:
        with open(os.path.join(a.directory, name), "w") as f:
            f.write("\n".join(lines) + "\n")
    for i in range(a.files):
        rootsum_file(rng, os.path.join(a.directory, f"rootsum_{i:03d}"), i)


if __name__ == "__main__":
    main()
