#!/usr/bin/python3
"""The page in headless Chromium against groupsim-cli.

    page_test.py --page DIR --cli GROUPSIM_CLI [--screenshot FILE]

Serves DIR (the built page) on the loopback address, opens addresses that
carry runs, and checks that the page's log and its counts, metrics and world
CSV are groupsim-cli's byte for byte and its map canvas the command's map
picture pixel for pixel;
that the controls show what the address runs; that a bad value in the
address shows the command's message and leaves the page working, and a name
that is no setting says what the address takes; that a run without a seed
gets one that its address then carries; that a paused run stands still
while the page answers; and that the browser's console holds no error.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.keys import Keys

from page_browser import SCENARIO, PageInBrowser, free_port, serve

ARGS = None
RUN_TIMEOUT = 120

# Each address against the command's options, with a scenario file where one is given.
RUNS = [
    ("panel default", {"seed": "1"}),
    ("move phase with Global search", {"play-mode": "move", "search-dist": "Global", "seed": "2"}),
    ("scenario file", {"scenario": SCENARIO, "play-mode": "move change", "seed": "3"}),
    ("100 x 100 world with empty cells",
     {"world": "100x100", "vacancy": "0.1", "play-mode": "move change", "seed": "4"}),
    ("threshold beyond the six", {"threshold": "0.25", "impact": "R U", "seed": "5"}),
    ("round limit", {"max-rounds": "3", "play-mode": "move change", "condition": "5:skewed", "seed": "6"}),
    ("world wider than the map", {"world": "450x120", "vacancy": "0.2", "max-rounds": "2", "seed": "7"}),
]


def address(base, options, run=True):
    query = "&".join(f"{urllib.parse.quote(k)}={urllib.parse.quote(v)}" for k, v in options.items())
    return f"{base}?{query}" + ("&run" if run else "")


def command_line(options, folder, joined=False):
    """groupsim-cli's arguments for the options, each value after `=` where `joined`, as the page gives
    them; a scenario is written to a file in `folder`."""
    args = []
    for name, value in options.items():
        if name == "scenario":
            with open(os.path.join(folder, "scenario.toml"), "w", encoding="utf-8") as file:
                file.write(value)
            value = "scenario.toml"
        args += [f"--{name}={value}"] if joined else [f"--{name}", value]
    return args


def run_cli(args, folder):
    return subprocess.run([ARGS.cli] + args, cwd=folder, capture_output=True,
                          env=dict(os.environ, LC_ALL="C"), check=False)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as rows of (r, g, b)."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    offset, chunks, header = 8, [], None
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        offset += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, header
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                              (abs(estimate - upper_left), 2, upper_left))[2]
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


class PageTest(PageInBrowser):
    wait_timeout = RUN_TIMEOUT

    def run_state(self):
        return self.script("return document.body.dataset.runState || ''")

    def log_text(self):
        return self.script("return document.getElementById('log').textContent")

    def download(self, link_id):
        return self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.getElementById(arguments[0]).href).then(r => r.text()).then(done);", link_id)

    def map_pixels(self):
        data = self.script(
            "const c = document.getElementById('map');"
            "return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);")
        return [[tuple(data[(y * 400 + x) * 4:(y * 400 + x) * 4 + 3]) for x in range(400)] for y in range(400)]

    def message(self):
        return self.script("return document.getElementById('message').textContent")

    def shown_settings(self):
        """Each selection's checked item (None where none is) and its note, and the fields' values."""
        return self.script("""
            const shown = {};
            for (const group of document.querySelectorAll('#selections fieldset')) {
              const checked = group.querySelector('input:checked');
              const note = group.querySelector('.note');
              shown[group.id.slice('group-'.length)] = [checked ? checked.value : null,
                                                        note && !note.hidden ? note.textContent : ''];
            }
            // The fields beyond the panel come with the model's table, once the page is ready.
            for (const id of ['threshold-value', 'world', 'vacancy', 'max-rounds', 'seed', 'scenario'])
              shown[id] = document.getElementById(id)?.value ?? null;
            return shown;""")

    def assert_shown(self, expected):
        """Waits for the controls to show `expected`: items with a part of their note, and field values."""
        def shows(shown, name, value):
            if name not in shown:
                return False
            if not isinstance(value, tuple):
                return shown[name] == value
            item, note_part = value
            return shown[name][0] == item and (note_part in shown[name][1] if note_part else shown[name][1] == "")

        def matches():
            shown = self.shown_settings()
            return all(shows(shown, name, value) for name, value in expected.items())
        try:
            self.wait_for(matches, timeout=10)
        except TimeoutException:
            self.fail(f"the controls show {self.shown_settings()}, not {expected}")

    def type_into(self, element_id, text):
        self.script("const field = document.getElementById(arguments[0]); field.value = arguments[1];"
                    "field.dispatchEvent(new Event('input'));", element_id, text)

    def click_item(self, name, item):
        self.script("document.querySelector(`input[name='${arguments[0]}'][value='${arguments[1]}']`).click()",
                    name, item)

    def start_and_finish(self):
        self.script("document.getElementById('start').click()")
        self.wait_for(lambda: self.run_state() == "done")
        return self.script("return document.getElementById('command').textContent")

    def refusal_or_run(self, timeout=30):
        """Waits for the page to refuse the address or to finish its run."""
        self.wait_for(lambda: self.message() or self.run_state() == "done", timeout=timeout)

    def open_and_finish(self, url):
        self.browser.get(url)
        self.wait_for(lambda: self.run_state() == "done")

    def test_runs_are_the_commands(self):
        for name, options in RUNS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                cli = run_cli(command_line(options, folder) + [
                    "--counts", "counts.csv", "--metrics", "metrics.csv", "--world-csv", "world.csv",
                    "--map-png", "map.png"], folder)
                self.assertEqual(cli.returncode, 0, cli.stderr)
                self.open_and_finish(address(self.base, options))
                self.assertEqual(self.log_text(), cli.stdout.decode())
                self.wait_for(lambda: self.script(
                    "return document.getElementById('download-counts').hasAttribute('href')"))
                for link, file_name in [("download-counts", "counts.csv"), ("download-metrics", "metrics.csv"),
                                        ("download-world", "world.csv")]:
                    with open(os.path.join(folder, file_name), encoding="utf-8") as file:
                        self.assertEqual(self.download(link), file.read(), file_name)
                expected_map = read_png(os.path.join(folder, "map.png"))
                self.assertEqual(len(expected_map), 400)
                actual_map = self.map_pixels()
                wrong = [(x, y) for y in range(400) for x in range(400) if actual_map[y][x] != expected_map[y][x]]
                self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ")
                command = self.script("return document.getElementById('command').textContent")
                self.assertTrue(command.startswith("groupsim-cli "), command)
                self.assertIn(f"--seed {options['seed']}", command)

    def test_a_runs_files_are_offered_under_their_names_once_it_is_done(self):
        self.open_and_finish(address(self.base, {"seed": "5", "max-rounds": "2"}))
        self.wait_for(lambda: self.script(
            "return document.getElementById('download-chart').hasAttribute('href')"))
        links = self.script(
            "return Array.from(document.querySelectorAll('#downloads a'),"
            " (a) => [a.id, a.getAttribute('download'), a.textContent, a.hasAttribute('href')])")
        self.assertEqual(links, [
            ["download-counts", "counts.csv", "Counts (CSV)", True],
            ["download-metrics", "metrics.csv", "Metrics (CSV)", True],
            ["download-world", "world.csv", "World (CSV)", True],
            ["download-map", "map.png", "Map (PNG)", True],
            ["download-chart", "chart.png", "Chart (PNG)", True],
            ["download-command", "command.txt", "groupsim-cli command", True],
            ["download-scenario", "scenario.toml", "Scenario file", False],
        ])
        for link in ["download-map", "download-chart"]:
            kind = self.browser.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "fetch(document.getElementById(arguments[0]).href).then((r) => r.blob()).then((b) => done(b.type));",
                link)
            self.assertEqual(kind, "image/png", link)

    def test_the_controls_show_what_the_address_runs(self):
        # A scenario in place of the condition and a threshold off the panel's list: no item checked, a note instead.
        self.open_and_finish(address(self.base, {"scenario": SCENARIO, "threshold": "0.25", "seed": "3"}))
        self.assert_shown({"condition": (None, "scenario"), "threshold": (None, "0.25"),
                           "threshold-value": "0.25", "play-mode": ("change", ""), "scenario": SCENARIO})
        self.assertTrue(self.script("return [...document.querySelectorAll('input[name=condition]')]"
                                    ".every(radio => radio.disabled)"))
        # Choosing an item, emptying the scenario and typing a threshold: the next run is what they show.
        self.click_item("threshold", "0.7")
        self.type_into("scenario", "")
        self.assert_shown({"condition": ("3:dist=1.5", ""), "threshold": ("0.7", ""), "threshold-value": ""})
        self.type_into("threshold-value", "0.45")
        self.assert_shown({"condition": ("3:dist=1.5", ""), "threshold": (None, "0.45")})
        command = self.start_and_finish()
        self.assertIn('--condition "3:dist=1.5"', command)
        self.assertIn('--threshold "0.45"', command)
        self.type_into("threshold-value", "")
        self.assert_shown({"threshold": ("0.7", ""), "threshold-value": ""})

        # Panel items from an address without a seed are shown, and Start runs them with a seed drawn.
        self.browser.get(address(self.base, {"threshold": "0.3", "play-mode": "move", "impact": "R U",
                                             "world": "60x60"}, run=False))
        self.assert_shown({"condition": ("3:dist=1.5", ""), "threshold": ("0.3", ""), "play-mode": ("move", ""),
                           "impact": ("R U", ""), "threshold-value": "", "world": "60x60", "seed": ""})
        self.assertEqual(self.message(), "")
        command = self.start_and_finish()
        seed = re.search(r"--seed (\d+)", command).group(1)
        cli = run_cli(["--threshold", "0.3", "--play-mode", "move", "--impact", "R U", "--world", "60x60",
                       "--seed", seed], ".")
        self.assertEqual(self.log_text(), cli.stdout.decode())
        self.assertEqual(self.message(), "")

        # An item the model refuses is shown as given, with no item checked, until one is chosen.
        self.browser.get(address(self.base, {"condition": "6:none", "seed": "2"}, run=False))
        self.assert_shown({"condition": (None, '"6:none"'), "seed": "2"})
        self.assertIn('"6:none" is not one of', self.message())
        self.click_item("condition", "4:polarized")
        self.assert_shown({"condition": ("4:polarized", "")})
        self.assertIn('--condition "4:polarized"', self.start_and_finish())

    def test_a_run_without_a_seed_gets_one_that_its_address_carries(self):
        for options in [{"play-mode": "move"}, {"play-mode": "move", "seed": ""}]:
            with self.subTest(options):
                self.browser.get(address(self.base, options))
                self.refusal_or_run()
                self.assertEqual(self.message(), "")
                seed = self.script("return document.getElementById('seed').value")
                self.assertRegex(seed, r"^\d+$")
                self.assertIn(f"Seed {seed}", self.script("return document.getElementById('status').textContent"))
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.browser.current_url).query,
                                              keep_blank_values=True)
                self.assertEqual(query, {"play-mode": ["move"], "seed": [seed], "run": [""]})
                log = self.log_text()
                self.assertEqual(log, run_cli(["--play-mode", "move", "--seed", seed], ".").stdout.decode())
                self.open_and_finish(self.browser.current_url)
                self.assertEqual(self.log_text(), log)

    def test_a_nul_in_a_value_is_refused_and_not_cut_off(self):
        for options, message in [
            ({"threshold": "0.5\0junk", "seed": "1"}, '--threshold: "0.5\\x00junk" is neither'),
            ({"seed": "1\x002"}, '--seed: "1\\x002" is not'),
            ({"play-mode": "move\0", "seed": "1"}, '--play-mode: "move\\x00" is not one of'),
            ({"world": "60x60\0", "seed": "1"}, '--world: "60x60\\x00" is not'),
        ]:
            with self.subTest(options):
                self.browser.get(address(self.base, options))
                self.refusal_or_run()
                self.assertEqual(self.run_state(), "")
                self.assertIn(message, self.message())

    def test_a_name_that_is_no_setting_says_what_the_address_takes(self):
        for options, named in [({"colour": "red"}, '"colour"'), ({"see\0d": "1"}, '"see\\u0000d"'),
                               ({"threshold=0.3": "x"}, '"threshold=0.3"'), ({"display": "fast"}, '"fast"')]:
            with self.subTest(options):
                self.browser.get(address(self.base, dict(options, seed="1")))
                self.refusal_or_run()
                message = self.message()
                self.assertIn(named, message)
                self.assertNotIn("--help", message)
                for setting in (["agent", "round", "end"] if "display" in options
                                else ["condition", "threshold", "max-rounds", "seed", "run", "display"]):
                    self.assertIn(setting, message)
                self.assertEqual(self.run_state(), "")

    def test_bad_values_show_the_commands_message_and_the_page_keeps_working(self):
        for options in [{"threshold": "abc"}, {"world": "20x20"}, {"threshold": "--seed"},
                        {"scenario": "shares = [50, 50]\ndistance = [[0, }]]\n"}]:
            with self.subTest(options), tempfile.TemporaryDirectory() as folder:
                cli = run_cli(command_line(options, folder, joined=True) + ["--seed", "1"], folder)
                self.assertEqual(cli.returncode, 2)
                self.browser.get(address(self.base, options))
                self.wait_for(lambda: self.script("return document.getElementById('message').textContent"))
                message = self.script("return document.getElementById('message').textContent")
                self.assertEqual(f"groupsim-cli: {message}\n", cli.stderr.decode())
                self.assertEqual(self.run_state(), "")
        self.browser.get(address(self.base, {"threshold": "abc"}, run=True))
        self.wait_for(lambda: self.script("return document.getElementById('message').textContent"))
        self.assert_shown({"threshold": (None, "abc"), "threshold-value": "abc"})
        self.type_into("seed", "1")
        self.type_into("threshold-value", "")
        self.script("document.getElementById('start').click()")
        self.wait_for(lambda: self.run_state() == "done")
        self.assertEqual(self.log_text(), run_cli(["--seed", "1"], ".").stdout.decode())

    def test_a_paused_run_stands_still_while_the_page_answers(self):
        self.browser.get(address(self.base, {"world": "300x300", "seed": "9"}, run=False))
        self.wait_for(lambda: not self.script("return document.getElementById('start').disabled"))
        self.script("const display = document.getElementById('display');"
                    "display.value = 'agent'; display.dispatchEvent(new Event('change'));"
                    "document.getElementById('start').click()")

        def position():
            return int(self.script("return document.getElementById('position').value"))

        self.wait_for(lambda: self.run_state() == "running" and position() > 0, timeout=30)
        self.script("document.getElementById('pause').click()")
        self.wait_for(lambda: self.run_state() == "paused", timeout=10)
        paused_at = position()
        for _ in range(5):
            started = time.time()
            self.script("document.getElementById('round').focus()")
            self.assertLess(time.time() - started, 1.0)
            time.sleep(0.1)
        self.assertEqual(position(), paused_at)
        self.script("document.getElementById('step').click()")
        self.wait_for(lambda: position() == paused_at + 1, timeout=10)
        self.script("document.getElementById('stop').click()")
        self.wait_for(lambda: self.run_state() == "stopped", timeout=10)
        round_shown = int(self.script("return document.getElementById('round').value"))
        last_line = self.log_text().splitlines()[-1]
        self.assertEqual(last_line, f"Stopped at round {round_shown}, iteration {paused_at + 1}")
        # What a stopped run offers is the beginning of the whole run's files.
        self.wait_for(lambda: self.script(
            "return document.getElementById('download-metrics').hasAttribute('href')"))
        with tempfile.TemporaryDirectory() as folder:
            cli = run_cli(["--world", "300x300", "--seed", "9", "--counts", "counts.csv",
                           "--metrics", "metrics.csv"], folder)
            self.assertEqual(cli.returncode, 0, cli.stderr)
            for link, file_name in [("download-counts", "counts.csv"), ("download-metrics", "metrics.csv")]:
                shown = self.download(link).splitlines()[1:]
                with open(os.path.join(folder, file_name), encoding="utf-8") as file:
                    whole = file.read().splitlines()[1:]
                self.assertGreater(len(shown), 1, file_name)
                self.assertEqual(shown, whole[:len(shown)], file_name)

    def test_copy_link_repeats_the_run(self):
        options = {"play-mode": "move change", "world": "60x60", "vacancy": "0.05", "seed": "11"}
        self.open_and_finish(address(self.base, options))
        first_log = self.log_text()
        self.script("document.getElementById('copy-link').click()")
        self.wait_for(lambda: self.script("return document.getElementById('link').value"), timeout=10)
        link = self.script("return document.getElementById('link').value")
        self.open_and_finish(link)
        self.assertEqual(self.log_text(), first_log)
        if ARGS.screenshot:
            self.browser.save_screenshot(ARGS.screenshot)

    def test_every_control_is_labelled_and_a_narrow_window_needs_no_sideways_scrolling(self):
        self.browser.get(self.base)
        self.wait_for(lambda: not self.script("return document.getElementById('start').disabled"), timeout=30)
        unlabelled = self.script(
            "return [...document.querySelectorAll('input, select, textarea, button, output')]"
            ".filter(c => c.labels.length === 0 && !c.getAttribute('aria-label') && !c.textContent.trim())"
            ".map(c => c.id || c.outerHTML)")
        self.assertEqual(unlabelled, [])
        self.assertEqual(self.script("return document.querySelectorAll('#selections fieldset legend').length"), 6)
        self.browser.set_window_size(360, 800)
        try:
            overflow = self.script("return document.documentElement.scrollWidth - window.innerWidth")
            self.assertLessEqual(overflow, 0)
        finally:
            self.browser.set_window_size(1200, 1000)

    def set_control(self, element_id, value, event="change"):
        self.script("const control = document.getElementById(arguments[0]); control.value = arguments[1];"
                    "control.dispatchEvent(new Event(arguments[2]));", element_id, value, event)

    def click(self, element_id):
        self.script("document.getElementById(arguments[0]).click()", element_id)

    def shown_number(self, element_id):
        return int(self.script("return document.getElementById(arguments[0]).value", element_id))

    def history_rounds(self):
        return int(self.script("return document.getElementById('history').dataset.rounds"))

    def cli_files(self, options, folder):
        """groupsim-cli's log, and its counts and metrics rows (header first) for `options`."""
        cli = run_cli(command_line(options, folder) + ["--counts", "counts.csv", "--metrics", "metrics.csv"],
                      folder)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        tables = []
        for name in ["counts.csv", "metrics.csv"]:
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                tables.append([line.split(",") for line in file.read().splitlines()[1:]])
        return cli.stdout.decode(), tables[0], tables[1]

    def monitors(self):
        """The overall like share, the round's changes and each group's entry, by group."""
        return self.script("""
            return {likeShare: document.getElementById('like-share').value,
                    changes: document.getElementById('changes').value,
                    groups: Object.fromEntries([...document.querySelectorAll('#monitors [data-group]')]
                                               .map((entry) => [entry.dataset.group, entry.textContent]))};""")

    def key_colours(self):
        return self.script("""
            return Object.fromEntries([...document.querySelectorAll('#key [data-group]')].map((entry) => {
              const [r, g, b] = getComputedStyle(entry.querySelector('.swatch')).backgroundColor
                .match(/\\d+/g).map(Number);
              return [entry.dataset.group, [r, g, b]];
            }));""")

    def test_the_page_sets_up_a_world_at_once_and_goes_a_round_at_a_time(self):
        options = {"seed": "1"}
        with tempfile.TemporaryDirectory() as folder:
            log, counts, _ = self.cli_files(options, folder)
        self.browser.get(address(self.base, options, run=False))
        self.wait_for(lambda: self.run_state() == "ready", timeout=30)
        self.assertEqual(self.history_rounds(), 1)
        self.assertEqual(self.shown_number("round"), 0)
        for group, count in enumerate(counts[1][3:], start=1):
            self.assertTrue(self.monitors()["groups"][str(group)].startswith(f"{count} agents"), group)
        self.assertGreater(len({pixel for row in self.map_pixels() for pixel in row}), 2)
        # Go once twice: two rounds, each ending paused; then the rest, the same run as the command's.
        for rounds in [1, 2]:
            self.click("go-once")
            self.wait_for(lambda: self.run_state() == "paused" and self.history_rounds() == rounds + 1, timeout=30)
            self.assertEqual(self.shown_number("round"), rounds)
        self.click("pause")
        self.wait_for(lambda: self.run_state() == "done")
        self.assertEqual(self.log_text(), log)
        # Setup: a new world, its round 0, no files of the run before.
        self.click("setup")
        self.wait_for(lambda: self.run_state() == "ready", timeout=30)
        self.assertEqual((self.history_rounds(), self.shown_number("round")), (1, 0))
        self.assertFalse(self.script("return document.getElementById('download-counts').hasAttribute('href')"))
        # Go once before a run starts one of the settings: a round, then paused.
        self.click("go-once")
        self.wait_for(lambda: self.run_state() == "paused", timeout=30)
        self.assertEqual((self.history_rounds(), self.shown_number("round")), (2, 1))
        self.click("stop")

    def test_at_the_slowest_speed_a_run_can_be_followed(self):
        self.browser.get(self.base)
        self.wait_for(lambda: self.run_state() == "ready", timeout=30)
        speed = self.script("const s = document.getElementById('speed');"
                            "return [s.type, Number(s.min), Number(s.max), Number(s.value)]")
        self.assertEqual(speed[0], "range")
        self.assertLess(speed[1], speed[2])
        self.assertEqual(speed[3], speed[2], "the page starts as fast as it goes")
        self.browser.find_element("id", "speed").send_keys(Keys.ARROW_LEFT)
        self.assertEqual(self.script("return [Number(document.getElementById('speed').value),"
                                     " document.getElementById('speed-text').value]"),
                         [speed[2] - 1, "10000 agents a second"])
        options = {"seed": "1"}
        with tempfile.TemporaryDirectory() as folder:
            log, counts, _ = self.cli_files(options, folder)
        visits = 2500 * sum(1 for row in counts[1:] if row[1] != "0")

        # Round by round: at least 2 s between two rounds shown.
        self.browser.get(address(self.base, options, run=False))
        self.wait_for(lambda: self.run_state() == "ready", timeout=30)
        self.set_control("display", "round")
        self.set_control("speed", str(speed[1]), "input")
        self.script("""
            window.roundTimes = [];
            new MutationObserver(() => roundTimes.push(performance.now()))
              .observe(document.getElementById('round'), {childList: true, characterData: true, subtree: true});
            document.getElementById('start').click();""")
        self.wait_for(lambda: self.script("return roundTimes.length") >= 4, timeout=60)
        times = self.script("return roundTimes")
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        self.assertGreaterEqual(min(gaps), 2000, gaps)
        self.click("stop")
        self.wait_for(lambda: self.run_state() == "stopped", timeout=10)

        # Agent by agent: a default run would last at least 30 s.
        self.set_control("display", "agent")
        self.click("start")
        self.wait_for(lambda: self.run_state() == "running", timeout=30)
        started, first = time.time(), self.shown_number("position")
        time.sleep(3)
        rate = (self.shown_number("position") - first) / (time.time() - started)
        self.assertGreater(rate, 0)
        self.assertGreaterEqual(visits / rate, 30, f"{rate:.1f} agents a second")

        # As fast as it goes again: the run ends, the same run as the command's.
        self.click("stop")
        self.wait_for(lambda: self.run_state() == "stopped", timeout=10)
        self.set_control("speed", str(speed[2]), "input")
        self.open_and_finish(address(self.base, options))
        self.assertEqual(self.log_text(), log)

    def test_monitors_and_history_hold_the_commands_counts_and_metrics(self):
        for name, options in [
            ("panel default", {"seed": "1"}),
            ("more rounds than the chart's page", {"condition": "5:skewed", "threshold": "0.1", "seed": "5"}),
            ("two phases with empty cells",
             {"world": "100x100", "vacancy": "0.1", "play-mode": "move change", "seed": "4"}),
        ]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                _, counts, metrics = self.cli_files(options, folder)
                self.open_and_finish(address(self.base, options))
                last_counts, last_metrics = counts[-1], metrics[-1]
                groups = len(counts[0]) - 3
                shown = self.monitors()
                self.assertEqual(shown["likeShare"], last_metrics[2])
                self.assertEqual(shown["changes"], last_counts[2])
                self.assertEqual(sorted(shown["groups"]), [str(g) for g in range(1, groups + 1)])
                for g in range(1, groups + 1):
                    entry = shown["groups"][str(g)]
                    self.assertTrue(entry.startswith(f"{last_counts[2 + g]} agents"), entry)
                    self.assertTrue(entry.endswith(f"like share {last_metrics[1 + 3 * g] or '–'}"), entry)
                self.assertEqual(self.history_rounds(), len(counts) - 1)
                table = self.script(
                    "const t = document.getElementById('history-table');"
                    "return [t.tHead.rows[0], ...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent))")
                self.assertEqual(table[0], ["Phase", "Round", "Changes"] + [f"Group {g}" for g in range(1, groups + 1)])
                self.assertEqual(table[1:], counts[1:])
                legend = self.legend_colours()
                key = self.key_colours()
                self.assertEqual(legend, [[f"Group {g}", "rgb({}, {}, {})".format(*key[str(g)])]
                                          for g in range(1, groups + 1)])

    def test_the_key_shows_the_maps_colours(self):
        for options, groups in [({"world": "100x100", "vacancy": "0.1", "seed": "4"}, 4),
                                ({"condition": "5:skewed", "world": "100x100", "vacancy": "0.1", "seed": "2"}, 3)]:
            with self.subTest(options):
                self.browser.get(address(self.base, options, run=False))
                self.wait_for(lambda: self.run_state() == "ready", timeout=30)
                key = self.key_colours()
                self.assertEqual(sorted(key), [str(g) for g in range(groups + 1)])
                # Cells of four pixels have no ring: every pixel is a group's or an empty cell's colour.
                self.assertEqual({pixel for row in self.map_pixels() for pixel in row},
                                 {tuple(colour) for colour in key.values()})

    def legend_colours(self):
        return self.script(
            "return [...document.querySelectorAll('#history .u-legend .u-series')].slice(1)"
            ".map((s) => [s.querySelector('.u-label').textContent,"
            " getComputedStyle(s.querySelector('.u-marker')).backgroundColor])")

    def test_the_palette_chosen_colours_every_display_and_picture(self):
        options = {"world": "100x100", "vacancy": "0.1", "max-rounds": "3", "seed": "4"}
        with tempfile.TemporaryDirectory() as folder:
            cli = run_cli(command_line(options, folder) + ["--palette", "clear", "--map-png", "map.png"], folder)
            self.assertEqual(cli.returncode, 0, cli.stderr)
            expected = read_png(os.path.join(folder, "map.png"))
        self.open_and_finish(address(self.base, options))
        self.wait_for(lambda: self.script("return document.getElementById('download-map').hasAttribute('href')"))
        panel_map = self.download_bytes("download-map")
        panel_key = self.key_colours()
        self.set_control("palette", "clear")
        self.wait_for(lambda: self.map_pixels() == expected, timeout=10)
        key = self.key_colours()
        self.assertNotEqual(key, panel_key)
        self.assertEqual({pixel for row in expected for pixel in row}, {tuple(colour) for colour in key.values()})
        self.assertEqual(self.legend_colours(), [[f"Group {g}", "rgb({}, {}, {})".format(*key[str(g)])]
                                                 for g in range(1, 5)])
        # The map offered is the map on screen.
        self.wait_for(lambda: self.download_bytes("download-map") != panel_map, timeout=10)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "offered.png"), "wb") as file:
                file.write(self.download_bytes("download-map"))
            self.assertEqual(read_png(os.path.join(folder, "offered.png")), expected)

    def download_bytes(self, link_id):
        return bytes(self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.getElementById(arguments[0]).href).then((r) => r.arrayBuffer())"
            ".then((b) => done(Array.from(new Uint8Array(b))));", link_id))

    def test_a_change_of_the_settings_leaves_nothing_of_the_run_before(self):
        self.open_and_finish(address(self.base, {"max-rounds": "2", "seed": "5"}))
        self.wait_for(lambda: self.script("return document.getElementById('download-counts').hasAttribute('href')"))
        self.click_item("threshold", "0.7")
        self.wait_for(lambda: self.run_state() == "ready", timeout=30)
        self.assertIn('--threshold "0.7"', self.script("return document.getElementById('command').textContent"))
        self.assertEqual(self.history_rounds(), 1)
        self.assertEqual(self.script("return [...document.querySelectorAll('#downloads a[href]')].length"), 0)
        self.script("document.getElementById('beyond').open = true")
        # A value refused: said in plain words beside its field, which is marked; no world until it is mended.
        for field, value, words in [
            ("vacancy", "abc", "Empty cells: “abc” is not a number from 0 up to, but not including, 1."),
            ("world", "20x20", "World: “20x20” is not two whole numbers from 35 to 2000"),
            ("threshold-value", "5000", "Threshold: “5000” is not a number from 0 to 1000"),
            ("max-rounds", "0", "Round limit: “0” is not a whole number from 1 to 100000."),
            ("seed", "x", "The seed “x” is not a whole number"),
        ]:
            with self.subTest(field):
                self.type_into(field, value)
                self.wait_for(lambda: self.run_state() == "" and self.message(), timeout=30)
                error = self.script(
                    "const f = document.getElementById(arguments[0]);"
                    "const e = document.getElementById('error-' + arguments[0]);"
                    "const fb = f.getBoundingClientRect(), eb = e.getBoundingClientRect();"
                    "return [f.getAttribute('aria-invalid'), e.hidden, e.textContent, eb.top - fb.bottom,"
                    " f.getAttribute('aria-describedby').split(' ').includes(e.id)]", field)
                self.assertEqual(error[0], "true")
                self.assertFalse(error[1])
                self.assertTrue(error[2].startswith(words), error[2])
                self.assertNotIn("--", error[2])
                self.assertLess(error[3], 80, "the error stands right under its field")
                self.assertTrue(error[4])
                self.assertEqual(self.history_rounds(), 0)
                self.assertEqual(self.key_colours(), {})
                self.type_into(field, "")
                self.wait_for(lambda: self.run_state() == "ready", timeout=30)
                self.assertIsNone(self.script(
                    "return document.getElementById(arguments[0]).getAttribute('aria-invalid')", field))
        # A change while the world of the one before is still being set up: the world of both follows.
        self.type_into("world", "2000x2000")
        time.sleep(0.3)
        self.click_item("threshold", "1.0")
        self.wait_for(lambda: self.run_state() == "ready" and '--threshold "1.0"' in self.script(
            "return document.getElementById('command').textContent"), timeout=60)
        self.assertIn('--world "2000x2000"', self.script("return document.getElementById('command').textContent"))
        self.type_into("world", "")
        self.wait_for(lambda: self.run_state() == "ready" and "--world" not in self.script(
            "return document.getElementById('command').textContent"), timeout=30)
        # Setup of settings refused while a run goes on: the run goes on, the error beside its field.
        self.set_control("speed", "0", "input")
        self.click("start")
        self.wait_for(lambda: self.run_state() == "running", timeout=30)
        self.type_into("vacancy", "abc")
        self.click("setup")
        self.wait_for(lambda: self.message(), timeout=30)
        self.assertEqual(self.run_state(), "running")
        self.assertEqual(self.script("return document.getElementById('vacancy').getAttribute('aria-invalid')"), "true")
        self.click("stop")
        self.wait_for(lambda: self.run_state() == "stopped", timeout=10)
        # A panel item the model refuses marks its buttons.
        self.browser.get(address(self.base, {"condition": "6:none", "seed": "2"}, run=False))
        self.wait_for(lambda: self.message(), timeout=30)
        self.assertEqual(self.script("return [...document.querySelectorAll('input[name=condition]')]"
                                     ".every((r) => r.getAttribute('aria-invalid') === 'true')"), True)
        self.assertIn("“6:none” is none of the Condition buttons",
                      self.script("return document.getElementById('error-condition').textContent"))

    def test_every_control_is_described_and_the_model_explained(self):
        self.browser.get(self.base)
        self.wait_for(lambda: self.run_state() == "ready", timeout=30)
        undescribed = self.script("""
            const described = (c) => (c.getAttribute('aria-describedby') || '').split(' ')
              .some((id) => document.getElementById(id)?.textContent.trim()) || (c.title || '').trim();
            return [...document.querySelectorAll('input, select, textarea, button, fieldset')]
              .filter((c) => !c.closest('fieldset') || c.tagName === 'FIELDSET')
              .filter((c) => !described(c) && c.type !== 'hidden' && c.id !== 'link')
              .map((c) => c.id || c.name || c.outerHTML);""")
        self.assertEqual(undescribed, [])
        self.assertIn("How much pressure from the other groups",
                      self.script("return document.getElementById('describe-threshold').textContent"))
        about = self.script("return [...document.querySelectorAll('#about-settings dt')].map((t) => t.textContent)")
        legends = self.script("return [...document.querySelectorAll('#selections legend')].map((l) => l.textContent)")
        for caption in legends + ["Scenario", "World", "Empty cells", "Round limit", "Seed"]:
            self.assertIn(caption, about)
        tries = self.script("return [...document.querySelectorAll('#things-to-try a')].map((a) => a.href)")
        self.assertGreaterEqual(len(tries), 3)
        for link in tries:
            with self.subTest(link):
                self.browser.get(link)
                self.wait_for(lambda: self.run_state() == "ready", timeout=30)
                self.assertEqual(self.message(), "")

    def test_on_a_phone_start_is_by_the_map_and_every_target_is_large_enough(self):
        self.browser.set_window_size(390, 844)
        try:
            self.browser.get(self.base)
            self.wait_for(lambda: self.run_state() == "ready", timeout=30)
            self.script("document.getElementById('beyond').open = true")
            placed = self.script("""
                const map = document.getElementById('map').getBoundingClientRect();
                const start = document.getElementById('start').getBoundingClientRect();
                return [start.top - map.bottom, start.bottom, window.innerHeight];""")
            self.assertLess(placed[0], 80)
            self.assertLessEqual(placed[1], placed[2], "Start shows on the first screen with the map")
            small = self.script("""
                return [...document.querySelectorAll('input, button, select, summary, #downloads a, textarea')]
                  .filter((c) => c.offsetParent !== null && c.type !== 'hidden')
                  .map((c) => [c.id || c.name || c.tagName, c.getBoundingClientRect()])
                  .filter(([, box]) => box.width < 24 || box.height < 24)
                  .map(([name, box]) => `${name} ${box.width}x${box.height}`);""")
            self.assertEqual(small, [])
        finally:
            self.browser.set_window_size(1200, 1000)

    def test_opened_from_a_file_it_says_how_to_open_it(self):
        self.browser.get("file://" + os.path.join(os.path.abspath(ARGS.page), "index.html"))
        self.wait_for(lambda: self.message(), timeout=10)
        note = self.script("const n = document.getElementById('file-note'); return n.hidden ? '' : n.textContent")
        self.assertIn("python3 -m http.server", note)
        self.assertEqual(self.run_state(), "")

    def test_once_visited_the_page_works_offline_and_a_new_page_replaces_it(self):
        options = {"play-mode": "move change", "vacancy": "0.05", "seed": "8"}
        log = run_cli(command_line(options, "."), ".").stdout.decode()
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "page")
            subprocess.run(["cp", "-r", ARGS.page, page], check=True)
            port = free_port()
            base = f"http://127.0.0.1:{port}/index.html"

            def kept_caches():
                return self.browser.execute_async_script(
                    "const done = arguments[arguments.length - 1]; caches.keys().then(done);")

            server = serve(page, port)
            try:
                self.browser.get(base)
                self.wait_for(lambda: self.script("return !!navigator.serviceWorker.controller"), timeout=30)
                first = kept_caches()
                self.assertEqual(len(first), 1)
            finally:
                server.terminate()
                server.wait()
            self.open_and_finish(address(base, options))
            self.assertEqual(self.log_text(), log)

            # A new page, served again: once it has taken over, the old cache is gone and the new page shows.
            with open(os.path.join(page, "offline_worker.js"), encoding="utf-8") as file:
                script = file.read()
            with open(os.path.join(page, "offline_worker.js"), "w", encoding="utf-8") as file:
                file.write(re.sub(r"const Version = '[^']*'", "const Version = 'newer'", script))
            with open(os.path.join(page, "index.html"), encoding="utf-8") as file:
                html = file.read()
            with open(os.path.join(page, "index.html"), "w", encoding="utf-8") as file:
                file.write(html.replace("<h1>groupsim</h1>", "<h1>groupsim, newer</h1>"))
            server = serve(page, port)
            try:
                self.browser.get(base)
                self.wait_for(lambda: kept_caches() == ["groupsim-page-newer"], timeout=30)
                self.browser.get(base)
                self.wait_for(lambda: "newer" in self.script("return document.querySelector('h1').textContent"),
                              timeout=30)
            finally:
                server.terminate()
                server.wait()

    @classmethod
    def errors_in_console(cls):
        return [entry for entry in cls.console if entry["level"] == "SEVERE"]

    def test_zz_console_has_no_error(self):
        self.console += self.browser.get_log("browser")
        self.assertEqual(self.errors_in_console(), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    ARGS.cli = os.path.abspath(ARGS.cli)
    PageInBrowser.page_folder = ARGS.page
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
