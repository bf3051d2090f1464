"""The site with its server gone: the service worker's cache serves it."""
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from conftest import wait_ready


def test_a_reload_after_the_server_stopped(browser, server):
    browser.get(server.url + "index.html?Ta=20")
    wait_ready(browser)
    WebDriverWait(browser, 30).until(
        lambda d: d.find_element(By.ID, "offline-status").text == "ready offline")
    online = browser.find_element(By.ID, "Ts").get_attribute("value")
    server.stop()
    browser.refresh()
    wait_ready(browser)
    assert browser.find_element(By.ID, "Ts").get_attribute("value") == online
    # Another case, from a link never visited, computes offline as well.
    browser.get(server.url + "?Ta=25&rh=40")
    wait_ready(browser)
    ts = browser.find_element(By.ID, "Ts").get_attribute("value")
    assert ts not in ("", "***", online)
    browser.find_element(By.ID, "calculate").click()
    assert browser.find_element(By.ID, "Ts").get_attribute("value") == ts
