"""Writes the package's type stubs from their template, with the model options' parameters from the table.

    write_stubs.py MODULE TEMPLATE STUBS

MODULE is the built extension module, whose MODEL_OPTIONS is the table; each line ``# @MODEL_OPTIONS@`` of
TEMPLATE becomes a keyword a row, taking one value, each ``# @SWEPT_MODEL_OPTIONS@`` one taking a value or a
list of them, as sweep() does.
"""

import importlib.machinery
import importlib.util
import pathlib
import sys


def value_type(option):
    """The stub's type of one value of the option, from the syntax and kind of its values."""
    if option["syntax"] == "FILE":
        return "_Scenario"
    if option["syntax"] == "WxH":
        return "_World"
    # A number may be given as one, or as the text the command line takes.
    if option["limits"] is not None or option["type"] != "text":
        return "_Text"
    return "str"


def swept_type(option):
    single = value_type(option)
    return "_Many" if single == "_Text" else f"{single} | Sequence[{single}]"


def parameters(options, indent, of_type):
    return [f"{indent}{option['keyword']}: {of_type(option)} | None = ...," for option in options]


def stubs(template, options):
    lines = []
    for line in template.splitlines():
        marker = line.strip()
        indent = line[: len(line) - len(line.lstrip())]
        if marker == "# @MODEL_OPTIONS@":
            lines += parameters(options, indent, value_type)
        elif marker == "# @SWEPT_MODEL_OPTIONS@":
            lines += parameters(options, indent, swept_type)
        else:
            lines.append(line)
    return "\n".join(lines) + "\n"


def main(module_path, template_path, stubs_path):
    loader = importlib.machinery.ExtensionFileLoader("_groupsim", module_path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("_groupsim", loader))
    loader.exec_module(module)
    text = stubs(pathlib.Path(template_path).read_text(), module.MODEL_OPTIONS)
    stubs_file = pathlib.Path(stubs_path)
    # Left alone when unchanged, so that what depends on the stubs is not made again.
    if not stubs_file.exists() or stubs_file.read_text() != text:
        stubs_file.write_text(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
