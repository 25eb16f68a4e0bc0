"""The page served from a folder and driven in headless Chromium: what the page's tests share."""

import socket
import subprocess
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

# A scenario file's text that both the page and the command take.
SCENARIO = """# Three groups, the outer two far apart.
name = "spread"
shares = [45, 10, 45]
distance = [[0, 2, 6], [2, 0, 2], [6, 2, 0]]
empty = 1.5
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def serve(folder, port):
    """A static server of `folder` on `port`, once it answers."""
    server = subprocess.Popen(
        ["/usr/bin/python3", "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", folder],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return server
        except OSError:
            if time.time() > deadline:
                server.terminate()
                raise
            time.sleep(0.1)


class PageInBrowser(unittest.TestCase):
    """One server of the page's folder and one browser for a class of tests; the
    browser's console is kept for a last test to read."""

    page_folder = None  # set by the test program from its command line
    script_timeout = 30
    wait_timeout = 180

    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.server = serve(cls.page_folder, cls.port)
        cls.base = f"http://127.0.0.1:{cls.port}/index.html"
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1200,1000"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.set_script_timeout(cls.script_timeout)
        cls.console = []

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.terminate()
        cls.server.wait()

    def tearDown(self):
        self.console += self.browser.get_log("browser")

    def script(self, source, *args):
        return self.browser.execute_script(source, *args)

    def wait_for(self, condition, timeout=None):
        return WebDriverWait(self.browser, timeout or self.wait_timeout,
                             poll_frequency=0.05).until(lambda _: condition())
