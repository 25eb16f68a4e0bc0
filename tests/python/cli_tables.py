"""Tables written by groupsim-cli, read back for comparison with the module's."""

import groupsim


def read_cli_table(path):
    """The CSV table at ``path`` (after its comment line, where it has one) in the module's schema, so that a
    frame comparison compares the values; the dtypes themselves are held to docs/python.md by test_schema.py."""
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        text = file.read()
    return groupsim._table(text.split("\n", 1)[1] if text.startswith("#") else text)
