"""Run.worlds: the worlds between rounds as an array, as --worlds FILE.nc holds them."""

import sys

import numpy as np
import pytest

import groupsim

xarray = pytest.importorskip("xarray")
SETTINGS = dict(play_mode="move change", world=(40, 36), vacancy=0.1, max_rounds=5, seed=2)


def test_worlds_are_those_of_the_commands_netcdf_file(cli, tmp_path):
    run = groupsim.run(**SETTINGS)
    made = cli("--play-mode", "move change", "--world", "40x36", "--vacancy", "0.1", "--max-rounds", "5", "--seed", "2",
               "--worlds", "worlds.nc")
    assert made.status == 0, made.stderr
    with xarray.open_dataset(tmp_path / "worlds.nc") as file:
        written = file.load()
    worlds = run.worlds
    assert worlds.dims == written["group"].dims and worlds.dtype == np.int8
    assert np.array_equal(worlds.values, written["group"].values)
    assert worlds["round"].values.tolist() == written["round"].values.tolist()
    assert worlds["phase"].values.tolist() == written["phase"].values.tolist()
    assert np.array_equal(worlds.isel(round=-1).values, run.world)


def test_a_models_worlds_reach_where_it_stands_and_numpy_serves_without_xarray(monkeypatch):
    model = groupsim.Model(**SETTINGS)
    for _ in range(3):
        model.step()
    worlds = model.worlds
    assert worlds["round"].values.tolist()[-1] == model.round
    assert np.array_equal(worlds.values[-1], model.world)
    monkeypatch.setitem(sys.modules, "xarray", None)
    plain = model.worlds
    assert isinstance(plain, np.ndarray) and np.array_equal(plain, worlds.values)
