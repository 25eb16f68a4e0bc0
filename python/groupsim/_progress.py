"""How far a sweep has got, shown as it goes: a tqdm bar where tqdm is installed, a line of text otherwise."""

from __future__ import annotations

import sys
import time


def wanted(progress) -> bool:
    """Whether to show a sweep's progress: as ``progress`` says, or, left as None, where a person looks."""
    if progress is not None:
        return bool(progress)
    return _in_notebook() or _on_terminal()


def _in_notebook() -> bool:
    shell = sys.modules.get("IPython")
    try:
        return "IPKernelApp" in shell.get_ipython().config
    except Exception:
        return False


def _on_terminal() -> bool:
    try:
        return sys.stderr.isatty()
    except (AttributeError, ValueError):
        return False


class Meter:
    """Shows the runs made of a sweep's; called with (made, count) as they grow, then closed."""

    def __init__(self):
        self._bar = None
        self._line = None

    def __call__(self, made: int, count: int) -> None:
        if self._bar is None and self._line is None:
            try:
                from tqdm.auto import tqdm
            except ImportError:
                self._line = _Line(count)
            else:
                self._bar = tqdm(total=count, unit="run", desc="sweep")
        if self._bar is not None:
            self._bar.update(made - self._bar.n)
        else:
            self._line.show(made)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
        elif self._line is not None:
            self._line.close()


class _Line:
    """groupsim-cli's meter: runs made of all, runs a second and time left, on one line of standard error."""

    def __init__(self, count: int):
        self._count = count
        self._made = 0
        self._start = time.monotonic()
        self._shown = None

    def show(self, made: int) -> None:
        self._made = made
        now = time.monotonic()
        # A few updates a second are enough for the eye.
        if self._shown is None or now - self._shown >= 0.2 or made == self._count:
            self._write(now)

    def close(self) -> None:
        self._write(time.monotonic())
        sys.stderr.write("\n")
        sys.stderr.flush()

    def _write(self, now: float) -> None:
        self._shown = now
        seconds = now - self._start
        rate = self._made / seconds if seconds > 0 else 0.0
        left = round((self._count - self._made) / rate) if rate > 0 else 0
        sys.stderr.write(f"\r{self._made} of {self._count} runs, {rate:.1f} runs/s, {left // 60}:{left % 60:02d} left  ")
        sys.stderr.flush()
