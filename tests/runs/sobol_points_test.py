"""The Sobol' points of groupsim-cli design against SciPy's unscrambled sequence.

    sobol_points_test.py GROUPSIM_CLI

A range 0..1 gives a point's coordinate as it is, and 0..0.5 its half, both
exactly: the rows must hold SciPy's doubles, not values near them.
"""

import csv
import io
import subprocess
import sys
import warnings

import numpy as np
from scipy.stats import qmc


def design(cli, *args):
    out = subprocess.run([cli, "design", *args], check=True, capture_output=True, text=True).stdout
    return list(csv.DictReader(io.StringIO(out)))


def scipy_points(dimensions, n):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # SciPy asks for a power of 2, to keep the sequence balanced
        return qmc.Sobol(dimensions, scramble=False).random(n + 1)[1:]


def unit_points(rows, rounds=None):
    """The unit point of each row: threshold 0..1, vacancy 0..0.5 and, with `rounds`, the round limit."""
    points = np.array([[float(row["threshold"]), float(row["vacancy"]) * 2] for row in rows])
    if rounds is not None:
        return points, np.array([int(row["max_rounds"]) for row in rows])
    return points


def check_sobol(cli):
    for n in (1, 7, 1000):
        rows = design(cli, "--threshold", "0..1", "--vacancy", "0..0.5", "--design", f"sobol:{n}")
        assert [int(row["point"]) for row in rows] == list(range(n))
        np.testing.assert_array_equal(unit_points(rows), scipy_points(2, n))


def check_saltelli(cli):
    n = 300
    rows = design(cli, "--threshold", "0..1", "--vacancy", "0..0.5", "--max-rounds", "1..100000",
                  "--design", f"saltelli:{n}")
    assert len(rows) == n * 5
    base = scipy_points(6, n)
    a, b = base[:, :3], base[:, 3:]
    expected = []
    for j in range(n):
        expected.append(a[j])
        for i in range(3):
            ab = a[j].copy()
            ab[i] = b[j][i]
            expected.append(ab)
        expected.append(b[j])
    expected = np.array(expected)
    points, rounds = unit_points(rows, rounds=True)
    np.testing.assert_array_equal(points, expected[:, :2])
    # The round limit of u: min(HIGH, LOW + floor(u (HIGH - LOW + 1))).
    np.testing.assert_array_equal(rounds, np.minimum(100000, 1 + np.floor(expected[:, 2] * 100000)))


def main():
    cli = sys.argv[1]
    check_sobol(cli)
    check_saltelli(cli)
    print("sobol_points: the design's points are SciPy's")


if __name__ == "__main__":
    main()
