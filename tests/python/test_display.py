"""A run and a model show themselves in a notebook: the map as its PNG, and the map, the chart and a table of
the settings and the state as HTML."""

import base64
import concurrent.futures
import html
import re

import groupsim
from test_run import needs_pictures

pytestmark = needs_pictures

SETTINGS = dict(condition="4:polarized", play_mode="move change", threshold=0.3, max_rounds=40, seed=5)


def png(draw, tmp_path, name):
    draw(tmp_path / name)
    return (tmp_path / name).read_bytes()


def shown(made):
    """(pictures, {label: value}) of the HTML a notebook shows."""
    text = made._repr_html_()
    pictures = [base64.b64decode(data) for data in re.findall(r'src="data:image/png;base64,([^"]+)"', text)]
    rows = {html.unescape(label): html.unescape(value)
            for label, value in re.findall(r"<th[^>]*>(.*?)</th><td[^>]*>(.*?)</td>", text)}
    return pictures, rows


def test_a_run_shows_its_map_chart_settings_and_end(tmp_path):
    run = groupsim.run(**SETTINGS)
    assert run._repr_png_() == png(run.map_png, tmp_path, "map.png")
    pictures, rows = shown(run)
    assert pictures == [png(run.map_png, tmp_path, "map.png"), png(run.chart_png, tmp_path, "chart.png")]
    last = run.counts.iloc[-1]
    assert rows == {
        "condition": "4:polarized", "play_mode": "move change", "threshold": "0.3", "distance_par": "4",
        "impact": "d", "search_dist": "9", "max_rounds": "40", "seed": "5",
        "rounds": f"change phase, round {last['round']}", "stop rules": run._record.stop_rules,
        **{f"group_{g}": str(last[f"group_{g}"]) for g in (1, 2, 3)},
    }


def test_a_model_shows_where_it_stands(tmp_path):
    model = groupsim.Model(scenario={"name": "two <&> groups", "shares": [50, 50], "distance": [[0, 2], [2, 0]]},
                           play_mode="change", seed=2)
    for _ in range(2):
        model.step()
    pictures, rows = shown(model)
    assert pictures[0] == model._repr_png_() == png(model.map_png, tmp_path, "map.png")
    last = model.counts.iloc[-1]
    assert rows["scenario"] == "two <&> groups" and rows["seed"] == "2" and rows["play_mode"] == "change"
    assert rows["round"] == "change phase, round 2 (going on)"
    assert rows["changes"] == str(model.changes) and rows["stop rules"] == ""
    assert (rows["group_1"], rows["group_2"]) == (str(last["group_1"]), str(last["group_2"]))
    model.run_to_end()
    assert shown(model)[1]["round"].endswith("(done)")


def test_pictures_show_from_many_threads_at_once():
    runs = [groupsim.run(seed=seed, max_rounds=5) for seed in (1, 2)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        made = list(pool.map(lambda n: runs[n % 2]._repr_png_(), range(8)))
    assert made == [runs[n % 2]._repr_png_() for n in range(8)]
