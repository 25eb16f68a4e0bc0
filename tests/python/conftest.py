import os
import pathlib
import subprocess

import pytest

CLI = os.environ["GROUPSIM_CLI"]
SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


class CliRun:
    def __init__(self, args, directory):
        self.args = list(args)
        completed = subprocess.run([CLI, *self.args], cwd=directory, capture_output=True, text=True)
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr

    def message(self):
        """The one-line message of a refused command line, without the program's name."""
        assert self.status == 2, self.stderr
        prefix = "groupsim-cli: "
        assert self.stderr.startswith(prefix) and self.stderr.count("\n") == 1, self.stderr
        return self.stderr[len(prefix) : -1]


@pytest.fixture
def cli(tmp_path):
    """Runs groupsim-cli in a fresh directory."""
    return lambda *args: CliRun(args, tmp_path)


@pytest.fixture
def scenario_dir():
    return SOURCE_DIR / "scenarios"
