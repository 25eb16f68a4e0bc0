"""sweep(runs=...) makes those runs of the whole sweep, as --runs does; progress shows and changes nothing;
a chunk made from another scenario file than the sweep's is refused."""

import concurrent.futures
import sys

import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table

SWEEP = dict(condition="all", threshold=[0.1, 2.0], max_rounds=40, replications=3, seed=5)
SWEEP_ARGS = ["sweep", "--condition", "all", "--threshold", "0.1,2.0", "--max-rounds", "40", "--replications", "3",
              "--seed", "5"]


@pytest.mark.parametrize(
    "runs, listed, numbers",
    [
        ("17,3-5", "3-5,17", [3, 4, 5, 17]),
        ([40, (6, 8), range(10, 12), range(20, 25, 2)], "6-8,10-11,20,22,24,40", [6, 7, 8, 10, 11, 20, 22, 24, 40]),
        (41, "41", [41]),
        ((0, 2), "0-2", [0, 1, 2]),
    ],
)
def test_listed_runs_are_those_runs_of_the_whole_sweep(runs, listed, numbers, cli, tmp_path):
    whole = groupsim.sweep(**SWEEP)
    part = groupsim.sweep(**SWEEP, runs=runs, jobs=2)
    assert list(part["run"]) == numbers
    # Values and seeds are the whole sweep's; a column's type may differ, read from fewer rows.
    pd.testing.assert_frame_equal(part, whole.iloc[numbers].reset_index(drop=True), check_dtype=False,
                                  check_exact=True)
    assert part.attrs["command"] == whole.attrs["command"] + f" --runs {listed}"
    made = cli(*SWEEP_ARGS, "--runs", listed, "--out", "runs.csv")
    assert made.status == 0, made.stderr
    pd.testing.assert_frame_equal(part, read_cli_table(tmp_path / "runs.csv"), check_exact=True)


@pytest.mark.parametrize("runs, listed", [("5-2", "5-2"), ("3,2-4", "3,2-4"), ([42, 50], "42,50"), ("x", "x")])
def test_a_refused_selection_carries_the_clis_message(runs, listed, cli):
    message = cli(*SWEEP_ARGS, "--runs", listed).message()
    with pytest.raises(ValueError) as refused:
        groupsim.sweep(**SWEEP, runs=runs)
    assert str(refused.value) == message


def test_what_runs_and_chunks_do_not_take():
    rows = groupsim.sweep(**SWEEP)
    with pytest.raises(ValueError, match="resume: not with runs"):
        groupsim.sweep(**SWEEP, runs="10-20", resume=rows.head(3))
    with pytest.raises(TypeError, match="runs: 1.5 is not a run number"):
        groupsim.sweep(**SWEEP, runs=[1.5])
    with pytest.raises(TypeError, match="chunk_size: .*give executor too"):
        groupsim.sweep(**SWEEP, chunk_size=5)


@pytest.mark.parametrize("with_tqdm", [True, False], ids=["tqdm", "plain line"])
def test_progress_shows_the_runs_made_and_changes_nothing(with_tqdm, capfd, monkeypatch):
    quiet = groupsim.sweep(**SWEEP, jobs=2)
    assert capfd.readouterr().err == ""  # off by default where standard error is no terminal
    if not with_tqdm:
        monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    shown = groupsim.sweep(**SWEEP, jobs=2, progress=True)
    err = capfd.readouterr().err
    assert ("42/42" if with_tqdm else "42 of 42 runs") in err, err
    assert ("|" in err) == with_tqdm
    pd.testing.assert_frame_equal(shown, quiet, check_exact=True)
    assert shown.attrs == quiet.attrs


def test_a_chunk_made_from_another_scenario_file_stops_the_sweep(tmp_path):
    # As a worker that sees another file at the same path: the file changes once the sweep has read it.
    scenario = tmp_path / "mine.toml"
    scenario.write_text('shares = [50, 50]\ndistance = [[0, 2], [2, 0]]\n')

    class Rewriting(concurrent.futures.ThreadPoolExecutor):
        def submit(self, fn, *args, **kwargs):
            scenario.write_text('shares = [40, 60]\ndistance = [[0, 2], [2, 0]]\n')
            return super().submit(fn, *args, **kwargs)

    refusal = f"from other content of the scenario files {scenario}:"
    with Rewriting(2) as pool, pytest.raises(RuntimeError, match=refusal):
        groupsim.sweep(scenario=str(scenario), replications=4, max_rounds=5, seed=1, executor=pool, chunk_size=2)
