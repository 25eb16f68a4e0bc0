"""The 420-run sweep of sweep_bench.cpp from Python beside groupsim-cli sweep, as whole processes.

Runs the commands in turn, after a warm-up of each, and prints for each its
median wall and CPU time, and the medians of two ratios taken round by
round, which hold when the machine's speed drifts: the Python process over
the CLI's, and the Python process less one that only starts Python and
imports groupsim and pandas, over the CLI's: the sweep itself.

    /usr/bin/python3 bench/python_sweep_bench.py [--build build] [--jobs 2] [--pairs 7]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import time

SWEEP = ["--condition", "all", "--impact", "all", "--distance-par", "all", "--replications", "2", "--seed", "1"]
PYTHON_SWEEP = (
    "import groupsim; "
    "runs = groupsim.sweep(condition='all', impact='all', distance_par='all', replications=2, seed=1, jobs={jobs}); "
    "assert len(runs) == 420"
)


def timed(command, env):
    """Wall and CPU seconds (user + system) of one run of the command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{command[0]} failed")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--pairs", type=int, default=7)
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    env = dict(os.environ, PYTHONPATH=str(build / "python"))
    commands = {
        "groupsim-cli sweep": [str(build / "groupsim-cli"), "sweep", *SWEEP, "--jobs", str(args.jobs),
                               "--out", os.devnull],
        "groupsim.sweep": ["/usr/bin/python3", "-c", PYTHON_SWEEP.format(jobs=args.jobs)],
        "import only": ["/usr/bin/python3", "-c", "import groupsim, pandas"],
    }
    times = {name: [] for name in commands}
    for name, command in commands.items():
        timed(command, env)
    for _ in range(args.pairs):
        for name, command in commands.items():
            times[name].append(timed(command, env))

    print(f"420-run sweep, --jobs {args.jobs}, {args.pairs} pairs (medians)")
    for name, runs in times.items():
        print(f"  {name:20} wall {statistics.median(w for w, _ in runs):.3f} s   "
              f"cpu {statistics.median(c for _, c in runs):.3f} s")
    cli, python, imports = times["groupsim-cli sweep"], times["groupsim.sweep"], times["import only"]
    for label, ratios in [
        ("Python / CLI", [p[0] / c[0] for p, c in zip(python, cli)]),
        ("(Python - import) / CLI", [(p[0] - i[0]) / c[0] for p, i, c in zip(python, imports, cli)]),
    ]:
        print(f"  {label:24} wall {statistics.median(ratios):.3f} (min {min(ratios):.3f}, max {max(ratios):.3f})")


if __name__ == "__main__":
    main()
