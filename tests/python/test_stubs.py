"""The type stubs let a checker accept the documented calls and catch wrong ones, and they and the
functions take the model's keywords as its table of options lists them."""

import ast
import inspect
import os
import pathlib
import subprocess
import sys

import pytest

import groupsim

KEYWORDS = [option["keyword"] for option in groupsim.MODEL_OPTIONS]
STUBS = pathlib.Path(groupsim.__file__).with_suffix(".pyi")

GOOD = """
from concurrent.futures import ProcessPoolExecutor
import groupsim
run = groupsim.run(condition="4:polarized", threshold=0.1, world=(50, 50), scenario={"shares": [50, 50]}, seed=1)
lines: list[str] = run.log
seed: int = run.seed
total = run.world.sum()
run.map_png("map.png")
run.map_png("map.png", cell_pixels=2)
run.animation("run.gif", frame_delay_ms=50, cell_pixels=1)
runs = groupsim.sweep(threshold=[0.1, "0.5"], world=[(50, 50), "60x40"], replications=2, seed=1, jobs=2)
runs, rounds = groupsim.sweep(impact="all", rounds=True)
runs = groupsim.sweep(plan=runs[["threshold"]], resume=runs.head(0))
runs, rounds = groupsim.sweep(rounds=True, resume=(runs, rounds))
runs, metrics = groupsim.sweep(threshold="0.1:0.5:0.1", seeds="common", round_metrics=True)
plan = groupsim.design(threshold="0..2", vacancy="0..0.3", design="saltelli:64", design_seed=1)
indices = groupsim.analyze(groupsim.sweep(plan=plan, seed=1), output=["like_share"], bootstrap=200, seed=2)
indices = groupsim.analyze("runs.csv", allow_missing=True)
runs, rounds, metrics = groupsim.sweep(rounds=True, round_metrics=True, resume=(runs, rounds, metrics))
runs = groupsim.sweep(impact="all", runs=[3, (10, 12), range(20, 30)], progress=True)
try:
    runs = groupsim.sweep(impact="all", executor=ProcessPoolExecutor(2), chunk_size=10)
except groupsim.MissingRunsError as error:
    missing: str = error.missing
model = groupsim.Model(threshold=0.1, seed=2)
for stepped in model:
    share: float = stepped.metrics["like_share"].iloc[-1]
    left: bool = stepped.step()
rounds_done: int = model.run_to_end().round
"""

BAD = {
    'groupsim.run(thresold=0.1)': 'Unexpected keyword argument "thresold"',
    'groupsim.run(world=[50, 50, 3])': 'Argument "world" to "run" has incompatible type',
    'groupsim.run(0.1)': 'Too many positional arguments for "run"',
    'groupsim.sweep(seeds="shared")': 'No overload variant of "sweep" matches',
    'n: int = groupsim.run().log': "Incompatible types in assignment",
    'groupsim.run().map_png(3)': 'Argument 1 to "map_png" of "Run" has incompatible type "int"',
}


# Each function's keywords after the model's, as they stood before the model's came from the table.
OTHERS = {
    "run": ["seed", "reporters", "round_metrics", "initial_world"],
    "Model": ["seed", "reporters", "round_metrics", "initial_world"],
    "design": ["design", "design_seed", "seed"],
    "sweep": ["replications", "seed", "seeds", "design", "design_seed", "jobs", "rounds", "round_metrics", "plan",
              "resume", "runs", "executor", "chunk_size", "progress", "reporters"],
}
FUNCTIONS = {"run": groupsim.run, "Model": groupsim.Model, "sweep": groupsim.sweep, "design": groupsim.design}


def stub_keywords():
    """(function, its keyword-only arguments) of every run(), sweep() and Model.__init__ in the stubs."""
    tree = ast.parse(STUBS.read_text())
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef) and node.name == "Model":
            found += [("Model", f) for f in node.body if isinstance(f, ast.FunctionDef) and f.name == "__init__"]
        elif isinstance(node, ast.Module):
            found += [(f.name, f) for f in node.body
                      if isinstance(f, ast.FunctionDef) and f.name in ("run", "sweep", "design")]
    return [(name, f.args.kwonlyargs) for name, f in found]


def test_the_functions_take_the_tables_keywords_then_their_own():
    for name, function in FUNCTIONS.items():
        parameters = list(inspect.signature(function).parameters.values())
        assert [p.name for p in parameters] == KEYWORDS + OTHERS[name], name
        assert all(p.kind is p.KEYWORD_ONLY for p in parameters), name
        assert all(p.default is None for p in parameters[: len(KEYWORDS)]), name
    assert inspect.signature(groupsim.sweep).parameters["rounds"].default is False


@pytest.mark.parametrize("call, message", [
    (lambda: groupsim.run(thresold=0.1), "run() got an unexpected keyword argument 'thresold'"),
    (lambda: groupsim.Model(seeds=1), "Model.__init__() got an unexpected keyword argument 'seeds'"),
    (lambda: groupsim.sweep(threshold=0.1, round=True), "sweep() got an unexpected keyword argument 'round'"),
    (lambda: groupsim.run(0.1), "run() takes 0 positional arguments but 1 was given"),
    (lambda: groupsim.Model(0.1), "Model.__init__() takes 1 positional argument but 2 were given"),
])
def test_a_keyword_not_taken_is_refused_as_python_refuses_it(call, message):
    with pytest.raises(TypeError) as refused:
        call()
    assert str(refused.value) == message


def test_the_stubs_take_the_functions_keywords_and_a_sweep_lists_of_values():
    stubs = stub_keywords()
    assert sorted(name for name, _ in stubs) == ["Model", "design", "run"] + ["sweep"] * 4
    single = {a.arg: ast.unparse(a.annotation) for a in dict(stubs)["run"]}
    for name, arguments in stubs:
        assert [a.arg for a in arguments] == KEYWORDS + OTHERS[name], name
        types = {a.arg: ast.unparse(a.annotation) for a in arguments}
        for option in groupsim.MODEL_OPTIONS:
            keyword = option["keyword"]
            if option["type"] != "text":
                many = name in ("sweep", "design")
                assert types[keyword] == ("_Many | None" if many else "_Text | None"), (name, keyword)
            elif name in ("sweep", "design") and types[keyword] != "_Many | None":
                one = single[keyword].removesuffix(" | None")
                assert types[keyword] == f"{one} | Sequence[{one}] | None", keyword
            elif name not in ("sweep", "design"):
                assert types[keyword] == single[keyword], (name, keyword)


def test_the_sweeps_columns_have_the_tables_types():
    runs = groupsim.sweep(world=[(50, 50), (36, 40)], vacancy=0.1, max_rounds=3, replications=1, seed=1)
    # A decimal column whose values are all whole reads as integers.
    kinds = {"text": "O", "whole number": "i", "decimal": "fi"}
    # A selection's captions are text, but pandas reads a column of numeric ones as numbers.
    for option in (option for option in groupsim.MODEL_OPTIONS if not option["captions"]):
        column = runs[option["column"]]
        if column.isna().all():
            continue  # a scenario's name, where no run has one
        assert column.dtype.kind in kinds[option["type"]], option["column"]


def mypy(tmp_path, source):
    pytest.importorskip("mypy")
    (tmp_path / "use.py").write_text("import groupsim\n" + source + "\n")
    # The module's own directory, as PYTHONPATH gives it, is where mypy finds the stubs.
    env = dict(os.environ, MYPYPATH=os.environ["PYTHONPATH"])
    completed = subprocess.run(
        [sys.executable, "-m", "mypy", "--ignore-missing-imports", "--no-incremental",
         "--cache-dir", os.devnull, "use.py"],
        cwd=tmp_path, env=env, capture_output=True, text=True,
    )
    return completed.returncode, completed.stdout


def test_the_documented_calls_check(tmp_path):
    status, report = mypy(tmp_path, GOOD)
    assert status == 0, report


def test_wrong_calls_are_caught(tmp_path):
    status, report = mypy(tmp_path, "\n".join(BAD))
    assert status == 1
    errors = [line for line in report.splitlines() if line.startswith("use.py:")]
    for line, (call, error) in enumerate(BAD.items(), start=2):
        assert any(e.startswith(f"use.py:{line}: error: {error}") for e in errors), (call, report)
    assert {int(e.split(":")[1]) for e in errors} == set(range(2, 2 + len(BAD))), report
