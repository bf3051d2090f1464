"""The calculator page against the native window's texts, as a user drives it."""
import csv
import functools
import http.server
import io
import subprocess
import threading
import time
import urllib.parse

import pytest
from selenium.webdriver.common.by import By

from conftest import QuietHandler, new_browser, run_axe, wait_ready

INPUTS = ["Ta", "rh", "u", "pa", "albedo", "ch", "beta", "Rs", "Ld", "G"]
RESULTS = ["ea", "qa", "Rsu", "Ts", "Lu", "H", "lE", "es", "qs", "Rn", "bowen", "evap"]
DEFAULTS = {"Ta": "15", "rh": "60", "u": "2", "pa": "1033.2", "albedo": "0.1",
            "ch": "0.001", "beta": "0.2", "Rs": "300", "Ld": "300", "G": "50"}


def native_row(batch, inputs):
    """terravel-batch's row for these inputs, results with the window's decimals."""
    row = {**DEFAULTS, **inputs}
    table = ",".join(INPUTS) + "\n" + ",".join(row[name] for name in INPUTS) + "\n"
    done = subprocess.run([str(batch), "--format", "window", "-q", "-"], input=table.encode(),
                          capture_output=True, check=False)
    assert done.returncode in (0, 1), done.stderr
    return next(csv.DictReader(io.StringIO(done.stdout.decode())))


def texts(driver, ids):
    return driver.execute_script(
        "return Object.fromEntries(arguments[0].map((id) => [id, document.getElementById(id).value]))",
        ids)


def type_into(driver, name, text):
    field = driver.find_element(By.ID, name)
    field.clear()
    field.send_keys(text)


def press(driver, name):
    driver.find_element(By.XPATH, f"//button[normalize-space()='{name}']").click()


def open_page(driver, server, query=""):
    driver.get(server.url + "index.html" + query)
    wait_ready(driver)


LINKED = [
    ("the window's defaults", {}),
    ("a hot dry afternoon", {"Ta": "32.5", "rh": "20", "u": "3.5", "pa": "1010", "albedo": "0.25",
                             "ch": "0.0015", "beta": "0.1", "Rs": "850", "Ld": "390", "G": "80"}),
    ("a wet cool morning", {"Ta": "8", "rh": "95", "u": "1", "pa": "990.4", "albedo": "0.08",
                            "ch": "0.002", "beta": "0.9", "Rs": "120", "Ld": "320", "G": "5"}),
    ("few digits and many", {"Ta": "21.123456789", "rh": "47.25", "ch": "0.00123456"}),
]


@pytest.mark.parametrize("inputs", [case for _, case in LINKED], ids=[name for name, _ in LINKED])
def test_a_link_shows_the_windows_texts(browser, server, batch, inputs):
    query = "?" + urllib.parse.urlencode(inputs) if inputs else "?Ta=15"
    open_page(browser, server, query)
    expected = native_row(batch, inputs)
    assert texts(browser, RESULTS) == {name: expected[name] for name in RESULTS}
    assert browser.find_element(By.ID, "message").text == ""
    # The address names the case that was computed.
    shown = urllib.parse.parse_qs(urllib.parse.urlparse(browser.current_url).query)
    assert set(shown) == set(INPUTS)


def test_typing_and_calculate(browser, server, batch):
    open_page(browser, server)
    assert texts(browser, ["Ta", "rh"]) == {"Ta": "15.0", "rh": "60.0"}
    assert set(texts(browser, RESULTS).values()) == {"***"}
    type_into(browser, "Ta", "20.04")
    type_into(browser, "rh", "55")
    press(browser, "calculate")
    expected = native_row(batch, {"Ta": "20.04", "rh": "55"})
    assert texts(browser, RESULTS) == {name: expected[name] for name in RESULTS}
    # As the window does, the press writes the inputs back with their decimals.
    assert texts(browser, ["Ta", "rh"]) == {"Ta": "20.0", "rh": "55.0"}
    query = urllib.parse.parse_qs(urllib.parse.urlparse(browser.current_url).query)
    assert query["Ta"] == ["20.0"] and query["rh"] == ["55.0"]
    press(browser, "copy link")
    assert browser.find_element(By.ID, "link").get_attribute("value") == browser.current_url
    assert browser.find_element(By.ID, "link-status").text != ""
    # A text set by a script, with no input event, counts at the next press.
    browser.execute_script("document.getElementById('Ta').value = '12.5'")
    press(browser, "calculate")
    expected = native_row(batch, {"Ta": "12.5", "rh": "55"})
    assert texts(browser, RESULTS) == {name: expected[name] for name in RESULTS}


def test_memory_and_restore(browser, server):
    open_page(browser, server)
    type_into(browser, "Ta", "25")
    type_into(browser, "Rs", "640")
    press(browser, "memory")
    type_into(browser, "Ta", "30")
    type_into(browser, "Rs", "100")
    press(browser, "calculate")
    assert browser.find_element(By.ID, "Ts").get_attribute("value") != "***"
    press(browser, "restore")
    assert texts(browser, ["Ta", "Rs"]) == {"Ta": "25.0", "Rs": "640.0"}
    assert set(texts(browser, RESULTS).values()) == {"***"}


def test_a_refused_entry_is_shown_and_blocks_calculate(browser, server):
    open_page(browser, server, "?Ta=20")
    before = texts(browser, RESULTS)
    type_into(browser, "rh", "150")
    rh = browser.find_element(By.ID, "rh")
    assert rh.get_attribute("aria-invalid") == "true"
    reason = browser.find_element(By.ID, "rh-reason")
    assert reason.text == "relative humidity must be from 0 to 100 %"
    assert reason.get_attribute("id") in rh.get_attribute("aria-describedby").split()
    type_into(browser, "Ta", "35")
    press(browser, "calculate")
    assert texts(browser, RESULTS) == before
    # Corrected, the field is accepted again and calculate computes.
    type_into(browser, "rh", "50")
    assert rh.get_attribute("aria-invalid") is None
    assert browser.find_element(By.ID, "rh-reason").text == ""
    press(browser, "calculate")
    assert texts(browser, RESULTS) != before


def test_a_refused_value_in_a_link_stays_refused(browser, server):
    open_page(browser, server, "?rh=150&albedo=2&Ta=20")
    for name in ("rh", "albedo"):
        field = browser.find_element(By.ID, name)
        assert field.get_attribute("aria-invalid") == "true"
        assert browser.find_element(By.ID, f"{name}-reason").text != ""
    assert texts(browser, ["rh", "albedo", "Ta"]) == {"rh": "150", "albedo": "2", "Ta": "20"}
    assert set(texts(browser, RESULTS).values()) == {"***"}


FAULTS = [
    ("division by zero", {"Ta": "-273.15"}),
    ("overflow", {"beta": "1e-320"}),
    ("no balance", {"u": "0", "G": "1000"}),
]


@pytest.mark.parametrize("inputs", [case for _, case in FAULTS], ids=[name for name, _ in FAULTS])
def test_a_fault_shows_the_windows_message(browser, server, batch, inputs):
    open_page(browser, server, "?Ta=20")
    before = texts(browser, RESULTS)
    for name, text in inputs.items():
        type_into(browser, name, text)
    press(browser, "calculate")
    message = native_row(batch, inputs)["error"]
    assert message != ""
    assert browser.find_element(By.ID, "message").text == message
    # The window writes no field when its calculation fails.
    assert texts(browser, RESULTS) == before


def test_keyboard_reaches_fields_and_buttons_in_order(browser, server):
    open_page(browser, server)
    browser.find_element(By.ID, "Ta").click()
    order = []
    for _ in range(14):
        focused = browser.switch_to.active_element
        order.append(focused.get_attribute("id"))
        # The focus is visible: an outline around whatever has it.
        assert focused.value_of_css_property("outline-style") != "none", order[-1]
        focused.send_keys("\t")
    assert order[:10] == INPUTS
    assert order[10:13] == ["calculate", "memory", "restore"]


def test_narrow_screen_needs_no_sideways_scrolling(browser, server):
    # 320 CSS pixels: a phone, or a 640-pixel window at 200 % zoom.
    browser.set_window_size(320, 800)
    try:
        open_page(browser, server, "?Ta=20")
        browser.find_element(By.ID, "sweep-plot").click()
        assert browser.find_element(By.ID, "sweep-result").is_displayed()
        width = browser.execute_script(
            "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
        assert width[0] <= width[1]
    finally:
        browser.set_window_size(1280, 1000)


def test_axe_finds_nothing_on_the_calculator(browser, server, axe_source):
    open_page(browser, server, "?Ta=20&rh=150")
    assert run_axe(browser, axe_source) == []


class SlowEngineHandler(QuietHandler):
    """Serves the WebAssembly file late, so the page is in use before its engine."""

    def do_GET(self):
        if self.path.endswith(".wasm"):
            time.sleep(1.5)
        super().do_GET()


def test_typing_and_pressing_before_the_engine_is_loaded(site_dir, batch, tmp_path):
    handler = functools.partial(SlowEngineHandler, directory=str(site_dir))
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    driver = new_browser(tmp_path, page_load_strategy="eager")
    try:
        driver.get(f"http://127.0.0.1:{httpd.server_address[1]}/")
        assert driver.execute_script("return document.documentElement.dataset.ready") is None
        type_into(driver, "Ta", "27")
        press(driver, "calculate")
        wait_ready(driver)
        expected = native_row(batch, {"Ta": "27"})
        assert texts(driver, RESULTS) == {name: expected[name] for name in RESULTS}
        assert texts(driver, ["Ta"]) == {"Ta": "27.0"}
        assert driver.get_log("browser") == []
    finally:
        driver.quit()
        httpd.shutdown()
        httpd.server_close()
