"""Values that groupsim-cli refuses raise ValueError with its message."""

import re

import numpy as np
import pytest

import groupsim

CASES = [
    (groupsim.run, {"threshold": "abc"}, ["--threshold", "abc"]),
    (groupsim.run, {"threshold": -0.5}, ["--threshold", "-0.5"]),
    (groupsim.run, {"impact": "d^3"}, ["--impact", "d^3"]),
    (groupsim.run, {"world": (10, 10)}, ["--world", "10x10"]),
    (groupsim.run, {"world": "50*50"}, ["--world", "50*50"]),
    (groupsim.run, {"vacancy": 1}, ["--vacancy", "1"]),
    (groupsim.run, {"world": (35, 35), "vacancy": 0.9999}, ["--world", "35x35", "--vacancy", "0.9999"]),
    (groupsim.run, {"max_rounds": 0}, ["--max-rounds", "0"]),
    (groupsim.run, {"seed": -1}, ["--seed", "-1"]),
    (groupsim.run, {"seed": 2**32}, ["--seed", str(2**32)]),
    (groupsim.run, {"scenario": "missing.toml"}, ["--scenario", "missing.toml"]),
    (groupsim.run, {"condition": "4:polarized", "scenario": "missing.toml"},
     ["--condition", "4:polarized", "--scenario", "missing.toml"]),
    (groupsim.sweep, {"threshold": [0.1, "0.1"]}, ["sweep", "--threshold", "0.1,0.1"]),
    (groupsim.sweep, {"condition": ["all"], "impact": "d^5"}, ["sweep", "--condition", "all", "--impact", "d^5"]),
    (groupsim.sweep, {"replications": 0}, ["sweep", "--replications", "0"]),
    (groupsim.sweep, {"jobs": 2000}, ["sweep", "--jobs", "2000"]),
    (groupsim.sweep, {"seed": "x"}, ["sweep", "--seed", "x"]),
    (groupsim.sweep, {"world": ["50x50", (35, 35)], "vacancy": 0.9999},
     ["sweep", "--world", "50x50,35x35", "--vacancy", "0.9999"]),
    (groupsim.sweep, {"condition": "all", "scenario": "SCENARIOS/5-skewed.toml"},
     ["sweep", "--condition", "all", "--scenario", "SCENARIOS/5-skewed.toml"]),
]


@pytest.mark.parametrize("call, kwargs, args", CASES)
def test_refusals_carry_the_clis_message(call, kwargs, args, cli, scenario_dir):
    kwargs = {k: v.replace("SCENARIOS", str(scenario_dir)) if isinstance(v, str) else v for k, v in kwargs.items()}
    args = [a.replace("SCENARIOS", str(scenario_dir)) for a in args]
    message = cli(*args).message()
    with pytest.raises(ValueError) as refused:
        call(**kwargs)
    assert str(refused.value) == message


@pytest.mark.parametrize("cell_pixels, world", [(0, (50, 50)), ("2x", (50, 50)), (65, (50, 50)), (64, (65, 64))])
def test_a_refused_cell_pixels_carries_the_clis_message(cell_pixels, world, cli, tmp_path):
    message = cli("--world", f"{world[0]}x{world[1]}", "--cell-pixels", str(cell_pixels),
                  "--map-png", "m.png").message()
    model = groupsim.Model(world=world, seed=1)
    for draw in (lambda: model.map_png(tmp_path / "m.png", cell_pixels=cell_pixels),
                 lambda: model.animation(tmp_path / "a.gif", cell_pixels=cell_pixels)):
        with pytest.raises(ValueError) as refused:
            draw()
        assert str(refused.value) == message
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(
    "table, text",
    [
        ({"shares": [50, 40], "distance": [[0, 1], [1, 0]]}, "shares = [50, 40]\ndistance = [[0, 1], [1, 0]]\n"),
        ({"shares": [50, 50], "distance": [[0, -0.0], [1, 0]]},
         "shares = [50, 50]\ndistance = [[0, -0.0], [1, 0]]\n"),
        ({"shares": [50, 50], "distance": [[0, 1], [1, 0]], "colour": "red"},
         'shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\ncolour = "red"\n'),
        ({"shares": [50, 50]}, "shares = [50, 50]\n"),
        ({"shares": [50, 50], "distance": [[0, 1], [1, 0]], "😀": 1},
         'shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n"😀" = 1\n'),
        ({"shares": [50, 50], "distance": [[0, 1], [1, 0]], "name": "tab\tand\x7f"},
         'shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\nname = "tab\\tand\\u007f"\n'),
    ],
)
def test_a_scenario_dict_is_checked_as_a_file(table, text, tmp_path, cli):
    (tmp_path / "s.toml").write_text(text)
    file_message = cli("--scenario", "s.toml").message()
    with pytest.raises(ValueError) as refused:
        groupsim.run(scenario=table)
    # The same fault, told of the table without the lines of a file.
    expected = re.sub(r'^--scenario: scenario file "s\.toml"(, line \d+)?: ', "--scenario: the scenario table: ",
                      file_message)
    assert expected != file_message
    assert str(refused.value) == expected


def test_values_of_another_type_are_a_type_error():
    with pytest.raises(TypeError):
        groupsim.run(threshold=[0.1, 0.5])
    with pytest.raises(TypeError):
        groupsim.run(vacancy=True)
    with pytest.raises(TypeError):
        groupsim.run(seeds=1)


def test_a_scenario_dict_larger_than_a_file_may_be_is_refused():
    with pytest.raises(ValueError, match=r"^--scenario: the scenario table: larger than the 16384 bytes"):
        groupsim.run(scenario={"shares": [50, 50], "distance": [[0, 1], [1, 0]], "name": "n" * 20000})


@pytest.mark.parametrize(
    "table, named",
    [
        ({"shares": [50, 50], "name": "a\ud800"}, '"name": a string holds a lone surrogate (U+D800)'),
        ({"shares": [50, 50], "\udfff": 1}, '"\\udfff": the key holds a lone surrogate (U+DFFF)'),
        ({"shares": [50, 50], "extra": [{"\ud83d": 1}]}, '"extra": a key holds a lone surrogate (U+D83D)'),
    ],
)
def test_a_lone_surrogate_in_a_scenario_dict_names_its_key(table, named):
    with pytest.raises(ValueError) as refused:
        groupsim.run(scenario=table)
    assert str(refused.value) == (f"--scenario: the scenario table: {named}, "
                                  "which is not text a scenario file can hold")


def test_a_lone_surrogate_in_an_option_is_a_value_error():
    with pytest.raises(ValueError, match=r'^threshold: "0\.1\\udc80" holds a lone surrogate \(U\+DC80\)'):
        groupsim.run(threshold="0.1\udc80")


def test_a_number_of_a_hundred_thousand_digits_is_read_whole():
    # A pattern matcher that recursed once a digit overflowed the stack and killed the interpreter.
    assert groupsim.run(threshold="0" * 100000 + ".5", max_rounds=1, seed=1).log == \
        groupsim.run(threshold=0.5, max_rounds=1, seed=1).log
    with pytest.raises(ValueError, match=r"^--vacancy: "):
        groupsim.run(vacancy="0." + "0" * 100000 + "x")
    assert len(groupsim.sweep(threshold=["0.1", "0" * 100000 + "2"], max_rounds=1, seed=1)) == 2


@pytest.mark.parametrize("progress", [1, 0, "yes", np.True_, [print]], ids=repr)
def test_progress_takes_a_bool_none_or_a_function_and_nothing_else(progress):
    with pytest.raises(TypeError, match=r"^progress: .* is not True, False, None or a function"):
        groupsim.sweep(max_rounds=1, seed=1, progress=progress)
