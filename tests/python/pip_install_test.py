"""pip install . of the source tree into a fresh virtual environment, without network, then the
installed module run from another directory against groupsim-cli."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def tracked_files(source):
    """The files of the source tree that git does not ignore, as they stand; every file but the builds where
    git is absent."""
    try:
        listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], check=True, capture_output=True)
        return [pathlib.Path(name) for name in listed.stdout.decode().split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        return [path.relative_to(source) for path in source.rglob("*")
                if path.is_file() and "build" not in path.relative_to(source).parts[:1]]


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    cli = sys.argv[2]
    try:
        import ensurepip  # noqa: F401 (python3-venv brings it, which venv needs for pip)
    except ImportError:
        print("skipped: python3-venv is not installed")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="groupsim-pip-") as temporary:
        temporary = pathlib.Path(temporary)
        tree = temporary / "source"
        for name in tracked_files(source):
            if (source / name).is_file():
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source / name, tree / name)
        env_dir = temporary / "env"
        subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(env_dir)], check=True)
        python = str(env_dir / "bin" / "python")
        environment = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "PYTHONHOME")}
        environment["PIP_NO_INDEX"] = "1"
        subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q", "."],
                       cwd=tree, env=environment, check=True)
        elsewhere = temporary / "elsewhere"
        elsewhere.mkdir()
        check = (
            "import pathlib, sys, groupsim\n"
            "print(pathlib.Path(groupsim.__file__).resolve())\n"
            "run = groupsim.run(seed=7, max_rounds=3, condition='4:polarized')\n"
            "sys.stdout.write(''.join(line + '\\n' for line in run.log))\n"
            "run.map_png('map.png')\n"
            "assert pathlib.Path('map.png').read_bytes().startswith(b'\\x89PNG'), 'no map from the picture library'\n"
        )
        installed = subprocess.run([python, "-c", check], cwd=elsewhere, env=environment, stdout=subprocess.PIPE,
                                   check=True, text=True).stdout
        where, _, log = installed.partition("\n")
        command = subprocess.run([cli, "--seed", "7", "--max-rounds", "3", "--condition", "4:polarized"],
                                 env={**environment, "LC_ALL": "C"}, check=True, capture_output=True,
                                 text=True).stdout
    failures = []
    if not pathlib.Path(where).is_relative_to(env_dir):
        failures.append(f"groupsim imported from {where}, not from the environment {env_dir}")
    if log != command:
        failures.append("the installed module's log differs from groupsim-cli's:\n" + log + "\n---\n" + command)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{2 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
