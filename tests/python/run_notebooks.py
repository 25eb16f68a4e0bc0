"""Executes every notebook of examples/ as a reader would, with Debian's Jupyter (nbclient, ipykernel), each in an
empty directory of its own, and fails on any cell's error; a notebook checked in with outputs fails too.

    PYTHONPATH=build/python /usr/bin/python3 tests/python/run_notebooks.py [NOTEBOOK...]
"""

import pathlib
import sys
import tempfile

import nbclient
import nbformat

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def run(path):
    notebook = nbformat.read(path, as_version=4)
    kept = [n for n, cell in enumerate(notebook.cells)
            if cell.cell_type == "code" and (cell.outputs or cell.execution_count is not None)]
    if kept:
        sys.exit(f"{path.name}: cells {kept} keep their outputs; strip them before checking it in")
    with tempfile.TemporaryDirectory(prefix="groupsim-notebook-") as folder:
        client = nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3",
                                         resources={"metadata": {"path": folder}})
        try:
            client.execute()
        except nbclient.exceptions.CellExecutionError as error:
            sys.exit(f"{path.name}: {error}")
        left = sorted(p.name for p in pathlib.Path(folder).iterdir())
    if left:
        sys.exit(f"{path.name}: wrote {left}, where a notebook of examples/ writes nothing")
    shown = sum(1 for cell in notebook.cells if cell.cell_type == "code"
                for output in cell.outputs if "image/png" in output.get("data", {}))
    print(f"{path.name}: {len(notebook.cells)} cells run, {shown} pictures shown")
    return notebook


def main():
    paths = [pathlib.Path(p) for p in sys.argv[1:]] or sorted(EXAMPLES.glob("*.ipynb"))
    if not paths:
        sys.exit("no notebook in examples/")
    for path in paths:
        run(path)


if __name__ == "__main__":
    main()
