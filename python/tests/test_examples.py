"""The Dask examples (examples/, shown whole in the README): each run as a
script, as the README runs it, on two local worker processes, which must
start, answer and stop within a timeout and leave no process behind; and
their functions on a cluster of the same shape for what the scripts do
not meet: errors from a worker, no files at all, chunks that do not
divide the arrays. The programs' paths come from the environment (ROOTSUM),
as CTest sets them."""

import logging
import os
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import numtools

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))  # the workers, spawned from here, take sys.path with them
import dask_files  # noqa: E402
import dask_queries  # noqa: E402

ROOTSUM = os.environ["ROOTSUM"]
TIMEOUT = 180  # seconds for a script: a cluster that does not start or stop fails the test, not hangs it


def test_the_readme_shows_the_examples_as_they_are():
    readme = (EXAMPLES.parent / "README.md").read_text()
    for example in ("dask_files.py", "dask_queries.py"):
        assert f"```python\n{(EXAMPLES / example).read_text()}```\n" in readme, f"README.md lacks {example} as it is"


def state(stat):
    """A process's state and process group, from its /proc/PID/stat."""
    state, _, group = stat.read_text().rsplit(")", 1)[1].split()[:3]
    return state, int(group)


def alive(pid):
    """Whether a process runs (a zombie is gone but for its parent's wait)."""
    try:
        return state(Path(f"/proc/{pid}/stat"))[0] != "Z"
    except (OSError, IndexError):
        return False


def group_members(pgid):
    """The live processes of a process group."""
    members = []
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            if state(stat)[1] == pgid and alive(stat.parent.name):
                members.append(int(stat.parent.name))
        except (OSError, IndexError):
            continue
    return members


@pytest.fixture(scope="module", autouse=True)
def usual_port_taken():
    """Holds the scheduler's usual HTTP port, 8787, as another cluster or
    program on the machine may: a script must still run, and not warn."""
    with socket.socket() as s:
        try:
            s.bind(("", 8787))
            s.listen()
        except OSError:  # someone else holds it: the same test
            pass
        yield


def run_example(script, *args):
    """Runs an example in a process group of its own: its exit status, output
    and errors, once it has ended within TIMEOUT and no process of its group
    (a worker, a nanny) is left."""
    process = subprocess.Popen([sys.executable, str(EXAMPLES / script), *map(str, args)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        pytest.fail(f"{script} did not end within {TIMEOUT} s:\n{err}")
    deadline = time.monotonic() + 10
    while group_members(process.pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = group_members(process.pid)
    if left:
        os.killpg(process.pid, signal.SIGKILL)
        pytest.fail(f"{script} left processes {left} behind")
    return process.returncode, out, err


def rootsum(*args, stdin=None):
    """The program's (sum, nonpowers)."""
    done = subprocess.run([ROOTSUM, *map(str, args)], input=stdin, capture_output=True, text=True, check=True)
    return int(done.stdout), int(done.stderr.split()[0])


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Files in rootsum's format, each ending in a newline: perfect powers,
    the 32-bit limits, a file of no values, values past a file's count, and
    random ones; their sum is past the 32-bit range."""
    folder = tmp_path_factory.mktemp("values")
    rng = np.random.default_rng(5)
    texts = ["6 4 8 9 10 64 -8\n", "2 2147483647 -2147483648\n", "0\n", "3 1 0 1 99 98\n", "1\n1073741824\n"]
    texts += [f"{size}\n" + " ".join(map(str, rng.integers(-(2**31), 2**31, size))) + "\n" for size in (1, 1000, 250000)]
    paths = []
    for i, text in enumerate(texts):
        paths.append(folder / f"{i}.txt")
        paths[-1].write_text(text)
    return paths


def test_the_files_example_adds_each_files_sum(files):
    status, out, err = run_example("dask_files.py", *files)
    assert (status, err) == (0, "")
    parts = [rootsum(path) for path in files]
    assert out == f"{sum(p[0] for p in parts)}\n{sum(p[1] for p in parts)} nonpowers\n"


def test_the_files_example_without_counts_is_the_concatenation(files):
    status, out, err = run_example("dask_files.py", "--no-count", *files)
    assert (status, err) == (0, "")
    total, nonpowers = rootsum("--no-count", stdin="".join(path.read_text() for path in files))
    assert out == f"{total}\n{nonpowers} nonpowers\n"


def test_the_queries_example_is_one_local_call():
    # A million queries in chunks that leave a shorter last one.
    status, out, err = run_example("dask_queries.py", 1000000, 65536)
    assert (status, out, err) == (0, "1000000 queries in chunks of 65536: the same as one local call\n", "")


@pytest.fixture(scope="module")
def client():
    """A cluster of the scripts' shape, for the examples' functions; once it
    has closed, its workers' processes have ended."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as c:
        workers = c.run(os.getpid)
        yield c
    deadline = time.monotonic() + 10
    while any(map(alive, workers.values())) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not any(map(alive, workers.values())), f"workers {workers} are left"


@pytest.mark.parametrize("name,text,error,message", [
    ("missing.txt", None, FileNotFoundError, "No such file or directory: '{path}'"),
    ("bad.txt", "3 4 4x4 5\n", ValueError, "{path}: value 2 at byte 4: '4x4' is not an integer"),
    ("short.txt", "3 4\n", ValueError, "{path}: expected 3 values, got 1"),
])
def test_a_files_error_comes_back_from_its_worker_naming_the_file(client, tmp_path, files, name, text, error, message):
    path = tmp_path / name
    if text is not None:
        path.write_text(text)
    with pytest.raises(error) as e:
        dask_files.rootsum_files([*files[:3], path, *files[3:]])
    assert message.format(path=path) in str(e.value)


def test_no_files_sum_to_nothing(client):
    assert dask_files.rootsum_files([]) == (0, 0)
    assert dask_files.rootsum_files([], count=False) == (0, 0)


def test_queries_in_uneven_chunks_and_a_query_without_an_answer(client):
    n, k = dask_queries.queries(10007, seed=3)
    chunks = (4000, 4000, 2007)
    answers = dask_queries.kth_largest_chunks(da.from_array(n, chunks=(chunks,)), da.from_array(k, chunks=(chunks,)))
    np.testing.assert_array_equal(answers.compute(), numtools.kth_largest(n, k))
    # Past the count at index 4010 of the whole, which is 10 in its chunk.
    k[4010] = numtools.candidate_count(int(n[4010])) + 1
    with pytest.raises(ValueError, match=f"^index 10: there are only {k[4010] - 1} candidates for N={n[4010]}$"):
        dask_queries.kth_largest_chunks(da.from_array(n, chunks=(chunks,)), da.from_array(k, chunks=(chunks,))).compute()
