"""A world of one's own: initial_world= as --initial-world takes a world CSV, and set_groups between rounds."""

import copy

import numpy as np
import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table
from test_run import needs_pictures

SETTINGS = dict(play_mode="move change", threshold=0.3, max_rounds=20)


@pytest.mark.parametrize("drawn", [dict(world=(40, 36), vacancy=0.15), dict()])
def test_a_world_given_runs_as_the_commands_initial_world(drawn, cli, tmp_path):
    start = groupsim.run(**drawn, max_rounds=3, seed=5).world
    np.savetxt(tmp_path / "start.csv", start, fmt="%d", delimiter=",")
    run = groupsim.run(initial_world=start, **SETTINGS, seed=8)
    made = cli("--initial-world", "start.csv", "--play-mode", "move change", "--threshold", "0.3", "--max-rounds",
               "20", "--seed", "8", "--counts", "counts.csv", "--world-csv", "end.csv")
    assert made.status == 0, made.stderr
    assert run.log == made.stdout.splitlines()
    pd.testing.assert_frame_equal(run.counts, read_cli_table(tmp_path / "counts.csv"))
    assert np.array_equal(run.world, np.loadtxt(tmp_path / "end.csv", delimiter=",", dtype=np.int32, ndmin=2))
    # The agents are the world's, numbered row by row.
    model = groupsim.Model(initial_world=start, **SETTINGS, seed=8)
    agents = model.agents
    ys, xs = np.nonzero(start)
    assert (agents["y"].to_numpy(int) - 1).tolist() == ys.tolist()
    assert (agents["x"].to_numpy(int) - 1).tolist() == xs.tolist()
    assert model.counts.attrs["command"] is None


@pytest.mark.parametrize("world, says", [
    (np.ones((30, 40), int), "each side must be 35..2000"),
    (np.full((40, 40), 9), "initial_world: the array holds group 9 at x = 1, y = 1, beyond the scenario's 4 groups"),
    (np.ones((40, 40)) * 1.5, "give a 2-D array of whole numbers"),
    (np.ones((2, 40, 40), int), "not one of 3 dimensions"),
])
def test_a_world_that_does_not_fit_is_refused(world, says):
    for make in (groupsim.run, groupsim.Model):
        with pytest.raises(ValueError, match=says):
            make(initial_world=world)


def test_set_groups_converts_the_agents_of_the_cells_between_rounds():
    model = groupsim.Model(world=(40, 36), vacancy=0.1, seed=4)
    model.step()
    before = model.world
    chosen = before == 2
    assert model.set_groups(chosen, 1) == np.count_nonzero(chosen)
    after = model.world
    assert np.array_equal(after, np.where(chosen, 1, before))
    assert model.set_groups([(1, 1), (1, 1)], int(after[0, 0] or 1)) == 0  # no change, an empty cell stays empty
    converted = model.events[model.events["position"].isna()]
    assert len(converted) == np.count_nonzero(chosen)
    assert (converted["group_before"] == 2).all() and (converted["group_after"] == 1).all()
    assert (converted["round"] == 1).all()
    model.run_to_end()
    attrs = model.counts.attrs
    assert attrs["command"] is None and attrs["interventions"] == 2
    for cells, group, says in [([(41, 1)], 1, "set_groups: "), ([(1, 1)], 9, "set_groups: ")]:
        with pytest.raises(ValueError, match=says):
            groupsim.Model(world=(40, 36), seed=4).set_groups(cells, group)


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy])
def test_a_model_intervened_on_is_made_again_with_its_interventions(copier):
    settings = dict(play_mode="move change", world=(40, 36), vacancy=0.1, max_rounds=6, seed=4)
    model = groupsim.Model(**settings)
    seen = [model.world]
    model.step()
    seen.append(model.world)
    assert model.set_groups(model.world == 2, 1) > 0
    seen.append(model.world)
    model.step()
    seen.append(model.world)
    assert model.set_groups([(x, 1) for x in range(1, 41)], 3) > 0
    seen.append(model.world)
    after_intervention = [False, False, True, False, True]
    twin = copier(model)
    assert np.array_equal(twin.world, model.world)
    pd.testing.assert_frame_equal(twin.events, model.events)
    while not model.done:
        phase = model.phase
        model.step()
        twin.step()
        if model.phase != phase:
            # The change phase starts from the world the move phase left.
            seen.append(seen[-1])
            after_intervention.append(False)
        seen.append(model.world)
        after_intervention.append(False)
        assert (twin.phase, twin.round) == (model.phase, model.round)
        assert np.array_equal(twin.world, model.world)
    assert twin.done
    for table in ("counts", "metrics", "events", "agents"):
        pd.testing.assert_frame_equal(getattr(twin, table), getattr(model, table), check_exact=True)
    assert twin.log == model.log and twin.counts.attrs["interventions"] == 2
    if not isinstance(model.worlds, np.ndarray):  # xarray's, with the coordinates
        assert model.worlds["intervention"].values.tolist() == after_intervention
    worlds = np.asarray(model.worlds)
    assert worlds.shape == (len(seen), 36, 40)
    assert np.array_equal(worlds, np.stack(seen))
    assert np.array_equal(np.asarray(twin.worlds), worlds)


@needs_pictures
def test_the_animation_of_a_model_intervened_on_shows_its_interventions(tmp_path):
    settings = dict(play_mode="move change", world=(40, 36), vacancy=0.1, max_rounds=6, seed=4)
    model = groupsim.Model(**settings)
    model.step()
    assert model.set_groups(model.world == 2, 1) > 0
    twin = copy.copy(model)
    model.run_to_end()
    twin.run_to_end()
    # The animation is of the run intervened on, not of the one its seed alone makes.
    for made, name in [(model, "model.gif"), (twin, "twin.gif"), (groupsim.Model(**settings), "plain.gif")]:
        made.animation(tmp_path / name)
    assert (tmp_path / "model.gif").read_bytes() == (tmp_path / "twin.gif").read_bytes()
    assert (tmp_path / "model.gif").read_bytes() != (tmp_path / "plain.gif").read_bytes()
