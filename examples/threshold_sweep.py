"""How the threshold decides between consensus and lasting groups, kernel by kernel.

Sweeps the threshold with every impact kernel, several replications each,
with distance par 2 (the rest as the panel's model), where the threshold
decides most, and plots against the threshold the share of
runs that end in consensus and the mean final like_share, one line per
kernel, into threshold-sweep.png where it is run (--out names another
file). Run from the source tree after building:

    PYTHONPATH=build/python /usr/bin/python3 examples/threshold_sweep.py
"""

import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import groupsim  # noqa: E402

KERNELS = ["d^2", "d", "d^1/2", "d^1/4", "R U"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--replications", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=None, help="runs at once (default: the number of cores)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default="threshold-sweep.png")
    args = parser.parse_args()

    thresholds = np.round(np.arange(0.1, 2.01, 0.1), 1)
    runs = groupsim.sweep(
        threshold=thresholds,
        impact=KERNELS,
        distance_par="2",
        replications=args.replications,
        seed=args.seed,
        jobs=args.jobs,
    )
    # A run ends in consensus when the stop rule of its last phase says so.
    last_stop = runs["change_stop"].fillna(runs["move_stop"])
    runs["consensus"] = last_stop.str.contains("consensus")
    summary = runs.groupby(["impact", "threshold"]).agg(
        consensus=("consensus", "mean"), like_share=("like_share", "mean")
    )

    figure, (consensus, like_share) = plt.subplots(1, 2, figsize=(11, 4.2), sharex=True)
    for kernel in KERNELS:
        rows = summary.loc[kernel]
        consensus.plot(rows.index, rows["consensus"], marker="o", markersize=3, label=kernel)
        like_share.plot(rows.index, rows["like_share"], marker="o", markersize=3, label=kernel)
    consensus.set_ylabel("share of runs ending in consensus")
    like_share.set_ylabel("mean final like_share")
    for axes in (consensus, like_share):
        axes.set_xlabel("threshold")
        axes.grid(alpha=0.3)
    consensus.set_ylim(-0.03, 1.03)
    like_share.legend(title="impact kernel")
    figure.suptitle(
        f"groupsim sweep: {len(runs)} runs, {args.replications} per point "
        "(distance par 2, the rest as the panel's model)"
    )
    figure.tight_layout()
    figure.savefig(args.out, dpi=110)
    print(f"{len(runs)} runs; figure written to {args.out}")


if __name__ == "__main__":
    main()
