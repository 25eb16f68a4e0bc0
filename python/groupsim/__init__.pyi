import os
from concurrent.futures import Executor
from typing import Any, Callable, Iterator, Literal, Mapping, Sequence, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

_Number = Union[int, float]
_Text = Union[str, _Number]
_Path = Union[str, os.PathLike[str]]
_Scenario = Union[_Path, Mapping[str, object]]
_World = Union[str, tuple[int, int]]
_Many = Union[_Text, Sequence[_Text]]
_Runs = Union[str, int, range, tuple[int, int], Sequence[Union[int, range, tuple[int, int]]]]

__all__ = ["COLOURS", "MODEL_OPTIONS", "MissingRunsError", "Model", "Run", "run", "sweep"]
__version__: str
COLOURS: tuple[str, ...]
MODEL_OPTIONS: tuple[dict[str, Any], ...]

class Run:
    """A finished run. Its pictures may be drawn from any number of threads at
    once; they are drawn one at a time, with the GIL released."""

    seed: int
    @property
    def log(self) -> list[str]: ...
    @property
    def counts(self) -> pd.DataFrame: ...
    @property
    def metrics(self) -> pd.DataFrame: ...
    @property
    def events(self) -> pd.DataFrame: ...
    @property
    def world(self) -> npt.NDArray[np.int32]: ...
    def map_png(self, path: _Path, cell_pixels: int | None = ...) -> None:
        """Writes the map to ``path`` as a PNG picture, ``cell_pixels`` pixels a cell or the window's
        400 x 400; safe from any thread, drawn one at a time."""
    def chart_png(self, path: _Path) -> None:
        """Writes the evolution chart to ``path`` as a PNG picture; safe from any thread, drawn one at a time."""
    def animation(self, path: _Path, frame_delay_ms: int = ..., cell_pixels: int | None = ...) -> None:
        """Writes the run to ``path`` as an animated GIF; safe from any thread, drawn one frame at a time."""

class Model(Run):
    """One run held in hand, a round at a time; stepped to its end, the run of ``run()``."""

    def __init__(
        self,
        *,
        condition: str | None = ...,
        scenario: _Scenario | None = ...,
        play_mode: str | None = ...,
        threshold: _Text | None = ...,
        distance_par: str | None = ...,
        impact: str | None = ...,
        search_dist: str | None = ...,
        world: _World | None = ...,
        vacancy: _Text | None = ...,
        max_rounds: _Text | None = ...,
        seed: _Text | None = ...,
    ) -> None: ...
    def step(self) -> bool: ...
    def run_to_end(self) -> Model: ...
    def __iter__(self) -> Iterator[Model]: ...
    def __copy__(self) -> Model: ...
    def __deepcopy__(self, memo: dict[int, object]) -> Model: ...
    @property
    def round(self) -> int: ...
    @property
    def phase(self) -> str: ...
    @property
    def changes(self) -> int: ...
    @property
    def done(self) -> bool: ...
    @property
    def stop_rules(self) -> str | None: ...

class MissingRunsError(RuntimeError):
    """A sweep on an executor without the runs of chunks that failed twice."""

    missing: str
    rows: pd.DataFrame
    round_rows: pd.DataFrame | None

def run(
    *,
    condition: str | None = ...,
    scenario: _Scenario | None = ...,
    play_mode: str | None = ...,
    threshold: _Text | None = ...,
    distance_par: str | None = ...,
    impact: str | None = ...,
    search_dist: str | None = ...,
    world: _World | None = ...,
    vacancy: _Text | None = ...,
    max_rounds: _Text | None = ...,
    seed: _Text | None = ...,
) -> Run: ...
@overload
def sweep(
    *,
    condition: str | Sequence[str] | None = ...,
    scenario: _Scenario | Sequence[_Scenario] | None = ...,
    play_mode: str | Sequence[str] | None = ...,
    threshold: _Many | None = ...,
    distance_par: str | Sequence[str] | None = ...,
    impact: str | Sequence[str] | None = ...,
    search_dist: str | Sequence[str] | None = ...,
    world: _World | Sequence[_World] | None = ...,
    vacancy: _Many | None = ...,
    max_rounds: _Many | None = ...,
    replications: _Text | None = ...,
    seed: _Text | None = ...,
    jobs: _Text | None = ...,
    rounds: Literal[False] = ...,
    plan: pd.DataFrame | None = ...,
    resume: pd.DataFrame | None = ...,
    runs: _Runs | None = ...,
    executor: Executor | Any | None = ...,
    chunk_size: int | None = ...,
    progress: bool | Callable[[int, int], object] | None = ...,
) -> pd.DataFrame: ...
@overload
def sweep(
    *,
    condition: str | Sequence[str] | None = ...,
    scenario: _Scenario | Sequence[_Scenario] | None = ...,
    play_mode: str | Sequence[str] | None = ...,
    threshold: _Many | None = ...,
    distance_par: str | Sequence[str] | None = ...,
    impact: str | Sequence[str] | None = ...,
    search_dist: str | Sequence[str] | None = ...,
    world: _World | Sequence[_World] | None = ...,
    vacancy: _Many | None = ...,
    max_rounds: _Many | None = ...,
    replications: _Text | None = ...,
    seed: _Text | None = ...,
    jobs: _Text | None = ...,
    rounds: Literal[True],
    plan: pd.DataFrame | None = ...,
    resume: tuple[pd.DataFrame, pd.DataFrame] | None = ...,
    runs: _Runs | None = ...,
    executor: Executor | Any | None = ...,
    chunk_size: int | None = ...,
    progress: bool | Callable[[int, int], object] | None = ...,
) -> tuple[pd.DataFrame, pd.DataFrame]: ...
