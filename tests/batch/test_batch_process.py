"""terravel-batch as a user runs it: files, pipes, exit statuses, messages."""
import csv
import io
import os
import resource
import shutil
import signal
import stat
import subprocess
import time

import pytest

BATCH = os.environ["TERRAVEL_BATCH"]
RESULTS = "ea,qa,Rsu,Ts,Lu,H,lE,es,qs,Rn,bowen,evap,error".split(",")
DEFAULT_TS = "28.03466796875"  # the window's balance of its default inputs


# These tables leave inputs to the window's defaults, which must be asked for.
DEFAULTS = "--defaults"


def run(*args, stdin=b"", env=None):
    return subprocess.run([BATCH, DEFAULTS, *args], input=stdin, capture_output=True, env=env,
                          timeout=60)


def table(text):
    return list(csv.reader(io.StringIO(text.decode(), newline="")))


def test_round_trip_keeps_cells_and_order_and_finds_shuffled_columns():
    source = ("\ufeffstation,G,Ld,Rs,note,Ta,u,rh\r\n"
              '"Lindenberg, DE",50,300,300,"say ""hi""\nbye",15,2,60\r\n'
              "x,0,320,0.0,,-3.5, 0.5 ,95\r\n").encode()
    done = run("--set", "pa=1033.2", stdin=source)
    assert done.returncode == 0, done.stderr
    rows = table(done.stdout)
    assert rows[0] == "station,G,Ld,Rs,note,Ta,u,rh".split(",") + RESULTS
    assert rows[1][:8] == ["Lindenberg, DE", "50", "300", "300", 'say "hi"\nbye', "15", "2", "60"]
    assert rows[2][:8] == ["x", "0", "320", "0.0", "", "-3.5", " 0.5 ", "95"]
    assert rows[1][8 + RESULTS.index("Ts")] == DEFAULT_TS
    assert all(row[-1] == "" for row in rows[1:])
    # The defaults it took are named; the constant it was given is not.
    assert b"albedo = 0.1" in done.stderr and b"pa =" not in done.stderr.split(b"\n")[0]
    # The same point with the columns in the window's order gives the same text.
    canonical = run(stdin=b"Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n-3.5,95,0.5,1033.2,0.1,0.001,0.2,0,320,0\n")
    assert table(canonical.stdout)[1][10:] == rows[2][8:]


def test_every_kind_of_error_row_keeps_its_cells_and_the_run_goes_on():
    cases = [  # (id, Ta, rh, u, G, error)
        ("ok", "15", "60", "2", "50", ""),
        ("empty", "", "60", "2", "50", "Ta is missing"),
        ("NA", "NA", "60", "2", "50", "Ta is missing"),
        ("trailing text", "15", "12x", "2", "50", 'rh = "12x" is not a number'),
        ("comma decimal", "15", "60", "2", "5,0", 'G = "5,0" is not a number'),
        ("nan", "nan", "60", "2", "50", "Ta is missing"),
        ("inf", "15", "60", "2", "-inf", 'G = "-inf" is not a finite number'),
        ("humidity", "15", "150", "2", "50", "rh = 150 is outside 0 to 100"),
        ("wind", "15", "60", "-1", "50", "u = -1 is below 0"),
        ("absolute zero", "-273.15", "60", "2", "50", "Floating-point division by zero"),
        ("no balance", "15", "60", "0", "1000",
         "No surface temperature balances these inputs: the search for the ground "
         "surface temperature does not converge."),
        ("ok again", "20", "50", "3", "0", ""),
    ]
    lines = ["id,Ta,rh,u,G"] + [",".join(f'"{c}"' if "," in c else c for c in case[:5])
                               for case in cases]
    done = run("-", stdin=("\n".join(lines) + "\n").encode())
    assert done.returncode == 1
    rows = table(done.stdout)[1:]
    assert len(rows) == len(cases)
    for case, row in zip(cases, rows):
        assert row[:5] == list(case[:5])
        assert row[-1] == case[5], case[0]
        results = row[5:-1]
        assert (all(results) if not case[5] else not any(results)), case[0]
    # The summary; the implausible values' report follows it.
    summary = next(line for line in done.stderr.decode().splitlines() if " rows: " in line)
    assert "12 rows: 2 balanced, 3 missing, 7 errors (3 unreadable, 2 out of range, " \
           "1 division by zero, 1 no balance)" in summary


def test_bowen_ratio_is_empty_without_latent_heat_and_negative_when_it_is():
    done = run(stdin=b"beta,rh,Rs,G\n0,60,300,50\n0.2,30,0,0\n")
    rows = table(done.stdout)
    bowen = rows[0].index("bowen")
    assert rows[1][rows[0].index("lE")] == "0" and rows[1][bowen] == ""
    assert float(rows[2][bowen]) < 0


@pytest.mark.parametrize("args,stdin,status,message", [
    ((), b"Ta\n15\n", 0, b"1 row: 1 balanced"),
    ((), b"Ta\n15\n-273.15\n", 1, b"1 error (1 division by zero)"),
    ((), b"Ta\n", 0, b"0 rows: 0 balanced"),
    (("--set", "Tx=1"), b"Ta\n15\n", 2, b"expected NAME=VALUE"),
    (("--set", "rh=150"), b"Ta\n15\n", 2, b"rh = 150 is outside 0 to 100"),
    (("-j", "0"), b"Ta\n15\n", 2, b"-j"),
    (("--bogus",), b"Ta\n15\n", 2, b"bogus"),
    ((), b"", 2, b"line 1: the table is empty"),
    ((), b"Ta,rh\n15,60\n16\n", 2, b"line 3: the row has 1 cells, the header 2"),
    ((), b"Ta,rh\n15,\"60\n", 2, b"line 2: a quoted cell is never closed"),
    ((), b"Ta,Ta\n15,16\n", 2, b"two columns are named Ta"),
    (("/nonexistent/table.csv",), b"", 2, b"cannot read '/nonexistent/table.csv'"),
    (("/",), b"", 2, b"Is a directory"),
    # --max-record-size: blanks around SIZE are passed over as CLI11 does;
    # a number past 64 bits is refused, not taken as the largest.
    (("--max-record-size", " 5 "), b"Ta\n123456\n", 2,
     b"line 2: the record is longer than 5 bytes"),
    (("--max-record-size", " 1 k"), b"Ta\n15\n", 0, b"1 row: 1 balanced"),
    (("--max-record-size", "18446744073709551615"), b"Ta\n15\n", 0, b"1 row: 1 balanced"),
    (("--max-record-size", "18446744073709551616"), b"Ta\n15\n", 2,
     b"--max-record-size: Value 18446744073709551616 not in range 1 to 18446744073709551615"),
    (("--max-record-size", "99999999999999999999"), b"Ta\n15\n", 2,
     b"Value 99999999999999999999 not in range 1 to"),
    (("--max-record-size", "99999999999999999999B"), b"Ta\n15\n", 2,
     b"Value 99999999999999999999B not in range 1 to"),
    (("--max-record-size", "16E"), b"Ta\n15\n", 2,
     b"16 multiplied by e factor would cause number overflow"),
    (("--max-record-size", "-5K"), b"Ta\n15\n", 2, b"SIZE must not be negative"),
    (("--max-record-size", "1"), b",\n", 2,
     b"line 1: the record has more than 1 cell, one for each 8 bytes of 1 byte"),
])
def test_exit_statuses(args, stdin, status, message):
    done = run(*args, stdin=stdin)
    assert done.returncode == status
    assert message in done.stderr


def test_help_version_and_quiet():
    for flag in ("--help", "--version"):
        done = run(flag)
        assert done.returncode == 0 and done.stdout and not done.stderr
    assert b"1.0.0" in run("--version").stdout
    done = run("--quiet", stdin=b"Ta\n-273.15\n")
    assert done.returncode == 1 and done.stderr == b""


def test_output_file_is_replaced_on_success_and_untouched_on_failure(tmp_path):
    out = tmp_path / "balance.csv"
    out.write_bytes(b"precious\n")
    os.chmod(out, 0o640)
    failed = run("-o", str(out), stdin=b"Ta,rh\n15,60\n16\n")
    assert failed.returncode == 2
    assert out.read_bytes() == b"precious\n"
    assert os.listdir(tmp_path) == ["balance.csv"]  # no temporary file left
    done = run("-o", str(out), stdin=b"Ta\n15\n")
    assert done.returncode == 0 and done.stdout == b""
    assert table(out.read_bytes())[1][4] == DEFAULT_TS
    assert os.stat(out).st_mode & 0o777 == 0o640
    assert os.listdir(tmp_path) == ["balance.csv"]
    missing = run("-o", str(tmp_path / "no" / "such.csv"), stdin=b"Ta\n15\n")
    assert missing.returncode == 2 and b"cannot write" in missing.stderr


def test_full_disk_and_devices_and_links(tmp_path):
    with open("/dev/full", "wb") as full:
        done = subprocess.run([BATCH, DEFAULTS], input=b"Ta\n15\n", stdout=full, capture_output=False,
                              stderr=subprocess.PIPE, timeout=60)
    assert done.returncode == 2 and b"No space left on device" in done.stderr
    # A device is written to, never replaced by a file.
    done = run("-o", "/dev/full", stdin=b"Ta\n15\n")
    assert done.returncode == 2 and b"No space left on device" in done.stderr
    assert stat.S_ISCHR(os.stat("/dev/full").st_mode)
    # Through a link, the file it points to is replaced and the link stays.
    target = tmp_path / "target.csv"
    target.write_bytes(b"old\n")
    link = tmp_path / "link.csv"
    link.symlink_to(target)
    assert run("-o", str(link), stdin=b"Ta\n15\n").returncode == 0
    assert link.is_symlink() and table(target.read_bytes())[1][4] == DEFAULT_TS


def big_table(rows):
    body = "".join(f"{10 + (i % 200) * 0.1:.1f},{30 + i % 70},{(i % 9) * 0.5}\n"
                   for i in range(rows))
    return ("Ta,rh,u\n" + body).encode()


def test_closed_pipe_ends_quietly_with_a_status(tmp_path):
    source = tmp_path / "big.csv"
    source.write_bytes(big_table(200_000))
    with source.open("rb") as stdin, subprocess.Popen(
            [BATCH, DEFAULTS, "--quiet"], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        assert process.stdout.readline().startswith(b"Ta,rh,u,ea")
        process.stdout.close()  # what `| head -n 1` does
        status = process.wait(timeout=60)
        assert status == 2  # not killed by SIGPIPE
        assert process.stderr.read() == b""


def test_output_order_and_bits_do_not_depend_on_threads_or_locale():
    data = big_table(20_000)
    one = run("-j", "1", stdin=data)
    many = run("-j", "3", stdin=data)
    assert one.returncode == 0 and one.stdout == many.stdout
    assert len(one.stdout.splitlines()) == 20_001
    german = dict(os.environ, LC_ALL="de_DE.UTF-8")
    done = run("-j", "2", stdin=data, env=german)
    assert done.stdout == one.stdout
    window = run("--format", "window", stdin=b"Ta\n15\n", env=german)
    assert table(window.stdout)[1][1:] == \
        "10.2,0.0062,30.0,28.0,466.6,32.6,20.8,37.9,0.0231,103.4,1.571,0.73,".split(",")


@pytest.mark.skipif(shutil.which("taskset") is None, reason="taskset (util-linux) is not installed")
@pytest.mark.parametrize("cpus,args,jobs", [
    (1, (), 1),
    (2, (), 2),
    (1, ("-j", "3"), 3),
    (None, (), None),  # every CPU the tests may run on
], ids=["1 CPU", "2 CPUs", "1 CPU, -j 3", "not restricted"])
def test_default_threads_are_one_per_cpu_the_program_may_run_on(cpus, args, jobs):
    allowed = sorted(os.sched_getaffinity(0))
    if cpus and len(allowed) < cpus:
        pytest.skip(f"the tests may run on {len(allowed)} CPU(s)")
    taskset = ["taskset", "-c", ",".join(map(str, allowed[:cpus]))] if cpus else []
    jobs = jobs or len(allowed)
    with subprocess.Popen([*taskset, BATCH, DEFAULTS, "--quiet", *args], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE) as process:
        # Once a full block of rows is written, every thread is started; the
        # table is not over, so none has ended.
        process.stdin.write(b"Ta,note\n" + (b"15," + b"n" * 600 + b"\n") * 2048)
        process.stdin.flush()
        assert process.stdout.readline().startswith(b"Ta,note,ea")
        assert process.stdout.readline().startswith(b"15,n")
        threads = len(os.listdir(f"/proc/{process.pid}/task"))
        process.stdin.close()
        process.stdout.read()
        assert process.wait(timeout=60) == 0
    assert threads == jobs + 1  # and the thread that reads the table


def test_interrupted_run_leaves_no_temporary_file(tmp_path):
    out = tmp_path / "balance.csv"
    with subprocess.Popen([BATCH, DEFAULTS, "-o", str(out)], stdin=subprocess.PIPE,
                          stderr=subprocess.PIPE) as process:
        process.stdin.write(b"Ta\n15\n")
        process.stdin.flush()
        deadline = time.monotonic() + 30
        while not os.listdir(tmp_path):  # the temporary file appears at the start
            assert time.monotonic() < deadline
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=60) == -signal.SIGTERM
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("args,length,status,message", [
    (("--max-record-size", "1K"), 1024, 0, b"2 rows: 2 balanced"),
    (("--max-record-size", "1K"), 1025, 2,
     b"line 4: the record is longer than 1 KiB (--max-record-size raises the limit)"),
    ((), (64 << 20) + 1, 2, b"line 4: the record is longer than 64 MiB"),
    (("--max-record-size", "65M"), (64 << 20) + 1, 0, b"2 rows: 2 balanced"),
], ids=["1K, at the limit", "1K, a byte over", "64 MiB by default", "raised"])
def test_a_record_longer_than_the_limit_is_a_malformed_table(tmp_path, args, length, status,
                                                             message):
    # Line 4, after a quoted cell across two lines, is `length` bytes long
    # and has no line end.
    source = tmp_path / "table.csv"
    source.write_bytes(b'Ta,note\n"15","two\nlines"\n16,' + b"x" * (length - 3))
    out = tmp_path / "balance.csv"
    out.write_bytes(b"precious\n")
    done = run(str(source), "-j", "2", "-o", str(out), *args)
    assert done.returncode == status, done.stderr[-300:]
    assert message in done.stderr
    assert sorted(os.listdir(tmp_path)) == ["balance.csv", "table.csv"]  # no temporary file
    if status == 2:
        assert out.read_bytes() == b"precious\n"
    else:
        assert out.stat().st_size > length


@pytest.mark.skipif(os.environ.get("TERRAVEL_BATCH_SANITIZED") == "1",
                    reason="AddressSanitizer's address space cannot be limited")
def test_a_file_without_line_ends_does_not_fill_the_memory():
    # 1 GiB fed through a pipe to a run allowed 384 MiB of address space: it
    # stops after the limit, 64 MiB, where holding the whole record would
    # run out of memory.
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (384 << 20, 384 << 20))

    process = subprocess.Popen([BATCH, DEFAULTS, "--quiet"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=limit_memory)
    chunk = b"x" * (1 << 20)
    try:
        for _ in range(1024):
            process.stdin.write(chunk)
        process.stdin.close()
    except BrokenPipeError:
        pass
    assert process.wait(timeout=60) == 2
    assert process.stderr.read().endswith(
        b"standard input, line 1: the record is longer than 64 MiB "
        b"(--max-record-size raises the limit)\n")


def peak_memory_mib(args, source, read_slowly):
    """Runs the program on the file `source`; returns its peak resident memory
    in MiB and its exit status. A slow reader of the output lets the blocks
    read and not yet written pile up as far as the program lets them."""
    with open(source, "rb") as stdin:
        process = subprocess.Popen([BATCH, DEFAULTS, "--quiet", *args], stdin=stdin,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # VmHWM is the high-water mark of the program's own memory (not of the
    # process it started as). Its peak comes before the last bytes written.
    peak = 0
    while os.read(process.stdout.fileno(), 1 << 16):
        with open(f"/proc/{process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]))
        if read_slowly:
            time.sleep(0.001)
    process.stdout.close()
    assert peak > 0
    return peak / 1024, process.wait(timeout=60)


@pytest.mark.skipif(os.environ.get("TERRAVEL_BATCH_SANITIZED") == "1",
                    reason="AddressSanitizer's shadow memory swells the resident memory")
@pytest.mark.parametrize("args,lines,line_bytes,long_column,read_slowly,status,most_mib", [
    # Blocks of long lines: over 150 MiB when 4 blocks a thread could pile up.
    (("-j", "8"), 24, 3 << 20, "note", True, 0, 100),
    # One record a byte short of the limit, its long cell unreadable and so
    # twice in the output: over 300 MiB with its copies.
    (("-j", "2"), 1, (64 << 20) - 1, "Ta", False, 1, 192),
], ids=["-j 8, 3 MiB lines, a slow reader", "a record of 64 MiB less a byte"])
def test_the_memory_of_long_records_does_not_grow_with_threads_or_copies(
        tmp_path, args, lines, line_bytes, long_column, read_slowly, status, most_mib):
    cells = {"Ta": b"15", "note": b"n"}
    cells[long_column] = b"1" * (line_bytes - 4) + b"x"  # not a number
    line = cells["Ta"] + b"," + cells["note"] + b"\n"
    source = tmp_path / "long.csv"
    with source.open("wb") as table:
        table.write(b"Ta,note\n" + line * lines)
    peak, done = peak_memory_mib(args, source, read_slowly)
    assert done == status
    assert peak < most_mib
