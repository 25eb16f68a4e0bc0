"""sweep(executor=...): a sweep cut into chunks on worker processes gives the tables of one machine.

The workers are processes of their own, a Dask cluster's on the loopback
address or a process pool's; they import groupsim through PYTHONPATH.
"""

import concurrent.futures
import math
import multiprocessing
import os
import signal
import threading

import distributed
import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table

MINE = {"name": "mine", "shares": [30, 30, 40], "distance": [[0, 2, 3], [2, 0, 1.5], [3, 1.5, 0]]}
MINE_TOML = 'name = "mine"\nshares = [30, 30, 40]\ndistance = [[0, 2, 3], [2, 0, 1.5], [3, 1.5, 0]]\n'


def assert_same_tables(made, expected):
    for part, whole in zip(made, expected):
        pd.testing.assert_frame_equal(part, whole, check_exact=True)
        assert part.to_csv(index=False) == whole.to_csv(index=False)
        assert part.attrs == whole.attrs


@pytest.fixture(scope="module")
def client():
    """Two worker processes of one thread on the loopback address, for the tests of this file."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        yield client


def process_pool():
    # Spawned rather than forked: the test process has the Dask client's threads.
    return concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn"))


@pytest.fixture(params=["Dask client", "Dask client's executor", "process pool"])
def executor(request, client):
    if request.param == "process pool":
        with process_pool() as pool:
            yield pool
    else:
        yield client if request.param == "Dask client" else client.get_executor()


def like_pairs(world):
    """Vertical neighbours of one group: a reporter the workers import from this file by name."""
    import numpy

    return numpy.count_nonzero((world == numpy.roll(world, 1, axis=0)) & (world != 0))


def test_reporters_made_on_workers_are_those_of_threads(client):
    options = dict(condition="all", play_mode="all", max_rounds=5, seed=6, round_metrics=True,
                   reporters={"pairs": like_pairs, "empty": lambda world: (world == 0).mean()}, vacancy=0.05)
    made = groupsim.sweep(**options, executor=client, chunk_size=5)
    assert_same_tables(made, groupsim.sweep(**options))
    assert made[0]["pairs"].nunique() > 1


def test_a_sweep_on_workers_is_the_sweep_of_one_machine_and_of_the_cli(executor, cli, scenario_dir, tmp_path):
    (tmp_path / "mine.toml").write_text(MINE_TOML)
    polarized = str(scenario_dir / "4-polarized.toml")
    options = dict(scenario=[polarized, MINE], play_mode="all", threshold=[0.1, 2.0], world=(40, 35), max_rounds=60,
                   replications=3, seed=11, rounds=True)
    # 7 runs a chunk: the last chunk is shorter than the others.
    made = groupsim.sweep(**options, executor=executor, chunk_size=7)
    assert len(made[0]) % 7 != 0

    assert_same_tables(made, groupsim.sweep(**options, jobs=2))
    expected = cli("sweep", "--scenario", f"{polarized},mine.toml", "--play-mode", "all", "--threshold", "0.1,2.0",
                   "--world", "40x35", "--max-rounds", "60", "--replications", "3", "--seed", "11",
                   "--out", "runs.csv", "--rounds", "rounds.csv")
    assert expected.status == 0, expected.stderr
    for part, name in zip(made, ["runs.csv", "rounds.csv"]):
        pd.testing.assert_frame_equal(part, read_cli_table(tmp_path / name), check_exact=True)


@pytest.mark.parametrize(
    "options",
    [
        dict(impact="all", replications=4, max_rounds=20),  # the seed drawn once, here, for every chunk
        dict(plan=pd.DataFrame({"threshold": [0.35, 1.7, 0.9], "vacancy": [0.05, 0.12, 0.2]}), replications=5,
             world=(35, 35), seed=6),
        dict(impact="all", replications=4, seed=2, runs="2-6,9,13-18"),  # chunks that span two ranges
        dict(impact="all", replications=4, seed=2, jobs=2),  # two threads a chunk
    ],
    ids=["clock seed", "plan", "runs", "jobs"],
)
def test_what_a_local_sweep_takes_a_sweep_on_workers_takes(options, client):
    made = groupsim.sweep(**options, executor=client, chunk_size=4)
    local = dict(options, seed=made.attrs["seed"])
    assert_same_tables([made], [groupsim.sweep(**local)])


def test_a_sweep_on_workers_resumes_an_interrupted_one(client):
    options = dict(condition="all", threshold=[0.1, 2.0], replications=3, seed=4, rounds=True)
    whole = groupsim.sweep(**options)
    finished = (whole[0].head(10), whole[1][whole[1]["run"] < 10])
    assert_same_tables(groupsim.sweep(**options, resume=finished, executor=client, chunk_size=6), whole)


class SignalOnceBack(concurrent.futures.Executor):
    """Sends the chunks on to `executor` and, once the first is back, sends the process `pid` a signal."""

    def __init__(self, executor, pid, signum=signal.SIGKILL):
        self._executor = executor
        self._pid = pid
        self._signum = signum
        self._lock = threading.Lock()
        self.killed = False
        self.sent = 0

    def submit(self, fn, *args, **kwargs):
        future = self._executor.submit(fn, *args, **kwargs)
        self.sent += 1
        future.add_done_callback(self._kill)
        return future

    def _kill(self, _):
        with self._lock:
            if not self.killed:
                os.kill(self._pid, self._signum)
                self.killed = True


SWEEP = dict(condition="all", impact="all", distance_par="all", replications=2, seed=3)  # 420 runs
CHUNK = 10


@pytest.mark.parametrize("allowed_failures", [3, 0], ids=["Dask sends again", "the sweep sends again"])
def test_a_sweep_outlives_a_worker_killed_midway(allowed_failures, client):
    # Killed, a worker takes its chunks with it; Dask sends them to another
    # worker up to its allowed failures, and past them the sweep does, once.
    scheduler = client.cluster.scheduler
    before = scheduler.allowed_failures
    scheduler.allowed_failures = allowed_failures
    try:
        killing = SignalOnceBack(client.get_executor(), next(iter(client.run(os.getpid).values())))
        made = groupsim.sweep(**SWEEP, executor=killing, chunk_size=CHUNK)
    finally:
        scheduler.allowed_failures = before
    assert killing.killed
    chunks = math.ceil(420 / CHUNK)
    assert (killing.sent > chunks) == (allowed_failures == 0)
    assert_same_tables([made], [groupsim.sweep(**SWEEP)])
    client.wait_for_workers(2)


def test_a_sweep_whose_chunks_fail_twice_names_the_runs_missing(cli, tmp_path):
    # A process pool with a worker killed takes no chunk more: the chunks out, and their second sending, fail.
    with process_pool() as pool:
        pool.submit(int).result()
        killing = SignalOnceBack(pool, next(iter(pool._processes)))
        with pytest.raises(groupsim.MissingRunsError) as failed:
            groupsim.sweep(**SWEEP, executor=killing, chunk_size=CHUNK)
    error = failed.value
    assert isinstance(error.__cause__, concurrent.futures.process.BrokenProcessPool)
    assert f"runs {error.missing} are missing" in str(error)
    assert 0 < len(error.rows) < 420
    # The runs made and the runs named, pasted into --runs, are the whole sweep.
    made = cli("sweep", "--condition", "all", "--impact", "all", "--distance-par", "all", "--replications", "2",
               "--seed", "3", "--runs", error.missing, "--out", "missing.csv")
    assert made.status == 0, made.stderr
    whole = groupsim.sweep(**SWEEP)
    missing = read_cli_table(tmp_path / "missing.csv")
    # Whatever runs each part holds, their columns have the whole sweep's dtypes, so they join as they are.
    joined = pd.concat([error.rows, missing]).sort_values("run", ignore_index=True)
    pd.testing.assert_frame_equal(joined, whole, check_exact=True)
    more = groupsim.sweep(**SWEEP, runs=error.missing)
    pd.testing.assert_frame_equal(more, read_cli_table(tmp_path / "missing.csv"), check_exact=True)


def test_ctrl_c_stops_a_sweep_on_workers_with_the_first_runs_to_resume(client):
    options = dict(SWEEP, rounds=True)
    interrupting = SignalOnceBack(client.get_executor(), os.getpid(), signal.SIGINT)
    with pytest.raises(KeyboardInterrupt) as stopped:
        groupsim.sweep(**options, executor=interrupting, chunk_size=CHUNK)
    rows, round_rows = stopped.value.rows, stopped.value.round_rows
    assert len(rows) < 420 and list(rows["run"]) == list(range(len(rows)))
    assert f"{len(rows)} of 420 runs are done" in str(stopped.value)
    resumed = groupsim.sweep(**options, resume=(rows, round_rows), executor=client, chunk_size=CHUNK)
    assert_same_tables(resumed, groupsim.sweep(**options))


class Counting(concurrent.futures.Executor):
    """Sends the chunks on to `executor`, counting the most that were out at once."""

    def __init__(self, executor):
        self._executor = executor
        self._lock = threading.Lock()
        self._out = 0
        self.most_out = 0

    def submit(self, fn, *args, **kwargs):
        with self._lock:
            self._out += 1
            self.most_out = max(self.most_out, self._out)
        future = self._executor.submit(fn, *args, **kwargs)
        future.add_done_callback(self._back)
        return future

    def _back(self, _):
        with self._lock:
            self._out -= 1


def test_chunks_go_out_a_few_at_a_time(client):
    # Rows that came back ahead of an earlier chunk wait in memory, so few go out at once.
    counting = Counting(client.get_executor())
    made = groupsim.sweep(**SWEEP, executor=counting, chunk_size=1)
    assert counting.most_out < 420 / 4
    assert_same_tables([made], [groupsim.sweep(**SWEEP)])


@pytest.mark.parametrize("on", ["Dask client", "process pool"])
def test_progress_on_workers_shows_the_runs_back_and_changes_nothing(on, client, capfd):
    with process_pool() if on == "process pool" else client.get_executor() as executor:
        quiet = groupsim.sweep(**SWEEP, executor=executor, chunk_size=CHUNK)
        assert "sweep" not in capfd.readouterr().err  # off by default where standard error is no terminal
        shown = groupsim.sweep(**SWEEP, executor=executor, chunk_size=CHUNK, progress=True)
    err = capfd.readouterr().err
    assert "420/420" in err, err
    assert_same_tables([shown], [quiet])
