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
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
RUN_TIMEOUT = 120

SCENARIO = """# Three groups, the outer two far apart.
name = "spread"
shares = [45, 10, 45]
distance = [[0, 2, 6], [2, 0, 2], [6, 2, 0]]
empty = 1.5
"""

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


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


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


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.server = subprocess.Popen(
            ["/usr/bin/python3", "-m", "http.server", str(cls.port), "--bind", "127.0.0.1",
             "--directory", ARGS.page],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.base = f"http://127.0.0.1:{cls.port}/index.html"
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1200,1000"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.set_script_timeout(30)
        cls.console = []
        deadline = time.time() + 10
        while True:
            try:
                with socket.create_connection(("127.0.0.1", cls.port), timeout=1):
                    break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.terminate()
        cls.server.wait()

    def tearDown(self):
        self.console += self.browser.get_log("browser")

    def script(self, source, *args):
        return self.browser.execute_script(source, *args)

    def wait_for(self, condition, timeout=RUN_TIMEOUT):
        return WebDriverWait(self.browser, timeout, poll_frequency=0.05).until(lambda _: condition())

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
        self.script("const speed = document.getElementById('speed');"
                    "speed.value = 'agent'; speed.dispatchEvent(new Event('change'));"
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
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
