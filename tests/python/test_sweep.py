"""groupsim.sweep() gives the tables of groupsim-cli sweep, on threads that leave Python free."""

import hashlib
import os
import shlex
import signal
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


@pytest.mark.parametrize("rounds", [False, True])
def test_an_interrupted_sweep_keeps_its_rows_and_resumes_to_the_whole_sweep(rounds, monkeypatch):
    options = dict(condition="all", threshold=[0.1, 2.0], replications=20, jobs=2, seed=4, rounds=rounds)
    whole = groupsim.sweep(**options)

    class CtrlCOnceRowsAreIn:
        """A progress meter that presses Ctrl-C once ten runs are made, however fast the build runs."""

        def __call__(self, made, count):
            # From another thread a moment later, so that the signal comes while the sweep waits
            # for its runs, not while this meter runs.
            if made >= 10 and not getattr(self, "pressed", False):
                self.pressed = True
                threading.Timer(0.01, os.kill, (os.getpid(), signal.SIGINT)).start()

        def close(self):
            pass

    monkeypatch.setattr(groupsim._progress, "Meter", CtrlCOnceRowsAreIn)
    with pytest.raises(KeyboardInterrupt) as stopped:
        groupsim.sweep(**options, progress=True)
    finished = (stopped.value.rows, stopped.value.round_rows) if rounds else stopped.value.rows
    done = len(stopped.value.rows)
    assert 0 < done < 280, "the sweep was not interrupted part-way"
    assert f"{done} of 280 runs are done" in str(stopped.value)
    del options["seed"]  # taken from the rows
    resumed = groupsim.sweep(**options, resume=finished)
    for part, expected in zip(resumed if rounds else [resumed], whole if rounds else [whole]):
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
    made = cli("sweep", "--plan", "plan.csv", "--world", "35x35", "--max-rounds", "40", "--seed", "6", "--out", "runs.csv")
    assert made.status == 0, made.stderr
    pd.testing.assert_frame_equal(read_cli_table(tmp_path / "runs.csv"), table)
    with pytest.raises(ValueError, match="--threshold is a column of the plan too"):
        groupsim.sweep(plan=plan, threshold=0.5)
