"""Reporters of one's own: functions of the world, at a run's end or after every round, in run(), Model and
sweep(), on threads and on executors."""

import concurrent.futures
import time

import numpy as np
import pandas as pd
import pytest

import groupsim

SETTINGS = dict(play_mode="move change", vacancy=0.1, world=(40, 36), max_rounds=6, seed=4)


def count_of(group):
    return lambda world: np.count_nonzero(world == group)


def like_pairs(world):
    """Horizontal neighbours of one group, the world wrapping around."""
    return np.count_nonzero((world == np.roll(world, 1, axis=1)) & (world != 0))


REPORTERS = {"one": count_of(1), "two": count_of(2), "pairs": like_pairs}


def test_a_runs_reporters_are_the_functions_of_its_world():
    run = groupsim.run(**SETTINGS, reporters=REPORTERS)
    table = run.reporters
    assert list(table.columns) == ["phase", "round", "one", "two", "pairs"]
    assert table.iloc[0].tolist() == [run.counts.iloc[-1]["phase"], run.counts.iloc[-1]["round"],
                                      *(float(f(run.world)) for f in REPORTERS.values())]
    assert groupsim.run(**SETTINGS).reporters is None


def test_every_rounds_reporters_follow_the_counts():
    run = groupsim.run(**SETTINGS, reporters=REPORTERS, round_metrics=True)
    table, counts = run.reporters, run.counts
    pd.testing.assert_frame_equal(table[["phase", "round"]], counts[["phase", "round"]])
    assert (table["one"] == counts["group_1"]).all() and (table["two"] == counts["group_2"]).all()
    assert table.iloc[-1]["pairs"] == like_pairs(run.world)
    # A model stepped by hand reports the same rows, and a copy goes on with its own.
    model = groupsim.Model(**SETTINGS, reporters=REPORTERS, round_metrics=True)
    model.step()
    twin = model.__copy__()
    pd.testing.assert_frame_equal(model.run_to_end().reporters, table)
    pd.testing.assert_frame_equal(twin.run_to_end().reporters, table)
    standing = groupsim.Model(**SETTINGS, reporters=REPORTERS)
    assert standing.reporters["one"].tolist() == [counts.iloc[0]["group_1"]]


def test_a_sweeps_reporters_are_columns_of_its_tables():
    rows, rounds, metrics = groupsim.sweep(condition="all", play_mode="all", max_rounds=4, seed=2, rounds=True,
                                           round_metrics=True, reporters=REPORTERS)
    assert list(rows.columns[-3:]) == list(metrics.columns[-3:]) == list(REPORTERS)
    assert (rows["one"] == rows["group_1"]).all() and (rows["two"] == rows["group_2"]).all()
    assert (metrics["one"] == rounds["group_1"]).all() and (metrics["two"] == rounds["group_2"]).all()
    assert rows["pairs"].dtype == "float64"
    # The sweep's runs are the runs of run() from a row's settings and seed.
    last = rows.iloc[-1]
    again = groupsim.run(condition=last["condition"], play_mode=last["play_mode"], max_rounds=4, seed=last["seed"])
    assert last["pairs"] == like_pairs(again.world)
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        spread = groupsim.sweep(condition="all", play_mode="all", max_rounds=4, seed=2, rounds=True,
                                round_metrics=True, reporters=REPORTERS, executor=pool, chunk_size=4)
    for alone, made in zip((rows, rounds, metrics), spread):
        pd.testing.assert_frame_equal(alone, made, check_exact=True)


def test_a_resumed_sweep_reports_its_kept_runs_as_the_whole_sweep():
    options = dict(condition="all", play_mode="all", max_rounds=4, seed=2, rounds=True, round_metrics=True)
    whole = groupsim.sweep(**options, reporters=REPORTERS)
    # An interrupted sweep's rows have no reporters' columns, as these.
    rows, rounds, metrics = groupsim.sweep(**options)
    kept = 5
    finished = (rows.head(kept).copy(), *(table[table["run"] < kept].reset_index(drop=True)
                                          for table in (rounds, metrics)))
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        on_workers = groupsim.sweep(**options, reporters=REPORTERS, resume=finished, executor=pool, chunk_size=4)
    for resumed in (groupsim.sweep(**options, reporters=REPORTERS, resume=finished), on_workers):
        for part, expected in zip(resumed, whole):
            assert part.dtypes.to_dict() == expected.dtypes.to_dict()
            pd.testing.assert_frame_equal(part, expected, check_exact=True)


def test_reporters_on_threads_run_one_at_a_time():
    inside = []

    def alone(world):
        inside.append(1)
        time.sleep(0.001)
        assert len(inside) == 1
        inside.pop()
        return 0

    rows = groupsim.sweep(condition="all", max_rounds=3, seed=1, jobs=4, reporters={"alone": alone})
    assert (rows["alone"] == 0).all()


def test_a_reporter_that_fails_is_named_with_its_run():
    def broken_from_run_3(world, calls=[]):
        calls.append(1)
        return 1 / (len(calls) < 4)

    with pytest.raises(RuntimeError, match="reporter 'broken' failed on run 3: ZeroDivisionError") as raised:
        groupsim.sweep(condition="all", max_rounds=2, seed=1, jobs=1, reporters={"broken": broken_from_run_3})
    assert isinstance(raised.value.__cause__, ZeroDivisionError)
    with pytest.raises(RuntimeError, match="reporter 'text' failed on the run of seed 1: ValueError"):
        groupsim.run(max_rounds=2, seed=1, reporters={"text": lambda world: "many"})


@pytest.mark.parametrize("reporters, error, says", [
    ({"group_1": like_pairs}, ValueError, "'group_1' is a column of the tables already"),
    ({"a,b": like_pairs}, ValueError, "is not a column name"),
    ({"none": None}, TypeError, "'none' is given NoneType, not a function"),
    ([like_pairs], TypeError, "give a dict"),
])
def test_reporters_that_cannot_be_columns_are_refused(reporters, error, says):
    for make in (groupsim.run, groupsim.Model, groupsim.sweep):
        with pytest.raises(error, match=says):
            make(max_rounds=2, seed=1, reporters=reporters)
