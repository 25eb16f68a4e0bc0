"""Calls from many Python threads, and what a call leaves for the rest of the process.

Each case runs in a Python of its own, with a timeout, so that a crash or a
call that blocks fails the case instead of the suite.
"""

import os
import subprocess
import sys
import textwrap

import pytest

import groupsim
from test_run import needs_pictures

RUN = dict(condition="4:equal dist", world=(40, 40), max_rounds=4, seed=5)


def python(tmp_path, script, timeout=120):
    """Runs `script` in a fresh Python; its output as bytes."""
    (tmp_path / "script.py").write_text(textwrap.dedent(script))
    # The package this suite tests, wherever the script runs.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(groupsim.__file__)))
    try:
        return subprocess.run([sys.executable, "script.py"], cwd=tmp_path, env=env,
                              capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"no end after {timeout} s: a call that blocks holding the GIL stops every thread")


@needs_pictures
def test_pictures_from_many_threads_are_those_of_one(tmp_path):
    run = groupsim.run(**RUN)
    run.map_png(tmp_path / "map.png")
    run.chart_png(tmp_path / "chart.png")
    run.animation(tmp_path / "run.gif", frame_delay_ms=50)

    threads = 12
    done = python(tmp_path, f"""
        import sys, threading, groupsim
        run = groupsim.run(**{RUN!r})
        start = threading.Barrier({threads})
        failures = []

        # Each thread draws the three pictures, in an order of its own.
        def draw(n):
            calls = [lambda: run.map_png(f"map-{{n}}.png"), lambda: run.chart_png(f"chart-{{n}}.png"),
                     lambda: run.animation(f"run-{{n}}.gif", frame_delay_ms=50)]
            start.wait()
            try:
                for k in range(3):
                    calls[(n + k) % 3]()
            except Exception as error:
                failures.append(repr(error))

        workers = [threading.Thread(target=draw, args=(n,)) for n in range({threads})]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        print("failures:", failures)
    """)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    assert done.stdout == b"failures: []\n"
    for n in range(threads):
        for name in ["map", "chart"]:
            assert (tmp_path / f"{name}-{n}.png").read_bytes() == (tmp_path / f"{name}.png").read_bytes(), (name, n)
        assert (tmp_path / f"run-{n}.gif").read_bytes() == (tmp_path / "run.gif").read_bytes(), n
    assert not [path.name for path in tmp_path.iterdir() if ".tmp-" in path.name]


@needs_pictures
def test_a_picture_on_standard_output_leaves_it_open(tmp_path):
    groupsim.run(**RUN).chart_png(tmp_path / "chart.png")
    done = python(tmp_path, f"""
        import groupsim
        groupsim.run(**{RUN!r}).chart_png("-")
        print("after the picture", flush=True)
    """)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    assert done.stdout == (tmp_path / "chart.png").read_bytes() + b"after the picture\n"


@pytest.mark.parametrize("call", ["run", "sweep"])
def test_a_fifo_as_scenario_is_refused_at_once_while_other_threads_go_on(call, tmp_path):
    os.mkfifo(tmp_path / "scenario.toml")
    # The watchdog is a Python thread: it runs only while the call has let go of the GIL.
    done = python(tmp_path, f"""
        import os, threading, groupsim
        returned = threading.Event()

        def watchdog():
            if not returned.wait(10):
                print("still in the call after 10 s", flush=True)
                os._exit(3)

        threading.Thread(target=watchdog, daemon=True).start()
        try:
            groupsim.{call}(scenario="scenario.toml")
            print("accepted")
        except ValueError as error:
            print("ValueError:", error)
        returned.set()
    """, timeout=30)
    assert done.returncode == 0, done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
    lines = done.stdout.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith('ValueError: --scenario: '), lines
    assert '"scenario.toml"' in lines[0]


def test_steps_and_reads_from_many_threads_on_a_model_and_its_copy(tmp_path):
    model = dict(condition="3:dist=1.5", world=(60, 60), threshold=0.1, max_rounds=12, seed=7)
    done = python(tmp_path, f"""
        import copy, threading, groupsim
        model = groupsim.Model(**{model!r})
        model.step()
        twin = copy.copy(model)
        start = threading.Barrier(12)
        failures = []

        def step(target):
            start.wait()
            while target.step():
                pass

        def read(target):
            start.wait()
            while not target.done:
                target.round, target.phase, target.changes, target.stop_rules, target.log
                target.world, target.counts, target.events
                repr(target)

        def guarded(call, target):
            try:
                call(target)
            except Exception as error:
                failures.append(repr(error))

        work = [(step, model)] * 3 + [(step, twin)] * 3 + [(read, model)] * 3 + [(read, twin)] * 3
        workers = [threading.Thread(target=guarded, args=w) for w in work]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        whole = groupsim.run(**{model!r})
        for target in (model, twin):
            assert target.log == whole.log
            assert target.counts.equals(whole.counts) and target.events.equals(whole.events)
            assert (target.world == whole.world).all()
        print("failures:", failures)
    """)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    assert done.stdout == b"failures: []\n"


@pytest.mark.parametrize("stepping", [0, 1])
def test_first_reads_of_tables_and_world_from_many_threads(stepping, tmp_path):
    # The first world read loads numpy and the first table pandas; a fresh
    # Python has loaded neither.
    done = python(tmp_path, f"""
        import sys, threading, groupsim
        assert "pandas" not in sys.modules
        model = groupsim.Model(**{RUN!r})
        start = threading.Barrier(4)
        shapes = []

        def read(n):
            start.wait()
            if n < {stepping}:
                model.run_to_end()
            else:
                shapes.append((model.world.shape, model.counts.shape[1], model.metrics.shape[1]))

        workers = [threading.Thread(target=read, args=(n,)) for n in range(4)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        print(sorted(set(shapes)))
    """, timeout=60)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    model = groupsim.Model(**RUN)
    assert done.stdout.decode() == f"{[(model.world.shape, model.counts.shape[1], model.metrics.shape[1])]}\n"
