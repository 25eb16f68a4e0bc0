#!/usr/bin/python3
"""The format and tidy checks fail on a fault and pass over what they must
leave alone: each case is a small tree in a temporary folder, with the
project's .clang-format and .clang-tidy.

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
        for config in (".clang-format", ".clang-tidy"):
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


if __name__ == "__main__":
    unittest.main()
