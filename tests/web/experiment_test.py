#!/usr/bin/python3
"""The page's experiments in headless Chromium against groupsim-cli.

    experiment_test.py --page DIR --cli GROUPSIM_CLI

Opens addresses that carry sweeps and checks that the runs, rounds and round
metrics files the page offers are those of the command it shows, byte for
byte; that its analysis is groupsim-cli analyze's; that a stopped
experiment's files resume with the command to the whole; that "Repeat" is a
sweep of replications; that the link repeats the experiment; and that the
console holds no error.
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse


from page_browser import SCENARIO, PageInBrowser

ARGS = None
TIMEOUT = 180

PLAN = "threshold,vacancy\n0.1,0.05\n0.4,0.1\n1.5,0\n"

# Each experiment as an address's parameters (None for a name alone).
EXPERIMENTS = [
    ("list sweep with every file",
     [("condition", "5:equal dist,5:skewed"), ("threshold", "0.1,0.5"), ("max-rounds", "6"),
      ("replications", "2"), ("seed", "1"), ("rounds", None), ("round-metrics", None)]),
    ("range sweep with common seeds",
     [("threshold", "0.05:0.5:0.15"), ("play-mode", "move"), ("vacancy", "0.1"), ("max-rounds", "5"),
      ("replications", "3"), ("seeds", "common"), ("seed", "7"), ("round-metrics", "0")]),
    ("saltelli design with a scenario",
     [("scenario", SCENARIO), ("threshold", "0.1..1.5"), ("max-rounds", "2..8"), ("design", "saltelli:4"),
      ("seed", "3"), ("rounds", None), ("round-metrics", None)]),
    ("morris design with common seeds",
     [("threshold", "0.1..1.5"), ("vacancy", "0..0.2"), ("play-mode", "move change"), ("max-rounds", "6"),
      ("design", "morris:3"), ("design-seed", "12"), ("replications", "2"), ("seeds", "common"), ("seed", "5")]),
    ("pasted plan", [("plan", PLAN), ("max-rounds", "4"), ("replications", "2"), ("seed", "11")]),
]

FILES = [("download-sweep-runs", "runs.csv"), ("download-sweep-rounds", "rounds.csv"),
         ("download-sweep-round-metrics", "round-metrics.csv")]


def query(parameters):
    return "&".join(urllib.parse.quote(name) if value is None
                    else f"{urllib.parse.quote(name)}={urllib.parse.quote(value)}" for name, value in parameters)


def run_cli(args, folder):
    return subprocess.run([ARGS.cli] + args, cwd=folder, capture_output=True,
                          env=dict(os.environ, LC_ALL="C"), check=False)


def shown_command(command):
    words = shlex.split(command)
    assert words[0] == "groupsim-cli", command
    return words[1:]


class ExperimentTest(PageInBrowser):
    script_timeout = 60
    wait_timeout = TIMEOUT

    def sweep_state(self):
        return self.script("return document.body.dataset.sweepState || ''")

    def text_of(self, element_id):
        return self.script("return document.getElementById(arguments[0]).textContent", element_id)

    def download(self, link_id):
        """The offered file's bytes and the name it is offered under."""
        data, name = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1]; const a = document.getElementById(arguments[0]);"
            "fetch(a.href).then((r) => r.arrayBuffer())"
            ".then((b) => done([Array.from(new Uint8Array(b)), a.download]));", link_id)
        return bytes(data), name

    def open_and_finish(self, url):
        self.browser.get(url)
        self.wait_for(lambda: self.sweep_state() in ("done", "stopped", ""), TIMEOUT)
        self.wait_for(lambda: self.sweep_state() == "done", TIMEOUT)

    def write_inputs(self, parameters, folder):
        for name, value in parameters:
            if name == "scenario":
                with open(os.path.join(folder, "scenario.toml"), "w", encoding="utf-8") as file:
                    file.write(value)
            if name == "plan":
                with open(os.path.join(folder, "plan.csv"), "w", encoding="utf-8") as file:
                    file.write(value)

    def assert_files_are_the_commands(self, parameters, folder):
        command = self.text_of("sweep-command")
        self.write_inputs(parameters, folder)
        result = run_cli(shown_command(command), folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        for link_id, name in FILES:
            if not os.path.exists(os.path.join(folder, name)):
                self.assertTrue(self.script("return document.getElementById(arguments[0]).hidden", link_id))
                continue
            offered, offered_name = self.download(link_id)
            self.assertEqual(offered_name, name)
            with open(os.path.join(folder, name), "rb") as file:
                self.assertEqual(offered, file.read(), f"{name} of {command}")
        return command

    def test_experiments_files_are_the_commands(self):
        for label, parameters in EXPERIMENTS:
            with self.subTest(label), tempfile.TemporaryDirectory() as folder:
                self.open_and_finish(f"{self.base}?sweep&{query(parameters)}&run")
                command = self.assert_files_are_the_commands(parameters, folder)
                self.assertIn("--seed", command)
                if any(name in ("design", "plan") for name, _ in parameters):
                    seed = dict(parameters)["seed"]
                    self.assertEqual(self.text_of("sweep-analysis-command"),
                                     f"groupsim-cli analyze runs.csv --seed {seed}")
                    analysis = run_cli(["analyze", "runs.csv", "--seed", seed], folder)
                    self.assertEqual(analysis.returncode, 0, analysis.stderr)
                    self.assertEqual(self.download("download-analysis")[0], analysis.stdout)
                    rows = self.script(
                        "return document.querySelectorAll('#sweep-analysis-table tbody tr').length")
                    self.assertEqual(rows, analysis.stdout.count(b"\n") - 1)
                    self.assertTrue(self.script("return !!document.querySelector('#sweep-analysis-chart rect')"))
                else:
                    self.assertTrue(self.script("return document.getElementById('download-analysis').hidden"))

    def test_a_stopped_experiment_resumes_with_the_command_to_the_whole(self):
        parameters = [("threshold", "0.1:2.0:0.1"), ("replications", "30"), ("max-rounds", "20"),
                      ("seed", "5"), ("workers", "2")]
        self.browser.get(f"{self.base}?sweep&{query(parameters)}&run")
        self.wait_for(lambda: self.script(
            "return Number((document.getElementById('sweep-progress-text').textContent.match(/^\\d+/) || [0])[0])")
            >= 20)
        self.script("document.getElementById('sweep-stop').click()")
        self.wait_for(lambda: self.sweep_state() == "stopped")
        with tempfile.TemporaryDirectory() as folder:
            kept = {}
            for link_id, name in FILES:
                data, offered_name = self.download(link_id)
                self.assertEqual(offered_name, name + ".partial")
                kept[name] = data
                with open(os.path.join(folder, offered_name), "wb") as file:
                    file.write(data)
            runs_kept = kept["runs.csv"].count(b"\n") - 2
            self.assertGreaterEqual(runs_kept, 20)
            self.assertLess(runs_kept, 600)
            self.assertIn("groupsim-cli sweep --resume runs.csv.partial", self.text_of("sweep-resume"))
            resumed = run_cli(["sweep", "--resume", "runs.csv.partial", "--quiet"], folder)
            self.assertEqual(resumed.returncode, 0, resumed.stderr)
            whole = os.path.join(folder, "whole")
            os.mkdir(whole)
            self.assertEqual(run_cli(shown_command(self.text_of("sweep-command")), whole).returncode, 0)
            for _, name in FILES:
                with open(os.path.join(folder, name), "rb") as got, open(os.path.join(whole, name), "rb") as want:
                    self.assertEqual(got.read(), want.read(), name)

    def test_repeat_is_a_sweep_of_replications_with_a_table_of_means(self):
        self.browser.get(f"{self.base}?threshold=0.3&condition=5%3Askewed&max-rounds=8&seed=9")
        self.wait_for(lambda: self.script("return document.body.dataset.runState") == "ready", 60)
        self.script("document.getElementById('sweep-repeat-count').value = '4';"
                    "document.getElementById('sweep-repeat').click()")
        self.wait_for(lambda: self.sweep_state() == "done")
        command = self.text_of("sweep-command")
        for part in ['--threshold "0.3"', '--condition "5:skewed"', "--replications 4", "--seed 9"]:
            self.assertIn(part, command)
        with tempfile.TemporaryDirectory() as folder:
            self.assert_files_are_the_commands([], folder)
            with open(os.path.join(folder, "runs.csv"), encoding="utf-8") as file:
                lines = file.read().splitlines()[1:]
        header = lines[0].split(",")
        table = self.download("download-repeat")[0].decode().splitlines()
        columns = table[0].split(",")
        self.assertEqual(columns, ["replication", "seed", "group_1", "group_2", "group_3", "like_share", "interface"])
        self.assertEqual(len(table), 1 + 4 + 1)
        for name in ("group_1", "group_3", "like_share"):
            values = [float(line.split(",")[header.index(name)]) for line in lines[1:]]
            self.assertEqual([float(row.split(",")[columns.index(name)]) for row in table[1:5]], values)
            self.assertAlmostEqual(float(table[-1].split(",")[columns.index(name)]), sum(values) / 4, places=4)

    def test_the_link_repeats_the_experiment_and_a_long_one_is_said_to_be(self):
        parameters = [("condition", "all"), ("threshold", "0.2,0.8"), ("max-rounds", "3"), ("seed", "2")]
        self.open_and_finish(f"{self.base}?sweep&{query(parameters)}&run")
        first = self.download("download-sweep-runs")[0]
        link = self.script("return document.getElementById('sweep-link').value")
        self.assertIn("threshold=0.2,0.8", link)
        self.assertEqual(self.text_of("sweep-link-note"), "")
        self.open_and_finish(link)
        self.assertEqual(self.download("download-sweep-runs")[0], first)

        long_plan = "threshold\n" + "".join(f"0.{k:05d}1\n" for k in range(1200))
        long_query = query([("plan", long_plan), ("max-rounds", "1"), ("seed", "1")])
        self.open_and_finish(f"{self.base}?sweep&{long_query}&run")
        self.assertIn("more than the 8000", self.text_of("sweep-link-note"))

    def test_refusals_are_the_commands_or_name_the_command(self):
        cases = [
            ([("threshold", "0.05:2.0:0.05"), ("replications", "3000"), ("seed", "1")],
             None, ["more than the page's 100000", "run it with: groupsim-cli sweep"]),
            ([("threshold", "0.1..2"), ("seed", "1")], ["sweep", "--threshold", "0.1..2", "--seed", "1"], []),
            ([("vacancy", "0.1,abc"), ("seed", "1")], ["sweep", "--vacancy", "0.1,abc", "--seed", "1"], []),
        ]
        for parameters, command, parts in cases:
            with self.subTest(parameters), tempfile.TemporaryDirectory() as folder:
                self.browser.get(f"{self.base}?sweep&{query(parameters)}&run")
                self.wait_for(lambda: self.text_of("sweep-message") != "")
                message = self.text_of("sweep-message")
                for part in parts:
                    self.assertIn(part, message)
                if command:
                    refused = run_cli(command, folder)
                    self.assertEqual(refused.returncode, 2)
                    self.assertEqual(f"groupsim-cli: {message}\n", refused.stderr.decode())
                self.assertEqual(self.sweep_state(), "")

    def test_a_paused_experiment_stands_still_and_goes_on_to_the_same_files(self):
        parameters = [("threshold", "0.1:2.0:0.1"), ("replications", "30"), ("max-rounds", "20"), ("seed", "6"),
                      ("workers", "2")]
        self.browser.get(f"{self.base}?sweep&{query(parameters)}&run")
        self.wait_for(lambda: self.joined() >= 10)
        self.script("document.getElementById('sweep-pause').click()")
        self.assertEqual(self.sweep_state(), "paused")
        time.sleep(0.5)  # the runs under way come in
        held = self.joined()
        self.assertEqual(self.script("return document.getElementById('sweep-pause').textContent"), "Go on")
        time.sleep(0.5)
        self.assertEqual(self.joined(), held)
        self.assertLess(held, 600)
        self.script("document.getElementById('sweep-pause').click()")
        self.wait_for(lambda: self.sweep_state() == "done")
        with tempfile.TemporaryDirectory() as folder:
            self.assert_files_are_the_commands(parameters, folder)

    def joined(self):
        return self.script(
            "return Number((document.getElementById('sweep-progress-text').textContent.match(/^\\d+/) || [0])[0])")

    def test_the_plot_draws_every_run_and_a_heat_map_for_two_inputs(self):
        parameters = [("threshold", "0.2,0.6,1.0"), ("vacancy", "0,0.1"), ("play-mode", "move change"),
                      ("max-rounds", "4"), ("replications", "3"), ("seed", "8"), ("output", "interface")]
        self.open_and_finish(f"{self.base}?sweep&{query(parameters)}&run")
        self.assertEqual(self.script("return document.getElementById('sweep-output').value"), "interface")
        svg = self.script("return Plot.svg()")
        self.assertEqual(svg.count("<circle"), 3 * 2 * 3)
        self.assertIn("<polygon", svg)
        self.assertTrue(self.script("return !!document.querySelector('#sweep-plot canvas')"))
        self.script("const s = document.getElementById('sweep-input-2'); s.value = 'vacancy';"
                    "s.dispatchEvent(new Event('change'))")
        self.assertEqual(self.script("return document.querySelectorAll('#sweep-plot svg rect[fill^=\"rgb\"]').length"),
                         3 * 2)
        link = self.script("return document.getElementById('sweep-link').value")
        self.assertIn("input-2=vacancy", link)
        self.open_and_finish(link)
        self.assertEqual(self.script("return document.querySelectorAll('#sweep-plot svg rect[fill^=\"rgb\"]').length"),
                         3 * 2)
        png = self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const saved = HTMLAnchorElement.prototype.click;
            HTMLAnchorElement.prototype.click = function () {
              HTMLAnchorElement.prototype.click = saved;
              fetch(this.href).then((r) => r.arrayBuffer())
                .then((b) => done([this.download, Array.from(new Uint8Array(b).slice(0, 8))]));
            };
            document.getElementById('sweep-plot-png').click();""")
        self.assertEqual(png[0], "plot.png")
        self.assertEqual(bytes(png[1]), b"\x89PNG\r\n\x1a\n")

    def test_zz_console_has_no_error(self):
        self.console += self.browser.get_log("browser")
        self.assertEqual([entry for entry in self.console if entry["level"] == "SEVERE"], [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.cli = os.path.abspath(ARGS.cli)
    PageInBrowser.page_folder = ARGS.page
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
