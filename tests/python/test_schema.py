"""Every table of the module has the dtypes that docs/python.md's table gives, whatever values its columns hold."""

import concurrent.futures
import re

import pandas as pd
import pytest

import groupsim
from conftest import SOURCE_DIR

SMALL = dict(max_rounds=2, seed=1)
TWO_GROUPS = {"name": "two, a pair", "shares": [50, 50], "distance": [[0, 2], [2, 0]]}


def documented_dtypes():
    """The doc's table as {column: dtype}, G standing for a group's number."""
    text = (SOURCE_DIR / "docs" / "python.md").read_text()
    section = text.split("## The columns' types", 1)[1].split("\n## ", 1)[0]
    dtypes = {}
    for line in section.splitlines():
        if line.startswith("| `"):
            names, dtype = line.split("|")[1:3]
            for name in re.findall(r"`([^`]+)`", names):
                assert name not in dtypes, name
                dtypes[name] = re.search(r"`([^`]+)`", dtype).group(1)
    return dtypes


def tables():
    """Tables of every kind, from settings that once gave a column another dtype: a selection's every item,
    digits alone (distance_par "0", "4"), a scenario, runs of three groups beside runs of more, a phase
    missing, no empty cells."""
    for selection in ("condition", "play_mode", "threshold", "distance_par", "impact", "search_dist"):
        yield from groupsim.sweep(**{selection: "all"}, rounds=True, round_metrics=True, **SMALL)
    yield groupsim.sweep(distance_par=["0", "4"], search_dist=["3", "6"], threshold=2, **SMALL)
    yield groupsim.sweep(scenario=TWO_GROUPS, vacancy=[0, 0.1], world="40x36", **SMALL)
    yield groupsim.sweep(condition="3:dist=1.5", play_mode="change", vacancy=0, **SMALL)
    every_item = dict(condition="all", play_mode="all", rounds=True, round_metrics=True, **SMALL)
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        yield from groupsim.sweep(**every_item, executor=pool, chunk_size=5)
    whole = groupsim.sweep(**every_item)
    yield from groupsim.sweep(**every_item, resume=tuple(table.head(0) for table in whole))
    yield from groupsim.sweep(**every_item, resume=(whole[0].head(4), whole[1][whole[1]["run"] < 4],
                                                    whole[2][whole[2]["run"] < 4]))
    for settings in (dict(play_mode="move change", vacancy=0.2), dict(condition="3:dist=2.3", play_mode="change")):
        made = groupsim.run(**settings, **SMALL)
        yield from (made.counts, made.metrics, made.events, made.agents)
        model = groupsim.Model(**settings, **SMALL)
        model.step()
        yield from (model.counts, model.metrics, model.events, model.agents)
    plan = groupsim.design(threshold="0..2", max_rounds="2..5", design="saltelli:4", seed=1)
    yield plan
    designed = groupsim.sweep(plan=plan, seed=1)
    yield designed
    yield groupsim.analyze(designed, bootstrap=5, seed=1)


def dtype_name(dtype):
    return "category" if isinstance(dtype, pd.CategoricalDtype) else str(dtype)


def test_every_column_has_the_documented_dtype():
    documented = documented_dtypes()
    found = set()
    for table in tables():
        for name, dtype in table.dtypes.items():
            pattern = re.sub(r"_\d+$", "_G", name)
            assert pattern in documented, name
            assert dtype_name(dtype) == documented[pattern], (name, list(table.columns))
            found.add(pattern)
    assert found == set(documented)


def test_selections_keep_the_panels_items_as_categories():
    rows = groupsim.sweep(distance_par=["0", "4"], play_mode="change", **SMALL)
    assert list(rows["distance_par"].cat.categories) == ["nb", "0", "1", "2", "3", "4"]
    assert list(rows["distance_par"]) == ["0", "4"]
    assert rows["move_rounds"].isna().all() and rows["move_stop"].isna().all()
    mixed = groupsim.sweep(condition=["3:dist=1.5", "4:polarized"], **SMALL)
    # "4:polarized" has three groups, "3:dist=1.5" four.
    assert dict(zip(mixed["condition"], mixed["group_4"].isna())) == {"3:dist=1.5": False, "4:polarized": True}
    joined = pd.concat([rows, groupsim.sweep(distance_par="nb", play_mode="change", **SMALL)], ignore_index=True)
    assert dtype_name(joined["distance_par"].dtype) == "category"


@pytest.mark.parametrize("vacancy", [0, 0.1])
def test_a_whole_number_in_a_decimal_column_stays_a_decimal(vacancy):
    assert groupsim.sweep(vacancy=vacancy, **SMALL)["vacancy"].dtype == "float64"
