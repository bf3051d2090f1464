"""terravel.balance: the window's calculate over arrays."""
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import terravel
from conftest import same_bits

D = dict(terravel.DEFAULTS)

# Inputs in the order of terravel.INPUT_NAMES: Ta rh u pa albedo ch beta Rs Ld G.
POINTS = {
    "defaults": tuple(D.values()),
    "cold night": (-25.0, 80.0, 4.0, 980.0, 0.8, 0.002, 0.1, 0.0, 180.0, -20.0),
    "desert noon": (42.0, 8.0, 1.5, 950.0, 0.3, 0.004, 0.05, 1050.0, 420.0, 120.0),
    "wet field": (18.5, 95.0, 0.7, 1013.25, 0.18, 0.003, 1.0, 640.0, 360.0, 35.0),
    "no evaporation": (15.0, 60.0, 2.0, 1033.2, 0.1, 0.001, 0.0, 300.0, 300.0, 50.0),
    "dry air, no wind": (5.0, 0.0, 0.0, 1033.2, 0.25, 0.001, 0.2, 500.0, 250.0, 10.0),
    "edges of the checks": (0.0, 100.0, 0.0, 1e-3, 1.0, 1.0, 0.0, 300.0, 300.0, 0.0),
}


def calculate(reference, points):
    """The window's calculate on each point; bowen NaN where lE is 0."""
    rows = reference([("calculate", p) for p in points])
    for row in rows:
        assert not isinstance(row, str), row
        if row[6] == 0.0:
            row[10] = float("nan")
    return np.array(rows)


def test_scalars_give_the_window_bits_as_floats(reference):
    expected = calculate(reference, POINTS.values())
    for (case, point), want in zip(POINTS.items(), expected):
        got = terravel.balance(*point)
        assert all(type(x) is float for x in got) and got.status == 0 and got.messages == {}
        assert same_bits(got, want), case
    assert terravel.balance().Ts == 28.03466796875
    assert np.isnan(terravel.balance(beta=0.0).bowen)  # the window shows -1 there


def test_arrays_give_the_window_bits(reference):
    expected = calculate(reference, POINTS.values())
    columns = [np.array(c) for c in zip(*POINTS.values())]
    got = terravel.balance(*columns)
    assert got._fields == terravel.RESULT_NAMES
    assert same_bits(np.stack(got, axis=1), expected)
    assert same_bits(got.status, np.zeros(len(POINTS)))
    # Keywords, any order.
    by_name = terravel.balance(**dict(reversed(list(zip(terravel.INPUT_NAMES, columns)))))
    assert same_bits(np.stack(by_name, axis=1), expected)


def test_arguments_broadcast_together():
    Ta = np.array([-5.0, 10.0, 30.0])[:, None, None]
    Rs = np.array([0.0, 400.0, 900.0, 50.0])[None, :, None]
    rh = np.array([20.0, 90.0])
    got = terravel.balance(Ta=Ta, Rs=Rs, rh=rh, u=[3.0])
    assert all(r.shape == (3, 4, 2) for r in got) and got.status.shape == (3, 4, 2)
    for i, j, k in np.ndindex(3, 4, 2):
        one = terravel.balance(Ta=Ta[i, 0, 0], Rs=Rs[0, j, 0], rh=rh[k], u=3.0)
        assert same_bits([r[i, j, k] for r in got], one)
    empty = terravel.balance(Ta=np.zeros((0, 1)), rh=rh)
    assert all(r.shape == (0, 2) for r in empty) and empty.status.shape == (0, 2)
    with pytest.raises(ValueError, match=r"do not broadcast together: Ta with shape \(3, 1, 1\), "
                                         r"Rs with shape \(1, 4, 1\), G with shape \(5, 1\)"):
        terravel.balance(Ta=Ta, Rs=Rs, G=np.zeros((5, 1)))


# Each way an element fails, one row each: the inputs, the status code, the
# exception errors="raise" gives and its message (None: the C++ message).
FAILURES = [
    ("rh above 100", dict(rh=150.0), 1, ValueError, "rh = 150 is outside 0 to 100"),
    ("rh not a number", dict(rh=float("nan")), 6, ValueError, "rh is missing"),
    ("G and Ld gaps", dict(G=float("nan"), Ld=float("nan")), 6, ValueError, "Ld, G are missing"),
    ("negative wind", dict(u=-0.5), 1, ValueError, "u = -0.5 is below 0"),
    ("zero pressure", dict(pa=0.0), 1, ValueError, "pa = 0 is not above 0"),
    ("albedo above 1", dict(albedo=1.5), 1, ValueError, "albedo = 1.5 is outside 0 to 1"),
    ("negative ch", dict(ch=-1e-3), 1, ValueError, "ch = -0.001 is outside 0 to 1"),
    ("negative beta", dict(beta=-0.2), 1, ValueError, "beta = -0.2 is below 0"),
    ("absolute zero", dict(Ta=-273.15), 2, terravel.FloatingPointError, None),
    ("Tetens overflow", dict(Ta=-240.0), 3, terravel.FloatingPointError, None),
    ("infinite air", dict(Ta=float("inf")), 4, terravel.FloatingPointError, None),
    ("no wind, heat in", dict(u=0.0, G=1000.0), 5, terravel.NoBalanceError, None),
]


def with_defaults(inputs):
    return tuple({**D, **inputs}.values())


@pytest.fixture(scope="module")
def failures(reference):
    """FAILURES with the C++ message filled in for the faults."""
    rows = []
    for case, inputs, code, error, message in FAILURES:
        if message is None:
            (message,) = reference([("calculate", with_defaults(inputs))])
            assert isinstance(message, str), case
        rows.append((case, inputs, code, error, message))
    return rows


def test_each_failure_raises_its_error(failures):
    for case, inputs, code, error, message in failures:
        with pytest.raises(error) as raised:
            terravel.balance(**inputs)
        assert str(raised.value) == message, case
        assert raised.value.index == ()
        assert (code in (1, 6)) != isinstance(raised.value, terravel.Error), case


def test_the_first_failing_element_raises_with_its_index(failures):
    # Every failure of the table, with good points in between: the first
    # failing one, element 1, raises.
    points = [with_defaults({})] + [p for _, inputs, *_ in failures
                                    for p in (with_defaults(inputs), with_defaults({}))]
    columns = [np.array(c).reshape(-1, 1) for c in zip(*points)]
    _, _, _, error, message = failures[0]
    with pytest.raises(error) as raised:
        terravel.balance(*columns)
    assert str(raised.value) == f"at index (1, 0): {message}"
    assert raised.value.index == (1, 0)


def test_errors_nan_marks_failed_elements_and_computes_the_rest(failures, reference):
    points = [with_defaults(inputs) for _, inputs, *_ in failures] + list(POINTS.values())
    got = terravel.balance(*[np.array(c) for c in zip(*points)], errors="nan")
    n = len(failures)
    assert same_bits(np.stack(got, axis=1)[:n], np.full((n, 12), np.nan))
    assert same_bits(np.stack(got, axis=1)[n:], calculate(reference, POINTS.values()))
    assert got.status.dtype == np.uint8
    assert got.status.tolist() == [code for _, _, code, _, _ in failures] + [0] * len(POINTS)
    assert got.failed.tolist() == [True] * n + [False] * len(POINTS)
    assert got.messages == {(i,): row[4] for i, row in enumerate(failures)}

    scalar = terravel.balance(rh=150.0, errors="nan")
    assert np.isnan(scalar.Ts) and scalar.status == 1
    assert scalar.messages == {(): "rh = 150 is outside 0 to 100"}


@pytest.mark.parametrize("call,error,match", [
    (lambda: terravel.balance(errors="ignore"), ValueError, 'errors must be "raise" or "nan"'),
    (lambda: terravel.balance(Rs="300"), TypeError, "argument 'Rs' must be real numbers"),
    (lambda: terravel.balance(G=[1.0, "x"]), TypeError, "argument 'G' must be real numbers"),
    (lambda: terravel.balance(wind=2.0), TypeError, "unexpected keyword argument 'wind'"),
    (lambda: terravel.balance(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), TypeError, "positional"),
], ids=["errors", "string", "mixed list", "unknown keyword", "too many"])
def test_wrong_arguments_are_refused_clearly(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_the_gil_is_released_during_the_loop():
    # A fifth of a second of work or more in one call; meanwhile this thread counts.
    n = 400_000
    Ta = np.linspace(-20.0, 40.0, n)
    done = threading.Event()
    span = {}

    def work():
        span["start"] = time.perf_counter()
        terravel.balance(Ta=Ta, Rs=500.0, threads=1)
        span["end"] = time.perf_counter()
        done.set()

    worker = threading.Thread(target=work)
    ticks = []
    worker.start()
    while not done.is_set():
        ticks.append(time.perf_counter())
    worker.join()
    inside = np.array([t for t in ticks if span["start"] <= t <= span["end"]])
    duration = span["end"] - span["start"]
    assert duration > 0.05, "the call was too short to tell"
    # With the GIL held for the whole call this thread could not run in it:
    # one gap as long as the call. Released, it only waits for switches.
    gaps = np.diff(np.concatenate([[span["start"]], inside, [span["end"]]]))
    assert gaps.max() < 0.5 * duration, (gaps.max(), duration)


@pytest.fixture(scope="module")
def mixed(failures):
    """Weather over several blocks of the threads' work, with every failure of
    the table at three places, the first at element 1500."""
    rng = np.random.default_rng(16)
    ranges = [(-20, 40), (20, 100), (0.5, 10), (850, 1050), (0.1, 0.4), (0.001, 0.005),
              (0.05, 1), (0, 1000), (200, 450), (-50, 150)]
    n = 5000
    columns = np.array([rng.uniform(lo, hi, n) for lo, hi in ranges])
    for k, (_, inputs, *_) in enumerate(failures):
        for at in (1500 + k, 2700 + 7 * k, n - 1 - k):
            columns[:, at] = with_defaults(inputs)
    return columns.reshape(10, 50, 100)


# Past what a C unsigned holds too: a count beyond the blocks computes as fewer.
@pytest.mark.parametrize("threads", [2, 3, 8, None, np.int32(3), 2**32 + 1, 2**100])
def test_threads_give_the_same_bits_statuses_and_messages(mixed, threads):
    one = terravel.balance(*mixed, errors="nan", threads=1)
    many = terravel.balance(*mixed, errors="nan", threads=threads)
    assert same_bits(np.stack(many), np.stack(one))
    assert (many.status == one.status).all()
    assert list(many.messages.items()) == list(one.messages.items())
    assert np.count_nonzero(one.status) >= 3 * 6


@pytest.mark.parametrize("threads", [1, 2, 8])
def test_threads_raise_the_first_failing_element(mixed, failures, threads):
    _, _, _, error, message = failures[0]
    with pytest.raises(error) as raised:
        terravel.balance(*mixed, threads=threads)
    assert raised.value.index == (15, 0)  # element 1500
    assert str(raised.value) == f"at index (15, 0): {message}"


@pytest.mark.parametrize("threads, error, reason", [
    (0, ValueError, "at least 1 or None, not 0"),
    (-1, ValueError, "at least 1 or None, not -1"),
    (np.int64(0), ValueError, "at least 1 or None, not 0"),
    (1.5, TypeError, "an integer or None, not float"),
    (True, TypeError, "an integer or None, not bool"),
    (np.True_, TypeError, "an integer or None, not bool"),
    ("2", TypeError, "an integer or None, not str"),
])
def test_threads_must_be_an_integer_of_at_least_one(threads, error, reason):
    with pytest.raises(error, match=f"^threads must be {reason}"):
        terravel.balance(threads=threads)

def test_masked_inputs_give_masked_results_and_masked_elements_are_not_computed():
    # Ta masks row 0, rh column 2 (whose 150 would fail); rh = 150 also in
    # column 1, where it fails at (1, 1) and (2, 1).
    Ta = np.ma.masked_array([[10.0], [20.0], [30.0]], mask=[[1], [0], [0]])
    rh = np.ma.masked_array([50.0, 150.0, 150.0], mask=[0, 0, 1])
    mask = np.array([[True, True, True], [False, False, True], [False, False, True]])

    got = terravel.balance(Ta=Ta, rh=rh, Rs=400.0, errors="nan")
    for name, r in zip(terravel.RESULT_NAMES, got):
        assert isinstance(r, np.ma.MaskedArray) and np.array_equal(r.mask, mask), name
    assert np.array_equal(got.status.mask, mask) and got.status.dtype == np.uint8
    assert got.status[~mask].tolist() == [0, 1, 0, 1]
    assert got.messages == {(1, 1): "rh = 150 is outside 0 to 100",
                            (2, 1): "rh = 150 is outside 0 to 100"}
    for i in [(1, 0), (2, 0)]:
        one = terravel.balance(Ta=float(Ta.data[i[0], 0]), rh=50.0, Rs=400.0)
        assert same_bits([r[i] for r in got], one), i
    got.Ts[0, 0] = 1.0  # each result has a mask of its own
    assert got.H.mask[0, 0] and got.status.mask[0, 0]

    with pytest.raises(ValueError) as raised:
        terravel.balance(Ta=Ta, rh=rh, Rs=400.0)
    assert str(raised.value) == "at index (1, 1): rh = 150 is outside 0 to 100"
    assert raised.value.index == (1, 1)
    # Only masked elements fail: nothing raises.
    assert terravel.balance(Ta=Ta, rh=np.ma.masked_array([50.0, 150.0], mask=[0, 1])[None, :2]
                            ).Ts.mask.tolist() == [[True, True], [False, True], [False, True]]


def test_masked_scalars_are_masked_results():
    masked = terravel.balance(Ta=np.ma.masked, rh=150.0)
    assert all(r is np.ma.masked for r in masked) and masked.status is np.ma.masked
    assert masked.messages == {}
    unmasked = terravel.balance(Ta=np.ma.masked_array(20.0), rh=150.0, errors="nan")
    assert isinstance(unmasked.Ts, np.ma.MaskedArray) and not unmasked.Ts.mask
    assert unmasked.status == 1 and unmasked.messages == {(): "rh = 150 is outside 0 to 100"}
    with pytest.raises(ValueError, match="^rh = 150 is outside 0 to 100$"):
        terravel.balance(Ta=np.ma.masked_array(20.0), rh=150.0)


def test_every_lane_width_gives_the_same_bits(tmp_path):
    # TERRAVEL_LANES forces the width the row engine searches with; a width
    # the processor lacks falls back to one it has.
    script = tmp_path / "digest.py"
    script.write_text(
        "import hashlib, sys, numpy as np, terravel\n"
        "rng = np.random.default_rng(5)\n"
        "args = [rng.uniform(lo, hi, 20000) for lo, hi in [(-20, 40), (20, 100), (0.5, 10),"
        " (850, 1050), (0.1, 0.4), (0.001, 0.005), (0.05, 1), (0, 1000), (200, 450),"
        " (-50, 150)]]\n"
        "args[1][::97] = 150.0\n"
        "r = terravel.balance(*args, errors='nan', threads=2)\n"
        "digest = hashlib.sha256(np.stack(r).tobytes() + r.status.tobytes()).hexdigest()\n"
        "sys.stdout.write(f'{terravel._core.lane_width()} {digest}')\n")
    widths, digests = set(), set()
    for lanes in ("1", "2", "4", "8", ""):
        env = dict(os.environ, TERRAVEL_LANES=lanes)
        width, digest = subprocess.run([sys.executable, str(script)], env=env, check=True,
                                       capture_output=True, text=True).stdout.split()
        widths.add(int(width))
        digests.add(digest)
    assert 1 in widths and len(widths) >= 2, widths  # one at a time, and some lanes
    assert len(digests) == 1
