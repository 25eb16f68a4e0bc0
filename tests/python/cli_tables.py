"""Tables written by groupsim-cli, read back for comparison with the module's."""

import pandas as pd


def read_cli_table(path, like=None):
    """The CSV table at ``path``, whose first line is a comment naming the run or sweep.

    pandas types a column by what it holds, so a few rows whose text column
    holds only digits (``distance_par`` of 0 or 1) read as numbers; ``like``, a
    table of the module's, names the columns to read as text.
    """
    text = {} if like is None else {column: str for column in like.select_dtypes(object).columns}
    return pd.read_csv(path, skiprows=1, float_precision="round_trip", dtype=text)
