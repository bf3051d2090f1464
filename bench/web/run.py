#!/usr/bin/python3
"""Benchmarks of the browser site in headless Chromium against a local server:

  first load   gzip size of every file the first visit fetches (the page and
               the service worker's precache), until the page says "ready offline";
  first result navigation to the first result shown, for a link with ten inputs
               (a first visit in a fresh profile, and visits served by the
               service worker), from the Navigation Timing origin to the page's
               'terravel:first-result' mark;
  table        a generated table of --rows rows, from choosing the file to the
               download offered, in rows per second; its download compared byte
               for byte with native terravel-batch.

    bench/web/run.py --site build/web/site --batch build/release/batch/terravel-batch

Not a test: the figures depend on the machine and on what else runs on it.
"""
import argparse
import gzip
import pathlib
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "web"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "batch"))
from conftest import new_browser, wait_ready  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

LINK = ("index.html?Ta=24.5&rh=55&u=3.2&pa=1008.4&albedo=0.18&ch=0.0021&beta=0.35"
        "&Rs=640&Ld=355&G=42")


class Server:
    """`python3 -m http.server` over the site in a process of its own, as a
    user runs it; its log tells which files were fetched."""

    def __init__(self, site):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.log = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-u", "-m", "http.server", str(port), "--bind", "127.0.0.1",
             "--directory", str(site)], stdout=subprocess.DEVNULL, stderr=self.log)
        self.url = f"http://127.0.0.1:{port}/"
        for _ in range(100):
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.1):
                    break
            except OSError:
                time.sleep(0.05)

    def requests(self):
        """(path, status) of every request logged since the last call."""
        self.log.seek(0)
        found = re.findall(r'"GET (\S+) HTTP/[\d.]+" (\d+)', self.log.read())
        self.log.seek(0)
        self.log.truncate()
        return [(path.split("?")[0], int(status)) for path, status in found]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def first_load(site, server, downloads):
    server.requests()
    url = server.url
    driver = new_browser(downloads)
    try:
        driver.get(url)
        wait_ready(driver)
        WebDriverWait(driver, 60).until(
            lambda d: d.find_element(By.ID, "offline-status").text == "ready offline")
    finally:
        driver.quit()
    time.sleep(0.2)
    requests = server.requests()
    print(f"first load: {len(requests)} requests, "
          f"{sum(status == 304 for _, status in requests)} of them answered 'not modified'")
    files = sorted({path.lstrip("/") or "index.html" for path, _ in requests})
    rows = []
    for name in files:
        data = (site / name).read_bytes()
        rows.append((name, len(data), len(gzip.compress(data, 9))))
    return rows


def first_result(url, downloads, visits):
    driver = new_browser(downloads)
    try:
        times = []
        for _ in range(visits):
            driver.get(url + LINK)
            wait_ready(driver)
            times.append(driver.execute_script(
                "return performance.getEntriesByName('terravel:first-result')[0].startTime"))
        return times
    finally:
        driver.quit()


def table(url, downloads, batch, rows, repeats):
    with tempfile.TemporaryDirectory() as work:
        path = pathlib.Path(work) / "generated.csv"
        with path.open("w") as out:
            subprocess.run([sys.executable, str(pathlib.Path(__file__).parents[1] / "batch" / "make_table.py"),
                            str(rows)], stdout=out, check=True)
        native = subprocess.run([str(batch), "-q", str(path)], capture_output=True, check=False).stdout
        # Native terravel-batch -j 1 on the same file, for scale under the same load.
        native_seconds = []
        for _ in range(repeats):
            start = time.perf_counter()
            subprocess.run([str(batch), "-q", "-j", "1", "-o", "/dev/null", str(path)], check=False)
            native_seconds.append(time.perf_counter() - start)
        driver = new_browser(downloads)
        driver.set_script_timeout(300)
        seconds = []
        same = None
        try:
            driver.get(url)
            wait_ready(driver)
            for _ in range(repeats):
                driver.execute_script("delete document.documentElement.dataset.tableSeconds;"
                                      "document.getElementById('table').value = '';")
                driver.find_element(By.ID, "table").send_keys(str(path))
                WebDriverWait(driver, 600, poll_frequency=0.05).until(lambda d: d.execute_script(
                    "return document.documentElement.dataset.tableSeconds"))
                seconds.append(float(driver.execute_script(
                    "return document.documentElement.dataset.tableSeconds")))
            page = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                fetch(document.getElementById('download').href).then((r) => r.arrayBuffer())
                  .then((b) => crypto.subtle.digest('SHA-256', b)).then((h) =>
                    done([...new Uint8Array(h)].map((x) => x.toString(16).padStart(2, '0')).join('')));""")
            import hashlib
            same = page == hashlib.sha256(native).hexdigest()
        finally:
            driver.quit()
        return path.stat().st_size, seconds, same, min(native_seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", type=pathlib.Path, default=pathlib.Path("build/web/site"))
    parser.add_argument("--batch", type=pathlib.Path, required=True)
    parser.add_argument("--rows", type=int, default=200_000)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    server = Server(args.site)
    url = server.url
    with tempfile.TemporaryDirectory() as downloads:
        rows = first_load(args.site, server, downloads)
        print("first load: every file fetched on the first visit (gzip -9)")
        for name, size, packed in rows:
            print(f"  {name:32} {size:9,} B {packed:9,} B gzipped")
        total = sum(packed for _, _, packed in rows)
        print(f"  total {total / 1024:.1f} KB gzipped (budget 150 KB)")

        cold = [first_result(url, downloads, 1)[0] for _ in range(args.repeats)]
        warm = first_result(url, downloads, 1 + 2 * args.repeats)[1:]
        print(f"first result, ten-input link, fresh profile: median {statistics.median(cold):.0f} ms "
              f"(runs {', '.join(f'{t:.0f}' for t in cold)}); budget 300 ms")
        print(f"first result, served by the service worker: median {statistics.median(warm):.0f} ms "
              f"(runs {', '.join(f'{t:.0f}' for t in warm)})")

        size, seconds, same, native_best = table(url, downloads, args.batch, args.rows, args.repeats)
        best = min(seconds)
        print(f"table: {args.rows:,} rows ({size / 1e6:.1f} MB) from choosing the file to the download "
              f"offered: {', '.join(f'{s:.2f}' for s in seconds)} s; best {args.rows / best:,.0f} rows/s "
              f"(at least 200,000)")
        print(f"table: native terravel-batch -j 1 on the same file: best {native_best:.2f} s, "
              f"{args.rows / native_best:,.0f} rows/s (the page: {native_best / best:.2f} x its speed)")
        print(f"table: download {'equals' if same else 'DIFFERS FROM'} native terravel-batch byte for byte")
    server.stop()
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
