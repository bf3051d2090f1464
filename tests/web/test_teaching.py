"""The page's teaching views: the balance as a picture, two cases compared, an
exercise link, the search step by step, the print view."""
import subprocess
import urllib.parse

import pytest
from selenium.webdriver.common.by import By

from conftest import run_axe, wait_ready
from test_calculator import RESULTS, INPUTS, native_row, open_page, press, texts, type_into

FLUXES = ["Rs", "Rsu", "Ld", "Lu", "H", "lE", "G"]
# The way each flux flows when it is positive: down from the sky, up into it,
# or down into the ground.
DOWN_WHEN_POSITIVE = {"Rs": True, "Rsu": False, "Ld": True, "Lu": False, "H": False, "lE": False, "G": True}


def arrows(driver):
    return driver.execute_script("""
        return [...document.querySelectorAll('#diagram [data-flux]')].map((g) => {
          const line = g.querySelector('line');
          return { name: g.dataset.flux, text: g.textContent,
                   width: line ? Number(line.getAttribute('stroke-width')) : 0,
                   down: line ? Number(line.getAttribute('y2')) > Number(line.getAttribute('y1')) : null };
        });""")


# A sunny day, and a clear night with the air warmer than the ground (H < 0)
# and heat coming up from the ground (G < 0).
DIAGRAM_CASES = [
    ("a sunny day", {"Ta": "25", "Rs": "800", "G": "60"}),
    ("a clear night", {"Ta": "10", "rh": "90", "Rs": "0", "Ld": "260", "G": "-40", "u": "3"}),
]


@pytest.mark.parametrize("inputs", [case for _, case in DIAGRAM_CASES], ids=[name for name, _ in DIAGRAM_CASES])
def test_the_diagram_draws_the_results(browser, server, inputs):
    open_page(browser, server, "?" + urllib.parse.urlencode(inputs))
    shown = texts(browser, FLUXES)
    drawn = {arrow["name"]: arrow for arrow in arrows(browser)}
    assert sorted(drawn) == sorted(FLUXES)
    values = {name: float(shown[name]) for name in FLUXES}
    largest = max(abs(v) for v in values.values())
    widest = max(arrow["width"] for arrow in drawn.values())
    for name in FLUXES:
        # Its text is the result's as shown, its width in proportion to the
        # magnitude (to the rounding of the texts), its direction by its sign.
        assert drawn[name]["text"] == shown[name]
        assert abs(drawn[name]["width"] / widest - abs(values[name]) / largest) < 0.002, name
        if values[name] != 0:
            assert drawn[name]["down"] == (DOWN_WHEN_POSITIVE[name] == (values[name] > 0)), name
    caption = browser.find_element(By.ID, "diagram-caption").text
    for name in FLUXES + ["Rn"]:
        assert f"{name} {texts(browser, [name])[name]}" in caption
    if inputs.get("Rs") == "0":
        assert values["H"] < 0 and drawn["H"]["down"]


def test_a_fault_draws_no_arrow(browser, server):
    open_page(browser, server, "?Ta=20")
    assert len(arrows(browser)) == 7
    type_into(browser, "pa", "1e-300")
    press(browser, "calculate")
    message = browser.find_element(By.ID, "message").text
    assert message != ""
    assert browser.find_elements(By.CSS_SELECTOR, "#diagram [data-flux], #diagram line:not(.diagram-surface)") == []
    assert message in browser.find_element(By.ID, "diagram-caption").text


def compare_rows(driver):
    return dict(driver.execute_script("""
        return [...document.querySelectorAll('#compare tbody tr')].map((tr) =>
          [tr.dataset.name, [...tr.cells].slice(1).map((cell) => cell.textContent)]);"""))


def test_compare_two_cases(browser, server, batch):
    open_page(browser, server, "?Ta=15&albedo=0.125")
    assert not browser.find_element(By.ID, "compare-result").is_displayed()
    press(browser, "keep as A")
    type_into(browser, "Ta", "25")
    type_into(browser, "Rs", "640.04")
    press(browser, "calculate")
    a = native_row(batch, {"Ta": "15", "albedo": "0.125"})
    b = native_row(batch, {"Ta": "25", "albedo": "0.12", "Rs": "640.04"})
    rows = compare_rows(browser)
    assert list(rows) == INPUTS + RESULTS
    for name in ["Ts", "Rn", "H", "lE", "qa", "evap"]:
        assert rows[name][:2] == [a[name], b[name]], name
    assert rows["Ta"] == ["15.0", "25.0", "10.0"]
    # A used 0.125 and B the 0.12 its field showed after: B - A is of the
    # values, -0.005, rounded as the field rounds.
    assert rows["albedo"] == ["0.12", "0.12", "-0.01"]
    assert rows["Rs"] == ["300.0", "640.0", "340.0"]
    # B - A of the values, with the field's decimals.
    for name in ["Ts", "Rn", "qa"]:
        decimals = len(a[name].split(".")[1])
        assert abs(float(rows[name][2]) - (float(b[name]) - float(a[name]))) <= 1.01 * 10 ** -decimals, name
        assert len(rows[name][2].split(".")[1]) == decimals
    # The link carries both cases, and opening it shows the same comparison.
    query = urllib.parse.parse_qs(urllib.parse.urlparse(browser.current_url).query)
    assert query["A.albedo"] == ["0.125"] and query["A.Ta"] == ["15"] and query["Rs"] == ["640.04"]
    browser.get(browser.current_url)
    wait_ready(browser)
    assert compare_rows(browser) == rows
    # A failed calculation leaves no stale B.
    type_into(browser, "pa", "1e-300")
    press(browser, "calculate")
    rows = compare_rows(browser)
    assert rows["Ts"] == [a["Ts"], "***", "***"]
    press(browser, "forget A")
    assert not browser.find_element(By.ID, "compare-result").is_displayed()


def test_an_exercise_link(browser, server, batch):
    open_page(browser, server, "?Ta=28&rh=35&Rs=750")
    for value in ("Ts", "H"):
        browser.find_element(By.CSS_SELECTOR, f'#exercise input[name="hide"][value="{value}"]').click()
    for value in ("albedo", "ch"):
        browser.find_element(By.CSS_SELECTOR, f'#exercise input[name="lock"][value="{value}"]').click()
    press(browser, "share as exercise")
    link = browser.find_element(By.ID, "exercise-link").get_attribute("value")
    query = urllib.parse.parse_qs(urllib.parse.urlparse(link).query)
    assert query["hide"] == ["Ts,H"] and query["lock"] == ["albedo,ch"] and query["Ta"] == ["28"]
    browser.get(link)
    wait_ready(browser)
    expected = native_row(batch, {"Ta": "28", "rh": "35", "Rs": "750"})
    for name in ("Ts", "H"):
        assert not browser.find_element(By.ID, name).is_displayed()
        assert not browser.find_element(By.ID, f"balance-{name}").is_displayed() if name == "H" else True
        assert expected[name] not in browser.find_element(By.ID, "announce").get_attribute("textContent").split()
    shown = [name for name in RESULTS if browser.find_element(By.ID, name).is_displayed()]
    assert texts(browser, shown) == {name: expected[name] for name in shown}
    assert browser.find_element(By.CSS_SELECTOR, '#diagram [data-flux="H"]').text == "?"
    # Locked inputs cannot be typed into, and the page says why.
    albedo = browser.find_element(By.ID, "albedo")
    assert albedo.get_attribute("readonly") == "true"
    assert "locked-note" in albedo.get_attribute("aria-describedby").split()
    assert "set by its link" in browser.find_element(By.ID, "locked-note").text
    albedo.send_keys("9")
    press(browser, "calculate")
    assert texts(browser, ["albedo"]) == {"albedo": "0.10"}
    press(browser, "show")  # the first hidden result
    assert browser.find_element(By.ID, "Ts").is_displayed()
    assert texts(browser, ["Ts"]) == {"Ts": expected["Ts"]}
    assert not browser.find_element(By.ID, "H").is_displayed()


def test_the_search_is_the_native_observers(browser, server, window_texts):
    case = {"Ta": "18.5", "rh": "72", "u": "1.5", "Rs": "540", "G": "35"}
    open_page(browser, server, "?" + urllib.parse.urlencode(case))
    assert not browser.find_element(By.ID, "search").is_displayed()
    press(browser, "show the search")
    rows = browser.execute_script("""
        return [...document.querySelectorAll('#search-table tbody tr')].map((tr) =>
          [...tr.cells].map((cell) => cell.textContent).join('\\t'));""")
    line = "\t".join({**{"Ta": "15", "rh": "60", "u": "2", "pa": "1033.2", "albedo": "0.1", "ch": "0.001",
                         "beta": "0.2", "Rs": "300", "Ld": "300", "G": "50"}, **case}[name] for name in INPUTS)
    native = subprocess.run([str(window_texts), "--search"], input=line + "\n", capture_output=True, text=True,
                            check=True).stdout.strip().split("\n")
    assert len(native) > 10
    assert rows == native
    # The last pass is the result the calculator shows.
    assert f"{float(rows[-1].split(chr(9))[1]):.1f}" == texts(browser, ["Ts"])["Ts"]
    circles = browser.find_elements(By.CSS_SELECTOR, "#search-plot circle")
    assert len(circles) == len(rows)
    # A new case lists its own search.
    type_into(browser, "Ta", "5")
    press(browser, "calculate")
    assert browser.find_element(By.CSS_SELECTOR, "#search-table tbody tr td").text == "15"


def page_count(driver):
    import base64
    from selenium.webdriver.common.print_page_options import PrintOptions
    options = PrintOptions()
    options.page_height = 29.7
    options.page_width = 21.0
    pdf = base64.b64decode(driver.print_page(options))
    return pdf.count(b"/Type /Page") - pdf.count(b"/Type /Pages")


def test_the_print_view(browser, server):
    open_page(browser, server, "?Ta=22&rh=40&Rs=700")
    link = browser.find_element(By.ID, "link").get_attribute("value")
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    try:
        shown = browser.execute_script("""
            const seen = (el) => getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0;
            return { buttons: [...document.querySelectorAll('button')].filter(seen).map((b) => b.textContent),
                     chooser: seen(document.getElementById('table')),
                     link: seen(document.getElementById('print-link')),
                     diagram: seen(document.getElementById('diagram')),
                     fields: ['Ta', 'Ts', 'Rn', 'balance-G'].every((id) => seen(document.getElementById(id))) };""")
        assert shown == {"buttons": [], "chooser": False, "link": True, "diagram": True, "fields": True}
        assert browser.find_element(By.ID, "print-link").text == link
    finally:
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    assert page_count(browser) == 1
    # A sweep's table prints whole, after the case.
    type_into(browser, "sweep-count", "201")
    browser.find_element(By.ID, "sweep-plot").click()
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    try:
        table = browser.execute_script("""
            const box = document.querySelector('#sweep-table').parentElement;
            return [box.scrollHeight <= box.clientHeight + 1, getComputedStyle(box).overflowY];""")
        assert table == [True, "visible"]
    finally:
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    assert page_count(browser) > 1


def test_a_phone_reaches_calculate_and_redraws_on_turning(browser, server):
    browser.set_window_size(375, 740)
    try:
        open_page(browser, server, "?Ta=20")
        for scroll in (0, 400, 900):
            browser.execute_script("window.scrollTo(0, arguments[0])", scroll)
            box = browser.execute_script(
                "const b = document.getElementById('calculate').getBoundingClientRect();"
                "return [b.top, b.bottom, window.innerHeight]")
            assert 0 <= box[0] and box[1] <= box[2], (scroll, box)
        before = browser.find_element(By.ID, "diagram").get_attribute("width")
        browser.set_window_size(740, 375)
        browser.execute_script("return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")
        after = browser.find_element(By.ID, "diagram").get_attribute("width")
        assert int(after) > int(before)
    finally:
        browser.set_window_size(1280, 1000)


def test_axe_finds_nothing_on_the_teaching_views(browser, server, axe_source):
    open_page(browser, server, "?A.Ta=12&Ta=20&hide=Ts&lock=ch")
    press(browser, "show the search")
    assert browser.find_element(By.ID, "compare-result").is_displayed()
    assert run_axe(browser, axe_source) == []
    press(browser, "show")
    assert browser.find_element(By.ID, "search-table").is_displayed()
    type_into(browser, "pa", "1e-300")
    press(browser, "calculate")
    assert run_axe(browser, axe_source) == []
