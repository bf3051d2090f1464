"""The site with its server gone: the service worker's cache serves it."""
import pathlib
import shutil
import subprocess

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from conftest import SiteServer, wait_ready


def test_a_reload_after_the_server_stopped(browser, server, tmp_path):
    browser.get(server.url + "index.html?Ta=20")
    wait_ready(browser)
    WebDriverWait(browser, 30).until(
        lambda d: d.find_element(By.ID, "offline-status").text == "ready offline")
    online = browser.find_element(By.ID, "Ts").get_attribute("value")
    # Everything came from this server, by relative addresses.
    foreign = browser.execute_script(
        "return performance.getEntriesByType('resource').map((e) => e.name)"
        ".filter((url) => !url.startsWith(location.origin + '/'))")
    assert foreign == []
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
    # The table worker and its engine come from the cache too.
    table = tmp_path / "offline.csv"
    table.write_text("Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n20,60,2,1013,0.1,0.001,0.2,300,300,50\n")
    browser.find_element(By.ID, "table").send_keys(str(table))
    WebDriverWait(browser, 30).until(
        lambda d: d.find_element(By.ID, "download").get_attribute("href"))
    assert "1 row" in browser.find_element(By.ID, "table-summary").text


def test_a_new_version_is_offered_and_loaded(browser, site_dir, tmp_path):
    # A copy of the site that the test can change, with its own server.
    site = tmp_path / "site"
    shutil.copytree(site_dir, site)
    copy = SiteServer(site)
    try:
        browser.get(copy.url)
        wait_ready(browser)
        WebDriverWait(browser, 30).until(
            lambda d: d.find_element(By.ID, "offline-status").text == "ready offline")
        first = browser.execute_script("return document.documentElement.dataset.offline")
        assert not browser.find_element(By.ID, "update").is_displayed()

        with (site / "style.css").open("a") as style:
            style.write("\n/* a new version */\n")
        source = pathlib.Path(__file__).resolve().parents[2]
        subprocess.run(["cmake", f"-DSITE={site}", f"-DICONS={source / 'data' / 'icons'}",
                        f"-DSERVICE_WORKER={source / 'web' / 'site' / 'sw.js'}",
                        "-P", str(source / "web" / "offline.cmake")],
                       check=True, capture_output=True)
        browser.refresh()
        wait_ready(browser)
        offer = WebDriverWait(browser, 30).until(
            lambda d: d.find_element(By.ID, "update") if d.find_element(By.ID, "update").is_displayed() else None)
        # Until the reload, the page stays the version it was loaded as.
        assert browser.execute_script("return document.documentElement.dataset.offline") == first
        offer.find_element(By.TAG_NAME, "button").click()
        WebDriverWait(browser, 30).until(lambda d: d.execute_script(
            "const v = document.documentElement.dataset.offline; return v && v !== arguments[0]", first))
        wait_ready(browser)
        style = browser.execute_async_script(
            "fetch('style.css').then((r) => r.text()).then(arguments[arguments.length - 1])")
        assert "a new version" in style
    finally:
        copy.stop()
