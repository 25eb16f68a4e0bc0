"""groupsim.run() gives what groupsim-cli prints and writes for the same options and seed."""

import functools
import inspect
import os
import pathlib
import re

import numpy as np
import pandas as pd
import pytest

import groupsim
from cli_tables import read_cli_table


RUNS = [
    ({"seed": 3}, ["--seed", "3"]),
    (
        {
            "condition": "4:polarized",
            "play_mode": "move change",
            "threshold": 0.25,
            "distance_par": "1",
            "impact": "d^1/2",
            "search_dist": "Global",
            "world": (60, 40),
            "vacancy": 0.1,
            "max_rounds": 40,
            "seed": 11,
        },
        [
            "--condition", "4:polarized", "--play-mode", "move change", "--threshold", "0.25",
            "--distance-par", "1", "--impact", "d^1/2", "--search-dist", "Global", "--world", "60x40",
            "--vacancy", "0.1", "--max-rounds", "40", "--seed", "11",
        ],
    ),
    ({"scenario": "SCENARIOS/5-skewed.toml", "threshold": "2.0", "world": "40x35", "seed": 4294967295},
     ["--scenario", "SCENARIOS/5-skewed.toml", "--threshold", "2.0", "--world", "40x35", "--seed", "4294967295"]),
]


@pytest.mark.parametrize("kwargs, args", RUNS)
def test_run_equals_the_cli(kwargs, args, cli, scenario_dir, tmp_path):
    kwargs = {k: v.replace("SCENARIOS", str(scenario_dir)) if isinstance(v, str) else v for k, v in kwargs.items()}
    args = [a.replace("SCENARIOS", str(scenario_dir)) for a in args]
    expected = cli(*args, "--counts", "counts.csv", "--metrics", "metrics.csv", "--world-csv", "world.csv")
    assert expected.status == 0, expected.stderr

    run = groupsim.run(**kwargs)

    assert run.log == expected.stdout.splitlines()
    assert run.seed == int(args[args.index("--seed") + 1])
    pd.testing.assert_frame_equal(run.counts, read_cli_table(tmp_path / "counts.csv"), check_exact=True)
    pd.testing.assert_frame_equal(run.metrics, read_cli_table(tmp_path / "metrics.csv"), check_exact=True)
    world = np.loadtxt(tmp_path / "world.csv", delimiter=",", dtype=np.int32, ndmin=2)
    assert run.world.dtype == np.int32
    np.testing.assert_array_equal(run.world, world)


def test_world_is_height_by_width_with_groups_and_empty_cells():
    run = groupsim.run(condition="5:skewed", world=(50, 36), vacancy=0.2, max_rounds=3, seed=1)
    assert run.world.shape == (36, 50)
    assert (run.world == 0).sum() == round(0.2 * 50 * 36)
    last = run.counts.iloc[-1]
    groups = [column for column in run.counts.columns if column.startswith("group_")]
    assert len(groups) >= 3
    for column in groups:
        assert (run.world == int(column.removeprefix("group_"))).sum() == last[column]


def test_a_run_without_seed_keeps_the_clocks_and_repeats_with_it():
    first = groupsim.run(max_rounds=5)
    again = groupsim.run(max_rounds=5, seed=first.seed)
    assert again.log == first.log
    np.testing.assert_array_equal(again.world, first.world)


def test_a_scenario_dict_runs_as_its_file(tmp_path):
    table = {
        "name": "three",
        "shares": [50, 30, 20],
        "distance": [[0, 2.5, 4], [2.5, 0, 1], [4, 1, 0.5]],
        "empty": 1.5,
    }
    (tmp_path / "three.toml").write_text(
        'shares = [50, 30, 20]\ndistance = [[0, 2.5, 4], [2.5, 0, 1], [4, 1, 0.5]]\nempty = 1.5\n'
    )
    from_dict = groupsim.run(scenario=table, max_rounds=30, seed=8)
    from_file = groupsim.run(scenario=tmp_path / "three.toml", max_rounds=30, seed=8)
    assert from_dict.log == from_file.log
    pd.testing.assert_frame_equal(from_dict.counts, from_file.counts)


def picture_library_missing():
    try:
        groupsim.run(max_rounds=1, seed=1).chart_png("/dev/null")
    except RuntimeError as error:
        return "cannot load the picture library" in str(error)
    return False


needs_pictures = pytest.mark.skipif(picture_library_missing(), reason="built without the picture library")


@needs_pictures
def test_pictures_are_the_clis(cli, tmp_path):
    args = ["--condition", "4:equal dist", "--world", "40x40", "--max-rounds", "6", "--seed", "5"]
    expected = cli(*args, "--map-png", "map.png", "--chart-png", "chart.png",
                   "--animation", "run.gif", "--frame-delay", "50")
    assert expected.status == 0, expected.stderr
    run = groupsim.run(condition="4:equal dist", world=(40, 40), max_rounds=6, seed=5)
    run.map_png(tmp_path / "py-map.png")
    run.chart_png(str(tmp_path / "py-chart.png"))
    run.animation(tmp_path / "py-run.gif", frame_delay_ms=50)
    for ours, theirs in [("py-map.png", "map.png"), ("py-chart.png", "chart.png"), ("py-run.gif", "run.gif")]:
        assert (tmp_path / ours).read_bytes() == (tmp_path / theirs).read_bytes(), ours


@needs_pictures
def test_pictures_at_cell_pixels_are_the_clis(cli, tmp_path):
    args = ["--world", "60x40", "--vacancy", "0.1", "--max-rounds", "4", "--seed", "7"]
    expected = cli(*args, "--cell-pixels", "3", "--map-png", "map.png", "--animation", "run.gif")
    assert expected.status == 0, expected.stderr
    run = groupsim.run(world=(60, 40), vacancy=0.1, max_rounds=4, seed=7)
    run.map_png(tmp_path / "py-map.png", cell_pixels=3)
    run.animation(tmp_path / "py-run.gif", cell_pixels="3")
    for ours, theirs in [("py-map.png", "map.png"), ("py-run.gif", "run.gif")]:
        assert (tmp_path / ours).read_bytes() == (tmp_path / theirs).read_bytes(), ours


@needs_pictures
@pytest.mark.parametrize("cell_pixels", [1, 3, 8])
def test_a_stepped_models_map_at_cell_pixels_shows_its_world(cell_pixels, tmp_path):
    image = pytest.importorskip("matplotlib.image")
    model = groupsim.Model(world=(45, 38), vacancy=0.15, condition="5:skewed", seed=4)
    model.step()
    model.step()
    model.map_png(tmp_path / "map.png", cell_pixels=cell_pixels)
    pixels = np.round(image.imread(tmp_path / "map.png")[:, :, :3] * 255).astype(int)
    assert pixels.shape == (38 * cell_pixels, 45 * cell_pixels, 3)
    # Each cell's middle pixel, in the colour COLOURS gives its group.
    middle = cell_pixels // 2
    rgb = np.array([[int(colour[i : i + 2], 16) for i in (1, 3, 5)] for colour in groupsim.COLOURS])
    np.testing.assert_array_equal(pixels[middle::cell_pixels, middle::cell_pixels], rgb[model.world])


def test_paths_that_are_not_utf8_name_their_files(scenario_dir, tmp_path):
    # A name with a byte that is not UTF-8, as Python holds it: a surrogate.
    odd = os.fsdecode(b"\xff")
    (tmp_path / f"{odd}.toml").write_bytes((scenario_dir / "5-skewed.toml").read_bytes())
    run = groupsim.run(scenario=tmp_path / f"{odd}.toml", max_rounds=3, seed=2)
    assert run.log == groupsim.run(scenario=scenario_dir / "5-skewed.toml", max_rounds=3, seed=2).log
    if not picture_library_missing():
        run.chart_png(str(tmp_path / f"{odd}.png"))
        assert sorted(os.listdir(os.fsencode(tmp_path))) == [b"\xff.png", b"\xff.toml"]


def test_the_version_is_the_programs(cli):
    assert cli("--version").stdout.splitlines()[0] == f"groupsim-cli {groupsim.__version__}"


@needs_pictures
def test_colours_are_the_maps(tmp_path):
    """Plots made elsewhere with COLOURS show each cell as the map picture does."""
    image = pytest.importorskip("matplotlib.image")
    run = groupsim.run(seed=3, vacancy=0.2, max_rounds=2, condition="5:skewed")
    run.map_png(tmp_path / "map.png")
    pixels = image.imread(tmp_path / "map.png")

    # The panel's map: 8 pixels a cell, the cell's colour at its middle.
    def colour(y, x):
        return "#%02x%02x%02x" % tuple(round(v * 255) for v in pixels[y * 8 + 4, x * 8 + 4][:3])

    mismatched = [(x + 1, y + 1) for y in range(50) for x in range(50)
                  if colour(y, x) != groupsim.COLOURS[run.world[y, x]]]
    assert mismatched == []
    assert len(groupsim.COLOURS) == 11 and groupsim.COLOURS[0] == "#000000"


def test_run_gives_every_output_of_the_module_and_names_its_option():
    stubs = pathlib.Path(groupsim.__file__).with_suffix(".pyi").read_text()
    for option, keyword in groupsim._groupsim.outputs():
        attribute = inspect.getattr_static(groupsim.Run, keyword)
        if isinstance(attribute, functools.cached_property):
            # A table or the world: described among the attributes of the class.
            entry = re.search(rf"^ +{keyword}: (.*?)(?=^ +\w+: |\n\n)", groupsim.Run.__doc__, re.M | re.S)
            doc = entry.group(1)
        else:
            doc = attribute.__doc__
        assert f"``{option}``" in doc, keyword
        assert f"def {keyword}(" in stubs, keyword
