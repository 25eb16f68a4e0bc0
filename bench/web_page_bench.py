#!/usr/bin/python3
"""The page's speed in headless Chromium beside groupsim-cli on the software path.

    web_page_bench.py --page DIR --cli SOFT_GROUPSIM_CLI [--runs N]

For each workload: the worker's time for the run (the time spent in the
model's WebAssembly, at the display speed "at the end"), for the first run
after loading, while the browser still compiles the hot code anew, and the
median of the runs after the first five, against the median wall time of
the command for the same run as a user runs it, its log on standard output
(the page records the counts and the chart's columns as it goes, and makes
the measures again only when their file is asked for). Then how long after navigation the page is ready to run
(its module compiled, loaded with the browser's cache off), how long until
its first run is done, and the built folder's size.
"""

import argparse
import os
import socket
import statistics
import subprocess
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WORKLOADS = [
    ("default run, seed 1", {"seed": "1"}),
    ("100 x 100, vacancy 0.1, move change, seed 4",
     {"world": "100x100", "vacancy": "0.1", "play-mode": "move change", "seed": "4"}),
]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_done(driver):
    WebDriverWait(driver, 600, poll_frequency=0.02).until(
        lambda d: d.execute_script("return document.body.dataset.runState") == "done")
    return float(driver.execute_script("return document.body.dataset.runMs"))


def page_times(driver, base, options, runs):
    """The worker's time of the first run after loading, and of `runs` runs after it."""
    query = "&".join(f"{k}={urllib.parse.quote(v)}" for k, v in options.items())
    driver.get(f"{base}?{query}&display=end&run")
    first = wait_done(driver)
    later = []
    for _ in range(runs):
        driver.execute_script("document.body.dataset.runState = ''; document.getElementById('start').click()")
        later.append(wait_done(driver))
    return first, later


def cli_times(cli, options, runs):
    """The command's wall times for the run, its log on standard output."""
    args = [cli] + [item for name, value in options.items() for item in (f"--{name}", value)]
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - started) * 1000)
    return times


def load_times(driver, base, loads):
    """Milliseconds from navigation to the page's module ready, and to its first run done."""
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    ready, done = [], []
    for _ in range(loads):
        driver.get(f"{base}?seed=1&display=end&run")
        wait_done(driver)
        marks = driver.execute_script(
            "return ['groupsim-ready', 'groupsim-finished'].map(n => performance.getEntriesByName(n)[0].startTime)")
        ready.append(marks[0])
        done.append(marks[1])
    return ready, done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()

    port = free_port()
    server = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", args.page], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    base = f"http://127.0.0.1:{port}/index.html"
    driver = browser()
    try:
        print(f"{'workload':<46} {'page first':>11} {'page later':>12} {'cli median':>11} {'ratio':>6}")
        for name, options in WORKLOADS:
            first, later = page_times(driver, base, options, args.runs)
            native = cli_times(args.cli, options, args.runs)
            page_median = statistics.median(later[5:])
            cli_median = statistics.median(native)
            print(f"{name:<46} {first:>9.1f}ms {page_median:>10.1f}ms {cli_median:>9.1f}ms "
                  f"{page_median / cli_median:>6.2f}")
        ready, done = load_times(driver, base, 5)
        print(f"ready to run after loading: median {statistics.median(ready):.0f} ms, most {max(ready):.0f} ms")
        print(f"first run done after loading: median {statistics.median(done):.0f} ms, most {max(done):.0f} ms")
    finally:
        driver.quit()
        server.terminate()
        server.wait()
    sizes = {name: os.path.getsize(os.path.join(args.page, name)) for name in sorted(os.listdir(args.page))}
    print("folder: " + ", ".join(f"{name} {size / 1024:.1f} KiB" for name, size in sizes.items()))
    print(f"folder total {sum(sizes.values()) / 1024:.1f} KiB")


if __name__ == "__main__":
    main()
