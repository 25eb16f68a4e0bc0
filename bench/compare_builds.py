#!/usr/bin/python3
"""Two builds of the bench preset side by side in one run: the model's
benchmarks and whole sweeps of groupsim-cli, A and B taken in turn (A B,
B A, ...) so that both see the same machine, each figure the minimum CPU time
over the rounds, and B's speed-up over A.

    bench/compare_builds.py --a BUILD_A --b BUILD_B [--rounds 5]
        [--a-env NAME=VALUE] [--b-env NAME=VALUE]

BUILD_A and BUILD_B are bench preset build folders (holding groupsim-bench
and groupsim-cli), such as one made from an older commit:

    git worktree add /tmp/older COMMIT
    (cd /tmp/older && cmake --preset bench && cmake --build --preset bench -j2)

The environment options compare kernel sets of one build:
--a-env GROUPSIM_KERNELS=baseline --b-env GROUPSIM_KERNELS=avx512.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile

# The model's benchmarks compared, as Google Benchmark names them.
MODEL_BENCHMARKS = [
    "DefaultRunsBench/1/min_time:2.000",
    "ChangeRoundBench/1",
    "LateRoundBench/1",
    "GroupWrittenBench",
    "DrawBench",
    "ShuffleBench",
    "AttachBench",
    "SetUpBench",
    "ChangeRoundBySizeBench/50/0",
    "ChangeRoundBySizeBench/1000/1",
]

# Whole sweeps on one thread, timed as processes: (label, arguments).
SWEEPS = [
    ("sweep of 420 runs, --jobs 1",
     ["--condition", "all", "--impact", "all", "--distance-par", "all", "--replications", "2", "--seed", "1"]),
    ("sweep of 300 x 300 worlds, move change, --jobs 1",
     ["--world", "300x300", "--vacancy", "0.1", "--play-mode", "move change", "--condition", "3:dist=1.5,4:polarized",
      "--seed", "1"]),
]


def environment(assignments):
    env = dict(os.environ)
    for assignment in assignments:
        name, _, value = assignment.partition("=")
        env[name] = value
    return env


def model_benchmarks(build, env):
    """CPU time in ms of each of MODEL_BENCHMARKS, from one run of groupsim-bench."""
    names = "^(" + "|".join(name.split("/min_time")[0] for name in MODEL_BENCHMARKS) + ")(/|$)"
    output = subprocess.run([os.path.join(build, "groupsim-bench"), "--benchmark_filter=" + names,
                             "--benchmark_format=json"], env=env, check=True, capture_output=True, text=True).stdout
    times = {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for bench in json.loads(output)["benchmarks"]:
        if bench["name"] in MODEL_BENCHMARKS:
            times[bench["name"]] = bench["cpu_time"] * scale[bench["time_unit"]]
    return times


def sweep_time(build, env, arguments):
    """CPU time in ms of one sweep of groupsim-cli, its rows written to a temporary file."""
    with tempfile.TemporaryDirectory() as folder:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([os.path.join(build, "groupsim-cli"), "sweep", *arguments, "--jobs", "1",
                        "--out", os.path.join(folder, "rows.csv")], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1e3 * (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)


def one_round(build, env):
    times = model_benchmarks(build, env)
    for label, arguments in SWEEPS:
        times[label] = sweep_time(build, env, arguments)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--a", required=True, help="the bench build compared against")
    parser.add_argument("--b", required=True, help="the bench build whose speed-up is shown")
    parser.add_argument("--a-env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--b-env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = {"A": (args.a, environment(args.a_env)), "B": (args.b, environment(args.b_env))}
    samples = {"A": {}, "B": {}}
    for round_number in range(args.rounds):
        order = ["A", "B"] if round_number % 2 == 0 else ["B", "A"]
        for side in order:
            for name, value in one_round(*builds[side]).items():
                samples[side].setdefault(name, []).append(value)
        print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)
    print(f"A: {args.a} {' '.join(args.a_env)}\nB: {args.b} {' '.join(args.b_env)}")
    print(f"CPU time, minimum (median) of {args.rounds} rounds taken in turn\n")
    print("| benchmark | A | B | A / B |\n|---|---|---|---|")
    for name in [*MODEL_BENCHMARKS, *(label for label, _ in SWEEPS)]:
        if name not in samples["A"] or name not in samples["B"]:
            continue
        a, b = samples["A"][name], samples["B"][name]
        print(f"| {name.split('/min_time')[0]} | {min(a):.4g} ms ({statistics.median(a):.4g}) "
              f"| {min(b):.4g} ms ({statistics.median(b):.4g}) | {min(a) / min(b):.2f}x |")


if __name__ == "__main__":
    main()
