"""groupsim.sweep() gives the tables of groupsim-cli sweep, on threads that leave Python free."""

import concurrent.futures
import hashlib
import os
import shlex
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table


MINE = {"name": "mine", "shares": [30, 30, 40], "distance": [[0, 2, 3], [2, 0, 1.5], [3, 1.5, 0]]}
MINE_TOML = 'name = "mine"\nshares = [30, 30, 40]\ndistance = [[0, 2, 3], [2, 0, 1.5], [3, 1.5, 0]]\n'

SWEEPS = [
    (
        dict(condition=["3:dist=1.5", "5:skewed"], threshold=[0.1, "2.0"], impact="all", replications=2, seed=9),
        ["--condition", "3:dist=1.5,5:skewed", "--threshold", "0.1,2.0", "--impact", "all",
         "--replications", "2", "--seed", "9"],
    ),
    (
        dict(scenario=["SCENARIOS/4-polarized.toml", MINE], play_mode="all", world=[(40, 35), "35x50"],
             vacancy=[0, 0.25], max_rounds=60, seed=123),
        ["--scenario", "SCENARIOS/4-polarized.toml,mine.toml", "--play-mode", "all", "--world", "40x35,35x50",
         "--vacancy", "0,0.25", "--max-rounds", "60", "--seed", "123"],
    ),
]


@pytest.mark.parametrize("kwargs, args", SWEEPS)
def test_sweep_equals_the_cli(kwargs, args, cli, scenario_dir, tmp_path):
    (tmp_path / "mine.toml").write_text(MINE_TOML)
    if "scenario" in kwargs:
        kwargs["scenario"] = [str(s).replace("SCENARIOS", str(scenario_dir)) if isinstance(s, str) else s
                              for s in kwargs["scenario"]]
    args = [a.replace("SCENARIOS", str(scenario_dir)) for a in args]
    expected = cli("sweep", *args, "--jobs", "1", "--out", "runs.csv", "--rounds", "rounds.csv")
    assert expected.status == 0, expected.stderr

    runs, rounds = groupsim.sweep(**kwargs, jobs=2, rounds=True)

    pd.testing.assert_frame_equal(runs, read_cli_table(tmp_path / "runs.csv"), check_exact=True)
    pd.testing.assert_frame_equal(rounds, read_cli_table(tmp_path / "rounds.csv"), check_exact=True)
    pd.testing.assert_frame_equal(groupsim.sweep(**kwargs, jobs=1), runs, check_exact=True)
    assert runs.attrs["seed"] == rounds.attrs["seed"] == kwargs["seed"]


def test_a_sweep_without_seed_keeps_the_clocks_and_repeats_with_it():
    first = groupsim.sweep(impact="all", replications=2, max_rounds=20)
    again = groupsim.sweep(impact="all", replications=2, max_rounds=20, seed=first.attrs["seed"])
    pd.testing.assert_frame_equal(again, first, check_exact=True)


def test_numpy_values_sweep_as_python_ones():
    from_numpy = groupsim.sweep(threshold=np.array([0.1, 0.5]), world=(np.int64(40), 40),
                                vacancy=np.float64(0.25), max_rounds=np.arange(10, 30, 10), seed=3)
    from_python = groupsim.sweep(threshold=[0.1, 0.5], world="40x40", vacancy=0.25, max_rounds=[10, 20], seed=3)
    assert len(from_python) == 4
    pd.testing.assert_frame_equal(from_numpy, from_python, check_exact=True)


def test_python_threads_run_while_a_sweep_runs():
    ticks = 0
    running = threading.Event()
    done = threading.Event()

    def count():
        nonlocal ticks
        running.set()
        while not done.is_set():
            ticks += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    running.wait()
    try:
        start = time.monotonic()
        before = ticks
        table = groupsim.sweep(condition="all", impact="all", distance_par="all", jobs=2, seed=1)
        during = ticks - before
        elapsed = time.monotonic() - start
    finally:
        done.set()
        counter.join()
    assert len(table) == 210
    # The counter ticks at most once a millisecond, less on a busy machine;
    # with the GIL held it would not tick at all.
    assert elapsed > 0.1
    assert during >= 20


def test_ctrl_c_stops_a_long_sweep_promptly():
    # Half a minute of runs or more, far longer than the test waits; a sweep that
    # never looked for the signal would fail the time below once it ended.
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            groupsim.sweep(condition="all", impact="all", distance_par="all", replications=100, jobs=2, seed=1)
    finally:
        timer.cancel()
    assert time.monotonic() - start < 2.5
    # The module is usable again.
    assert len(groupsim.sweep(replications=2, max_rounds=2, seed=1, jobs=2)) == 2


@pytest.mark.parametrize(
    "rounds, round_metrics, moment",
    [(False, False, "while runs are made"), (True, False, "while runs are made"),
     (True, False, "while progress is told"), (True, True, "while runs are made")],
)
def test_an_interrupted_sweep_keeps_its_rows_and_resumes_to_the_whole_sweep(rounds, round_metrics, moment):
    options = dict(condition="all", threshold=[0.1, 2.0], replications=20, jobs=2, seed=4, rounds=rounds,
                   round_metrics=round_metrics)
    whole = groupsim.sweep(**options)
    tables = 1 + rounds + round_metrics

    def ctrl_c_once_rows_are_in(made, count):
        # However fast the build runs: at once, while this function runs, or from another thread a
        # moment later, while the sweep waits for its runs.
        if made >= 10 and not pressed:
            pressed.append(True)
            if moment == "while progress is told":
                os.kill(os.getpid(), signal.SIGINT)
            else:
                threading.Timer(0.01, os.kill, (os.getpid(), signal.SIGINT)).start()

    pressed = []
    with pytest.raises(KeyboardInterrupt) as stopped:
        groupsim.sweep(**options, progress=ctrl_c_once_rows_are_in)
    kept = [stopped.value.rows, stopped.value.round_rows, stopped.value.round_metrics]
    finished = tuple(table for table in kept if table is not None) if tables > 1 else stopped.value.rows
    assert (stopped.value.round_metrics is not None) == round_metrics
    done = len(stopped.value.rows)
    assert 0 < done < 280, "the sweep was not interrupted part-way"
    assert f"{done} of 280 runs are done" in str(stopped.value)
    del options["seed"]  # taken from the rows
    resumed = groupsim.sweep(**options, resume=finished)
    for part, expected in zip(resumed if tables > 1 else [resumed], whole if tables > 1 else [whole]):
        pd.testing.assert_frame_equal(part, expected)
        assert part.to_csv(index=False) == expected.to_csv(index=False)
        assert part.attrs == expected.attrs


def test_rows_of_another_sweep_are_not_resumed():
    rows = groupsim.sweep(threshold=[0.1, 2.0], replications=2, seed=4, max_rounds=5)
    with pytest.raises(ValueError, match="another sweep"):
        groupsim.sweep(threshold=[0.1, 2.0], replications=2, seed=5, max_rounds=5, resume=rows.head(2))
    with pytest.raises(ValueError, match="not the first runs"):
        groupsim.sweep(threshold=[0.1, 2.0], replications=2, seed=4, max_rounds=5, resume=rows.tail(2))


def test_tables_say_where_they_came_from(cli, scenario_dir, tmp_path):
    scenario = str(scenario_dir / "4-polarized.toml")
    table = groupsim.sweep(scenario=scenario, threshold=[0.1, 0.5], max_rounds=5, seed=3)
    sha = hashlib.sha256(open(scenario, "rb").read()).hexdigest()
    assert table.attrs["seed"] == 3
    assert table.attrs["version"] == groupsim.__version__
    assert table.attrs["scenario_sha256"] == {scenario: sha}
    # The command makes the same table.
    command = table.attrs["command"]
    assert command.startswith("groupsim-cli sweep ")
    assert cli(*shlex.split(command)[1:], "--out", "runs.csv").status == 0
    pd.testing.assert_frame_equal(read_cli_table(tmp_path / "runs.csv"), table)

    run = groupsim.run(scenario=scenario, seed=8, max_rounds=3)
    assert run.counts.attrs["command"].endswith(" --seed 8")
    assert run.counts.attrs["scenario_sha256"] == {scenario: sha}
    assert groupsim.run(scenario=MINE, seed=1, max_rounds=2).counts.attrs["command"] is None


def test_a_plan_runs_its_rows_as_the_command_does(cli, tmp_path):
    rng = np.random.default_rng(5)
    plan = pd.DataFrame({"threshold": rng.uniform(0.05, 3.0, 64), "vacancy": rng.uniform(0, 0.3, 64)})
    table = groupsim.sweep(plan=plan, world=(35, 35), max_rounds=40, seed=6, jobs=2)
    assert len(table) == 64
    plan.to_csv(tmp_path / "plan.csv", index=False)
    made = cli("sweep", "--plan", "plan.csv", "--world", "35x35", "--max-rounds", "40", "--seed", "6",
               "--out", "runs.csv")
    assert made.status == 0, made.stderr
    pd.testing.assert_frame_equal(read_cli_table(tmp_path / "runs.csv"), table)
    with pytest.raises(ValueError, match="--threshold is a column of the plan too"):
        groupsim.sweep(plan=plan, threshold=0.5)


def test_a_plan_file_runs_the_decimals_it_holds(cli, tmp_path):
    # Seventeen digits each, most of which pandas' default parser reads one ulp off.
    thresholds = np.random.default_rng(8).uniform(0.05, 3.0, 200)
    (tmp_path / "plan.csv").write_text("threshold\n" + "".join(f"{t:.17g}\n" for t in thresholds))
    table = groupsim.sweep(plan=tmp_path / "plan.csv", world=(35, 35), max_rounds=1, seed=2)
    assert table["threshold"].tolist() == thresholds.tolist()
    made = cli("sweep", "--plan", "plan.csv", "--world", "35x35", "--max-rounds", "1", "--seed", "2",
               "--out", "runs.csv")
    assert made.status == 0, made.stderr
    pd.testing.assert_frame_equal(read_cli_table(tmp_path / "runs.csv"), table, check_exact=True)
    exact = pd.read_csv(tmp_path / "plan.csv", float_precision="round_trip")
    pd.testing.assert_frame_equal(groupsim.sweep(plan=exact, world=(35, 35), max_rounds=1, seed=2), table)
    with pytest.raises(ValueError, match="^--plan: .*missing.csv.*cannot be read"):
        groupsim.sweep(plan=str(tmp_path / "missing.csv"))


class InProcess(concurrent.futures.Executor):
    """Makes each chunk at once, in this process, and hands back its finished future."""

    def submit(self, fn, *args, **kwargs):
        future = concurrent.futures.Future()
        try:
            future.set_result(fn(*args, **kwargs))
        except Exception as error:
            future.set_exception(error)
        return future


class FirstFutureAgain(concurrent.futures.ThreadPoolExecutor):
    """Hands back the future of the first submit for every submit, `finished` or while it runs."""

    def __init__(self, finished):
        super().__init__(1)
        self._finished = finished
        self._first = None

    def submit(self, fn, *args, **kwargs):
        if self._first is None:
            self._first = super().submit(fn, *args, **kwargs)
            if self._finished:
                self._first.result()
        return self._first


class ResultNotFuture(concurrent.futures.Executor):
    def submit(self, fn, *args, **kwargs):
        return fn(*args, **kwargs)


def sweep_bounded(**options):
    """The sweep, on a thread of its own so that a sweep that never ends fails the test: its result or error."""
    outcome = []

    def make():
        try:
            outcome.append(groupsim.sweep(**options))
        except Exception as error:
            outcome.append(error)

    thread = threading.Thread(target=make, daemon=True)
    thread.start()
    thread.join(120)
    assert not thread.is_alive(), "the sweep did not end"
    return outcome[0]


SMALL = dict(threshold=[0.1, 2.0], replications=10, max_rounds=10, seed=4)  # 20 runs


@pytest.mark.parametrize(
    "executor, made, cause",
    [
        (lambda: FirstFutureAgain(finished=False), 5, "a future it had returned before"),
        (lambda: FirstFutureAgain(finished=True), 5, "a future it had returned before"),
        (ResultNotFuture, 0, "returned tuple, not a Future"),
    ],
    ids=["the same future running", "the same future finished", "not a future"],
)
def test_an_executor_that_hands_out_no_future_of_its_own_ends_with_the_runs_missing(executor, made, cause):
    error = sweep_bounded(**SMALL, executor=executor(), chunk_size=5)
    assert isinstance(error, groupsim.MissingRunsError), error
    assert error.missing == ("5-19" if made else "0-19")
    assert cause in str(error.__cause__)
    assert error.rows.to_csv(index=False) == groupsim.sweep(**SMALL).head(made).to_csv(index=False)


def send_ctrl_c_once(function):
    """`function`, but that the first call sends this process Ctrl-C first, as a user pressing it just then."""
    sent = []

    def sending(*args, **kwargs):
        if not sent:
            sent.append(True)
            os.kill(os.getpid(), signal.SIGINT)
        return function(*args, **kwargs)

    return sending


@pytest.mark.parametrize("executor", [None, InProcess()], ids=["threads", "executor"])
def test_ctrl_c_while_the_tables_are_made_keeps_every_run(executor, monkeypatch):
    options = dict(SMALL, rounds=True)
    whole = groupsim.sweep(**options)
    monkeypatch.setattr(groupsim, "_table", send_ctrl_c_once(groupsim._table))
    with pytest.raises(KeyboardInterrupt) as stopped:
        groupsim.sweep(**options, executor=executor)
    monkeypatch.undo()
    assert "20 of 20 runs are done" in str(stopped.value)
    finished = (stopped.value.rows, stopped.value.round_rows)
    for part, expected in zip(finished, whole):
        pd.testing.assert_frame_equal(part, expected, check_exact=True)
    for part, expected in zip(groupsim.sweep(**options, resume=finished), whole):
        pd.testing.assert_frame_equal(part, expected, check_exact=True)
        assert part.attrs == expected.attrs


def test_ctrl_c_at_the_first_import_of_pandas_stops_the_sweep_before_its_runs():
    # In a process of its own, which has not imported pandas yet.
    script = """
import importlib.abc, os, signal, sys
import groupsim

class CtrlCAtPandas(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path, target=None):
        if name == "pandas":
            sys.meta_path.remove(self)
            os.kill(os.getpid(), signal.SIGINT)
        return None

sys.meta_path.insert(0, CtrlCAtPandas())
told = []
try:
    groupsim.sweep(threshold=[0.1, 2.0], replications=3, seed=4, progress=lambda done, total: told.append(done))
except KeyboardInterrupt as error:
    assert error.rows is None and error.round_rows is None and told == [], (error.rows, told)
else:
    raise AssertionError("not interrupted")
assert len(groupsim.sweep(threshold=[0.1, 2.0], replications=3, seed=4)) == 6
print("ok")
"""
    made = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert made.returncode == 0 and made.stdout == "ok\n", made.stderr


@pytest.mark.parametrize("executor", [None, InProcess()], ids=["threads", "executor"])
def test_progress_calls_a_function_with_the_runs_done_and_their_total(executor):
    whole = groupsim.sweep(**SMALL)
    told = []
    made = groupsim.sweep(**SMALL, executor=executor, chunk_size=5 if executor else None,
                          progress=lambda done, total: told.append((done, total, threading.get_ident())))
    pd.testing.assert_frame_equal(made, whole, check_exact=True)
    assert told[0][:2] == (0, 20) and told[-1][:2] == (20, 20)
    assert all(before[0] < after[0] and after[1] == 20 for before, after in zip(told, told[1:]))
    assert {thread for _, _, thread in told} == {threading.get_ident()}
    # Resumed, the total is of the runs left.
    told.clear()
    groupsim.sweep(**SMALL, executor=executor, chunk_size=5 if executor else None, resume=whole.head(5),
                   progress=lambda done, total: told.append((done, total)))
    assert told[0] == (0, 15) and told[-1] == (15, 15)
