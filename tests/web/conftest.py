"""Fixtures for the browser tests: the built site served on a free localhost
port, headless Chromium driven by Selenium, and the native programs the site
is compared with.

Environment:
  TERRAVEL_SITE    the built site folder (holds index.html), e.g. build/web/site;
                   ./dev.sh test and .ci/run set it
  TERRAVEL_BATCH   the native terravel-batch
  TERRAVEL_AXE     axe-core's axe.min.js (node_modules/axe-core/axe.min.js)
  TERRAVEL_WINDOW_TEXTS  the native window_texts (tests/web/window_texts.cpp)
"""
import functools
import http.server
import os
import pathlib
import threading

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait


def _need(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set (see tests/web/conftest.py)")
    return pathlib.Path(value)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """`python3 -m http.server`'s handler (its media types too), without its log."""

    def log_message(self, *args):
        pass


class SiteServer:
    """python's http.server over the site folder, in a thread; stop() ends it
    so that a test can see the page without its server."""

    def __init__(self, root):
        handler = functools.partial(QuietHandler, directory=str(root))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.running = True

    def stop(self):
        if self.running:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.thread.join()
            self.running = False


@pytest.fixture(scope="session")
def site_dir():
    site = _need("TERRAVEL_SITE")
    if not (site / "index.html").is_file():
        pytest.fail(f"no index.html in {site}: build the web preset first")
    return site


@pytest.fixture(scope="module")
def server(site_dir):
    running = SiteServer(site_dir)
    yield running
    running.stop()


def _program(name):
    program = _need(name)
    if not os.access(program, os.X_OK):
        pytest.fail(f"{program} is not an executable")
    return program


@pytest.fixture(scope="session")
def batch():
    return _program("TERRAVEL_BATCH")


@pytest.fixture(scope="session")
def window_texts():
    return _program("TERRAVEL_WINDOW_TEXTS")


@pytest.fixture(scope="session")
def axe_source():
    return _need("TERRAVEL_AXE").read_text(encoding="utf-8")


def new_browser(download_dir, page_load_strategy="normal"):
    options = webdriver.ChromeOptions()
    options.page_load_strategy = page_load_strategy
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1280,1000",
                     "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "download.default_directory": str(download_dir),
        "download.prompt_for_download": False,
    })
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(60)
    return driver


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    downloads = tmp_path_factory.mktemp("downloads")
    driver = new_browser(downloads)
    driver.download_dir = downloads
    yield driver
    driver.quit()


def wait_ready(driver, timeout=20):
    """Until the page has loaded its engine and applied its link."""
    WebDriverWait(driver, timeout).until(
        lambda d: d.execute_script("return document.documentElement.dataset.ready === 'true'"))


def console_messages(driver):
    return driver.get_log("browser")


def run_axe(driver, axe_source):
    """axe-core's violations on the page as it is now, as readable lines."""
    if not driver.execute_script("return typeof window.axe === 'object'"):
        driver.execute_script(axe_source)
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document).then((r) => done(r.violations.map((v) =>
            v.id + ': ' + v.help + ' at ' + v.nodes.map((n) => n.target.join(' ')).join(', '))),
          (e) => done(['axe failed: ' + e]));""")
    return result


@pytest.fixture(autouse=True)
def quiet_console(request):
    """Every test that drives a browser ends with nothing written to its console."""
    driver = request.getfixturevalue("browser") if "browser" in request.fixturenames else None
    if driver is not None:
        driver.get_log("browser")
    yield
    if driver is not None:
        messages = driver.get_log("browser")
        assert messages == [], f"console: {messages}"
