#!/usr/bin/python3
"""The page's 420-run sweep on 2 workers against groupsim-cli sweep --jobs 2.

    experiment_bench.py --page DIR --cli GROUPSIM_CLI [--repeat N]

The sweep of the Sweeps benchmark (--condition all --impact all
--distance-par all --replications 2 --seed 1), in headless Chromium from its
address, timed by the page from its first run handed out to its last row
joined (the workers' start-up not counted), and by the clock around the
command. Prints the medians and their ratio.
"""

import argparse
import socket
import statistics
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

SWEEP = ["--condition", "all", "--impact", "all", "--distance-par", "all", "--replications", "2", "--seed", "1"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", args.page], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        time.sleep(1)
        query = ("sweep&condition=all&impact=all&distance-par=all&replications=2&seed=1"
                 "&rounds=0&round-metrics=0&workers=2&run")
        page = []
        for _ in range(args.repeat):
            browser.get(f"http://127.0.0.1:{port}/index.html?{query}")
            WebDriverWait(browser, 600, poll_frequency=0.05).until(
                lambda b: b.execute_script("return document.body.dataset.sweepState") == "done")
            page.append(float(browser.execute_script("return document.body.dataset.sweepMs")) / 1000)
        command = []
        for _ in range(args.repeat):
            start = time.perf_counter()
            subprocess.run([args.cli, "sweep", *SWEEP, "--jobs", "2", "--quiet", "--out", "/dev/null"], check=True)
            command.append(time.perf_counter() - start)
    finally:
        browser.quit()
        server.terminate()
        server.wait()
    print(f"page, 2 workers: {statistics.median(page):.2f} s ({', '.join(f'{t:.2f}' for t in page)})")
    print(f"groupsim-cli --jobs 2: {statistics.median(command):.2f} s ({', '.join(f'{t:.2f}' for t in command)})")
    print(f"ratio: {statistics.median(page) / statistics.median(command):.2f}")


if __name__ == "__main__":
    main()
