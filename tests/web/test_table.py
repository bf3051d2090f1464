"""Tables through the page's Web Worker against native terravel-batch, and
the sweep plot."""
import base64
import re
import shlex
import subprocess

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from conftest import run_axe, wait_ready

# Quoted cells (a comma and a doubled quote inside), extra columns around
# shuffled inputs, CRLF line ends, and rows that fail in each way.
AWKWARD_TABLE = (
    'station,G,Rs,"Ta",note,rh,u,pa,albedo,ch,beta,Ld\r\n'
    'A,50,300,20,"plain",60,2,1013,0.1,0.001,0.2,300\r\n'
    'B,80,850,32.5,"with, comma",20,3.5,1010,0.25,0.0015,0.1,390\r\n'
    '"C ""quoted""",5,120,8,x,150,1,990,0.08,0.002,0.9,320\r\n'
    'D,50,300,-273.15,zero,60,2,1013,0.1,0.001,0.2,300\r\n'
    'E,1000,300,15,nobalance,60,0,1013,0.1,0.001,0.2,300\r\n'
    'F,50,300,15,text,abc,2,1013,0.1,0.001,0.2,300\r\n'
    'G,,300,15,empty,60,2,1013,0.1,0.001,0.2,300\r\n'
    'H,0,0,-5.25,negative bowen,30,2,1013,0.1,0.0012345,0.2,300\r\n'
)


def native(batch, path):
    """terravel-batch --defaults FILE as a user runs it in the file's folder (the
    page takes the window's defaults for inputs without a column)."""
    done = subprocess.run([str(batch), "--defaults", path.name], cwd=path.parent,
                          capture_output=True, check=False)
    return done.returncode, done.stdout, done.stderr.decode()


def first_difference(got, expected):
    """The first line where two outputs differ, for a readable failure."""
    for number, (a, b) in enumerate(zip(got.splitlines(), expected.splitlines()), start=1):
        if a != b:
            return f"line {number}:\n  page   {a.decode()}\n  native {b.decode()}"
    return f"lengths {len(got)} and {len(expected)}"


def choose(driver, path):
    driver.find_element(By.ID, "table").send_keys(str(path))


def wait_table_end(driver, timeout=60):
    WebDriverWait(driver, timeout).until(lambda d: d.execute_script(
        "return !!document.getElementById('download').getAttribute('href') ||"
        " document.getElementById('table-error').textContent !== ''"))


def download_bytes(driver):
    encoded = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(document.getElementById('download').href).then((r) => r.arrayBuffer()).then((b) => {
          const bytes = new Uint8Array(b);
          let s = '';
          for (let i = 0; i < bytes.length; i += 0x8000)
            s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          done(btoa(s));
        });""")
    return base64.b64decode(encoded)


@pytest.fixture(scope="module")
def page(browser, server):
    browser.get(server.url)
    wait_ready(browser)
    return browser


def test_a_table_downloads_what_terravel_batch_writes(page, browser, batch, tmp_path):
    path = tmp_path / "station day.csv"
    path.write_bytes(AWKWARD_TABLE.encode())
    status, expected, _ = native(batch, path)
    assert status == 1  # some rows are error rows
    choose(page, path)
    wait_table_end(page)
    assert page.find_element(By.ID, "table-error").text == ""
    link = page.find_element(By.ID, "download")
    assert link.get_attribute("download") == "station day-balance.csv"
    assert link.get_attribute("href").startswith("blob:")
    got = download_bytes(page)
    assert got == expected, first_difference(got, expected)
    summary = page.find_element(By.ID, "table-summary").text
    assert "8 rows" in summary
    # The preview's header is the output's.
    header = [th.text for th in page.find_elements(By.CSS_SELECTOR, "#table-preview thead th")]
    assert header == expected.decode().split("\r\n")[0].split(",") or \
        header == expected.decode().splitlines()[0].split(",")


def columns_step(driver, timeout=30):
    """Waits for the columns step to open and returns it."""
    WebDriverWait(driver, timeout).until(
        lambda d: d.find_element(By.ID, "table-columns").is_displayed())
    return driver.find_element(By.ID, "table-columns")


def native_command(batch, path, command):
    """The command the page shows, run in the file's folder."""
    words = shlex.split(command)
    assert words[0] == "terravel-batch" and words[-1] == path.name
    done = subprocess.run([str(batch), *words[1:]], cwd=path.parent, capture_output=True,
                          check=False)
    assert done.returncode in (0, 1), done.stderr
    return done.stdout, done.stderr.decode()


FLUXNET_DAY = (
    "TIMESTAMP_START,TIMESTAMP_END,TA_F,SW_IN_F,LW_IN_F,PA_F,WS_F,RH,G_F_MDS\n"
    "202607010900,202607010930,16.2,664.6,307.4,101.30,3.0,60.6,-9999\n"
    "202607011000,202607011030,17.9,760.5,309.2,101.28,3.2,56.1,80.25\n"
    "202607011030,202607011100,-9999.0,790,309.8,101.25,3.3,55,85\n")


def test_a_fluxnet_file_opens_the_columns_step_and_downloads_what_its_command_writes(
        page, browser, batch, tmp_path):
    path = tmp_path / "FLX_day.csv"
    path.write_text(FLUXNET_DAY)
    choose(page, path)
    columns_step(page)
    # Prefilled from the layout; the surface parameters have no source and are marked.
    assert Select(page.find_element(By.ID, "column-Ta")).first_selected_option.get_attribute(
        "value") == "TA_F"
    assert Select(page.find_element(By.ID, "unit-pa")).first_selected_option.text == "kPa"
    for name in ("albedo", "ch", "beta"):
        assert page.find_element(By.ID, f"column-{name}").get_attribute("aria-invalid") == "true"
    assert page.find_element(By.ID, "column-G").get_attribute("aria-invalid") == "false"
    assert "-9999" in page.find_element(By.ID, "na").get_attribute("value")
    # Nothing is computed while an input has no source.
    page.find_element(By.ID, "table-compute").click()
    assert page.find_element(By.ID, "table-done").is_displayed() is False
    for name, value in (("albedo", "0.23"), ("ch", "0.003"), ("beta", "0.4")):
        page.find_element(By.ID, f"value-{name}").send_keys(value)
    command = page.find_element(By.ID, "command").text
    assert command.startswith("terravel-batch --layout fluxnet --set albedo=0.23")
    page.find_element(By.ID, "table-compute").click()
    wait_table_end(page)
    expected, stderr = native_command(batch, path, command)
    got = download_bytes(page)
    assert got == expected, first_difference(got, expected)
    summary = page.find_element(By.ID, "table-summary").text
    assert "3 rows: 1 balanced, 2 missing" in summary and "FLUXNET layout" in summary
    assert "3 rows: 1 balanced, 2 missing" in stderr
    # The step stays open: a changed value computes again.
    assert page.find_element(By.ID, "table-columns").is_displayed()


def test_a_column_chosen_by_hand_with_its_unit(page, browser, batch, tmp_path):
    path = tmp_path / "hand.csv"
    path.write_text("station,temp_K,rh,u,pa,albedo,ch,beta,Rs,Ld,soil\n"
                    "A,293.15,60,2,1013,0.1,0.001,0.2,300,300,50\n"
                    "B,288.65,70,1.5,1010,0.1,0.001,0.2,0,320,-20\n")
    choose(page, path)
    columns_step(page)
    for name in ("Ta", "G"):
        assert page.find_element(By.ID, f"column-{name}").get_attribute("aria-invalid") == "true"
    Select(page.find_element(By.ID, "column-Ta")).select_by_value("temp_K")
    Select(page.find_element(By.ID, "unit-Ta")).select_by_value("K")
    Select(page.find_element(By.ID, "column-G")).select_by_value("soil")
    command = page.find_element(By.ID, "command").text
    assert "--column Ta=temp_K --units Ta=K" in command and "--column G=soil" in command
    page.find_element(By.ID, "table-compute").click()
    wait_table_end(page)
    expected, _ = native_command(batch, path, command)
    got = download_bytes(page)
    assert got == expected, first_difference(got, expected)
    # The same rows under Terravel's names, in degC (v - 273.15 by hand), give the same results.
    rows = [line.split(",") for line in got.decode().splitlines()]
    same = subprocess.run(
        [str(batch)], capture_output=True, check=True,
        input=("Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n" + "".join(
            f"{float(r[1]) - 273.15!r},{','.join(r[2:11])}\n" for r in rows[1:])).encode()).stdout
    assert [r[11:] for r in rows[1:]] == [line.split(",")[10:]
                                          for line in same.decode().splitlines()[1:]]


def test_a_malformed_table_gives_the_line_and_nothing_to_download(page, browser, batch, tmp_path):
    path = tmp_path / "short.csv"
    path.write_text("Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n"
                    "20,60,2,1013,0.1,0.001,0.2,300,300,50\n"
                    "20,60,2,1013,0.1,0.001,0.2,300,300\n")
    status, _, stderr = native(batch, path)
    assert status == 2
    message = re.search(r"terravel-batch: (.*line \d+: .*)", stderr).group(1)
    choose(page, path)
    wait_table_end(page)
    assert page.find_element(By.ID, "table-error").text == message
    assert page.find_element(By.ID, "download").get_attribute("href") is None
    assert not page.find_element(By.ID, "table-done").is_displayed()


def test_a_generated_table_is_the_same_bytes(page, browser, batch, tmp_path):
    # Enough rows to span many stream blocks and the worker's folding of parts.
    path = tmp_path / "many.csv"
    lines = ["Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G"]
    for i in range(20000):
        lines.append(f"{-20 + (i % 600) * 0.1:.6g},{(i * 7) % 101},{(i % 13) * 0.5},"
                     f"{950 + i % 90},{(i % 11) / 10},{0.0005 + (i % 7) * 0.0003:.6g},"
                     f"{(i % 5) / 4},{(i * 37) % 1000},{250 + i % 150},{(i % 41) - 20}")
    path.write_text("\n".join(lines) + "\n")
    _, expected, _ = native(batch, path)
    choose(page, path)
    wait_table_end(page)
    got = download_bytes(page)
    assert got == expected, first_difference(got, expected)


# A file dropped on the page: `head` and then `row` `times` over, made in the
# page so that a long table need not pass through the driver.
DROP = """
    const [name, head, row, times] = arguments;
    const transfer = new DataTransfer();
    transfer.items.add(new File([head + row.repeat(times)], name, { type: 'text/csv' }));
    document.querySelector('footer').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));"""


def test_a_file_dropped_on_the_page_is_computed(page, browser, batch, tmp_path):
    path = tmp_path / "dropped.csv"
    path.write_bytes(AWKWARD_TABLE.encode())
    _, expected, _ = native(batch, path)
    page.execute_script(DROP, "dropped.csv", AWKWARD_TABLE, "", 0)
    wait_table_end(page)
    assert page.find_element(By.ID, "download").get_attribute("download") == "dropped-balance.csv"
    assert download_bytes(page) == expected


def test_stop_ends_the_job_with_nothing_to_download(page, browser):
    page.execute_script(DROP, "long.csv", "Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n",
                        "20,60,2,1013,0.1,0.001,0.2,300,300,50\n", 1_000_000)
    stop = page.find_element(By.ID, "table-stop")
    WebDriverWait(page, 10).until(lambda d: stop.is_displayed())
    stop.click()
    assert "Stopped" in page.find_element(By.ID, "table-status").text
    assert not page.find_element(By.ID, "table-run").is_displayed()
    assert page.find_element(By.ID, "download").get_attribute("href") is None
    assert not page.find_element(By.ID, "table-done").is_displayed()


def test_axe_finds_nothing_on_the_table_view(page, browser, axe_source, tmp_path):
    path = tmp_path / "small.csv"
    path.write_bytes(AWKWARD_TABLE.encode())
    choose(page, path)
    wait_table_end(page)
    assert run_axe(page, axe_source) == []


def test_the_sweep_plot_draws_marks_and_counts_gaps(page, browser, axe_source):
    page.get(page.current_url.split("?")[0] + "?u=0&G=400")
    wait_ready(page)
    Select(page.find_element(By.ID, "sweep-input")).select_by_value("G")
    for name, text in (("sweep-from", "0"), ("sweep-to", "1000"), ("sweep-count", "51")):
        field = page.find_element(By.ID, name)
        field.clear()
        field.send_keys(text)
    page.find_element(By.ID, "sweep-plot").click()
    rows = page.find_elements(By.CSS_SELECTOR, "#sweep-table tbody tr")
    assert len(rows) == 51
    gaps = sum(1 for row in rows if "no balance" in row.text)
    assert gaps > 0
    assert f"{gaps} without balance" in page.find_element(By.ID, "sweep-gaps").text
    svgs = page.find_elements(By.CSS_SELECTOR, "#sweep-figures svg")
    assert len(svgs) == 2
    # Every line leaves out the points without balance, and only those.
    drawn = page.execute_script(
        "return [...document.querySelectorAll('#sweep-figures path')]"
        ".map((p) => (p.getAttribute('d').match(/[ML]/g) || []).length)")
    assert drawn == [51 - gaps] * 5
    assert "current case 400" in svgs[1].text
    csv_text = page.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(document.getElementById('sweep-download').href).then((r) => r.text()).then(done);""")
    assert csv_text.splitlines()[0] == "G,Ts,Rn,H,lE,G,note"
    assert len(csv_text.splitlines()) == 52
    assert run_axe(page, axe_source) == []
