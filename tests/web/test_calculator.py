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
    # As the window does, the press writes the inputs back with their decimals;
    # the address keeps the inputs the calculation used.
    assert texts(browser, ["Ta", "rh"]) == {"Ta": "20.0", "rh": "55.0"}
    query = urllib.parse.parse_qs(urllib.parse.urlparse(browser.current_url).query)
    assert query["Ta"] == ["20.04"] and query["rh"] == ["55"]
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


BALANCE = ["balance-Rn", "balance-H", "balance-lE", "balance-G"]


def in_view(driver, element_id):
    return driver.execute_script("""
        const box = document.getElementById(arguments[0]).getBoundingClientRect();
        return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;""", element_id)


@pytest.mark.parametrize("inputs", [case for _, case in FAULTS], ids=[name for name, _ in FAULTS])
def test_a_fault_leaves_no_stale_result(browser, server, batch, inputs):
    # A phone: the message is scrolled into view beside the results.
    browser.set_window_size(375, 740)
    try:
        open_page(browser, server, "?Ta=20")
        assert "***" not in texts(browser, RESULTS + BALANCE).values()
        for name, text in inputs.items():
            type_into(browser, name, text)
        browser.execute_script("window.scrollTo(0, 0)")
        press(browser, "calculate")
        message = native_row(batch, inputs)["error"]
        assert message != ""
        assert browser.find_element(By.ID, "message").text == message
        assert in_view(browser, "message")
        # No number of the earlier calculation stays, and "***" says why.
        assert set(texts(browser, RESULTS + BALANCE).values()) == {"***"}
        assert "failed" in browser.find_element(By.ID, "markers").text
        assert browser.find_element(By.ID, "announce").get_attribute("textContent") == ""
        # The same fault again is announced again: the alert is written anew.
        browser.execute_script("""
            window.alerts = 0;
            new MutationObserver(() => { window.alerts += 1; })
              .observe(document.getElementById('message'), { childList: true, characterData: true, subtree: true });""")
        press(browser, "calculate")
        assert browser.execute_script("return window.alerts") > 0
        assert browser.find_element(By.ID, "message").text == message
    finally:
        browser.set_window_size(1280, 1000)


REFUSED_TEXTS = [
    ("a decimal comma", "12,5", "not a number; use a full stop for decimals"),
    ("letters", "abc", "not a number"),
    ("a script", "javascript:alert(4)", "not a number"),
    ("full-width digits", "\uff12\uff10", "not a number"),
    ("empty", "", "empty; enter a number"),
]


@pytest.mark.parametrize("text,reason", [case[1:] for case in REFUSED_TEXTS],
                         ids=[case[0] for case in REFUSED_TEXTS])
def test_text_that_is_not_a_number_is_refused(browser, server, text, reason):
    open_page(browser, server, "?Ta=20")
    before = texts(browser, RESULTS)
    type_into(browser, "Ta", text)
    field = browser.find_element(By.ID, "Ta")
    assert field.get_attribute("aria-invalid") == "true"
    assert browser.find_element(By.ID, "Ta-reason").text == reason
    press(browser, "calculate")
    assert texts(browser, RESULTS) == before
    assert texts(browser, ["Ta"]) == {"Ta": text}
    # The same text in a link is refused too, and nothing is computed.
    open_page(browser, server, "?" + urllib.parse.urlencode({"Ta": text, "rh": "50"}))
    assert browser.find_element(By.ID, "Ta").get_attribute("aria-invalid") == "true"
    assert browser.find_element(By.ID, "Ta-reason").text == reason
    assert set(texts(browser, RESULTS).values()) == {"***"}


def test_a_link_reproduces_what_was_calculated(browser, server, batch):
    # albedo 0.125 shows as 0.12 after calculate, a tie rounded to even;
    # the link must carry 0.125, which computes other numbers than 0.12.
    open_page(browser, server, "?albedo=0.125&Ta=21.04")
    shown = texts(browser, RESULTS)
    expected = native_row(batch, {"albedo": "0.125", "Ta": "21.04"})
    assert shown == {name: expected[name] for name in RESULTS}
    assert shown != {name: native_row(batch, {"albedo": "0.12", "Ta": "21.0"})[name] for name in RESULTS}
    assert texts(browser, ["albedo", "Ta"]) == {"albedo": "0.12", "Ta": "21.0"}
    link = browser.find_element(By.ID, "link").get_attribute("value")
    assert link == browser.current_url
    query = urllib.parse.parse_qs(urllib.parse.urlparse(link).query)
    assert query["albedo"] == ["0.125"] and query["Ta"] == ["21.04"]
    browser.get(link)
    wait_ready(browser)
    assert texts(browser, RESULTS) == shown
    # A second press computes what the fields now show, and says so.
    press(browser, "calculate")
    query = urllib.parse.parse_qs(urllib.parse.urlparse(browser.current_url).query)
    assert query["albedo"] == ["0.12"] and query["Ta"] == ["21"]


def test_enter_calculates_and_is_announced_once(browser, server, batch):
    open_page(browser, server)
    assert "not computed yet" in browser.find_element(By.ID, "markers").text
    # No result field is a live region of its own.
    assert browser.execute_script("""
        return [...document.querySelectorAll('#calculator output')]
          .every((o) => o.getAttribute('aria-live') === 'off')""")
    type_into(browser, "rh", "30")
    type_into(browser, "Rs", "0")
    type_into(browser, "G", "0")
    browser.find_element(By.ID, "G").send_keys("\n")
    expected = native_row(batch, {"rh": "30", "Rs": "0", "G": "0"})
    # A negative Bowen ratio is hidden, as in the window, and the page says so.
    assert float(expected["bowen"]) < 0
    assert texts(browser, RESULTS) == {**{name: expected[name] for name in RESULTS}, "bowen": "***"}
    assert browser.find_element(By.ID, "markers").text == ""
    assert browser.find_element(By.ID, "bowen-reason").text == "a negative Bowen ratio is not shown"
    announced = browser.find_element(By.ID, "announce").get_attribute("textContent")
    assert announced == (f"Ts {expected['Ts']} °C; net radiation {expected['Rn']} W/m² = "
                         f"{expected['H']} + {expected['lE']} + 0.0")


def test_keyboard_reaches_fields_and_buttons_in_order(browser, server):
    open_page(browser, server)
    browser.find_element(By.ID, "Ta").click()
    order = []
    for _ in range(40):
        focused = browser.switch_to.active_element
        # The explanation beside each label is a stop of its own.
        if focused.get_attribute("class") != "word":
            order.append(focused.get_attribute("id"))
        # The focus is visible: an outline around whatever has it.
        assert focused.value_of_css_property("outline-style") != "none", order[-1]
        focused.send_keys("\t")
    assert order[:10] == INPUTS
    assert order[10:14] == ["calculate", "memory", "restore", "defaults"]


def native_rows(batch, rows):
    """terravel-batch's rows (window texts) for many cases at once."""
    table = ",".join(INPUTS) + "\n" + "".join(
        ",".join({**DEFAULTS, **row}[name] for name in INPUTS) + "\n" for row in rows)
    done = subprocess.run([str(batch), "--format", "window", "-q", "-"], input=table.encode(),
                          capture_output=True, check=False)
    return list(csv.DictReader(io.StringIO(done.stdout.decode())))


def sweep_rows(driver):
    return driver.execute_script("""
        return [...document.querySelectorAll('#sweep-table tbody tr')].map((tr) =>
          [...tr.cells].map((cell) => cell.textContent));""")


def test_the_sweep_table_is_the_windows_texts(browser, server, batch):
    open_page(browser, server, "?Ta=20")
    browser.execute_script("""
        const select = document.getElementById('sweep-input');
        select.value = 'rh';
        select.dispatchEvent(new Event('change'));""")
    type_into(browser, "sweep-from", "-12.5")
    type_into(browser, "sweep-to", "112.5")
    type_into(browser, "sweep-count", "51")
    browser.find_element(By.ID, "sweep-plot").click()
    rows = sweep_rows(browser)
    assert len(rows) == 51
    inside = [row for row in rows if len(row) == 6]
    outside = [row for row in rows if len(row) == 2]
    assert len(inside) + len(outside) == 51 and len(outside) == 10
    for row in outside:
        assert row[1] == "outside the accepted range: relative humidity must be from 0 to 100 %"
    native = native_rows(batch, [{"Ta": "20", "rh": row[0]} for row in inside])
    for row, expected in zip(inside, native):
        assert row[1:] == [expected[name] for name in ("Ts", "Rn", "H", "lE")] + ["50.0"], row
    # Ties round to even, as the window's fields do: -12.5 + 2.5 k in steps.
    assert rows[1][0] == "-10.0" and rows[0][0] == "-12.5"
    # A refused calculator field: no plot, and the previous one is gone.
    type_into(browser, "u", "-1")
    browser.find_element(By.ID, "sweep-plot").click()
    assert "u" in browser.find_element(By.ID, "sweep-error").text
    assert not browser.find_element(By.ID, "sweep-result").is_displayed()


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


def test_the_same_file_chosen_again_is_computed_again(browser, server, tmp_path):
    from test_table import download_bytes, wait_table_end
    open_page(browser, server)
    path = tmp_path / "field.csv"
    outputs = []
    for Ta in ("10", "30"):
        path.write_text("Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n"
                        + Ta + ",60,2,1000,0.2,0.005,0.5,600,350,50\n")
        browser.execute_script("document.getElementById('download').removeAttribute('href')")
        browser.find_element(By.ID, "table").send_keys(str(path))
        wait_table_end(browser)
        outputs.append(download_bytes(browser))
    assert outputs[0].startswith(b"Ta,") and outputs[1].startswith(b"Ta,")
    assert outputs[0].split(b"\n")[1].split(b",")[0] == b"10"
    assert outputs[1].split(b"\n")[1].split(b",")[0] == b"30"
