"""What groupsim.sweep() takes for experiments, as groupsim-cli sweep takes it: ranges, common seeds, a plan's
seeds, the measures of every round, and the command that repeats a plan."""

import re
import shlex
import subprocess

import numpy as np
import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table

SMALL = dict(world=(35, 35), max_rounds=8)
SMALL_ARGS = ["--world", "35x35", "--max-rounds", "8"]


def cli_table(cli, tmp_path, *args, out="runs.csv"):
    made = cli("sweep", *args, "--jobs", "1", "--out", out)
    assert made.status == 0, made.stderr
    return read_cli_table(tmp_path / out)


def test_ranges_give_the_commands_grid_and_floats_their_own_values(cli, tmp_path):
    expected = cli_table(cli, tmp_path, "--threshold", "0.05:0.25:0.05,2.0", *SMALL_ARGS, "--seed", "2")
    for threshold in ("0.05:0.25:0.05,2.0", ["0.05:0.25:0.05", 2.0]):
        table = groupsim.sweep(threshold=threshold, **SMALL, seed=2)
        pd.testing.assert_frame_equal(table, expected, check_exact=True)
        assert table.attrs["command"].split(" --threshold ")[1].startswith('"0.05,0.1,0.15,0.2,0.25,2.0"')
    arange = np.arange(0.05, 0.26, 0.05)
    assert repr(arange[2]) == "0.15000000000000002"
    table = groupsim.sweep(threshold=list(arange), **SMALL, seed=2)
    assert table.attrs["command"].split(" --threshold ")[1].startswith('"0.05,0.1,0.15000000000000002,0.2,0.25"')
    assert list(table["threshold"]) == list(arange)
    with pytest.raises(ValueError) as refused:
        groupsim.sweep(threshold="0.3:0.1:0.1", **SMALL)
    assert str(refused.value) == cli("sweep", "--threshold", "0.3:0.1:0.1").message()


def without(table, *columns):
    return table.drop(columns=list(columns)).reset_index(drop=True)


def test_common_seeds_share_each_replications_seed_across_settings(cli, tmp_path):
    settings = dict(play_mode="move", vacancy=0.1, threshold=[0.1, 2.0], replications=2, seed=1, **SMALL)
    table = groupsim.sweep(seeds="common", **settings)
    expected = cli_table(cli, tmp_path, "--play-mode", "move", "--vacancy", "0.1", "--threshold", "0.1,2.0",
                         "--replications", "2", "--seed", "1", *SMALL_ARGS, "--seeds", "common")
    pd.testing.assert_frame_equal(table, expected, check_exact=True)
    # Moves do not read the threshold: each replication's row is the same at both.
    pd.testing.assert_frame_equal(without(table.iloc[:2], "run", "threshold"),
                                  without(table.iloc[2:], "run", "threshold"))
    assert " --seeds common --seed 1" in table.attrs["command"]
    per_run = groupsim.sweep(**settings)
    assert list(per_run["seed"][:2]) == list(table["seed"][:2])
    assert list(per_run["seed"][2:]) != list(table["seed"][2:])

    with pytest.raises(ValueError) as refused:
        groupsim.sweep(seeds="shared", **SMALL)
    assert str(refused.value) == cli("sweep", "--seeds", "shared").message()


def test_a_plans_seed_column_seeds_its_rows_and_refuses_replications():
    plan = pd.DataFrame({"threshold": [0.1, 2.0], "seed": [7, 7]})
    table = groupsim.sweep(plan=plan, play_mode="move", vacancy=0.1, **SMALL)
    assert list(table["seed"]) == [7, 7] and list(table["replication"]) == [0, 0]
    assert list(table["point"]) == [0, 1]
    pd.testing.assert_frame_equal(without(table.iloc[:1], "run", "point", "threshold"),
                                  without(table.iloc[1:], "run", "point", "threshold"))
    with pytest.raises(ValueError, match="--replications: the plan has a seed column"):
        groupsim.sweep(plan=plan, replications=2, **SMALL)


def test_a_plans_command_carries_the_plan(cli, tmp_path):
    plan = pd.DataFrame({"threshold": [0.1, 0.5, 2.0], "vacancy": [0.0, 0.2, 0.1]})
    table = groupsim.sweep(plan=plan, replications=2, seed=6, **SMALL)
    command = table.attrs["command"]
    arguments, notes = command.split(" # ")
    # The plan's text is in the notes as the files' comment line has it, quoted for a shell.
    text = subprocess.run(["bash", "-c", "printf %s " + notes.split(" text=")[1]], capture_output=True,
                          text=True, check=True).stdout
    assert text == plan.to_csv(index=False)
    (tmp_path / "plan").write_text(text)
    pd.testing.assert_frame_equal(cli_table(cli, tmp_path, *shlex.split(arguments)[2:]), table, check_exact=True)


ROUNDED = dict(condition=["3:dist=1.5", "4:polarized"], play_mode="move change", threshold=[0.5, 1.0],
               vacancy=0.1, replications=2, seed=6, **SMALL)
ROUNDED_ARGS = ["--condition", "3:dist=1.5,4:polarized", "--play-mode", "move change", "--threshold", "0.5,1.0",
                "--vacancy", "0.1", "--replications", "2", "--seed", "6", *SMALL_ARGS]


@pytest.fixture(scope="module")
def with_round_metrics():
    return groupsim.sweep(round_metrics=True, rounds=True, **ROUNDED)


def test_round_metrics_are_the_commands(cli, tmp_path, with_round_metrics):
    rows, rounds, metrics = with_round_metrics
    made = cli("sweep", *ROUNDED_ARGS, "--out", "runs.csv", "--rounds", "rounds.csv", "--round-metrics", "m.csv")
    assert made.status == 0, made.stderr
    for table, file in ((rows, "runs.csv"), (rounds, "rounds.csv"), (metrics, "m.csv")):
        pd.testing.assert_frame_equal(table, read_cli_table(tmp_path / file), check_exact=True)
    alone_rows, alone_metrics = groupsim.sweep(round_metrics=True, **ROUNDED)
    pd.testing.assert_frame_equal(alone_rows, rows, check_exact=True)
    pd.testing.assert_frame_equal(alone_metrics, metrics, check_exact=True)


class InProcess:
    """Makes each chunk at once, in this process."""

    def submit(self, fn, *args):
        import concurrent.futures

        future = concurrent.futures.Future()
        future.set_result(fn(*args))
        return future


def test_round_metrics_come_whole_from_an_executor_and_from_a_resume(with_round_metrics):
    rows, _, metrics = with_round_metrics
    chunked = groupsim.sweep(round_metrics=True, executor=InProcess(), chunk_size=3, **ROUNDED)
    pd.testing.assert_frame_equal(chunked[1], metrics, check_exact=True)

    kept = (rows.head(3).copy(), metrics[metrics["run"] < 3].reset_index(drop=True))
    resumed = groupsim.sweep(round_metrics=True, resume=kept, **ROUNDED)
    pd.testing.assert_frame_equal(resumed[0], rows, check_exact=True)
    pd.testing.assert_frame_equal(resumed[1], metrics, check_exact=True)

    short = (kept[0], kept[1].drop(index=len(kept[1]) - 1).reset_index(drop=True))
    changed = (kept[0], kept[1].copy())
    changed[1].loc[1, "like_share"] = 2.0
    for tables, says in ((short, "the round metrics of run 2 do not reach the last round of its change phase"),
                         (changed, "round metric row 2: malformed row of run 0 (its like share or interface)")):
        with pytest.raises(ValueError, match=re.escape(says)):
            groupsim.sweep(round_metrics=True, resume=tables, **ROUNDED)
    with pytest.raises(TypeError, match=r"with round_metrics=True give \(error.rows, error.round_metrics\)"):
        groupsim.sweep(round_metrics=True, resume=kept[0], **ROUNDED)


DESIGNED = dict(threshold="0..2", vacancy="0..0.3", design="saltelli:8", seeds="common", seed=1, **SMALL)
DESIGNED_ARGS = ["--threshold", "0..2", "--vacancy", "0..0.3", "--design", "saltelli:8", "--seeds", "common",
                 "--seed", "1", *SMALL_ARGS]


def test_design_and_a_design_sweep_are_the_commands(cli, tmp_path):
    rows = groupsim.sweep(**DESIGNED)
    pd.testing.assert_frame_equal(rows, cli_table(cli, tmp_path, *DESIGNED_ARGS), check_exact=True)
    plan = groupsim.design(threshold="0..2", vacancy="0..0.3", design="lhs:5", design_seed=4)
    made = cli("design", "--threshold", "0..2", "--vacancy", "0..0.3", "--design", "lhs:5", "--design-seed", "4",
               "--out", "plan.csv")
    assert made.status == 0, made.stderr
    pd.testing.assert_frame_equal(plan, read_cli_table(tmp_path / "plan.csv"),
                                  check_exact=True)
    pd.testing.assert_frame_equal(
        groupsim.sweep(plan=plan, seed=2, **SMALL).drop(columns="run"),
        groupsim.sweep(threshold="0..2", vacancy="0..0.3", design="lhs:5", design_seed=4, seed=2,
                       **SMALL).drop(columns="run"),
        check_exact=True)
    with pytest.raises(ValueError, match="design needs design= and a continuous range"):
        groupsim.design(threshold=[0.1, 0.5])


def cli_analysis(cli, tmp_path, runs_file, *args):
    made = cli("analyze", runs_file, *args, "--out", "indices.csv")
    assert made.status == 0, made.stderr
    return read_cli_table(tmp_path / "indices.csv")


def test_analyze_gives_the_commands_indices_of_a_table_and_of_a_file(cli, tmp_path):
    rows = groupsim.sweep(**DESIGNED)
    assert cli("sweep", *DESIGNED_ARGS, "--out", "runs.csv").status == 0
    expected = cli_analysis(cli, tmp_path, "runs.csv", "--bootstrap", "200", "--seed", "5")
    assert set(expected["method"]) == {"saltelli"} and len(expected) == 8
    for given in (rows, str(tmp_path / "runs.csv")):
        indices = groupsim.analyze(given, bootstrap=200, seed=5)
        pd.testing.assert_frame_equal(indices, expected, check_exact=True)
        assert indices.attrs["seed"] == 5

    # A known output in a column of the table gives its indices: only the threshold moves this one, so the
    # vacancy's terms vanish.
    rows["made_up"] = rows["threshold"] * 3
    made_up = groupsim.analyze(rows, output="made_up", bootstrap=0).set_index(["input", "index"])["value"]
    assert made_up["vacancy", "S1"] == 0 and made_up["vacancy", "ST"] == 0 and made_up["threshold", "ST"] > 0.5


def test_analyze_refuses_missing_runs_unless_allowed(cli, tmp_path):
    rows = groupsim.sweep(**DESIGNED)
    kept = rows[~rows["run"].isin([5, 6])].reset_index(drop=True)
    kept.attrs = rows.attrs
    with pytest.raises(ValueError, match="5-6"):
        groupsim.analyze(kept, bootstrap=0)
    with pytest.warns(UserWarning, match=r"left out 1 base points of missing runs \(--runs 5-6\)"):
        indices = groupsim.analyze(kept, bootstrap=0, allow_missing=True)
    assert indices.attrs["missing"] == "5-6"
    with pytest.raises(TypeError, match="whose attrs say its sweep"):
        groupsim.analyze(pd.DataFrame({"like_share": [0.5]}))


def test_analyze_reads_a_plans_runs_file_as_the_command_does(cli, tmp_path):
    # The plan's text comes from the comment line's notes, quoted there with its line ends escaped.
    plan = pd.DataFrame({"threshold": [0.1, 0.4, 0.9, 1.6, 2.5, 3.0], "vacancy": [0.3, 0.0, 0.2, 0.05, 0.1, 0.25]})
    plan.to_csv(tmp_path / "plan.csv", index=False)
    assert cli("sweep", "--plan", "plan.csv", "--replications", "2", "--seed", "3", *SMALL_ARGS,
               "--out", "runs.csv").status == 0
    expected = cli_analysis(cli, tmp_path, "runs.csv", "--bootstrap", "50", "--seed", "2")
    assert set(expected["index"]) >= {"spearman", "prcc", "within_point_share"}
    pd.testing.assert_frame_equal(groupsim.analyze(tmp_path / "runs.csv", bootstrap=50, seed=2), expected,
                                  check_exact=True)
    rows = groupsim.sweep(plan=plan, replications=2, seed=3, **SMALL)
    pd.testing.assert_frame_equal(groupsim.analyze(rows, bootstrap=50, seed=2), expected, check_exact=True)
