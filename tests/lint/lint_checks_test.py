#!/usr/bin/python3
"""The format, tidy, floors and Python lint checks fail on a fault and pass
over what they must leave alone: each case is a small tree in a temporary
folder, with the project's .clang-format, .clang-tidy and .flake8.

    lint_checks_test.py
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))

FORMATTED = "int Twice(int n) { return 2 * n; }\n"
UNFORMATTED = "int Twice(int n)\n{\n  return 2*n;\n}\n"
# An int product returned as long: bugprone-implicit-widening-of-multiplication-result.
WIDENING = "long Area(int width, int height) { return width * height; }\n"
# (width, height) side by side is what .clang-tidy lets pass.
WIDENED = "long Area(int width, int height) { return long(width) * height; }\n"
# Names that keep to CONTRIBUTING's spelling, and those it lets pass.
WELL_NAMED = """namespace groupsim {
inline constexpr int WorldSide = 50;
inline constexpr int clNavy = 0x800000;
enum class Phase { Move, Change };
struct CellPos { int X, Y; };
class Cells {
public:
    const CellPos* begin() const { return cells_; }
    const CellPos* end() const { return cells_ + 1; }
    int CellCount() const { return 1; }
private:
    CellPos cells_[1]{};
};
int Wrap(int X, int side) {
    constexpr int Margin = 1;
    static const int offsets[] = {0, Margin};
    const int wrapped = X <= 0 ? X + side : X;
    return wrapped + offsets[0];
}
}  // namespace groupsim
extern "C" int groupsim_draw_pictures_v3(int cellPixels) { return cellPixels; }
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def run(script, *args):
    result = subprocess.run([sys.executable, "-B", os.path.join(HERE, script), *args], capture_output=True,
                            text=True, check=False)
    return result.returncode, result.stdout + result.stderr


class Tree(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="lint-check-")
        self.addCleanup(shutil.rmtree, self.top)
        for config in (".clang-format", ".clang-tidy", ".flake8"):
            shutil.copy(os.path.join(PROJECT, config), self.top)

    def path(self, name):
        return os.path.join(self.top, name)


class FormatCheck(Tree):
    def check(self):
        return run("check_format.py", self.top)

    def test_passes_over_build_trees_and_hidden_folders(self):
        write(self.path("model/good.cpp"), FORMATTED)
        write(self.path("build/generated.cpp"), UNFORMATTED)
        write(self.path("elsewhere/CMakeCache.txt"), "")
        write(self.path("elsewhere/generated.h"), UNFORMATTED)
        write(self.path(".cache/copy.cpp"), UNFORMATTED)
        status, output = self.check()
        self.assertEqual(status, 0, output)
        self.assertIn("1 files", output)

    def test_fails_on_a_header_or_source_it_would_change(self):
        write(self.path("model/good.cpp"), FORMATTED)
        for name in ("model/bad.h", "tests/deeper/bad.cpp"):
            with self.subTest(name=name):
                write(self.path(name), UNFORMATTED)
                status, output = self.check()
                self.assertEqual(status, 1, output)
                self.assertIn(name, output)
                os.remove(self.path(name))

    def test_takes_the_tracked_files_of_a_checkout(self):
        subprocess.run(["git", "init", "-q", self.top], check=True)
        write(self.path("model/good.cpp"), FORMATTED)
        write(self.path("model/bad.cpp"), UNFORMATTED)
        subprocess.run(["git", "-C", self.top, "add", "model/good.cpp"], check=True)
        status, output = self.check()
        self.assertEqual(status, 0, output)
        subprocess.run(["git", "-C", self.top, "add", "model/bad.cpp"], check=True)
        status, output = self.check()
        self.assertEqual(status, 1, output)
        self.assertIn("model/bad.cpp", output)

    def test_fails_with_nothing_to_check(self):
        status, output = self.check()
        self.assertEqual(status, 1, output)
        self.assertIn("no *.cpp or *.h file", output)


class TidyCheck(Tree):
    def check(self, sources):
        build = self.path("build")
        entries = [{"directory": build, "file": self.path(name),
                    "arguments": ["c++", "-std=c++20", "-c", self.path(name)]} for name in sources]
        write(os.path.join(build, "compile_commands.json"), json.dumps(entries))
        return run("check_tidy.py", "--source", self.top, "--build", build, "--jobs", "2")

    def test_passes_over_clean_sources_and_generated_ones(self):
        write(self.path("model/area.cpp"), WIDENED)
        write(self.path("build/ui/window_autogen/mocs_compilation.cpp"), WIDENING)
        write(self.path("ui/window_autogen/mocs_compilation.cpp"), WIDENING)
        status, output = self.check(["model/area.cpp", "build/ui/window_autogen/mocs_compilation.cpp",
                                     "ui/window_autogen/mocs_compilation.cpp"])
        self.assertEqual(status, 0, output)
        self.assertIn("nothing to say about 1 files", output)

    def test_fails_on_a_diagnostic(self):
        write(self.path("model/area.cpp"), WIDENED)
        write(self.path("runs/widening.cpp"), WIDENING)
        status, output = self.check(["model/area.cpp", "runs/widening.cpp"])
        self.assertEqual(status, 1, output)
        self.assertIn("runs/widening.cpp:1:", output)
        self.assertIn("bugprone-implicit-widening-of-multiplication-result", output)
        self.assertNotIn("model/area.cpp:", output)

    def test_holds_names_to_the_conventions(self):
        write(self.path("model/cells.cpp"), WELL_NAMED)
        status, output = self.check(["model/cells.cpp"])
        self.assertEqual(status, 0, output)
        cases = [("int twiceOf(int n) { return 2 * n; }\n", "function 'twiceOf'"),
                 ("int Twice(int Count) { return 2 * Count; }\n", "parameter 'Count'"),
                 ("struct Box { int width; };\n", "public member 'width'"),
                 ("class Box { int width; public: int Width() const { return width; } };\n",
                  "private member 'width'"),
                 ("int Area() { int cell_count = 4; return cell_count; }\n", "local variable 'cell_count'"),
                 ("namespace Shapes { int Area(); }\n", "namespace 'Shapes'")]
        for text, message in cases:
            with self.subTest(message=message):
                write(self.path("runs/names.cpp"), text)
                status, output = self.check(["model/cells.cpp", "runs/names.cpp"])
                self.assertEqual(status, 1, output)
                self.assertIn(f"invalid case style for {message}", output)
                self.assertNotIn("model/cells.cpp:", output)

    def test_fails_on_a_source_it_cannot_parse(self):
        write(self.path("cli/broken.cpp"), "int Broken( {\n")
        status, output = self.check(["cli/broken.cpp"])
        self.assertEqual(status, 1, output)
        self.assertIn("cli/broken.cpp", output)

    def test_fails_with_nothing_to_check(self):
        write(self.path("build/generated.cpp"), WIDENED)
        status, output = self.check(["build/generated.cpp"])
        self.assertEqual(status, 1, output)
        self.assertIn("no source of", output)


FLOORS = """# Contributing

## The layout, floor by floor

| floor | folder | what it holds | uses |
|---|---|---|---|
| 1 | `model/` | the simulation | the standard library only |
| 2 | `runs/` | runs | `model/` |
| 3 | `cli/`, `python/` | front ends | `runs/` |
| 4 | `ui/drawing/` | drawing | `model/` |
| 4 | `ui/window/` | the window | `ui/drawing/`, `runs/` |

| folder | what it holds |
|---|---|
| `tests/` | tests |

## Presets
"""
# Each floor's files, including what the table above allows.
AGREEING = {
    "model/world.h": '#include <vector>\n#include "model/grid.h"\n',
    "model/grid.h": "",
    "runs/run.cpp": '#include "model/world.h"\n#include "toml++/toml.hpp"\n',
    "cli/main.cpp": '#include "runs/run.h"\n#include "cli/options.h"\n',
    "python/module.cpp": '#include "runs/run.h"\n',
    "ui/drawing/canvas.cpp": '#include "model/world.h"\n',
    "ui/window/window.cpp": '#include "ui/drawing/canvas.h"\n#include "runs/run.h"\n#include "window.moc"\n',
    "tests/model/world_test.cpp": '#include "ui/window/window.h"\n#include "cli/options.h"\n',
}


class FloorsCheck(Tree):
    def check(self, table=FLOORS, files=AGREEING):
        write(self.path("CONTRIBUTING.md"), table)
        for name, text in files.items():
            write(self.path(name), text)
        return run("check_floors.py", self.top)

    def test_passes_over_includes_the_table_allows(self):
        status, output = self.check()
        self.assertEqual(status, 0, output)
        self.assertIn("5 rows", output)

    def test_fails_on_an_include_the_table_does_not_allow(self):
        cases = [
            ("model/world.h", '#include "runs/run.h"\n', 'up to'),
            ("python/module.cpp", '#include "runs/run.h"\n#include "cli/options.h"\n', "sideways to"),
            ("ui/drawing/canvas.cpp", '#include "model/world.h"\n#include "ui/window/window.h"\n', "sideways to"),
            ("cli/main.cpp", '#include "runs/run.h"\n#include "model/world.h"\n', "down to"),
            ("runs/run.cpp", '#include "model/world.h"\n#include "tests/support/files.h"\n', "to a folder"),
        ]
        for name, text, way in cases:
            with self.subTest(name=name, text=text):
                status, output = self.check(files={**AGREEING, name: text})
                self.assertEqual(status, 1, output)
                self.assertIn(f"{name} includes", output)
                self.assertIn(way, output)

    def test_fails_on_a_table_the_tree_does_not_bear_out(self):
        cases = [
            # A floor that uses one above it.
            (FLOORS.replace("| 2 | `runs/` | runs | `model/` |", "| 2 | `runs/` | runs | `model/`, `cli/` |"),
             AGREEING, "uses `cli/` of floor 3, above it"),
            # A use that no include bears out.
            (FLOORS.replace("`ui/drawing/`, `runs/` |", "`ui/drawing/`, `runs/`, `model/` |"), AGREEING,
             "uses `model/`, and nothing there includes from it"),
            (FLOORS.replace("`cli/`, `python/`", "`cli/`, `python/`, `web/`"), AGREEING,
             "names `web/`, which is no folder"),
            (FLOORS, {**AGREEING, "web/page.cpp": '#include "runs/run.h"\n'}, "`web/` holds C++ sources"),
            (FLOORS.replace("| floor | folder |", "| level | folder |"), AGREEING, "not one table headed"),
        ]
        for table, files, message in cases:
            with self.subTest(message=message):
                status, output = self.check(table, files)
                self.assertEqual(status, 1, output)
                self.assertIn(message, output)


class PythonLint(Tree):
    def lint(self):
        result = subprocess.run([sys.executable, "-B", "-m", "flake8"], cwd=self.top, capture_output=True, text=True,
                                check=False)
        return result.returncode, result.stdout + result.stderr

    def test_the_configuration_takes_the_tree_and_leaves_out_build_trees(self):
        long_line = "NAME = " + repr("x" * 111) + "\n"
        self.assertEqual(len(long_line), 121)
        write(self.path("python/package/long.py"), long_line + "SLICE = NAME[len(NAME) // 2 :]\n")
        write(self.path("build/python/generated.py"), "import os\n")
        status, output = self.lint()
        self.assertEqual(status, 0, output)
        for name, text, code in [("tests/unused.py", "import os\n", "F401"),
                                 ("examples/longer.py", "NAME = " + repr("x" * 112) + "\n", "E501")]:
            with self.subTest(name=name):
                write(self.path(name), text)
                status, output = self.lint()
                self.assertEqual(status, 1, output)
                self.assertIn(f"{name}:1:", output)
                self.assertIn(code, output)
                os.remove(self.path(name))


if __name__ == "__main__":
    unittest.main()
