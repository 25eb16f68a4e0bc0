"""A sweep cut into chunks of consecutive runs, each made in a worker of a ``concurrent.futures`` executor.

Every chunk is a call of the module's sweep with a ``--runs`` list of its own
and the base seed fixed beforehand, so its rows are those rows of the whole
sweep, byte for byte; joined in run order they are the whole sweep's tables.
"""

from __future__ import annotations

import collections
import math
import os
import time
import weakref

from . import _groupsim


class MissingRunsError(RuntimeError):
    """A sweep on an executor that ended without some of its runs: a chunk of them failed, and failed again.

    Attributes:
        missing: the run numbers missing, as ``--runs`` takes them ("17,40-45").
        rows: the table of the runs made, in run order.
        round_rows: their rounds, with ``rounds=True``; None otherwise.
        round_metrics: their rounds' spatial measures, with ``round_metrics=True``; None otherwise.
    """

    # Raised and caught as groupsim's own.
    __module__ = "groupsim"

    def __init__(self, message: str, missing: str):
        super().__init__(message)
        self.missing = missing
        self.rows = None
        self.round_rows = None
        self.round_metrics = None


class TextPieces:
    """Text in pieces, read once from the front as pandas reads a file: a piece is let go once read, and the
    text is never copied whole (a StringIO read a part at a time holds four bytes a character)."""

    def __init__(self, pieces=()):
        self._pieces = collections.deque(pieces)
        self._offset = 0  # into the first piece

    @classmethod
    def of(cls, text):
        return text if isinstance(text, cls) else cls([text])

    def first_line(self) -> str:
        """The text's first line, without its end, left to be read."""
        return self._pieces[0][self._offset :].split("\n", 1)[0] if self._pieces else ""

    def write(self, text: str) -> None:
        self._pieces.append(text)

    def read(self, size: int = -1) -> str:
        if size is None or size < 0:
            size = sum(map(len, self._pieces)) - self._offset
        parts = []
        while size > 0 and self._pieces:
            piece = self._pieces[0]
            part = piece[self._offset : self._offset + size]
            parts.append(part)
            size -= len(part)
            self._offset += len(part)
            if self._offset == len(piece):
                self._pieces.popleft()
                self._offset = 0
        return "".join(parts)

    def __iter__(self):
        # pandas takes a file for one only when it can be iterated; it reads it with read().
        return iter(self.read().splitlines(keepends=True))


def reported(record, reporters, every_round, what, lock=None):
    """Runs the set-up ``record`` to its end and gives the rows (phase, round, value of each reporter): one for
    its last round, or with ``every_round`` one for every row of its metrics, each phase's round 0 too."""

    def values():
        world = record.world()
        made = []
        for name, function in reporters:
            try:
                if lock is None:
                    value = function(world)
                else:
                    with lock:
                        value = function(world)
                made.append(float(value))
            except Exception as error:
                raise RuntimeError(f"reporter {name!r} failed on {what}: {type(error).__name__}: {error}") from error
        return made

    if not every_round:
        record.run_to_end()
        return [(record.phase, record.round, *values())]
    phase, last = record.phase, values()
    rows = [(phase, 0, *last)]
    while not record.done:
        record.step()
        if record.phase != phase:
            # A phase goes on from the world the one before left.
            phase = record.phase
            rows.append((phase, 0, *last))
        last = values()
        rows.append((phase, record.round, *last))
    return rows


def report_runs(arguments, numbers, reporters):
    """The reporters' rows of each run of ``numbers``, each set up again as the sweep of ``arguments`` (whose
    seed is the base seed) sets it up and made on ``jobs`` threads; the reporters are called one at a time."""
    import concurrent.futures
    import threading

    options, replications, seed, jobs, _, plan, settings, round_metrics = arguments
    made = _groupsim.SweepRuns(options, replications, seed, plan, settings)
    lock = threading.Lock()

    def report(number):
        return reported(made.record(number), reporters, round_metrics, f"run {number}", lock)

    with concurrent.futures.ThreadPoolExecutor(int(jobs or os.cpu_count() or 1)) as pool:
        return list(pool.map(report, numbers))


def _numbers(runs: str):
    """The run numbers of a --runs list of ranges, "17,40-45", in order."""
    numbers = []
    for part in runs.split(","):
        first, _, last = part.partition("-")
        numbers.extend(range(int(first), int(last or first) + 1))
    return numbers


def run_chunk(arguments, runs: str, attempt: int, reporters=()):
    """One chunk, in a worker: its rows of the tables without their header lines, and what made them.

    ``attempt`` does nothing here; it tells a retry apart from the call that
    failed, which an executor that names a task by its arguments (Dask's)
    would otherwise answer with the same failure.
    """
    options, replications, seed, jobs, rounds, plan, settings, round_metrics = arguments
    result = _groupsim.sweep(options, replications, seed, jobs, rounds, plan, 0, runs, None, settings, round_metrics)
    if result["interrupted"]:
        # Ctrl-C reaches a worker that shares the terminal: its rows are not the whole chunk.
        raise KeyboardInterrupt(f"the chunk of runs {runs} was interrupted")
    return (
        _body(result["runs"]),
        _body(result["rounds"]) if rounds else None,
        _body(result["round_metrics"]) if round_metrics else None,
        result["version"],
        result["scenario_sha256"],
        report_runs(arguments, _numbers(runs), reporters) if reporters else None,
    )


def _body(table: str) -> str:
    return table[table.index("\n") + 1 :]


def _check_made_alike(result, outline, ranges):
    """Refuses the rows of a chunk that a worker made with another groupsim, or from other scenario files."""
    made = f"a worker made runs {ranges_text(ranges)}"
    version, made_from = result[3], result[4]
    if version != outline["version"]:
        raise RuntimeError(f"{made} with groupsim {version}, this process has {outline['version']}")
    hashes = outline["scenario_sha256"]
    other = sorted(os.fsdecode(path) for path in hashes.keys() | made_from.keys()
                   if hashes.get(path) != made_from.get(path))
    if other:
        raise RuntimeError(f"{made} from other content of the scenario files {', '.join(other)}: "
                           "the workers need the files of this process at the same paths")


def _check_rows(result, outline, arguments, ranges):
    """Refuses what a worker returned for a chunk unless it is the chunk's rows, as the module writes them: of
    its runs, in order, from the sweep's settings and base seed, each run with its rounds.

    Rows that a worker made with another groupsim or from other scenario files are left to _check_made_alike.
    """
    options, replications, seed, _, rounds, plan, settings, round_metrics = arguments
    if not (
        isinstance(result, tuple)
        and len(result) == 6
        and isinstance(result[0], str)
        and (isinstance(result[1], str) if rounds else result[1] is None)
        and (isinstance(result[2], str) if round_metrics else result[2] is None)
        and isinstance(result[4], dict)
    ):
        raise ValueError(f"a worker returned for runs {ranges_text(ranges)} what is not a chunk's rows")
    if result[3] != outline["version"] or result[4] != outline["scenario_sha256"]:
        return
    _groupsim.check_chunk_rows(
        options, replications, seed, plan, ranges_text(ranges), result[0], result[1], settings, result[2]
    )


def chunks(left, size: int):
    """The runs of ``left``, (first, last) ranges in order, cut into chunks of ``size`` runs: lists of ranges."""
    chunk, count = [], 0
    for first, last in left:
        while first <= last:
            taken = min(last - first + 1, size - count)
            chunk.append((first, first + taken - 1))
            count += taken
            first += taken
            if count == size:
                yield chunk
                chunk, count = [], 0
    if chunk:
        yield chunk


def ranges_text(ranges) -> str:
    """Ranges in order as ``--runs`` takes them, those that meet joined: "17,40-45"."""
    joined = []
    for first, last in ranges:
        if joined and joined[-1][1] + 1 == first:
            joined[-1] = (joined[-1][0], last)
        else:
            joined.append((first, last))
    return ",".join(str(first) if first == last else f"{first}-{last}" for first, last in joined)


class _Workers:
    """How many chunks an executor runs at once, looked up again now and then for a cluster that grows."""

    def __init__(self, executor):
        self._client = getattr(executor, "_client", None)
        self._count = getattr(executor, "_max_workers", None) or os.cpu_count() or 1
        self._looked = None

    def count(self) -> int:
        if self._client is not None and (self._looked is None or time.monotonic() - self._looked > 1.0):
            self._looked = time.monotonic()
            self._count = max(1, sum(self._client.nthreads().values()))
        return self._count


def _as_executor(executor):
    """A Dask Client as its concurrent.futures executor; any other executor as it is."""
    import concurrent.futures

    if not isinstance(executor, concurrent.futures.Executor) and hasattr(executor, "get_executor"):
        return executor.get_executor()
    if not hasattr(executor, "submit"):
        raise TypeError(f"executor: {type(executor).__name__} is not a concurrent.futures.Executor or a Dask Client")
    return executor


def default_chunk_size(count: int, workers: int) -> int:
    """Runs per chunk: enough chunks that the workers finish close together, none so long that it waits alone."""
    return max(1, math.ceil(count / (16 * workers)))


def sweep(executor, arguments, done: int, runs, chunk_size, meter, ctrl_c, reporters=()):
    """The sweep of the module's ``arguments``, but for its first ``done`` runs, chunk by chunk on ``executor``.

    ``arguments`` are those of the module's sweep up to ``done``: options,
    replications, seed, jobs, rounds and plan, as text, then the sweep's
    settings and whether it keeps round metrics; ``runs`` is a
    ``--runs`` list or None. Returns what the module's sweep returns, but
    that the tables come as TextPieces, and with the runs of the chunks
    that failed twice in ``missing`` (empty when none did) and the last
    failure in ``failure``.

    At most a few chunks per worker are out or wait for an earlier one at any
    time, so the tables grow as the chunks come back, and nothing is held
    twice. A chunk whose call fails, or whose future the executor had
    already handed out, is sent again once; the runs of a chunk that fails
    again are named in the result's ``missing`` and the sweep goes on without
    them. Ctrl-C, noted by ``ctrl_c`` (a HeldCtrlC) or raised, cancels the
    chunks not yet back and returns the first runs that came back, in the
    result's ``interrupted``.
    """
    import concurrent.futures

    options, replications, seed, jobs, rounds, plan, settings, round_metrics = arguments
    outline = _groupsim.sweep_outline(options, replications, seed, jobs, plan, runs, done, settings)
    arguments = (options, replications, str(outline["seed"]), jobs or "1", rounds, plan, settings, round_metrics)
    executor = _as_executor(executor)
    workers = _Workers(executor)
    count = sum(last - first + 1 for first, last in outline["left"])
    size = chunk_size or default_chunk_size(count, workers.count())
    waiting = chunks(outline["left"], size)
    runs_out = TextPieces([outline["runs_header"]])
    rounds_out = TextPieces([outline["rounds_header"] if rounds else ""])
    metrics_out = TextPieces([outline["round_metrics_header"] if round_metrics else ""])
    reported_out = []  # the reporters' rows of each run written, in run order
    if meter is not None:
        meter(0, count)

    out = {}  # chunk number: its ranges, from its sending until its rows are written
    # (chunk number, attempt): its future. Keyed by our own numbers, never by the future,
    # which an executor may hand out more than once.
    pending = {}
    handed_out = weakref.WeakValueDictionary()  # id: every future the executor returned that still exists
    back = {}  # chunk number: its result, or None for a chunk that failed twice
    missing = []
    failure = None
    sent = written = made = in_order = 0
    interrupted = all_sent = False

    def send(number, attempt):
        try:
            # The reporters go only where there are some, so a chunk without them is sent as it always was.
            future = executor.submit(run_chunk, arguments, ranges_text(out[number]), attempt,
                                     *((reporters,) if reporters else ()))
        except Exception as error:  # a broken or shut-down executor takes nothing more
            failed(number, attempt, error)
            return
        if not isinstance(future, concurrent.futures.Future):
            failed(number, attempt, TypeError(f"the executor's submit returned {type(future).__name__}, not a Future"))
        elif handed_out.get(id(future)) is future:
            failed(number, attempt, RuntimeError("the executor's submit returned a future it had returned before"))
        else:
            handed_out[id(future)] = future
            pending[number, attempt] = future

    def failed(number, attempt, error):
        nonlocal failure
        failure = error
        if attempt == 0:
            send(number, 1)
        else:
            back[number] = None

    try:
        while not ctrl_c.pressed:
            while not all_sent and len(out) < 2 * workers.count() + 2:
                ranges = next(waiting, None)
                if ranges is None:
                    all_sent = True
                else:
                    out[sent] = ranges
                    send(sent, 0)
                    sent += 1
            if pending:
                # Held back, Ctrl-C is only noted, so the wait comes up now and then to look.
                timeout = 0.1 if ctrl_c.holding else None
                concurrent.futures.wait(pending.values(), timeout, concurrent.futures.FIRST_COMPLETED)
            for number, attempt in [key for key, future in pending.items() if future.done()]:
                future = pending.pop((number, attempt))
                try:
                    result = future.result()
                    _check_rows(result, outline, arguments, out[number])
                except Exception as error:
                    failed(number, attempt, error)
                    continue
                _check_made_alike(result, outline, out[number])
                back[number] = result
                made += sum(last - first + 1 for first, last in out[number])
                if meter is not None:
                    meter(made, count)
            while written in back:
                result = back.pop(written)
                ranges = out.pop(written)
                if result is None:
                    missing.extend(ranges)
                else:
                    runs_out.write(result[0])
                    if rounds:
                        rounds_out.write(result[1])
                    if round_metrics:
                        metrics_out.write(result[2])
                    if reporters:
                        reported_out.extend(result[5])
                    if not missing:
                        in_order += sum(last - first + 1 for first, last in ranges)
                written += 1
            # Every chunk out is pending or back, and those back are written in order: none is left behind.
            if all_sent and not out:
                break
    except KeyboardInterrupt:
        interrupted = True
    finally:
        for future in pending.values():
            future.cancel()

    result = dict(outline)
    result.update(
        runs=runs_out,
        rounds=rounds_out,
        round_metrics=metrics_out,
        interrupted=interrupted or ctrl_c.pressed,
        done=outline["total"] - count + in_order,
        missing=ranges_text(missing),
        failure=failure,
        reporters=reported_out if reporters else None,
    )
    return result
