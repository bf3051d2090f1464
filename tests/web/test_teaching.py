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
