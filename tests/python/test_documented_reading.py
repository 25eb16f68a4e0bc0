"""Every CSV file the programs write, read as the documents read it (pandas.read_csv(f, comment="#")), gives the
file's rows: no field of a row starts a comment, whatever the scenario's name and file name. A name that would is
refused."""

import csv

import pandas as pd
import pytest

# A name with what CSV and shells quote, and letters beyond ASCII; a file name with a # and a line end, which the
# comment lines hold.
NAME = "camp, 'north' \u00e9"
SCENARIO_FILE = "north #1\n.toml"
SCENARIO = f'name = "{NAME}"\nshares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n'
RUN = ["--world", "40x40", "--max-rounds", "4", "--seed", "3"]


def file_rows(path):
    """The file's records as Python's csv module reads them, its comment lines left out."""
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(line for line in f if not line.startswith("#")))


def assert_read_as_written(path, header=True):
    rows = file_rows(path)
    names = "infer" if header else None
    texts = pd.read_csv(path, comment="#", header=names, dtype=str, keep_default_na=False)
    if header:
        assert list(texts.columns) == rows.pop(0)
    assert texts.values.tolist() == rows
    # With the types pandas infers, a value is missing exactly where the file's field is empty.
    values = pd.read_csv(path, comment="#", header=names)
    assert values.shape == texts.shape
    assert (values.isna().values == (texts.values == "")).all()


@pytest.fixture
def files(tmp_path, cli):
    """Writes every kind of file, from a run, sweeps, a plan and a merge, each on the scenario."""
    (tmp_path / SCENARIO_FILE).write_text(SCENARIO, encoding="utf-8")
    (tmp_path / "plan.csv").write_text(f'scenario,threshold\n"{SCENARIO_FILE}",0.3\n"{SCENARIO_FILE}",2.0\n')
    singles = ["--counts", "counts.csv", "--metrics", "metrics.csv", "--worlds", "worlds.csv", "--events",
               "events.csv", "--world-csv", "world.csv"]
    sweep = ["sweep", "--scenario", SCENARIO_FILE, "--threshold", "0.3,2.0", *RUN]
    commands = [
        ["--scenario", SCENARIO_FILE, *RUN, *singles],
        [*sweep, "--out", "runs.csv", "--rounds", "rounds.csv"],
        [*sweep, "--shard", "0/2", "--out", "part0.csv"],
        [*sweep, "--shard", "1/2", "--out", "part1.csv"],
        ["merge", "--out", "merged.csv", "part0.csv", "part1.csv"],
        ["sweep", "--plan", "plan.csv", *RUN, "--out", "plan-runs.csv", "--rounds", "plan-rounds.csv"],
    ]
    for command in commands:
        result = cli(*command)
        assert result.status == 0, result.stderr
    return tmp_path


@pytest.mark.parametrize(
    "name",
    ["counts.csv", "metrics.csv", "worlds.csv", "events.csv", "runs.csv", "rounds.csv", "merged.csv",
     "plan-runs.csv", "plan-rounds.csv"],
)
def test_files_read_with_their_comment_option_give_their_rows(files, name):
    assert_read_as_written(files / name)


def test_the_world_reads_without_a_header(files):
    assert_read_as_written(files / "world.csv", header=False)


def test_sweep_rows_keep_the_scenarios_name(files):
    for name in ("runs.csv", "merged.csv", "plan-runs.csv"):
        table = pd.read_csv(files / name, comment="#")
        assert set(table["scenario"]) == {NAME}
        assert table["like_share"].notna().all()


@pytest.mark.parametrize(
    "file_name, text",
    [
        ("camp.toml", 'name = "camp #1"\nshares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n'),
        # Without a name key the file's name, which has a #, would name it.
        ("camp #1.toml", "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n"),
    ],
    ids=["name key", "file name"],
)
def test_a_name_with_a_hash_is_refused(tmp_path, cli, file_name, text):
    (tmp_path / file_name).write_text(text)
    for command in (["--counts"], ["sweep", "--out"]):
        message = cli(*command[:-1], "--scenario", file_name, "--seed", "1", command[-1], "out.csv").message()
        assert "name: " in message and "without quotes, backslashes or #" in message
    assert not (tmp_path / "out.csv").exists()
