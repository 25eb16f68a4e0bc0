"""Runs and sweeps of groupsim's model of groups of agents on a torus.

``run()`` makes one run as ``groupsim-cli`` does and ``sweep()`` many, as
``groupsim-cli sweep`` does, through the same C++ code: the same options,
taking the same values, give the same results for the same seed. The tables
come as pandas DataFrames with the columns of the command's CSV files, each
column of one dtype whatever it holds (selections categorical, counts and
round numbers nullable ``Int64``, shares and decimals float64, text
``string``; docs/python.md has the table), the world as a numpy array. A value that ``groupsim-cli`` refuses raises
ValueError with the message it prints.
"""

from __future__ import annotations

import functools
import inspect
import io
import json
import math
import numbers
import os

from . import _groupsim, _progress
from ._distributed import MissingRunsError
from ._distributed import TextPieces as _TextPieces
from ._distributed import reported as _reported

__all__ = ["COLOURS", "MODEL_OPTIONS", "MissingRunsError", "Model", "Run", "analyze", "design", "run", "sweep"]
__version__: str = _groupsim.__version__

#: The map's colours, "#rrggbb": COLOURS[g] is group g's, COLOURS[0] an empty
#: cell's, so that plots made elsewhere match the pictures; for matplotlib,
#: ``ListedColormap(COLOURS)`` with ``vmin=0, vmax=len(COLOURS) - 1``.
COLOURS: tuple = _groupsim.COLOURS

#: The model's options, a dict a row, as every front end reads them: ``name``
#: (groupsim-cli's option), ``keyword`` (of ``run()``, ``Model`` and
#: ``sweep()``), ``column`` (of the sweep's table) and its ``type``,
#: ``syntax``, ``default``, ``limits`` ((least, most, below_most) or None),
#: ``captions`` (a panel selection's items), ``ranges`` (whether a sweep takes
#: START:STOP:STEP), ``help`` and ``description`` (in plain words).
MODEL_OPTIONS: tuple = _groupsim.MODEL_OPTIONS

# In the order of groupsim-cli's options, which decides which of two options
# of one slot (condition, scenario) an error names first.
_MODEL_OPTIONS = tuple(option["keyword"] for option in MODEL_OPTIONS)
_OPTION_NAMES = {option["keyword"]: option["name"] for option in MODEL_OPTIONS}


def _keyword(name, default=None, annotation=inspect.Parameter.empty):
    return inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=default, annotation=annotation)


def _taking_model_options(*others):
    """Gives a function taking ``**given`` the model's keywords, in the table's order and defaulting to None,
    then the keywords ``others``: its signature shows them, and it is called with every one of them, those
    left out at their defaults. An unknown keyword raises the TypeError Python raises for one."""

    def decorate(function):
        own = inspect.signature(function)
        leading = [p for p in own.parameters.values() if p.kind is p.POSITIONAL_OR_KEYWORD]
        keywords = [_keyword(name) for name in _MODEL_OPTIONS] + list(others)
        defaults = {p.name: p.default for p in keywords}

        @functools.wraps(function)
        def taking(*args, **given):
            for name in given:
                if name not in defaults:
                    raise TypeError(f"{function.__qualname__}() got an unexpected keyword argument '{name}'")
            return function(*args, **{**defaults, **given})

        taking.__signature__ = own.replace(parameters=leading + keywords)
        return taking

    return decorate


def _lone_surrogate(text: str):
    """The first lone surrogate in ``text``, which no UTF-8 text can hold, or None."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError as error:
        return text[error.start]
    return None


def _quoted(text: str) -> str:
    """``text`` quoted for a one-line message, a lone surrogate written as its escape."""
    quoted = json.dumps(text, ensure_ascii=False)
    return "".join(f"\\u{ord(c):04x}" if 0xD800 <= ord(c) <= 0xDFFF else c for c in quoted)


def _toml_string(text: str, key: str, what: str) -> str:
    """``text``, ``what`` it is of the scenario table's ``key``, as a TOML string."""
    surrogate = _lone_surrogate(text)
    if surrogate is not None:
        raise ValueError(
            f"--scenario: the scenario table: {_quoted(key)}: {what} holds a lone surrogate "
            f"(U+{ord(surrogate):04X}), which is not text a scenario file can hold"
        )
    # JSON's escapes are TOML's, but for DEL, which TOML wants escaped too.
    return json.dumps(text, ensure_ascii=False).replace("\x7f", "\\u007f")


def _toml_value(value, key: str):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        number = float(value)
        if math.isnan(number):
            return "nan"
        if math.isinf(number):
            return "inf" if number > 0 else "-inf"
        return repr(number)
    if isinstance(value, str):
        return _toml_string(value, key, "a string")
    if isinstance(value, dict):
        pairs = (f"{_toml_string(str(k), key, 'a key')} = {_toml_value(v, key)}" for k, v in value.items())
        return "{ " + ", ".join(pairs) + " }"
    if isinstance(value, (list, tuple)) or _is_array(value):
        items = value.tolist() if _is_array(value) else value
        return "[" + ", ".join(_toml_value(item, key) for item in items) + "]"
    raise TypeError(f"scenario: {type(value).__name__} is not a value a scenario can hold")


def _is_array(value):
    """A numpy array or a pandas Series, whose items are values."""
    return getattr(value, "ndim", 0) >= 1 and hasattr(value, "tolist")


def _scenario_table(scenario: dict) -> str:
    """The scenario dict as the TOML of a scenario file, one key a line."""
    lines = []
    for key, value in scenario.items():
        key = str(key)
        lines.append(f"{_toml_string(key, key, 'the key')} = {_toml_value(value, key)}\n")
    return "".join(lines)


def _given_value(name, value):
    """(text, is_table): the value as groupsim-cli's option would take it."""
    if isinstance(value, bool):
        raise TypeError(f"{name}: a bool is not a value of this option")
    if name == "scenario":
        if isinstance(value, dict):
            return (_scenario_table(value), True)
        return (_path(value), False)
    if name == "world" and isinstance(value, (tuple, list)):
        if len(value) != 2:
            raise TypeError("world: give (width, height) or \"WxH\"")
        return (f"{_text(name, value[0])}x{_text(name, value[1])}", False)
    return (_text(name, value), False)


def _path(path) -> bytes:
    """A file's path as the bytes its name has, which Python may hold in a str as surrogates."""
    return os.fsencode(path)


def _text(name, value):
    if isinstance(value, str):
        surrogate = _lone_surrogate(value)
        if surrogate is not None:
            raise ValueError(
                f"{name}: {_quoted(value)} holds a lone surrogate (U+{ord(surrogate):04X}), which is not text"
            )
        return value
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        return str(value)
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return _decimal(float(value))
    raise TypeError(f"{name}: {type(value).__name__} is not a value of this option")


def _decimal(number: float) -> str:
    """A float as the shortest decimal that reads back as it, so that the command runs the very value given."""
    if not math.isfinite(number):
        return str(number)
    return repr(float(number))


def _is_world_size(name, value):
    """Whether a tuple is one world's (width, height) rather than a list of values."""
    return name == "world" and len(value) == 2 and all(isinstance(v, numbers.Integral) for v in value)


def _swept_values(name, value):
    """The values an option takes in a sweep: one value, or a list of them."""
    if _is_array(value):
        items = value.tolist()
    elif isinstance(value, (list, range)) or (isinstance(value, tuple) and not _is_world_size(name, value)):
        items = list(value)
    else:
        items = [value]
    return [_given_value(name, item) for item in items]


def _option_name(name):
    return _OPTION_NAMES[name]


def _optional_text(name, value):
    return None if value is None else _text(name, value)


# Every table's columns have one dtype whatever values they hold, so that code written against one run or sweep
# reads the next: counts, round numbers and seeds are nullable integers (<NA> where a cell is empty), a
# selection a categorical of its panel items, the numbers an option or a measure may take float64.
_WHOLE_NUMBERS = frozenset((
    "run", "replication", "point", "seed", "round", "changes", "move_rounds", "change_rounds", "position", "agent",
    "x", "y", "x_before", "y_before", "x_after", "y_after", "group", "group_before", "group_after", "start_group",
))
_TEXTS = frozenset(("move_stop", "change_stop", "output", "input", "method", "index"))
_DECIMALS = frozenset(("like_share", "interface", "value", "low", "high"))
# A column of one group g: its prefix then g.
_GROUP_COLUMNS = {"group_": "Int64", "clusters_": "Int64", "largest_": "Int64", "like_share_": "float64"}


def _option_dtype(option):
    """The dtype of an option's column: a selection of panel items is categorical, a number float64 or Int64
    (a threshold takes any number, its items are only the panel's), any other text a string."""
    if option["captions"] and option["limits"] is None:
        return "category"
    if option["captions"] or option["type"] == "decimal":
        return "float64"
    return "Int64" if option["type"] == "whole number" else "string"


_OPTION_COLUMNS = {option["column"]: option for option in MODEL_OPTIONS}
_PHASES = ("move", "change")


def _column_dtype(name: str):
    """The dtype of the column ``name`` of the module's tables, as a pandas dtype name, or None for a column of
    no table of the module's own (such as a reporter's, which is float64)."""
    if name in _OPTION_COLUMNS:
        return _option_dtype(_OPTION_COLUMNS[name])
    if name == "phase":
        return "category"
    if name in _WHOLE_NUMBERS:
        return "Int64"
    if name in _TEXTS:
        return "string"
    if name in _DECIMALS:
        return "float64"
    for prefix, dtype in _GROUP_COLUMNS.items():
        if name.startswith(prefix) and name[len(prefix):].isdigit():
            return dtype
    return None


def _categories(name):
    return _PHASES if name == "phase" else _OPTION_COLUMNS[name]["captions"]


def _typed(table, decimals=()):
    """``table``, read with its text as text, with every column of a known name in its dtype and those of
    ``decimals`` (the reporters') float64."""
    import pandas

    for name in table.columns:
        dtype = "float64" if name in decimals else _column_dtype(name)
        if dtype == "category":
            known = list(_categories(name))
            # A value beyond the panel's items joins them rather than be lost as <NA>.
            extra = sorted({value for value in table[name].dropna() if value not in known})
            table[name] = table[name].astype(pandas.CategoricalDtype(known + extra))
        elif dtype == "string":
            table[name] = table[name].astype("string")
        elif name == "position" and table[name].dtype == object:
            # The position of an agent in its round's order; an intervention, which has none, <NA>.
            table[name] = table[name].where(table[name] != "intervention").astype("float64").astype("Int64")
    return table


def _header(source):
    """The names in a CSV table's first line, which holds no quoted name."""
    return (source.first_line() if isinstance(source, _TextPieces) else source.split("\n", 1)[0]).split(",")


def _read_dtypes(names, decimals=()):
    """What read_csv reads each column as: the numbers as their dtype, text as text."""
    read = {}
    for name in names:
        dtype = "float64" if name in decimals else _column_dtype(name)
        read[name] = {None: None, "category": str, "string": str}.get(dtype, dtype)
    if "position" in read:
        read["position"] = str  # an intervention's rows of the events say "intervention" there
    return {name: dtype for name, dtype in read.items() if dtype is not None}


def _table(text, provenance=None, decimals=()):
    """The CSV text (a str or TextPieces) as a DataFrame in the module's schema, whose attrs say where it came
    from."""
    # Imported at the first table, so that importing groupsim stays quick.
    import pandas

    source = text if hasattr(text, "read") else io.StringIO(text)
    # Only an empty cell is missing: a scenario may be called "NA". Shares are written with six decimals;
    # read back, they are the nearest doubles.
    table = pandas.read_csv(source, float_precision="round_trip", dtype=_read_dtypes(_header(text), decimals),
                            keep_default_na=False, na_values=[""])
    _typed(table, decimals)
    if provenance is not None:
        table.attrs.update(provenance)
    return table


_PROVENANCE = ("command", "version", "seed", "scenario_sha256")


def _provenance(given):
    """The attrs of a table, from what the module says of its run or sweep: paths as Python names them."""
    provenance = {key: given[key] for key in _PROVENANCE}
    if provenance["command"] is not None:
        provenance["command"] = os.fsdecode(provenance["command"])
    provenance["scenario_sha256"] = {os.fsdecode(path): sha for path, sha in provenance["scenario_sha256"].items()}
    return provenance


class Run:
    """A finished run.

    Attributes:
        log: the lines that groupsim-cli prints for the run.
        seed: the seed the run was made with (the clock's when none was given).
        counts: the group counts after every round, as ``--counts`` writes them.
        metrics: the spatial measures after every round, as ``--metrics`` writes them.
        events: every agent that moved or changed group, in the order they
            did, as ``--events`` writes them: phase, round, position, agent,
            x_before, y_before, x_after, y_after, group_before, group_after
            (cells 1-based, as in ``world``: row y - 1, column x - 1).
            Both tables' ``attrs`` say where they came from: ``command``, the
            ``groupsim-cli`` command that repeats the run (None where a
            scenario dict stands in for a file), ``version``, ``seed`` and
            ``scenario_sha256``, the SHA-256 of a scenario file by its path.
        world: the final world, a numpy int32 array of shape (height, width)
            holding the group of every cell, 0 for an empty cell; row y - 1 and
            column x - 1 hold the cell (x, y), as ``--world-csv`` writes it.
        agents: every agent, a row each in the order of their numbers:
            ``agent`` (the number ``events`` gives), its cell ``x``, ``y``
            (1-based, as in ``events``) and ``group`` as the run leaves it,
            and ``start_group``, its group when the run was set up.

    The picture methods draw with groupsim-cli's picture library (beside the
    module, in the installed tree, or in the build tree) and raise
    RuntimeError when it cannot be loaded or the file cannot be written.
    They may be called from any number of threads at once, on one run or
    many: the pictures are drawn one at a time, with the GIL released, so
    other Python threads go on meanwhile.

    In a notebook a run shows its map and chart beside a table of its
    settings, seed, stop rules and final counts (``_repr_html_``), or its
    map alone (``_repr_png_``, the bytes ``map_png`` writes).
    """

    def __init__(self, record, given=None):
        self._record = record
        self._given = {} if given is None else {name: value for name, value in given.items() if value is not None}
        self.seed: int = record.seed
        self._provenance = _provenance(dict(record.provenance(), seed=record.seed))

    @functools.cached_property
    def log(self) -> list:
        return list(self._record.log)

    @functools.cached_property
    def counts(self):
        return _table(self._record.counts_csv(), self._provenance)

    @functools.cached_property
    def metrics(self):
        return _table(self._record.metrics_csv(), self._provenance)

    @functools.cached_property
    def events(self):
        return _table(self._record.events_csv(), self._provenance)

    @functools.cached_property
    def world(self):
        return self._record.world()

    @functools.cached_property
    def agents(self):
        return _agents(self._record, self._provenance)

    @property
    def worlds(self):
        """Every world between rounds, as ``--worlds`` writes them: an xarray.DataArray ``group`` over
        (round, y, x) with ``phase`` and ``round`` coordinates, as ``xarray.open_dataset`` reads ``--worlds
        FILE.nc``, and ``intervention``, true for a world taken right after a ``Model.set_groups``, where
        xarray is installed; a numpy int8 array [snapshot][y][x] otherwise."""
        return _worlds(self._record)

    @property
    def reporters(self):
        """The reporters' values: phase, round and a column a reporter; None for a run made without them."""
        if not getattr(self, "_reported", None):
            return None
        return _reporters_table(self._reported, self._reporters(), self._provenance)

    def _reporters(self):
        return _reporter_list(self._given.get("reporters"))

    def map_png(self, path, cell_pixels=None) -> None:
        """Writes the map as the run leaves it to ``path`` as a PNG picture (as ``--map-png``).

        ``cell_pixels``, as ``--cell-pixels``, draws every cell as that many
        pixels a side (1..64; the map at most 4096 x 4096 pixels), the whole
        world at full resolution; left out, the map is the window's, 400 x 400
        pixels.
        """
        self._record.map_png(_path(path), _optional_text("cell_pixels", cell_pixels))

    def chart_png(self, path) -> None:
        """Writes the evolution chart as the run leaves it to ``path`` as a PNG picture (as ``--chart-png``)."""
        self._record.chart_png(_path(path))

    def animation(self, path, frame_delay_ms: int = 200, cell_pixels=None) -> None:
        """Writes the run to ``path`` as a looping animated GIF (as ``--animation``).

        ``frame_delay_ms`` is how long each frame shows, as ``--frame-delay``:
        10..655350 in steps of 10. ``cell_pixels`` scales the frames' map as
        it does ``map_png``'s.
        """
        self._record.animation(
            _path(path), _text("frame_delay_ms", frame_delay_ms), _optional_text("cell_pixels", cell_pixels)
        )

    def __repr__(self):
        return f"<groupsim.Run seed={self.seed}: {self.log[-1] if self.log else ''}>"

    def _picture(self, draw):
        """The PNG bytes that ``draw(path)`` writes, drawn as the picture methods draw, from any thread."""
        import tempfile

        with tempfile.TemporaryDirectory(prefix="groupsim-") as folder:
            path = os.path.join(folder, "picture.png")
            draw(path)
            with open(path, "rb") as file:
                return file.read()

    def _repr_png_(self):
        """The map as ``map_png`` draws it, which a notebook shows."""
        return self._picture(self.map_png)

    def _settings(self):
        """(label, value) of each model option the run was made with, as its command gives them, then its seed."""
        command = self._provenance["command"]
        if command is not None:
            words, _ = _shell_words(command)
            keywords = {option["name"]: option["keyword"] for option in MODEL_OPTIONS}
            given = [(keywords[name], value) for name, value in zip(words[1::2], words[2::2]) if name in keywords]
        else:  # a scenario dict, which no command gives: the panel's selections but the condition at its defaults
            given = [(option["keyword"], self._given.get(option["keyword"], option["default"]))
                     for option in MODEL_OPTIONS
                     if option["keyword"] in self._given or (option["captions"] and option["keyword"] != "condition")]
            given = [(name, value.get("name", "a table of its own") if isinstance(value, dict) else value)
                     for name, value in given]
        return given + [("seed", self.seed)]

    def _state(self):
        """(label, value) of how the run ended."""
        return [("rounds", f"{self._record.phase} phase, round {self._record.round}"),
                ("stop rules", self._record.stop_rules or "")]

    def _repr_html_(self):
        """The map and the chart beside a table of the settings, the seed, the stop rules and the counts."""
        import base64
        import html

        pictures = "".join(
            f'<img alt="{name}" src="data:image/png;base64,{base64.b64encode(self._picture(draw)).decode()}">'
            for name, draw in (("map", self.map_png), ("chart", self.chart_png))
        )
        last = self.counts.iloc[-1]
        counts = [(name, last[name]) for name in self.counts.columns if name.startswith("group_")]
        rows = "".join(
            f'<tr><th style="text-align:left">{html.escape(str(label))}</th>'
            f'<td style="text-align:left">{html.escape(str(value))}</td></tr>'
            for label, value in self._settings() + self._state() + counts
        )
        return (f'<div style="display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start">{pictures}'
                f"<table><caption>groupsim.{type(self).__name__}</caption>{rows}</table></div>")


def _reporter_list(reporters):
    """The reporters as (name, function) pairs, in the order given."""
    if reporters is None:
        return ()
    if not isinstance(reporters, dict):
        raise TypeError(f"reporters: give a dict of names and functions, not {type(reporters).__name__}")
    for name, function in reporters.items():
        if not isinstance(name, str) or not name or any(c in name for c in ",\"\r\n"):
            raise ValueError(f"reporters: {name!r} is not a column name (text without commas, quotes or line breaks)")
        if _column_dtype(name) is not None:
            raise ValueError(f"reporters: {name!r} is a column of the tables already")
        if not callable(function):
            raise TypeError(f"reporters: {name!r} is given {type(function).__name__}, not a function of the world")
    return tuple(reporters.items())


def _reporters_table(rows, reporters, provenance, run_numbers=None):
    """The reporters' rows as a table: (run,) phase, round, then a float64 column a reporter."""
    import pandas

    names = [name for name, _ in reporters]
    columns = {}
    if run_numbers is not None:
        columns["run"] = pandas.array(run_numbers, dtype="Int64")
    columns["phase"] = pandas.Categorical([row[0] for row in rows], categories=_PHASES)
    columns["round"] = pandas.array([row[1] for row in rows], dtype="Int64")
    for n, name in enumerate(names):
        columns[name] = pandas.Series([row[2 + n] for row in rows], dtype="float64").to_numpy()
    table = pandas.DataFrame(columns)
    table.attrs.update(provenance)
    return table


def _worlds(record):
    """The record's worlds between rounds, as an xarray.DataArray where xarray is installed."""
    made = record.worlds()
    try:
        import xarray
    except ImportError:
        return made["groups"]
    import numpy

    groups = made["groups"]
    return xarray.DataArray(
        groups, dims=("round", "y", "x"), name="group",
        coords={"round": numpy.array(made["rounds"], dtype=numpy.int32), "phase": ("round", list(made["phases"])),
                "intervention": ("round", numpy.array(made["interventions"], dtype=bool)),
                "y": numpy.arange(1, groups.shape[1] + 1, dtype=numpy.int32),
                "x": numpy.arange(1, groups.shape[2] + 1, dtype=numpy.int32)},
    )


def _agents(record, provenance):
    """The table of the record's agents, agent, x, y, group and start_group, each column Int64."""
    import pandas

    table = pandas.DataFrame({name: pandas.array(column, dtype="Int64") for name, column in record.agents().items()})
    table.attrs.update(provenance)
    return table


@_taking_model_options(_keyword("seed"), _keyword("reporters"), _keyword("round_metrics", False, bool),
                       _keyword("initial_world"))
def run(**given) -> Run:
    """One run of the model, as ``groupsim-cli`` makes it.

    The model's keywords are those of ``MODEL_OPTIONS``, in its order. Each
    is the command-line option of the same name and takes the same values,
    as text or as a number: ``condition="4:polarized"``, ``threshold=0.1``
    or ``"0.1"``, ``world=(100, 80)`` or ``"100x80"``, ``scenario="my.toml"``
    or a dict of a scenario file's keys (``name``, ``shares``, ``distance``,
    ``empty``). Left out, an option keeps the panel's model. ``seed``
    (0..4294967295) makes the run repeatable; without it the clock gives
    one, kept in the result's ``seed``.
    ``reporters``, a dict of names and functions of the world (a numpy
    array as ``world`` holds it) that return a number, are called at the
    run's end, and after every round with ``round_metrics=True``; the
    result's ``reporters`` is their table: phase, round and a float64
    column each. A reporter that raises stops the run with RuntimeError
    naming it.
    The run, and the reading of a scenario file, go on with the GIL released.

    Raises ValueError with groupsim-cli's message for a value it refuses.
    """
    reporters = _reporter_list(given["reporters"])
    record = _model_record(given)
    if reporters:
        made = Run(record, given)
        made._reported = _reported(record, reporters, given["round_metrics"], f"the run of seed {record.seed}")
        return made
    record.run_to_end()
    return Run(record, given)


def _model_record(given):
    """The module's run, set up from run()'s keywords, not yet run."""
    options = [
        (_option_name(name), [_given_value(name, given[name])])
        for name in _MODEL_OPTIONS
        if given[name] is not None
    ]
    return _groupsim.model(options, _optional_text("seed", given["seed"]), _world_csv(given["initial_world"]))


def _world_csv(world):
    """A 2-D array of whole numbers as the world CSV that --initial-world reads: row y - 1 is the row of y."""
    if world is None:
        return None
    import numpy

    array = numpy.asarray(world)
    if array.ndim != 2 or array.dtype.kind not in "iu":
        raise ValueError(f"initial_world: give a 2-D array of whole numbers (the groups, 0 for an empty cell), "
                         f"not one of {array.ndim} dimensions of {array.dtype}")
    return "".join(",".join(map(str, row)) + "\n" for row in array.tolist())


class Model(Run):
    """One run held in hand, carried out a round at a time.

    Made with the keywords of ``run()``; its world then stands at the first
    phase's round 0. ``step()`` runs one round, ``run_to_end()`` the rest,
    and iterating over the model steps it, yielding it after each round.
    Between steps it shows the run so far: ``round`` and ``phase``
    (``"move"`` or ``"change"``) of the round last made, the last row of
    ``counts``; ``changes`` (of that round), ``done``, ``stop_rules`` (the
    rules that ended its phase in that round, as a sweep's rows name them,
    such as ``"no-change"``; None while the phase goes on), and the
    attributes of ``Run``: ``log``, ``counts``, ``metrics``, ``world`` (a
    copy), ``agents``, ``seed`` and the pictures. A model stepped to its end holds
    exactly the run that ``run()`` makes with the same keywords, whatever
    was read between the steps.

    A run of ``play_mode="move change"`` goes from its move phase to its
    change phase at the step after the move phase ended: after the step
    that ends it, the model shows the move phase's last round and the rules
    that ended it; the next step makes the change phase's round 1.

    The model runs with the GIL released. Any number of threads may step
    and read one model at once: each call waits for the one before to end.
    ``copy.copy()`` and ``copy.deepcopy()`` give another model standing at
    the same round, which goes on apart from this one; it is made by running
    the same rounds again from the same seed, with each ``set_groups`` made
    again where it came, which takes as long as they took.
    """

    @_taking_model_options(_keyword("seed"), _keyword("reporters"), _keyword("round_metrics", False, bool),
                           _keyword("initial_world"))
    def __init__(self, **given):
        reporters = _reporter_list(given["reporters"])
        super().__init__(_model_record(given), given)
        self._every_round = bool(given["round_metrics"]) and bool(reporters)
        self._reported = [self._report_row()] if self._every_round else []

    def _report_row(self):
        what = f"the model of seed {self.seed}, {self.phase} phase, round {self.round}"
        reporters = self._reporters()
        world = self._record.world()
        values = []
        for name, function in reporters:
            try:
                values.append(float(function(world)))
            except Exception as error:
                raise RuntimeError(f"reporter {name!r} failed on {what}: {type(error).__name__}: {error}") from error
        return (self.phase, self.round, *values)

    def step(self) -> bool:
        """Runs one round; returns whether rounds are left to run."""
        if not self._every_round:
            return self._record.step()
        phase = self.phase
        left = self._record.step()
        if self.phase != phase:
            # A phase goes on from the world the one before left.
            self._reported.append((self.phase, 0, *self._reported[-1][2:]))
        self._reported.append(self._report_row())
        return left

    def set_groups(self, cells, group: int) -> int:
        """Between rounds, converts the agents of ``cells`` to ``group``; returns how many changed.

        ``cells`` are (x, y) pairs from 1, as ``events`` names cells, or a
        boolean array of the world's shape (``model.world == 2``), true
        where ``world`` holds the cell. No agent is made or removed: an empty
        cell stays empty. The events record it as rows of phase
        ``intervention``; the tables' ``attrs`` then give no ``command``
        (no command line makes the run again) and count the
        ``interventions``. The model keeps each call, with the round it came
        after, so that a copy, ``worlds`` and ``animation()``, which make the
        run again, make it again with them. Raises ValueError for a cell
        outside the world, a group outside the scenario's, or a model that
        has ended.
        """
        import numpy

        if _is_array(cells) and numpy.asarray(cells).dtype == bool:
            mask = numpy.asarray(cells)
            if mask.shape != self.world.shape:
                raise ValueError(f"set_groups: a mask of shape {mask.shape}, the world's is {self.world.shape}")
            ys, xs = numpy.nonzero(mask)
            cells = list(zip((xs + 1).tolist(), (ys + 1).tolist()))
        pairs = []
        for cell in cells:
            if len(cell) != 2 or not all(_is_whole(c) or isinstance(c, numpy.integer) for c in cell):
                raise TypeError(f"set_groups: {cell!r} is not a cell (x, y)")
            pairs.append((int(cell[0]), int(cell[1])))
        if not _is_whole(group):
            raise TypeError(f"set_groups: {group!r} is not a group number")
        changed = self._record.set_groups(pairs, int(group))
        made = self._record.provenance()
        self._provenance = dict(_provenance(dict(made, seed=self.seed)), interventions=made["interventions"])
        if self._every_round:
            # The reporters see the world as the intervention left it, before the next round.
            self._reported.append(self._report_row())
        return changed

    def run_to_end(self) -> "Model":
        """Runs the rounds left; returns the model."""
        if self._every_round:
            while not self.done:
                self.step()
        else:
            self._record.run_to_end()
        return self

    @property
    def reporters(self):
        """The reporters' values: with ``round_metrics=True`` a row for every round so far, each phase's round 0
        too; without, one row of the world as it stands. None for a model made without reporters."""
        reporters = self._reporters()
        if not reporters:
            return None
        rows = self._reported if self._every_round else [self._report_row()]
        return _reporters_table(rows, reporters, self._provenance)

    def __iter__(self):
        while not self.done:
            self.step()
            yield self

    @property
    def round(self) -> int:
        return self._record.round

    @property
    def phase(self) -> str:
        return self._record.phase

    @property
    def changes(self) -> int:
        return self._record.changes

    @property
    def done(self) -> bool:
        return self._record.done

    @property
    def stop_rules(self):
        return self._record.stop_rules

    @property
    def log(self) -> list:
        return list(self._record.log)

    @property
    def counts(self):
        return _table(self._record.counts_csv(), self._provenance)

    @property
    def metrics(self):
        return _table(self._record.metrics_csv(), self._provenance)

    @property
    def events(self):
        return _table(self._record.events_csv(), self._provenance)

    @property
    def world(self):
        return self._record.world()

    @property
    def agents(self):
        return _agents(self._record, self._provenance)

    def __copy__(self):
        twin = object.__new__(type(self))
        twin.__dict__.update(self.__dict__)
        twin._record = self._record.copy()
        twin._reported = list(self._reported)
        return twin

    def __deepcopy__(self, memo):
        return self.__copy__()

    def _state(self):
        state = "done" if self.done else "going on" if self.stop_rules is None else "phase ended"
        return [("round", f"{self.phase} phase, round {self.round} ({state})"), ("changes", self.changes),
                ("stop rules", self.stop_rules or "")]

    def __repr__(self):
        if self.done:
            state = "done"
        else:
            state = f"{self.phase} phase, round {self.round}"
            if self.stop_rules is not None:
                state += f", ended by {self.stop_rules}"
        return f"<groupsim.Model seed={self.seed}: {state}>"


# The sweep's own keywords, after the model's.
_SWEEP_KEYWORDS = (
    "replications", "seed", "seeds", "design", "design_seed", "jobs", "rounds", "round_metrics", "plan", "resume",
    "runs", "executor", "chunk_size", "progress", "reporters",
)
# Those of the command's options that the module takes as (--name, text), in this order.
_SWEEP_SETTINGS = ("seeds", "design", "design_seed")
# Those that choose tables, False or True.
_TABLE_KEYWORDS = ("rounds", "round_metrics")


@_taking_model_options(
    *(_keyword(name, *(False, bool) if name in _TABLE_KEYWORDS else ()) for name in _SWEEP_KEYWORDS)
)
def sweep(**given):
    """Every combination of the options' values, each ``replications`` times, as ``groupsim-cli sweep`` runs them.

    The model options are those of ``run()``; each takes one value, a list
    of values, or ``"all"`` for a panel selection's every item
    (``condition="all"``, ``threshold=[0.1, 0.25, "2.0"]``,
    ``world=[(50, 50), (100, 80)]``). Those that take ranges on the command
    line take them here, in a list or alone, and as it writes them
    (``threshold="0.05:2.0:0.05"``, ``vacancy="0,0.1:0.3:0.1"``): a range is
    counted in decimal, the way to an exact grid. A float runs as the
    value it is, written as its shortest decimal: ``np.arange(0.05, 2.0,
    0.05)``'s third value runs as 0.15000000000000002, where the range gives
    0.15. ``replications``
    (default 1), ``seed`` (the base seed; the clock's when left out), ``seeds``
    (``"per-run"``, the default, or ``"common"``: replication r of every
    setting runs with one seed, so that settings are compared on the same
    random numbers) and ``jobs`` (runs at once; default the number of cores)
    are those of the command. The runs go on threads of their own.

    ``plan`` runs a design instead of the cross product, as ``sweep --plan``:
    a DataFrame (or anything with ``to_csv``) whose columns are model options
    (``threshold``, ``play_mode``, ...) and whose rows are run settings, each
    run ``replications`` times in the plan's order; the other options then
    take one value each. A design from a sampling library goes in as it is.
    A path of a CSV file (``plan="design.csv"``) is read as ``sweep --plan``
    reads it, every decimal the very number written; a DataFrame read from
    a file keeps its decimals only with ``float_precision="round_trip"``.
    A ``seed`` column gives each row its seed, with which it runs once;
    ``replications`` and ``seeds`` are not given with it.

    Returns the table that ``sweep --out`` writes, one row per run, as a
    pandas DataFrame; with ``rounds=True`` and ``round_metrics=True``, a
    tuple of it and the tables of ``--rounds`` (the counts) and of
    ``--round-metrics`` (the spatial measures), in that order, one row per
    round of every run. Each table's ``attrs`` say where it came from:
    ``seed``, the base seed (the clock's when none was given), with which the
    sweep repeats; ``command``, the ``groupsim-cli sweep`` command that makes
    the same table (None for a scenario dict; for a plan, ``--plan plan``
    followed by the notes of the files' comment line, whose ``text=`` holds
    the plan's CSV quoted for a shell); ``version``; and
    ``scenario_sha256``, the SHA-256 of each scenario file by its path.

    Ctrl-C stops the sweep and raises KeyboardInterrupt, which carries what
    was finished: its ``rows`` is the table of the runs done so far (and its
    ``round_rows`` and ``round_metrics`` their rounds, with ``rounds=True``
    and ``round_metrics=True``), whenever it comes, while the tables are made
    too; before the first run, the ``resume`` tables as given (None
    without). Nothing is lost: ``sweep(..., resume=error.rows)``
    (``resume=(error.rows, error.round_rows, error.round_metrics)``, those
    chosen, as the sweep returns them), with the same options, runs only the
    rest and returns the whole sweep's tables, the same as a sweep never
    interrupted. ``resume`` takes the base seed from the rows when no
    ``seed`` is given.

    ``runs`` makes only the runs it lists, as ``sweep --runs``: "17,40-45",
    or run numbers, ``range`` objects and (first, last) pairs in a list.

    ``executor`` runs the sweep on a ``concurrent.futures`` executor instead
    of this process's threads: a ``ProcessPoolExecutor``, a Dask
    ``distributed.Client`` or its ``get_executor()``, or any other. The runs
    go out in chunks of ``chunk_size`` consecutive runs (by default about 16
    chunks per worker), each made by the module in a worker, on ``jobs``
    threads (default 1), from the base seed fixed here; the tables are the
    same as this process would make, row for row and value for value. A
    chunk that fails is sent again once; a chunk that fails again raises
    MissingRunsError, once the other chunks are back, whose ``missing`` names
    its runs as ``--runs`` takes them and whose ``rows`` (and ``round_rows``
    and ``round_metrics``) hold the runs made; so does a chunk whose future the executor had
    already returned for another (the same future for every call), or that
    is no ``concurrent.futures.Future``. Ctrl-C cancels the chunks not yet
    back and raises KeyboardInterrupt with the first runs, as above. Workers
    need groupsim of the same version, and any scenario file at the same
    path.

    ``reporters``, a dict of names and functions of the world (a numpy
    array as ``Run.world`` holds it) that return a number, adds a float64
    column a reporter at the end of the runs table, its value at each run's
    end (and of the round metrics table, after every round, with
    ``round_metrics=True``). The runs are set up and made again to hand their
    worlds over; on threads the reporters are called one at a time, under
    the GIL, and with ``executor`` in the workers, so they must travel there
    (a process pool needs functions it imports by name). A reporter that
    raises stops the sweep with RuntimeError naming it and the run. With
    ``resume``, the kept rows' runs are made again for their worlds alone,
    so that the resumed tables equal the whole sweep's.

    ``progress=True`` shows the runs made as the sweep goes, on standard
    error: a tqdm bar where tqdm is installed, a line of text otherwise;
    ``False`` shows nothing; left as None, it is shown in a notebook and
    where standard error is a terminal. A function instead is called as
    ``progress(done, total)`` on the calling thread, with the runs made so
    far of the ``total`` this call makes (for a resumed sweep, those left):
    first with 0, then as runs finish, last with ``total`` once they all
    have; an exception it raises stops the sweep. Any other value raises
    TypeError.

    Raises ValueError with groupsim-cli's message for a value it refuses,
    and for rows to resume from that are not of this sweep.
    """
    (replications, seed, _, _, _, jobs, rounds, round_metrics, plan, resume, runs, executor, chunk_size,
     progress, reporters) = (given[name] for name in _SWEEP_KEYWORDS)
    reporters = _reporter_list(reporters)
    options = _swept_options(given)
    settings = _sweep_settings(given)
    finished_rows, finished_rounds, finished_metrics = _finished(resume, rounds, round_metrics)
    if finished_rows is not None and seed is None:
        seed = finished_rows.attrs.get("seed")
    runs = None if runs is None else _runs_text(runs)
    if runs is not None and finished_rows is not None:
        raise ValueError("resume: not with runs; list the runs left in runs instead")
    arguments = (
        options,
        _optional_text("replications", replications),
        _optional_text("seed", seed),
        _optional_text("jobs", jobs),
        bool(rounds),
        None if plan is None else _plan_csv(plan),
        settings,
        bool(round_metrics),
    )
    done = 0 if finished_rows is None else len(finished_rows)
    if executor is None and chunk_size is not None:
        raise TypeError("chunk_size: the chunks are those of an executor; give executor too")
    chunk_size = _chunk_size(chunk_size)
    meter = _progress.meter(progress)
    held = []  # what the runs made, once they end
    # From the first run to the last table, Ctrl-C is noted and the tables are made whole before it is raised.
    with _progress.HeldCtrlC() as ctrl_c:
        # Before the runs: Ctrl-C in the middle of pandas' first import would break it.
        import pandas  # noqa: F401

        try:
            if ctrl_c.pressed:
                raise KeyboardInterrupt
            if executor is None:
                ctrl_c.pass_until(held)
                # map hands what the module returns to extend without a step of Python between.
                call = (*arguments[:6], done, runs, meter, *arguments[6:])
                held.extend(map(_groupsim.sweep, *([value] for value in call)))
                if meter is not None:
                    meter(held[0]["done"] - done, held[0]["total"] - done)
            else:
                from . import _distributed

                held.append(_distributed.sweep(executor, arguments, done, runs, chunk_size, meter, ctrl_c,
                                               reporters))
        except KeyboardInterrupt as error:
            if held:
                held[0]["interrupted"] = True
            else:  # before the first run
                error.rows, error.round_rows, error.round_metrics = finished_rows, finished_rounds, finished_metrics
                raise
        finally:
            if meter is not None:
                meter.close()
        result = held[0]
        provenance = _provenance(result)
        # What analyze() needs to know of the sweep, as the module takes it.
        provenance["sweep"] = dict(options=options, replications=arguments[1], plan=arguments[5], settings=settings)
        tables = [_table(_TextPieces.of(result.pop("runs")), provenance)]
        if rounds:
            tables.append(_table(_TextPieces.of(result.pop("rounds")), provenance))
        if round_metrics:
            tables.append(_table(_TextPieces.of(result.pop("round_metrics")), provenance))
        if finished_rows is not None:
            tables = _joined((finished_rows, finished_rounds, finished_metrics), tables, provenance, arguments)
    if reporters and not (result["interrupted"] or ctrl_c.pressed or result.get("missing")):
        reported = result.get("reporters")
        numbers = tables[0]["run"].tolist()
        if reported is None:
            reported = _distributed_reports(arguments, str(result["seed"]), numbers, reporters)
        elif done:
            # The workers made only the runs left: the kept rows' runs are set up and made again here.
            reported = _distributed_reports(arguments, str(result["seed"]), numbers[:done], reporters) + reported
        tables = _with_reporters(tables, reported, reporters, round_metrics, provenance)
    if result["interrupted"] or ctrl_c.pressed:
        error = KeyboardInterrupt(
            f"sweep interrupted: {result['done']} of {result['total']} runs are done; "
            "resume it with sweep(..., resume=error.rows)"
        )
        error.rows = tables[0]
        error.round_rows = tables[1] if rounds else None
        error.round_metrics = tables[-1] if round_metrics else None
        raise error
    if result.get("missing"):
        error = MissingRunsError(
            f"sweep incomplete: runs {result['missing']} are missing, their chunks failed and failed "
            f"again (last: {result['failure']!r}); make them with runs={result['missing']!r}",
            result["missing"],
        )
        error.rows = tables[0]
        error.round_rows = tables[1] if rounds else None
        error.round_metrics = tables[-1] if round_metrics else None
        raise error from result["failure"]
    return tuple(tables) if len(tables) > 1 else tables[0]


def _distributed_reports(arguments, seed, numbers, reporters):
    """The reporters' rows of every run of ``numbers``, made again on this process's threads."""
    from . import _distributed

    return _distributed.report_runs((*arguments[:2], seed, *arguments[3:]), numbers, reporters)


def _with_reporters(tables, reported, reporters, round_metrics, provenance):
    """The sweep's tables with a column a reporter: in the runs table its value at each run's end, in the round
    metrics its value after every round."""
    import pandas

    names = [name for name, _ in reporters]
    runs = tables[0].copy()
    for n, name in enumerate(names):
        runs[name] = pandas.Series([rows[-1][2 + n] for rows in reported], dtype="float64").to_numpy()
    tables = [runs, *tables[1:]]
    if round_metrics:
        numbers = runs["run"].tolist()
        by_round = _reporters_table([row for rows in reported for row in rows], reporters, provenance,
                                    [number for number, rows in zip(numbers, reported) for _ in rows])
        metrics = tables[-1].copy()
        keys = ["run", "phase", "round"]
        if not by_round[keys].equals(metrics[keys]):
            raise RuntimeError("the reporters' rounds are not those of the round metrics")
        for name in names:
            metrics[name] = by_round[name].to_numpy()
        tables[-1] = metrics
    for table in tables:
        table.attrs.update(provenance)
    return tables


def _swept_options(given):
    """The model's options of a sweep's keywords as the module takes them: (--name, [(text, is_table)])."""
    return [
        (_option_name(name), _swept_values(name, given[name])) for name in _MODEL_OPTIONS if given[name] is not None
    ]


def _sweep_settings(given):
    """The sweep's own options of its keywords that the module takes as (--name, text)."""
    return [
        ("--" + name.replace("_", "-"), _text(name, given[name])) for name in _SWEEP_SETTINGS if given[name] is not None
    ]


@_taking_model_options(_keyword("design"), _keyword("design_seed"), _keyword("seed"))
def design(**given):
    """The settings of the runs of a design sweep as a plan, as ``groupsim-cli design`` writes it; runs nothing.

    Takes the model's keywords as ``sweep()`` does, a continuous range
    among them (``threshold="0..2"``, ``vacancy="0..0.3"``,
    ``max_rounds="50..500"``), ``design`` (``"lhs:N"``, ``"sobol:N"``,
    ``"saltelli:N"``, ``"morris:R"`` or ``"morris:R:L"``), ``design_seed``
    and ``seed`` (the sweep's, which draws the design without
    ``design_seed``; the clock's when neither is given and the design
    draws). Returns a DataFrame: ``point``, then a column for each listed
    option and each range, and a row for each design point of each
    combination of the lists, in the order of the sweep's runs;
    ``sweep(plan=it, ...)`` with the sweep's other keywords runs exactly the
    runs of ``sweep(design=..., ...)``. Its ``attrs["seed"]`` is the seed
    that drew it.

    Raises ValueError with groupsim-cli's message for a value it refuses.
    """
    made = _groupsim.design_plan(_swept_options(given), _optional_text("seed", given["seed"]),
                                 _sweep_settings({**given, "seeds": None}))
    table = _table(made["plan"])
    table.attrs["seed"] = made["seed"]
    return table


def analyze(rows, output=None, bootstrap=1000, seed=None, allow_missing=False):
    """Which inputs of a sweep matter: the indices that ``groupsim-cli analyze`` gives, by the same code.

    ``rows`` is a sweep's table as ``sweep()`` returns it, whose ``attrs``
    carry the sweep (its design or plan, or its lists), or the path of a
    sweep's ``--out`` file (whole, merged or resumed); its rows may be any
    table of the sweep's columns, so that known functions put in an output
    column give known indices. ``output`` names the numeric columns to
    analyse (one name or a list; default like_share and interface),
    ``bootstrap`` the resamples of the 95 % intervals (0 for none), ``seed``
    their seed (the clock's when left out), and ``allow_missing`` leaves out
    the base points (Saltelli), trajectories (Morris) or points of runs that
    no row holds, rather than refuse them.

    Returns a DataFrame of ``output,input,method,index,value,low,high``:
    first-order and total Sobol' indices for a Saltelli design, Morris's mu,
    mu* and sigma for a Morris design, Spearman's rho and the partial rank
    correlation for the rest, and ``within_point_share`` with replications.
    Its ``attrs`` hold ``seed`` (the bootstrap's), ``notes`` and, where runs
    were left out, ``missing`` (a ``--runs`` list) and ``left_out``; both
    are also given as warnings.

    Raises ValueError with groupsim-cli's message for what it refuses.
    """
    import pandas
    import warnings

    if isinstance(rows, (str, bytes, os.PathLike)):
        rows = _runs_file(rows)
    sweep_of = rows.attrs.get("sweep") if isinstance(rows, pandas.DataFrame) else None
    if sweep_of is None:
        raise TypeError("analyze: give a table that sweep() returned, whose attrs say its sweep, or a runs file's path")
    if rows.attrs.get("seed") is None:
        raise ValueError("analyze: the table's attrs give no seed of its sweep")
    names = [str(name) for name in rows.columns]
    columns = [pandas.to_numeric(rows[name].astype(object), errors="coerce").to_numpy(dtype=float, na_value=math.nan)
               for name in rows.columns]
    if isinstance(output, str):
        output = [output]
    made = _groupsim.analyze(
        sweep_of["options"], sweep_of["replications"], str(rows.attrs["seed"]), sweep_of["plan"],
        sweep_of["settings"], names, columns, None if output is None else [str(name) for name in output],
        _text("bootstrap", bootstrap), _optional_text("seed", seed), bool(allow_missing),
    )
    table = _table(made["rows"])
    table.attrs.update(seed=made["seed"], notes=list(made["notes"]))
    for note in made["notes"]:
        warnings.warn(f"analyze: {note}", stacklevel=2)
    if made["missing"]:
        table.attrs.update(missing=made["missing"], left_out=f"{made['left_out']} {made['left_out_of']}")
        warnings.warn(f"analyze: left out {made['left_out']} {made['left_out_of']} of missing runs "
                      f"(--runs {made['missing']})", stacklevel=2)
    return table


_SWEEP_COMMENT = "# groupsim-cli sweep "
_ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", '"': b'"', "\\": b"\\", "'": b"'"}


def _shell_words(text: str):
    """(words, comment): the words of a line as a shell reads those that groupsim-cli writes ('...', "...",
    $'...' with its escapes, a backslash), and the text after an unquoted # that starts a word, or None."""
    words, word, i = [], None, 0
    while i < len(text):
        c = text[i]
        if c in " \t":
            if word is not None:
                words.append(word)
            word, i = None, i + 1
            continue
        if c == "#" and word is None:
            return words, text[i + 1:]
        word = word or ""
        if c == "'":
            end = text.index("'", i + 1)
            word, i = word + text[i + 1:end], end + 1
        elif c == '"':
            i += 1
            while text[i] != '"':
                if text[i] == "\\" and text[i + 1] in '"\\$`':
                    i += 1
                word, i = word + text[i], i + 1
            i += 1
        elif text.startswith("$'", i):
            quoted, i = b"", i + 2
            while text[i] != "'":
                if text[i] != "\\":
                    quoted, i = quoted + text[i].encode("utf-8", "surrogateescape"), i + 1
                elif text[i + 1] == "x":
                    quoted, i = quoted + bytes([int(text[i + 2:i + 4], 16)]), i + 4
                else:
                    quoted, i = quoted + _ESCAPES[text[i + 1]], i + 2
            word, i = word + quoted.decode("utf-8", "surrogateescape"), i + 1
        elif c == "\\":
            word, i = word + text[i + 1], i + 2
        else:
            word, i = word + c, i + 1
    if word is not None:
        words.append(word)
    return words, None


def _runs_file(path):
    """A sweep's --out file as sweep() returns its table, the sweep in its attrs read from its comment line."""
    with open(path, "rb") as file:
        first = file.readline().decode("utf-8", "surrogateescape").rstrip("\n")
    if not first.startswith(_SWEEP_COMMENT):
        raise ValueError(f"analyze: {_quoted(os.fsdecode(path))} is not a file of groupsim-cli sweep: its first line "
                         f"is not \"{_SWEEP_COMMENT}...\"")
    words, comment = _shell_words(first[len(_SWEEP_COMMENT):])
    notes = dict(note.split("=", 1) for note in _shell_words(comment or "")[0] if "=" in note)
    by_name = {option["name"]: option for option in MODEL_OPTIONS}
    options, replications, seed, plan, settings = [], None, None, None, []
    for name, value in zip(words[::2], words[1::2]):
        if name in by_name:
            # A list of the command is split at its commas, which the module joins again where ranges are taken.
            options.append((name, [(_path(item) if name == "--scenario" else item, False)
                                   for item in ([value] if by_name[name]["ranges"] else value.split(","))]))
        elif name == "--replications":
            replications = value
        elif name == "--seed":
            seed = int(value)
        elif name == "--plan":
            plan = notes.get("text")
        elif name in ("--seeds", "--design", "--design-seed"):
            settings.append((name, value))
        elif name not in ("--runs", "--shard"):
            raise ValueError(f"analyze: the comment line of {_quoted(os.fsdecode(path))} has {name}, which is no "
                             "option of a sweep")
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        file.readline()
        table = _table(file.read())
    table.attrs.update(seed=seed, sweep=dict(options=options, replications=replications, plan=plan,
                                             settings=settings))
    return table


def _runs_text(runs) -> str:
    """A selection of run numbers as ``--runs`` takes it: "17,40-45"."""
    if isinstance(runs, str):
        return _text("runs", runs)
    items = runs if isinstance(runs, list) or _is_array(runs) else [runs]
    parts = []
    for item in items:
        if isinstance(item, range) and item.step == 1:
            if len(item):
                parts.append(f"{item.start}-{item.stop - 1}")
        elif isinstance(item, range):
            parts.extend(str(number) for number in item)
        elif isinstance(item, tuple) and len(item) == 2 and all(_is_whole(n) for n in item):
            parts.append(f"{int(item[0])}-{int(item[1])}")
        elif _is_whole(item):
            parts.append(str(int(item)))
        else:
            raise TypeError(f"runs: {item!r} is not a run number, a range or a (first, last) pair")
    return ",".join(parts)


def _is_whole(value) -> bool:
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _chunk_size(chunk_size):
    if chunk_size is None:
        return None
    if not _is_whole(chunk_size):
        raise TypeError(f"chunk_size: {type(chunk_size).__name__} is not a number of runs")
    if chunk_size < 1:
        raise ValueError(f"chunk_size: {chunk_size} is not a number of runs of 1 or more")
    return int(chunk_size)


def _finished(resume, rounds, round_metrics):
    """The finished tables that ``resume`` gives: (rows, round rows or None, round metric rows or None), or
    (None, None, None)."""
    if resume is None:
        return None, None, None
    chosen = [name for name in _TABLE_KEYWORDS if {"rounds": rounds, "round_metrics": round_metrics}[name]]
    names = ["error.rows"] + [{"rounds": "error.round_rows", "round_metrics": "error.round_metrics"}[n] for n in chosen]
    if chosen and (not isinstance(resume, tuple) or len(resume) != len(names)):
        raise TypeError(f"resume: with {' and '.join(n + '=True' for n in chosen)} give ({', '.join(names)})")
    tables = resume if chosen else (resume,)
    import pandas

    if not all(isinstance(table, pandas.DataFrame) for table in tables):
        raise TypeError("resume: give the DataFrames of a sweep's finished runs (error.rows, error.round_rows)")
    return tables[0], tables[1] if rounds else None, tables[-1] if round_metrics else None


def _joined(finished, tables, provenance, arguments):
    """The finished tables followed by the new ones, once the finished are known to be this sweep's: those
    of the module's sweep of ``arguments`` (options, replications, seed, jobs, rounds, plan, settings and
    round metrics) from the base seed of ``provenance``. ``finished`` holds the rows, the round rows and the
    round metric rows, the last two None where the sweep has none."""
    import pandas

    finished_rows, finished_rounds, finished_metrics = finished
    for key in ("command", "version", "scenario_sha256"):
        if finished_rows.attrs.get(key) != provenance[key]:
            raise ValueError(f"resume: the rows are of another sweep (their {key} differs)")
    done = len(finished_rows)
    if list(finished_rows.columns) != list(tables[0].columns) or list(finished_rows["run"]) != list(range(done)):
        raise ValueError("resume: the rows are not the first runs of this sweep, in order")
    # Each kept row, and each round of it, checked as groupsim-cli sweep --resume checks a file.
    options, replications, _, _, _, plan, settings, _ = arguments

    def columns(table):
        if table is None:
            return None, None
        # The checks take a missing cell as None, and a categorical's values as the text they are.
        return [str(name) for name in table.columns], [
            [None if value is pandas.NA or value != value else value for value in table.iloc[:, n].astype(object)]
            for n in range(table.shape[1])
        ]

    if done:
        _groupsim.check_table_rows(
            options, replications, str(provenance["seed"]), plan, f"0-{done - 1}", *columns(finished_rows),
            *columns(finished_rounds), settings, *columns(finished_metrics),
        )
    elif finished_rounds is not None and len(finished_rounds):
        raise ValueError("resume: the round rows are of no run of the rows")
    elif finished_metrics is not None and len(finished_metrics):
        raise ValueError("resume: the round metric rows are of no run of the rows")

    # An empty part would make every column of the other one of objects.
    def join(finished, new):
        if finished.empty or new.empty:
            return (new if finished.empty else finished).copy()
        return pandas.concat([finished, new], ignore_index=True)

    parts = [table for table in finished if table is not None]
    joined = [join(part, new) for part, new in zip(parts, tables)]
    for table in joined:
        table.attrs.update(provenance)
    return joined


def _plan_csv(plan):
    """The design as CSV text, with the option names as its header and no index: a file's own bytes, as
    ``sweep --plan`` reads them, so that its decimals are the very ones written."""
    if isinstance(plan, (str, bytes, os.PathLike)):
        return _groupsim.read_plan(_path(plan))
    return plan.to_csv(index=False)
