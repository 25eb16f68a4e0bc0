#!/usr/bin/python3
"""Fails when CONTRIBUTING.md's floor table and the tree's includes disagree.

    check_floors.py SOURCE_DIR

The floor table is the one under "The layout, floor by floor" whose header
is `| floor | folder | what it holds | uses |`: each row a floor's number,
its folders and the folders it uses, each folder in backticks. The table
after it lists the folders beside the floors. The sources are the C++
files that check_format.py takes; each #include "folder/..." of a file in a
floor's folder must reach its own folder or one that its row names under
"uses". It fails, too, on a row that uses a floor above its own or a
folder that does not exist, on a "uses" that no include bears out, and on
a folder of C++ sources that neither table names.
"""

import collections
import os
import re
import sys

from check_format import sources_of

HEADING = "## The layout, floor by floor"
FLOOR_HEADER = ["floor", "folder", "what it holds", "uses"]
FOLDER = re.compile(r"`([A-Za-z0-9_.\-/]+/)`")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

Row = collections.namedtuple("Row", "floor folders uses")


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_tables(contributing):
    """The floor rows and the folders beside them, from the section's tables."""
    with open(contributing, encoding="utf-8") as file:
        text = file.read()
    if HEADING not in text:
        raise ValueError(f"no section '{HEADING}' in {contributing}")
    section = text.split(HEADING, 1)[1].split("\n## ", 1)[0]
    tables, current = [], None
    for line in section.splitlines():
        if line.lstrip().startswith("|"):
            if current is None:
                current = []
                tables.append(current)
            current.append(cells(line))
        else:
            current = None
    floors = [t for t in tables if t[0] == FLOOR_HEADER]
    if len(floors) != 1:
        raise ValueError(f"{contributing}: not one table headed {' | '.join(FLOOR_HEADER)}")
    rows = []
    for number, folders, _, uses in (row for row in floors[0][2:]):
        if not number.isdigit() or not FOLDER.findall(folders):
            raise ValueError(f"{contributing}: a floor row needs a number and a folder: {number} | {folders}")
        rows.append(Row(int(number), FOLDER.findall(folders), FOLDER.findall(uses)))
    after = tables[tables.index(floors[0]) + 1:]
    beside = [FOLDER.findall(row[0]) for row in after[0][2:]] if after else []
    return rows, [folder for found in beside for folder in found]


def owner(path, folders):
    """The longest of `folders` that holds `path`, or None."""
    holding = [folder for folder in folders if path.startswith(folder)]
    return max(holding, key=len) if holding else None


def check(source):
    rows, beside = read_tables(os.path.join(source, "CONTRIBUTING.md"))
    row_of = {folder: row for row in rows for folder in row.folders}
    problems = []

    for row in rows:
        for folder in row.folders + row.uses:
            if not os.path.isdir(os.path.join(source, folder)):
                problems.append(f"CONTRIBUTING.md names `{folder}`, which is no folder of the tree")
        for used in row.uses:
            above = row_of.get(owner(used, row_of))
            if above and above.floor > row.floor:
                problems.append(f"CONTRIBUTING.md: floor {row.floor} ({', '.join(row.folders)}) uses `{used}` "
                                f"of floor {above.floor}, above it")

    borne_out = set()
    unnamed = set()
    for path in sources_of(source):
        name = os.path.relpath(path, source).replace(os.sep, "/")
        home = owner(name, row_of)
        if home is None:
            if owner(name, beside) is None and "/" in name:
                unnamed.add(name.split("/", 1)[0] + "/")
            continue
        row = row_of[home]
        with open(path, encoding="utf-8", errors="replace") as file:
            includes = INCLUDE.findall(file.read())
        for included in includes:
            top = included.split("/", 1)[0] + "/"
            if "/" not in included or not os.path.isdir(os.path.join(source, top)):
                continue
            # Folders that share a row are beside each other, not one.
            if included.startswith(home):
                continue
            used = owner(included, row.uses)
            if used:
                borne_out.add((home, used))
                continue
            target = row_of.get(owner(included, row_of))
            if target is None:
                way = "to"
            else:
                way = "up to" if target.floor > row.floor else "sideways to" if target.floor == row.floor else "down to"
            problems.append(f"{name} includes \"{included}\": {way} a folder that floor {row.floor} "
                            f"({', '.join(row.folders)}) does not use in CONTRIBUTING.md")

    for folder in sorted(unnamed):
        problems.append(f"`{folder}` holds C++ sources, and CONTRIBUTING.md names it neither as a floor nor beside")
    for row in rows:
        for used in row.uses:
            if not any((folder, used) in borne_out for folder in row.folders):
                problems.append(f"CONTRIBUTING.md: floor {row.floor} ({', '.join(row.folders)}) uses `{used}`, "
                                f"and nothing there includes from it")
    return len(rows), problems


def main(source):
    try:
        count, problems = check(source)
    except (OSError, ValueError) as error:
        print(f"floors: {error}", file=sys.stderr)
        return 1
    if problems:
        print(f"floors: CONTRIBUTING.md's floor table and the includes disagree ({len(problems)}):", file=sys.stderr)
        for problem in problems:
            print(f"  {problem}", file=sys.stderr)
        return 1
    print(f"floors: the includes keep to the {count} rows of CONTRIBUTING.md's floor table")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(os.path.abspath(sys.argv[1])))
