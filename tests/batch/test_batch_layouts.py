"""terravel-batch on the tables scientists have: known layouts, other units,
missing-value codes, stand-ins, spreadsheet dialects. Each table's results are
compared to the bit with terravel-batch's own on the same values converted by
hand (in Python's doubles, with the documented operations) and given under
Terravel's names; and every input it cannot find is refused, never defaulted."""
import csv
import io
import os
import subprocess
from decimal import Decimal, getcontext

import pytest

BATCH = os.environ["TERRAVEL_BATCH"]
INPUTS = "Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G".split(",")
RESULTS = "ea,qa,Rsu,Ts,Lu,H,lE,es,qs,Rn,bowen,evap".split(",")
SURFACE = ("--set", "albedo=0.2", "--set", "ch=0.005", "--set", "beta=0.5")
SURFACE_VALUES = {"albedo": 0.2, "ch": 0.005, "beta": 0.5}


def run(*args, stdin=b"", cwd=None):
    return subprocess.run([BATCH, *args], input=stdin, capture_output=True, timeout=60, cwd=cwd)


def get_es(t):
    """The saturation vapour pressure over water, hPa (Tetens): 6.1078 *
    10^(7.5 T / (237.3 + T)), the power correctly rounded as the formula
    module rounds it (50 digits, then to the nearest double)."""
    getcontext().prec = 50
    a = 7.5 * t / (237.3 + t)
    return 6.1078 * float(Decimal(10) ** Decimal(a))


def native(rows):
    """terravel-batch's results for rows of the ten inputs in Terravel's
    names and units, as text (the shortest round trip of each double)."""
    lines = [",".join(INPUTS)] + [",".join(repr(float(row[name])) for name in INPUTS)
                                  for row in rows]
    done = run(stdin=("\n".join(lines) + "\n").encode())
    assert done.returncode == 0, done.stderr
    out = list(csv.reader(io.StringIO(done.stdout.decode())))
    return [row[len(INPUTS):len(INPUTS) + len(RESULTS)] for row in out[1:]]


# FLUXNET: kPa, -9999 for gaps (also written -9999.0), RH present.
FLUXNET = (
    "TIMESTAMP_START,TIMESTAMP_END,TA_F,SW_IN_F,LW_IN_F,VPD_F,PA_F,WS_F,RH,G_F_MDS,NEE\n"
    "201901011200,201901011230,18.25,612.5,331.25,6.5,101.325,3.1,58.5,42.5,-3.2\n"
    "201901011230,201901011300,-9999.0,600,330,6.6,101.3,3.0,58,40,-3.1\n"
    "201901011300,201901011330,19.5,590,329.5,6.7,101.28,2.9,57,-9999,-3.0\n"
    "201901011330,201901011400,20.125,575.75,328,6.9,101.25,2.75,55.5,38.25,-2.9\n")
FLUXNET_ROWS = [  # the hand-converted inputs of the rows that are computed
    {"Ta": 18.25, "rh": 58.5, "u": 3.1, "pa": 101.325 * 10, "Rs": 612.5, "Ld": 331.25,
     "G": 42.5},
    None,
    None,
    {"Ta": 20.125, "rh": 55.5, "u": 2.75, "pa": 101.25 * 10, "Rs": 575.75, "Ld": 328,
     "G": 38.25},
]

# FLUXNET without RH: VPD_F (hPa) stands in for rh.
FLUXNET_VPD = FLUXNET.replace(",RH,", ",RH_QC,")


def rh_from_vpd(ta, vpd):
    es = get_es(ta)
    return 100 * (es - vpd) / es


FLUXNET_VPD_ROWS = [
    None if row is None else dict(row, rh=rh_from_vpd(row["Ta"], vpd))
    for row, vpd in zip(FLUXNET_ROWS, [6.5, 6.6, 6.7, 6.9])
]

# AmeriFlux BASE: comment lines, position suffixes (the first in header order
# counts), kPa, -9999.
AMERIFLUX = (
    "# Site: US-Xxx\n"
    "# Version: 1-5\n"
    "TIMESTAMP_START,TIMESTAMP_END,TA_1_2_1,TA_1_1_1,RH_1_1_1,WS,PA,SW_IN,LW_IN,G_2_1_1,G_1_1_1\n"
    "201907011200,201907011230,24.5,99,45,2.5,97.5,850,360,95,-50\n"
    "201907011230,201907011300,24.75,99,-9999,2.25,97.5,845,361,-9999.00,-50\n"
    "201907011300,201907011330,25,99,44,2,97.45,840,362,90,-50\n")
AMERIFLUX_ROWS = [
    {"Ta": 24.5, "rh": 45.0, "u": 2.5, "pa": 97.5 * 10, "Rs": 850.0, "Ld": 360.0, "G": 95.0},
    None,
    {"Ta": 25.0, "rh": 44.0, "u": 2.0, "pa": 97.45 * 10, "Rs": 840.0, "Ld": 362.0, "G": 90.0},
]

# A spreadsheet export of a German locale: semicolons, decimal commas, a
# Windows-1252 header, km/h and kPa, -9999 declared with --na.
SPREADSHEET = (
    "Zeit;Lufttemperatur [\xb0C];rF [%];Wind [km/h];Luftdruck [kPa];Globalstrahlung;"
    "Gegenstrahlung;Bodenw\xe4rmestrom\r\n"
    "01.07.2019 12:00;21,5;52,5;10,8;101,3;700,25;340;60,5\r\n"
    "01.07.2019 12:30;21,75;52;-9999;101,3;690;341;60\r\n"
    "01.07.2019 13:00;22;51,5;9;101,25;680,5;342;59,75\r\n").encode("cp1252")
SPREADSHEET_OPTIONS = (
    "--column", "Ta=Lufttemperatur [°C]", "--column", "rh=rF [%]", "--column", "u=Wind [km/h]",
    "--column", "pa=Luftdruck [kPa]", "--column", "Rs=Globalstrahlung",
    "--column", "Ld=Gegenstrahlung", "--column", "G=Bodenwärmestrom",
    "--units", "u=km/h", "--units", "pa=kPa", "--na", "-9999", *SURFACE)
SPREADSHEET_ROWS = [
    {"Ta": 21.5, "rh": 52.5, "u": 10.8 / 3.6, "pa": 101.3 * 10, "Rs": 700.25, "Ld": 340.0,
     "G": 60.5},
    None,
    {"Ta": 22.0, "rh": 51.5, "u": 9.0 / 3.6, "pa": 101.25 * 10, "Rs": 680.5, "Ld": 342.0,
     "G": 59.75},
]

CASES = [
    # (id, table bytes, options, the announcement's words, hand-converted rows,
    #  the delimiter and decimal mark of the output, the missing rows' messages)
    ("FLUXNET", FLUXNET.encode(), SURFACE,
     ["FLUXNET layout: Ta from TA_F, rh from RH, u from WS_F, pa from PA_F in kPa, "
      "Rs from SW_IN_F, Ld from LW_IN_F, G from G_F_MDS, -9999 is missing"],
     FLUXNET_ROWS, (",", "."), {1: "Ta is missing", 2: "G is missing"}),
    ("FLUXNET without RH", FLUXNET_VPD.encode(), SURFACE,
     ["FLUXNET layout:", "rh from VPD_F (vpd)"],
     FLUXNET_VPD_ROWS, (",", "."), {1: "Ta is missing", 2: "G is missing"}),
    ("AmeriFlux with comments and suffixes", AMERIFLUX.encode(), SURFACE,
     ["2 comment lines starting with '#' before the header skipped",
      "AmeriFlux BASE layout: Ta from TA_1_2_1, rh from RH_1_1_1,", "G from G_2_1_1"],
     AMERIFLUX_ROWS, (",", "."), {1: "rh, G are missing"}),
    ("semicolons, decimal commas, Windows-1252", SPREADSHEET, SPREADSHEET_OPTIONS,
     ["semicolon-separated table, decimal comma; header read as Windows-1252"],
     SPREADSHEET_ROWS, (";", ","), {1: "u is missing"}),
]


@pytest.mark.parametrize("name,data,options,announced,rows,dialect,missing", CASES,
                         ids=[case[0] for case in CASES])
def test_layout_tables_give_the_bits_of_their_converted_inputs(
        name, data, options, announced, rows, dialect, missing):
    done = run(*options, "-", stdin=data)
    stderr = done.stderr.decode()
    assert done.returncode == 0, stderr
    for words in announced:
        assert words in stderr
    computed = [row for row in rows if row is not None]
    assert f"{len(rows)} rows: {len(computed)} balanced, {len(missing)} missing" in stderr
    delimiter, mark = dialect
    encoding = "cp1252" if delimiter == ";" else "utf-8"
    out = list(csv.reader(io.StringIO(done.stdout.decode(encoding), newline=""),
                          delimiter=delimiter))
    source = list(csv.reader(io.StringIO(data.decode(encoding), newline=""),
                             delimiter=delimiter))
    source = [line for line in source if line and not line[0].startswith("#")]
    # The input's cells as they were (its bytes: the header stays Windows-1252),
    # then the results and the error.
    assert out[0] == source[0] + RESULTS + ["error"]
    expected = iter(native([dict(SURFACE_VALUES, **row) for row in computed]))
    for number, (row, line, cells) in enumerate(zip(rows, out[1:], source[1:])):
        assert line[:len(cells)] == cells
        results = line[len(cells):-1]
        if row is None:
            assert results == [""] * len(RESULTS) and line[-1] == missing[number], line
            continue
        assert line[-1] == ""
        assert [cell.replace(mark, ".") for cell in results] == next(expected), (name, number)
        if mark == ",":
            assert not any("." in cell for cell in results)


def test_the_output_keeps_the_spreadsheets_bytes_and_opens_as_it_did():
    done = run(*SPREADSHEET_OPTIONS, stdin=SPREADSHEET)
    assert done.returncode == 0, done.stderr
    header, first = done.stdout.split(b"\r\n")[0].split(b"\n")[0], done.stdout.split(b"\n")[1]
    assert header.startswith(SPREADSHEET.split(b"\r\n")[0] + b";ea;qa;")
    assert first.startswith(b"01.07.2019 12:00;21,5;52,5;10,8;101,3;700,25;340;60,5;")
    # Forced, the same; with a comma delimiter, a decimal comma is refused.
    forced = run(*SPREADSHEET_OPTIONS, "--delimiter", ";", "--decimal-comma", stdin=SPREADSHEET)
    assert forced.stdout == done.stdout
    refused = run(*SPREADSHEET_OPTIONS, "--delimiter", ",", "--decimal-comma", stdin=SPREADSHEET)
    assert refused.returncode == 2 and b"--decimal-comma needs a semicolon or tab" in refused.stderr


REFUSALS = [
    # (id, table, options, words every one of which the message holds)
    ("names that match nothing", b"time,temp,hum,wind\n1,15,60,2\n", (),
     ["no column and no value for Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G",
      "the table's columns: time, temp, hum, wind", "--column NAME=HEADER", "--set NAME=VALUE",
      "--defaults"]),
    ("a layout's column named, not recognised",
     b"TIMESTAMP,TA_F,rh,u,pa,Rs,Ld,G\n1,15,60,2,1000,300,300,0\n", ("--layout", "none", *SURFACE),
     ["no column and no value for Ta", "TA_F looks like Ta: --column Ta=TA_F"]),
    ("the surface parameters are never assumed",
     b"Ta,rh,u,pa,Rs,Ld,G\n15,60,2,1000,300,300,0\n", (),
     ["no column and no value for albedo, ch, beta"]),
    ("an unknown unit", b"Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n15,60,2,1000,0.2,0.005,0.5,300,300,0\n",
     ("--units", "pa=bar"), ["bar", "hPa", "kPa"]),
    ("an input given two values",
     b"Ta,rh,u,pa,Rs,Ld,G\n15,60,2,1000,300,300,0\n", (*SURFACE, "--set", "ch=0.004"),
     ["ch is given a value twice"]),
    ("a value and a column for one input",
     b"T,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n15,60,2,1000,0.2,0.005,0.5,300,300,0\n",
     ("--set", "Ta=20", "--column", "Ta=T"), ["Ta is given both a value and the column T"]),
    ("a value for an input whose column the table has",
     b"Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G\n15,60,2,1000,0.2,0.005,0.5,300,300,0\n",
     ("--set", "ch=0.004"), ["ch is given both a value and the column ch", "drop --set ch"]),
    ("a value for an input the layout has a column for",
     b"TIMESTAMP,TA_F,RH,WS_F,PA_F,SW_IN_F,LW_IN_F,G_F_MDS\n1,15,60,2,101,300,300,0\n",
     (*SURFACE, "--set", "G=0"), ["G is given both a value and the column G_F_MDS"]),
    ("a column that is not in the header", b"Ta,rh\n15,60\n", ("--column", "u=WS"),
     ["WS", "Ta, rh"]),
    ("an input and its stand-in",
     b"Ta,rh,Td,u,pa,Rs,Ld,G\n15,60,10,2,1000,300,300,0\n",
     (*SURFACE, "--column", "Td=Td", "--column", "rh=rh"), ["rh", "Td"]),
]


@pytest.mark.parametrize("name,data,options,words", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_what_cannot_be_followed_is_refused_and_nothing_is_written(tmp_path, name, data, options,
                                                                  words):
    path = tmp_path / "table.csv"
    path.write_bytes(data)
    out = tmp_path / "out.csv"
    out.write_bytes(b"the old output\n")
    done = run(*options, str(path), "-o", str(out))
    assert done.returncode == 2, done.stderr
    assert done.stdout == b""
    assert out.read_bytes() == b"the old output\n"
    assert sorted(os.listdir(tmp_path)) == ["out.csv", "table.csv"]
    message = done.stderr.decode()
    for word in words:
        assert word in message, message
    # Nothing is computed in silence: to stdout, neither.
    assert run(*options, str(path)).stdout == b""


def test_defaults_are_taken_only_when_asked_and_then_named():
    table = b"Ta,rh,u,pa,Rs,Ld,G\n15,60,2,1000,300,300,0\n"
    assert run(stdin=table).returncode == 2
    done = run("--defaults", "--set", "ch=0.005", stdin=table)
    assert done.returncode == 0
    summary = done.stderr.decode()
    assert "albedo = 0.1" in summary and "beta = 0.2" in summary and "ch =" not in summary
    quiet = run("--defaults", "--set", "ch=0.005", "--quiet", stdin=table)
    assert quiet.stderr == b"" and quiet.stdout == done.stdout


def test_missing_rows_alone_do_not_fail_the_run_and_implausible_values_are_told():
    table = (b"Ta,rh,u,pa,Rs,Ld,G\n"
             b"15,60,2,1000,300,300,0\n"
             b"15,60,2,1000,300,300,-9999\n"
             b"15,60,2,101.3,300,300,0\n")
    done = run(*SURFACE, stdin=table)
    assert done.returncode == 0
    message = done.stderr.decode()
    assert "3 rows: 3 balanced" in message
    assert "line 3: G = -9999" in message and "--na -9999" in message
    assert "line 4: pa = 101.3" in message
    gaps = run(*SURFACE, "--na", "-9999", stdin=table)
    assert gaps.returncode == 0
    assert "3 rows: 2 balanced, 1 missing" in gaps.stderr.decode()
    strict = run(*SURFACE, "--na", "-9999", "--strict", stdin=table)
    assert strict.returncode == 1
    assert "1 missing, 1 error" in strict.stderr.decode()


def test_a_header_with_spaces_after_its_commas_is_matched():
    done = run(*SURFACE, stdin=b"Ta, rh, u, pa, Rs, Ld, G\n15, 60, 2, 1000, 300, 300, 0\n")
    assert done.returncode == 0, done.stderr
    assert b"1 row: 1 balanced" in done.stderr
