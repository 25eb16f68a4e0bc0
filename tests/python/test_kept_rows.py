"""Rows that a sweep takes from elsewhere, the finished runs it resumes from and the chunks that an executor's
workers return, are checked as groupsim-cli sweep --resume checks a file: what the sweep did not make is refused."""

import concurrent.futures

import pandas as pd
import pytest

import groupsim

SWEEP = dict(condition=["4:polarized", "5:skewed"], threshold=[0.1, 2.0], play_mode=["change", "move change"],
             replications=2, seed=5)
PLAN = pd.DataFrame({"threshold": [0.1, 0.5, 2.0], "play_mode": ["change", "move", "move change"],
                     "vacancy": [0, 0.2, 0]})
PLANNED = dict(plan=PLAN, replications=2, seed=3)


@pytest.fixture(scope="module")
def whole():
    return groupsim.sweep(rounds=True, **SWEEP), groupsim.sweep(rounds=True, **PLANNED)


def kept(tables, runs):
    """The first `runs` runs of a sweep's tables, as an interrupted sweep keeps them."""
    rows, rounds = tables
    return rows.head(runs).copy(), rounds[rounds["run"] < runs].reset_index(drop=True)


def edited(column, value, row=2):
    def edit(rows, rounds):
        # A value beyond a categorical's own is set as a user would: the column as plain values first.
        rows[column] = rows[column].astype(object)
        rows.loc[row, column] = value
        return rows, rounds

    return edit


def moved(rows, rounds):
    """An agent of group 2 counted in group 1, in a run's row alone."""
    rows.loc[3, "group_1"] += 1
    rows.loc[3, "group_2"] -= 1
    return rows, rounds


def dropped_round(rows, rounds):
    return rows, rounds.drop(index=len(rounds) - 1).reset_index(drop=True)


@pytest.mark.parametrize(
    "planned, edit, says",
    [
        (False, None, None),
        (True, None, None),
        (False, edited("seed", 42), "row 3 is not of run 2 of this sweep (its seed)"),
        (False, edited("condition", "bogus"), "row 3 is not of run 2 of this sweep (its condition)"),
        (False, edited("like_share", 0.123), "row 3 of the runs: malformed row of run 2 (its spatial measures)"),
        (True, edited("like_share", 0.123, 1), "row 2 of the runs: malformed row of run 1 (its spatial measures)"),
        (True, edited("vacancy", 0.3, 2), "row 3 is not of run 2 of this sweep (its vacancy)"),
        (False, moved, "row 4 of the runs: the rows of run 3 do not agree with its rounds (its final group counts)"),
        (False, dropped_round, "the round rows of run 5 end at round row"),
        (False, lambda rows, rounds: (rows, pd.DataFrame({"x": [1, 2, 3]})),
         "resume: the round rows: their columns are not those of the sweep's table"),
        (False, lambda rows, rounds: (rows.drop(columns="seed"), rounds), "are not the first runs of this sweep"),
    ],
)
def test_resume_takes_only_the_rows_of_the_sweeps_first_runs(whole, planned, edit, says):
    options, tables = (PLANNED, whole[1]) if planned else (SWEEP, whole[0])
    rows, rounds = kept(tables, 6)
    if edit is not None:
        rows, rounds = edit(rows, rounds)
    if says is None:
        resumed = groupsim.sweep(rounds=True, resume=(rows, rounds), **options)
        pd.testing.assert_frame_equal(resumed[0], tables[0])
        pd.testing.assert_frame_equal(resumed[1], tables[1])
        return
    with pytest.raises(ValueError) as refused:
        groupsim.sweep(rounds=True, resume=(rows, rounds), **options)
    assert says in str(refused.value)


def test_resume_refuses_what_is_not_a_table(whole):
    rows, _ = kept(whole[0], 6)
    with pytest.raises(TypeError, match="resume: give the DataFrames"):
        groupsim.sweep(rounds=True, resume=(rows, None), **SWEEP)


class Lying(concurrent.futures.Executor):
    """Makes each chunk at once in this process, but the chunk of runs 0-3 as `mode` says: the next chunk's
    runs, from another base seed, a row of its own, or not the rows at all; `times` times, then honestly."""

    def __init__(self, mode, times=2):
        self.mode, self.times, self.calls = mode, times, []

    def submit(self, fn, arguments, runs, attempt):
        self.calls.append(runs)
        future = concurrent.futures.Future()
        lie = runs == "0-3" and self.times > 0
        self.times -= lie
        if lie and self.mode == "next":
            runs = "4-7"
        if lie and self.mode == "seed":
            arguments = (*arguments[:2], str(int(arguments[2]) + 1), *arguments[3:])
        result = fn(arguments, runs, attempt)
        if lie and self.mode == "row":
            result = ("999,hello,world\n", *result[1:])
        if lie and self.mode == "not rows":
            result = result[:2]
        future.set_result(result)
        return future


@pytest.mark.parametrize("mode", ["next", "seed", "row", "not rows"])
def test_chunks_that_are_not_their_runs_rows_count_as_failed(whole, mode):
    # Lying to a chunk and to its second attempt: its runs are missing, the others made.
    with pytest.raises(groupsim.MissingRunsError) as missing:
        groupsim.sweep(rounds=True, executor=Lying(mode), chunk_size=4, **SWEEP)
    assert missing.value.missing == "0-3"
    assert isinstance(missing.value.__cause__, ValueError)
    pd.testing.assert_frame_equal(missing.value.rows, whole[0][0].iloc[4:].reset_index(drop=True))
    # Lying to a chunk once: sent again, it comes back right.
    executor = Lying(mode, times=1)
    tables = groupsim.sweep(rounds=True, executor=executor, chunk_size=4, **SWEEP)
    assert executor.calls.count("0-3") == 2
    pd.testing.assert_frame_equal(tables[0], whole[0][0])
    pd.testing.assert_frame_equal(tables[1], whole[0][1])
