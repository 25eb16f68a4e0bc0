"""How far a sweep has got, shown as it goes: a tqdm bar where tqdm is installed, a line of text otherwise,
or told to a function; and Ctrl-C held back while a sweep takes in what it made."""

from __future__ import annotations

import signal
import sys
import threading
import time


def meter(progress):
    """What a sweep calls with (made, count) as its runs are made, and closes at its end; None to show nothing.

    ``progress`` is True, False, None (shown where a person looks) or a
    function of (made, count); TypeError for anything else.
    """
    if progress is None or isinstance(progress, bool):
        return Meter() if _wanted(progress) else None
    if callable(progress):
        return _Calls(progress)
    raise TypeError(f"progress: {type(progress).__name__} is not True, False, None or a function of (done, total)")


def _wanted(progress) -> bool:
    """Whether to show a sweep's progress: as ``progress`` says, or, left as None, where a person looks."""
    if progress is not None:
        return progress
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


class _Calls:
    """The caller's function of (made, count), called when the count of runs made has changed."""

    def __init__(self, function):
        self._function = function
        self._told = None

    def __call__(self, made: int, count: int) -> None:
        if (made, count) != self._told:
            self._told = (made, count)
            self._function(made, count)

    def close(self) -> None:
        pass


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
        sys.stderr.write(f"\r{self._made} of {self._count} runs, {rate:.1f} runs/s, "
                         f"{left // 60}:{left % 60:02d} left  ")
        sys.stderr.flush()


class HeldCtrlC:
    """Ctrl-C held back for a sweep's while: noted in ``pressed`` for the sweep to act on, instead of a
    KeyboardInterrupt at whatever line happens to run, which could drop the rows made.

    ``pass_until(held)`` lets Ctrl-C raise KeyboardInterrupt, as for the
    module's sweep, which stops at it, until the list ``held`` has taken in
    what that sweep returned. Only the main thread receives signals, and only
    Python's own handler has a KeyboardInterrupt to hold back: elsewhere it
    holds nothing, and ``holding`` is false.
    """

    def __init__(self):
        self.pressed = False
        self.holding = False
        self._passing_until = None

    def __enter__(self):
        if threading.current_thread() is threading.main_thread() and \
                signal.getsignal(signal.SIGINT) is signal.default_int_handler:
            signal.signal(signal.SIGINT, self._note)
            self.holding = True
        return self

    def __exit__(self, *_):
        if self.holding:
            self.holding = False
            try:
                signal.signal(signal.SIGINT, signal.default_int_handler)
            except KeyboardInterrupt:  # came as the handler went back
                self.pressed = True
        return False

    def pass_until(self, held: list) -> None:
        self._passing_until = held

    def _note(self, signum, frame):
        # A list is filled by one step of the interpreter, so no Ctrl-C can come between the sweep's return and it.
        if self._passing_until is not None and not self._passing_until:
            signal.default_int_handler(signum, frame)
        self.pressed = True
