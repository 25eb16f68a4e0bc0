"""A 3780-run sweep on a two-worker Dask cluster and a process pool beside groupsim-cli sweep --jobs 2.

The sweep is every condition, threshold, decay and kernel, 3 replications.
A local Dask cluster of two worker processes of one thread each, on the
loopback address, is started once and warmed up; then, pair by pair,
`groupsim-cli sweep --jobs 2` runs as a process and `groupsim.sweep` is
called on the cluster and on a pool of two processes, timing the call
alone. Prints the medians of the wall times and of the ratios taken pair by
pair, which hold when the machine's speed drifts.

Then what a chunk costs: 400 runs of one round on a small world, in 400
chunks of one run and in 2 chunks of 200, on the cluster; the difference in
wall time per extra chunk is what a chunk adds with both workers busy. And
what the process that calls the sweep holds: its peak resident memory above
its size before the call, for the sweep with 15 replications (18900 runs)
and rounds=True, locally and on the cluster, beside the size of the tables it
returns.

    /usr/bin/python3 bench/python_distributed_bench.py [--build build] [--pairs 5]
"""

import argparse
import concurrent.futures
import multiprocessing
import os
import pathlib
import statistics
import subprocess
import sys
import time

SWEEP = dict(condition="all", threshold="all", distance_par="all", impact="all", replications=3, seed=1)
CLI_SWEEP = ["--condition", "all", "--threshold", "all", "--distance-par", "all", "--impact", "all",
             "--replications", "3", "--seed", "1", "--jobs", "2"]
TINY = dict(world=(35, 35), max_rounds=1, replications=400, seed=1)
# Five times the sweep, for tables large beside what a process holds anyway.
LARGE = dict(SWEEP, replications=15)

# The memory of a process that makes the sweep with its rounds and keeps the tables.
# Its resident size is read every 5 ms while the sweep goes on.
MEMORY = """
import os, sys, threading, time, groupsim, pandas, distributed
address = sys.argv[1]
client = distributed.Client(address) if address != "local" else None
def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
before = peak = resident()
done = threading.Event()
def sample():
    global peak
    while not done.wait(0.005):
        peak = max(peak, resident())
sampler = threading.Thread(target=sample)
sampler.start()
runs, rounds = groupsim.sweep(**{sweep}, rounds=True, executor=client)
if client is not None:
    client.close()
done.set()
sampler.join()
peak = max(peak, resident())
tables = runs.memory_usage(deep=True).sum() + rounds.memory_usage(deep=True).sum()
print(peak - before, tables, len(rounds))
"""


def wall(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--pairs", type=int, default=5)
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    # The workers import groupsim from the build tree too.
    os.environ["PYTHONPATH"] = str(build / "python")
    sys.path.insert(0, str(build / "python"))
    import distributed
    import groupsim

    cli = [str(build / "groupsim-cli"), "sweep", *CLI_SWEEP, "--out", os.devnull]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client, \
            concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as pool:
        for executor in (client, pool):
            groupsim.sweep(**SWEEP, max_rounds=2, executor=executor)
        walls = {"groupsim-cli sweep --jobs 2": [], "on the Dask cluster": [], "on the process pool": []}
        for _ in range(args.pairs):
            walls["groupsim-cli sweep --jobs 2"].append(wall(lambda: subprocess.run(cli, check=True)))
            walls["on the Dask cluster"].append(wall(lambda: groupsim.sweep(**SWEEP, executor=client)))
            walls["on the process pool"].append(wall(lambda: groupsim.sweep(**SWEEP, executor=pool)))

        print(f"3780-run sweep, {args.pairs} pairs (medians)")
        cli_walls = walls["groupsim-cli sweep --jobs 2"]
        for name, times in walls.items():
            print(f"  {name:28} wall {statistics.median(times):.2f} s")
        for name in ("on the Dask cluster", "on the process pool"):
            ratios = [a / b for a, b in zip(walls[name], cli_walls)]
            print(f"  {name + ' / CLI':28} {statistics.median(ratios):.3f} "
                  f"(min {min(ratios):.3f}, max {max(ratios):.3f})")

        ones, halves = [], []
        for _ in range(args.pairs):
            ones.append(wall(lambda: groupsim.sweep(**TINY, executor=client, chunk_size=1)))
            halves.append(wall(lambda: groupsim.sweep(**TINY, executor=client, chunk_size=200)))
        per_chunk = [(one - half) / 398 for one, half in zip(ones, halves)]
        print(f"400 one-round runs on the cluster: 400 chunks {statistics.median(ones):.2f} s, "
              f"2 chunks {statistics.median(halves):.2f} s, "
              f"per extra chunk {1000 * statistics.median(per_chunk):.2f} ms")

        for where in ("local", cluster.scheduler_address):
            grown, tables, rounds = subprocess.run(
                [sys.executable, "-c", MEMORY.format(sweep=LARGE), where], check=True, capture_output=True,
                text=True).stdout.split()
            print(f"rounds=True, {'locally' if where == 'local' else 'on the cluster'}: peak resident memory "
                  f"+{int(grown) / 2**20:.1f} MB for tables of {int(tables) / 2**20:.1f} MB ({rounds} round rows)")


if __name__ == "__main__":
    main()
