"""--worlds FILE.nc as xarray reads it, against the --worlds CSV of the same run, cell for cell."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import numpy
import xarray

CLI = os.environ["GROUPSIM_CLI"]
SCENARIOS = pathlib.Path(os.environ["GROUPSIM_SCENARIO_DIR"])


def read_csv_worlds(path):
    """The comment line, the (phase, round) of each world in the order written, and the worlds."""
    lines = path.read_text().splitlines()
    comment, header, rows = lines[0], lines[1], [line.split(",") for line in lines[2:]]
    width = len(header.split(",")) - 3
    keys, worlds = [], []
    for fields in rows:
        if fields[2] == "1":
            keys.append((fields[0], int(fields[1])))
            worlds.append([])
        worlds[-1].append([int(value) for value in fields[3:]])
        assert len(fields) - 3 == width
    return comment.removeprefix("# "), keys, numpy.array(worlds)


class WorldsNetcdf(unittest.TestCase):
    def run_both(self, directory, args):
        for name in ("worlds.csv", "worlds.nc"):
            result = subprocess.run([CLI, *args, "--worlds", str(directory / name)], cwd=directory,
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
        return read_csv_worlds(directory / "worlds.csv"), xarray.open_dataset(directory / "worlds.nc")

    def test_equals_the_csv_cell_for_cell(self):
        cases = [
            ["--seed", "5", "--play-mode", "move change", "--vacancy", "0.1", "--world", "60x40"],
            ["--seed", "2", "--condition", "4:polarized", "--threshold", "0.1", "--world-every", "3",
             "--max-rounds", "10"],
            ["--seed", "9", "--play-mode", "move", "--vacancy", "0.3", "--world", "35x48", "--world-every", "2",
             "--scenario", str(SCENARIOS / "5-skewed.toml")],
        ]
        for args in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as directory:
                (comment, keys, worlds), data = self.run_both(pathlib.Path(directory), args)
                with data:
                    group = data["group"]
                    self.assertEqual(group.dims, ("round", "y", "x"))
                    self.assertEqual(group.dtype, numpy.int8)
                    self.assertEqual(list(zip(data["phase"].values.tolist(), data["round"].values.tolist())), keys)
                    numpy.testing.assert_array_equal(group.values, worlds)
                    self.assertEqual(data["x"].values.tolist(), list(range(1, worlds.shape[2] + 1)))
                    self.assertEqual(data["y"].values.tolist(), list(range(1, worlds.shape[1] + 1)))
                    self.assertEqual(data.attrs["comment"], comment)
                    self.assertEqual(data.attrs["command"], comment.partition(" # ")[0])
                    self.assertEqual(group.encoding["chunksizes"], (1, *worlds.shape[1:]))
                    self.assertTrue(group.encoding["zlib"])
                    if "--scenario" in args:
                        for note in ("sha256", "groups"):
                            self.assertIn(f"{note}={data.attrs['scenario_' + note]}", comment)

    def test_a_stream_is_refused(self):
        with tempfile.TemporaryDirectory() as directory:
            fifo = pathlib.Path(directory) / "worlds.nc"
            os.mkfifo(fifo)
            # A reader first, so that the command's opening of the FIFO does not wait for one.
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            try:
                result = subprocess.run([CLI, "--seed", "1", "--worlds", str(fifo)], capture_output=True, text=True,
                                        timeout=60)
            finally:
                os.close(reader)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
            self.assertTrue(result.stderr.startswith("groupsim-cli: --worlds: "), result.stderr)


if __name__ == "__main__":
    sys.exit(unittest.main())
