"""groupsim.Model holds one run in hand, a round at a time, and ends as run() does."""

import copy
import threading
import time

import numpy as np
import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table

SETTINGS = [
    dict(seed=3),
    dict(seed=5, play_mode="move change", vacancy=0.1, world=(60, 40)),
    dict(seed=9, play_mode="move", vacancy=0.3, world=(40, 40), search_dist="Global"),
    dict(seed=2, condition="4:polarized", threshold=0.1, max_rounds=7),
    dict(seed=7, scenario={"shares": [20, 30, 50], "distance": [[0, 2, 3], [2, 0, 1], [3, 1, 0]], "empty": 0.5},
         vacancy=0.2, impact="R U", distance_par="nb"),
]


@pytest.mark.parametrize("settings", SETTINGS)
def test_a_model_stepped_with_reads_between_ends_as_run(settings):
    whole = groupsim.run(**settings)
    model = groupsim.Model(**settings)
    assert (model.round, model.done, model.changes, model.stop_rules) == (0, False, 0, None)
    worlds = [model.world]
    shown = []
    for stepped in model:
        assert stepped is model
        worlds.append(model.world)
        # The round just made is the counts' last row, of its own phase.
        last = model.counts.iloc[-1]
        assert (model.phase, model.round, model.changes) == (last["phase"], last["round"], last["changes"])
        shown.append((model.phase, model.round, model.stop_rules))
        model.metrics, model.log
    assert model.done and not model.step()
    rounds = whole.counts[whole.counts["round"] > 0]
    assert [(phase, round) for phase, round, _ in shown] == list(zip(rounds["phase"], rounds["round"]))
    # Stop rules show exactly after the last round of each phase.
    ends = [phase != next_phase for (phase, _, _), (next_phase, _, _) in zip(shown, shown[1:])] + [True]
    assert [rules is not None for _, _, rules in shown] == ends
    assert model.log == whole.log
    assert model.counts.equals(whole.counts) and model.metrics.equals(whole.metrics)
    assert np.array_equal(model.world, whole.world)
    assert model.stop_rules in ("round-limit", "no-change", "consensus") or "+" in model.stop_rules
    # Each world read is a copy: the first still shows round 0.
    assert np.array_equal(worlds[0], groupsim.Model(**settings).world)


def test_a_move_change_run_between_its_phases():
    model = groupsim.Model(**SETTINGS[1])
    while model.stop_rules is None:
        model.step()
    assert (model.phase, model.round, model.done) == ("move", model.counts["round"].iloc[-1], False)
    assert repr(model) == f"<groupsim.Model seed=5: move phase, round {model.round}, ended by {model.stop_rules}>"
    model.step()
    assert (model.phase, model.round, model.stop_rules) == ("change", 1, None)
    assert repr(model) == "<groupsim.Model seed=5: change phase, round 1>"


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy])
def test_a_copy_goes_on_apart_from_its_model(copier):
    model = groupsim.Model(**SETTINGS[1])
    for _ in range(3):
        model.step()
    twin = copier(model)
    assert twin.log == model.log and twin.counts.equals(model.counts) and twin.events.equals(model.events)
    assert np.array_equal(twin.world, model.world)
    twin.run_to_end()
    assert (model.round, model.done) == (3, False)
    assert twin.log == groupsim.run(**SETTINGS[1]).log
    assert copier(twin).counts.equals(twin.counts)
    model.run_to_end()
    assert model.counts.equals(twin.counts) and model.events.equals(twin.events)


def test_stopping_when_a_measure_passes_a_value():
    model = groupsim.Model(condition="3:dist=1.5", threshold=0.1, seed=11)
    for model in model:
        if model.metrics["like_share"].iloc[-1] > 0.9:
            break
    assert model.metrics["like_share"].iloc[-1] > 0.9
    assert not model.done
    rounds = model.round
    model.run_to_end()
    assert model.done and model.round > rounds


def test_stepping_releases_the_gil():
    model = groupsim.Model(world=(600, 600), seed=1)
    ticks = 0
    stop = threading.Event()

    def count():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        model.step()
    finally:
        stop.set()
        counter.join()
    assert ticks >= 5


@pytest.mark.parametrize("settings", SETTINGS[1:3])
def test_events_replayed_onto_each_world_give_the_next(settings, cli, tmp_path):
    model = groupsim.Model(**settings)
    world = model.world.copy()
    for stepped in model:
        events = stepped.events
        for row in events[(events.phase == stepped.phase) & (events["round"] == stepped.round)].itertuples():
            assert world[row.y_before - 1, row.x_before - 1] == row.group_before
            if (row.x_before, row.y_before) != (row.x_after, row.y_after):
                world[row.y_before - 1, row.x_before - 1] = 0
            world[row.y_after - 1, row.x_after - 1] = row.group_after
        assert np.array_equal(world, stepped.world), (stepped.phase, stepped.round)
    assert len(model.events) > 0
    # The command's --events file holds the same rows.
    args = [f"--{name.replace('_', '-')}" + "=" + (f"{v[0]}x{v[1]}" if isinstance(v, tuple) else str(v))
            for name, v in settings.items()]
    made = cli(*args, "--events", "events.csv")
    assert made.status == 0, made.stderr
    pd.testing.assert_frame_equal(read_cli_table(tmp_path / "events.csv"), model.events)


@pytest.mark.parametrize("settings", [dict(play_mode="move change", vacancy=0.2, world=(40, 36)), dict()])
def test_agents_stand_where_their_events_leave_them(settings):
    run = groupsim.run(**settings, max_rounds=30, seed=9)
    agents, world = run.agents, run.world
    assert agents["agent"].tolist() == list(range(1, len(agents) + 1))
    assert len(agents) == np.count_nonzero(world)
    # Each agent's cell holds its group, and no two agents share a cell.
    assert (world[agents["y"].to_numpy(int) - 1, agents["x"].to_numpy(int) - 1] == agents["group"]).all()
    assert not agents.duplicated(["x", "y"]).any()
    events = run.events
    first = events.groupby("agent").first()
    last = events.groupby("agent").last()
    assert (agents.loc[first.index - 1, "start_group"].to_numpy() == first["group_before"].to_numpy()).all()
    assert (agents.loc[last.index - 1, "group"].to_numpy() == last["group_after"].to_numpy()).all()
    assert (agents.loc[last.index - 1, ["x", "y"]].to_numpy() == last[["x_after", "y_after"]].to_numpy()).all()
    idle = agents[~agents["agent"].isin(events["agent"])]
    assert (idle["group"] == idle["start_group"]).all()
    # A model at round 0 stands where it was set up, as its counts say.
    model = groupsim.Model(**settings, max_rounds=30, seed=9)
    start = model.agents
    assert (start["group"] == start["start_group"]).all()
    counted = start["group"].value_counts()
    assert [counted.get(g, 0) for g in range(1, 4)] == model.counts.iloc[0][["group_1", "group_2", "group_3"]].tolist()
    model.run_to_end()
    pd.testing.assert_frame_equal(model.agents, agents)
