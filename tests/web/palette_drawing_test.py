#!/usr/bin/python3
"""The page's drawing (web/drawing.js) in headless Chromium against groupsim-cli's pictures.

    palette_drawing_test.py --drawing web/drawing.js --header include/groupsim_pictures.h --cli GROUPSIM_CLI

For runs in either palette, on worlds that fill the map and worlds that leave
it a margin, the map that drawing.js draws from the command's --world-csv is
the command's --map-png pixel for pixel, and the chart's bands that it draws
from the command's --counts are those of its --chart-png. The page's panel
colours come from the engine, which has them from the header; the clear ones
are drawing.js's own.
"""

import argparse
import csv
import os
import re
import subprocess
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import read_png  # noqa: E402

ARGS = None

# The command's run options, and the palette that the page is asked for.
RUNS = [
    ("panel world, clear", ["--seed", "3", "--vacancy", "0.1"], "clear"),
    ("150 x 150 world in a margin, clear",
     ["--seed", "4", "--world", "150x150", "--vacancy", "0.1", "--max-rounds", "30"], "clear"),
    ("150 x 150 world in a margin, panel",
     ["--seed", "4", "--world", "150x150", "--vacancy", "0.1", "--max-rounds", "3"], "panel"),
    ("world wider than the map, clear",
     ["--seed", "7", "--world", "450x120", "--vacancy", "0.2", "--max-rounds", "2"], "clear"),
    ("ringed cells off centre, clear", ["--seed", "5", "--world", "70x45", "--max-rounds", "4"], "clear"),
]

# The chart's plot area below its lettering, which the page draws in the browser's fonts.
PLOT = (11, 40, 210, 330)


def panel_colours(header):
    with open(header, encoding="utf-8") as file:
        text = file.read()
    body = re.search(r"#define GROUPSIM_GROUP_COLOURS_RGB(.*?)\}", text, re.S).group(1)
    return [int(value, 16) for value in re.findall(r"0x([0-9A-Fa-f]{6})", body)]


def read_world(path):
    """The groups column after column, as drawMap takes them, and the world's width and height."""
    with open(path, encoding="utf-8") as file:
        rows = [[int(v) for v in line.split(",")] for line in file if line.strip()]
    width, height = len(rows[0]), len(rows)
    return [rows[y][x] for x in range(width) for y in range(height)], width, height


def read_columns(path):
    """The chart's columns of a one-phase run, {round, before, after} indexed by group."""
    with open(path, encoding="utf-8") as file:
        rows = [row for row in csv.reader(line for line in file if not line.startswith("#"))]
    counts = [[0] + [int(v) for v in row[3:]] for row in rows[1:]]
    return [{"round": r, "before": counts[r - 1], "after": counts[r]} for r in range(1, len(counts))]


class PaletteDrawingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]:
            options.add_argument(argument)
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.set_script_timeout(60)
        with open(ARGS.drawing, encoding="utf-8") as file:
            drawing = file.read()
        # A classic script, as the page and the worker load it.
        cls.browser.execute_script(
            "const script = document.createElement('script'); script.textContent = arguments[0];"
            "document.head.appendChild(script);", drawing)
        cls.panel = panel_colours(ARGS.header)
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.folder.cleanup()

    def command_pictures(self, args, palette):
        folder = self.folder.name
        names = {kind: os.path.join(folder, f"{kind}") for kind in ("map.png", "chart.png", "world.csv",
                                                                    "counts.csv")}
        result = subprocess.run(
            [ARGS.cli, *args, "--palette", palette, "--map-png", names["map.png"], "--chart-png",
             names["chart.png"], "--world-csv", names["world.csv"], "--counts", names["counts.csv"]],
            capture_output=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        return names

    def page_map(self, cells, width, height, palette):
        return self.browser.execute_script(
            "const [cells, width, height, palette, panel] = arguments;"
            "return Array.from(drawMap(cells, width, height, paletteColours(palette, panel)).pixels);",
            cells, width, height, palette, self.panel)

    def page_chart(self, columns, group_count, population, palette):
        return self.browser.execute_script(
            "const [columns, groupCount, population, palette, panel] = arguments;"
            "const chart = new EvolutionChart(paletteColours(palette, panel));"
            "chart.drawFrame();"
            "for (const column of columns) chart.drawRound(column, groupCount, population);"
            "return {width: chart.image.width, pixels: Array.from(chart.image.pixels)};",
            columns, group_count, population, palette, self.panel)

    def test_map_and_chart_are_the_commands(self):
        for name, args, palette in RUNS:
            with self.subTest(name):
                files = self.command_pictures(args, palette)
                cells, width, height = read_world(files["world.csv"])
                drawn = self.page_map(cells, width, height, palette)
                command = read_png(files["map.png"])
                self.assertEqual(len(command), 400)
                expected = [(r << 16) | (g << 8) | b for row in command for (r, g, b) in row]
                first = next((i for i, (a, b) in enumerate(zip(drawn, expected)) if a != b), None)
                if first is not None:
                    self.fail(f"map pixel ({first % 400}, {first // 400}): {drawn[first]:06x} "
                              f"for the command's {expected[first]:06x}")
                self.assertEqual(len(drawn), len(expected))

                columns = read_columns(files["counts.csv"])
                group_count = len(columns[0]["after"]) - 1
                chart = self.page_chart(columns, group_count, sum(columns[0]["before"]), palette)
                command_chart = read_png(files["chart.png"])
                left, top, right, bottom = PLOT
                for y in range(top, bottom):
                    for x in range(left, right):
                        r, g, b = command_chart[y][x]
                        self.assertEqual(chart["pixels"][y * chart["width"] + x], (r << 16) | (g << 8) | b,
                                         f"chart pixel ({x}, {y})")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--drawing", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--cli", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
