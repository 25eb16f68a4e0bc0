"""The 420-run sweep of sweep_bench.cpp from Python beside groupsim-cli sweep.

Runs the two in turn, after a warm-up of each: `groupsim-cli sweep` as a
process, and a Python process that imports groupsim and pandas and then
sweeps, timing its own call of groupsim.sweep. Prints the medians of the
wall times and of two ratios taken pair by pair, which hold when the
machine's speed drifts: the call of groupsim.sweep over the CLI's process
(the sweep itself), and the whole Python process over the CLI's (Python's
start and imports included). Another process then times the sweep with
two reporters of numpy (at each run's end, and after every round with
round_metrics=True), whose runs are set up and made again to hand their
worlds over, against the plain call.

    /usr/bin/python3 bench/python_sweep_bench.py [--build build] [--jobs 2] [--pairs 7]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import time

SWEEP = ["--condition", "all", "--impact", "all", "--distance-par", "all", "--replications", "2", "--seed", "1"]
PYTHON_SWEEP = """
import time, groupsim, pandas
start = time.perf_counter()
runs = groupsim.sweep(condition="all", impact="all", distance_par="all", replications=2, seed=1, jobs={jobs})
print(time.perf_counter() - start)
assert len(runs) == 420
"""
REPORTER_SWEEP = """
import time, groupsim, pandas
reporters = {{"empty": lambda world: (world == 0).sum(), "one": lambda world: (world == 1).mean()}}
for every_round in (False, True):
    start = time.perf_counter()
    groupsim.sweep(condition="all", impact="all", distance_par="all", replications=2, seed=1, jobs={jobs},
                   reporters=reporters, round_metrics=every_round)
    print(time.perf_counter() - start)
"""


def timed(command, env):
    """Wall seconds of one run of the command, and what it printed."""
    start = time.perf_counter()
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, text=True, check=True)
    return time.perf_counter() - start, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--pairs", type=int, default=7)
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    env = dict(os.environ, PYTHONPATH=str(build / "python"))
    cli = [str(build / "groupsim-cli"), "sweep", *SWEEP, "--jobs", str(args.jobs), "--out", os.devnull]
    python = ["/usr/bin/python3", "-c", PYTHON_SWEEP.format(jobs=args.jobs)]
    reporting = ["/usr/bin/python3", "-c", REPORTER_SWEEP.format(jobs=args.jobs)]
    timed(cli, env)
    timed(python, env)
    cli_walls, python_walls, call_walls, end_walls, round_walls = [], [], [], [], []
    for _ in range(args.pairs):
        cli_walls.append(timed(cli, env)[0])
        wall, printed = timed(python, env)
        python_walls.append(wall)
        call_walls.append(float(printed))
        at_end, every_round = map(float, timed(reporting, env)[1].split())
        end_walls.append(at_end)
        round_walls.append(every_round)

    print(f"420-run sweep, --jobs {args.jobs}, {args.pairs} pairs (medians)")
    for name, walls in [("groupsim-cli sweep", cli_walls), ("groupsim.sweep call", call_walls),
                        ("Python process", python_walls), ("reporters at the end", end_walls),
                        ("reporters every round", round_walls)]:
        print(f"  {name:22} wall {statistics.median(walls):.3f} s")
    for label, ratios in [
        ("call / CLI process", [c / p for c, p in zip(call_walls, cli_walls)]),
        ("Python process / CLI", [c / p for c, p in zip(python_walls, cli_walls)]),
        ("at the end / call", [e / c for e, c in zip(end_walls, call_walls)]),
        ("every round / call", [r / c for r, c in zip(round_walls, call_walls)]),
    ]:
        print(f"  {label:22} {statistics.median(ratios):.3f} (min {min(ratios):.3f}, max {max(ratios):.3f})")


if __name__ == "__main__":
    main()
