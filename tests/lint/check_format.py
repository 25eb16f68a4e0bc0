#!/usr/bin/python3
"""Fails when clang-format 14 would change any C++ source of the tree.

    check_format.py SOURCE_DIR

The sources are the *.cpp and *.h files that git tracks when SOURCE_DIR is
the top of a git checkout (those deleted from the working tree left out), and
otherwise every *.cpp and *.h below SOURCE_DIR outside build trees (folders
holding a CMakeCache.txt, and build/) and hidden folders. The style is the
tree's .clang-format.
"""

import os
import re
import shutil
import subprocess
import sys

CLANG_FORMAT = "clang-format-14"
EXTENSIONS = (".cpp", ".h")
# A few hundred paths a call keep every command line short.
BATCH = 100
VIOLATION = re.compile(r"^(.+?):\d+:\d+: (?:error|warning): ", re.MULTILINE)


def git_top(source):
    """The top of the git checkout that holds `source`, or None."""
    try:
        result = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"], capture_output=True,
                                text=True, check=False)
    except FileNotFoundError:
        return None
    return result.stdout.strip() if result.returncode == 0 else None


def tracked_sources(source):
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--", *("*" + e for e in EXTENSIONS)],
                            capture_output=True, check=True).stdout.decode()
    paths = (os.path.join(source, name) for name in listed.split("\0") if name)
    return sorted(path for path in paths if os.path.isfile(path))


def found_sources(source):
    found = []
    for folder, subfolders, files in os.walk(source):
        if "CMakeCache.txt" in files:
            subfolders[:] = []
            continue
        subfolders[:] = [s for s in subfolders
                         if not s.startswith(".") and not (folder == source and s == "build")]
        found.extend(os.path.join(folder, name) for name in files if name.endswith(EXTENSIONS))
    return sorted(found)


def sources_of(source):
    top = git_top(source)
    if top and os.path.realpath(top) == os.path.realpath(source):
        return tracked_sources(source)
    return found_sources(source)


def main(source):
    clang_format = shutil.which(CLANG_FORMAT)
    if not clang_format:
        print(f"format: {CLANG_FORMAT} not found (scripts/install-deps installs it)", file=sys.stderr)
        return 1
    sources = sources_of(source)
    if not sources:
        print(f"format: no *.cpp or *.h file in {source}", file=sys.stderr)
        return 1
    unformatted = set()
    failed = False
    for first in range(0, len(sources), BATCH):
        batch = sources[first:first + BATCH]
        result = subprocess.run([clang_format, "--dry-run", "--Werror", *batch], capture_output=True, text=True,
                                check=False)
        sys.stderr.write(result.stderr)
        unformatted.update(VIOLATION.findall(result.stderr))
        failed = failed or result.returncode != 0
    if failed or unformatted:
        names = sorted(os.path.relpath(path, source) for path in unformatted)
        print(f"format: {len(names)} of {len(sources)} files are not as clang-format formats them; "
              f"{CLANG_FORMAT} -i FILE... fixes them:", file=sys.stderr)
        for name in names:
            print(f"  {name}", file=sys.stderr)
        return 1
    print(f"format: {len(sources)} files as clang-format formats them")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(os.path.abspath(sys.argv[1])))
