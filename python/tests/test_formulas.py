"""The 24 formula functions as NumPy ufuncs: C++ bits, NumPy's machinery, errors."""
import dask.array
import numpy as np
import pandas as pd
import pytest
import xarray as xr

import terravel
from conftest import same_bits

# Every function with arguments inside its domain, by the C++ name it binds.
FUNCTIONS = [
    ("getRho", terravel.get_rho, (15.0, 1013.25, 10.0)),
    ("getCp", terravel.get_cp, (15.0,)),
    ("getL", terravel.get_l, (15.0,)),
    ("getPz", terravel.get_pz, (1013.25, 15.0, 500.0)),
    ("getEs", terravel.get_es, (15.0,)),
    ("getQs", terravel.get_qs, (15.0, 1013.25)),
    ("getDes", terravel.get_des, (15.0,)),
    ("getDqs", terravel.get_dqs, (15.0, 1013.25)),
    ("getQ", terravel.get_q, (10.0, 1013.25)),
    ("getE", terravel.get_e, (0.006, 1013.25)),
    ("getErh", terravel.get_erh, (0.6, 15.0)),
    ("getEwet", terravel.get_ewet, (20.0, 15.0, 1013.25)),
    ("getTdew", terravel.get_tdew, (10.0,)),
    ("getTs", terravel.get_ts, (520.0, 2.0, 15.0, 0.006, 1033.2, 0.001, 0.2)),
    ("getLdown0", terravel.get_ldown0, (15.0, 10.0)),
    ("getLdown", terravel.get_ldown, (15.0, 10.0, 0.5)),
    ("getW", terravel.get_w, (10.0,)),
    ("getW2", terravel.get_w2, (10.0,)),
    ("getTsEq", terravel.get_ts_eq, (400.0, 15.0, 1013.25)),
    ("getEpen", terravel.get_epen, (1.5e7, 0.0, 15.0, 2.0, 10.0)),
    ("getEpt", terravel.get_ept, (1.5e7, 0.0, 15.0)),
    ("getProd", terravel.get_prod, (3.0, 4.0)),
    ("getLinUp", terravel.get_lin_up, (0.5,)),
    ("getLinDown", terravel.get_lin_down, (0.5,)),
]
MULTI = {"getTs", "getTsEq"}  # these return (Ts, Lu, H, lE)


def outputs(value):
    return value if isinstance(value, tuple) else (value,)


def test_every_function_of_the_header_is_a_ufunc():
    assert len(FUNCTIONS) == 24
    names = {f.__name__ for _, f, _ in FUNCTIONS}
    assert names <= set(terravel.__all__)
    for _, f, args in FUNCTIONS:
        assert isinstance(f, np.ufunc) and f.nin == len(args), f.__name__
        assert f.__doc__ and ("deg" in f.__doc__ or "Domain" in f.__doc__)


@pytest.mark.parametrize("name,function,args", FUNCTIONS, ids=[f[0] for f in FUNCTIONS])
def test_scalars_give_floats_and_arrays_broadcast(name, function, args):
    scalar = outputs(function(*args))
    assert len(scalar) == (4 if name in MULTI else 1)
    assert all(isinstance(x, float) for x in scalar)

    # The first argument as a column, the last as a row: the result is the
    # table of every pair, each element the scalar call's bits.
    first = np.array([args[0], args[0] * 1.01, args[0] * 0.99])[:, None]
    last = np.array([args[-1], args[-1] * 1.02])[None, :] if len(args) > 1 else args[-1]
    table = outputs(function(first, *args[1:-1], last) if len(args) > 1 else function(first))
    shape = (3, 2) if len(args) > 1 else (3, 1)
    for k, column in enumerate(table):
        assert isinstance(column, np.ndarray) and column.shape == shape
        for i, j in np.ndindex(shape):
            a = (first[i, 0],) + args[1:-1] + ((last[0, j],) if len(args) > 1 else ())
            assert same_bits(column[i, j], outputs(function(*a))[k])


POINTS = [
    ("getEs", (15.0,)), ("getEs", (-40.0,)), ("getEs", (0.1,)), ("getEs", (56.7,)),
    ("getQs", (28.03466796875, 1033.2)), ("getQs", (-10.0, 700.0)),
    ("getLdown", (15.0, 10.0, 0.0)), ("getLdown", (-5.0, 3.2, 0.73)),
    ("getTs", (520.0, 2.0, 15.0, 0.006, 1033.2, 0.001, 0.2)),
    ("getTs", (-80.0, 5.0, -10.0, 0.001, 900.0, 0.004, 1.0)),
    ("getTs", (1200.0, 0.5, 35.0, 0.01, 1010.0, 0.002, 0.0)),
    ("getTsEq", (400.0, 15.0, 1013.25)),
]
BY_NAME = {name: function for name, function, _ in FUNCTIONS}


def test_results_are_the_bits_of_the_cpp_functions(reference):
    expected = reference(POINTS)
    for (name, args), want in zip(POINTS, expected):
        got = outputs(BY_NAME[name](*args))
        assert all(same_bits(g, w) for g, w in zip(got, want)), (name, args, got, want)
    # The same points as arrays, one call a function.
    for name in {n for n, _ in POINTS}:
        rows = [(args, want) for (n, args), want in zip(POINTS, expected) if n == name]
        columns = [np.array(c) for c in zip(*(args for args, _ in rows))]
        got = outputs(BY_NAME[name](*columns))
        assert all(same_bits(g, [w[k] for _, w in rows]) for k, g in enumerate(got)), name


# Faults, each with the C++ function's own error.
FAULTS = [
    ("getTdew", (0.0,), terravel.FloatingPointError),       # log10 of 0
    ("getTdew", (-1.0,), terravel.FloatingPointError),      # log10 of a negative
    ("getEs", (-237.3,), terravel.FloatingPointError),      # division by zero
    ("getEs", (-238.0,), terravel.FloatingPointError),      # the power overflows
    ("getTs", (-100.0, 0.0, 15.0, 0.006, 1033.2, 0.001, 0.2), terravel.NoBalanceError),
]


@pytest.mark.parametrize("name,args,error", FAULTS, ids=[f"{n}{a[:2]}" for n, a, _ in FAULTS])
def test_faults_raise_the_cpp_error(reference, name, args, error):
    (message,) = reference([(name, args)])
    assert isinstance(message, str), "the C++ function must fail here"
    where = ", ".join(f"{n} = {float(a):g}" for n, a in zip(NAMES[name], args))
    with pytest.raises(error) as raised:
        BY_NAME[name](*args)
    assert isinstance(raised.value, terravel.Error)
    assert isinstance(raised.value, ArithmeticError)
    assert str(raised.value) == f"at {where}: {message}"

    # Among good elements, the failing one is named by its arguments; the
    # rest are computed when faults give NaN.
    good = next(a for n, _, a in FUNCTIONS if n == name)
    columns = [np.array([g, b, g]) for g, b in zip(good, args)]
    with pytest.raises(error) as raised:
        BY_NAME[name](*columns)
    assert str(raised.value) == f"at {where}: {message}"
    with terravel.errstate(errors="nan"):
        got = outputs(BY_NAME[name](*columns))
    want = outputs(BY_NAME[name](*good))
    for g, w in zip(got, want):
        assert same_bits(g, [w, np.nan, w])


NAMES = {"getTdew": ("e",), "getEs": ("T",),
         "getTs": ("Q", "u", "Ta", "qa", "pa", "ch", "beta")}


def test_errstate_nan_gives_nan_for_gaps_and_holds_only_inside(capfd):
    e = np.array([10.0, np.nan, 0.0, 12.0])
    with terravel.errstate(errors="nan"):
        Td = terravel.get_tdew(e)
    assert same_bits(Td, [terravel.get_tdew(10.0), np.nan, np.nan, terravel.get_tdew(12.0)])
    # A gap is no call of the formula: only the true 0 warns.
    assert capfd.readouterr().err.count("warning") == 1
    with pytest.raises(terravel.FloatingPointError, match="at e = nan"):
        terravel.get_tdew(e)
    with pytest.raises(ValueError, match='errors must be "raise" or "nan"'):
        with terravel.errstate(errors="ignore"):
            pass


BAD_ARGUMENTS = [
    ("a string", ("15",)),
    ("None", (None,)),
    ("complex", (1 + 2j,)),
    ("an array of objects", (np.array([1.0, None]),)),
]


@pytest.mark.parametrize("case,args", BAD_ARGUMENTS, ids=[b[0] for b in BAD_ARGUMENTS])
def test_what_is_not_real_numbers_is_refused_by_numpy(case, args):
    with pytest.raises(TypeError, match="get_es"):
        terravel.get_es(*args)


@pytest.mark.parametrize("make", [
    lambda a: a[::2],                        # strided
    lambda a: a.reshape(2, 3).T,             # transposed
    lambda a: a.astype(">f8"),               # big-endian
    lambda a: a.astype(np.float32),          # single precision, widened exactly
    lambda a: a.round().astype(np.int64),    # integers
    lambda a: np.broadcast_to(a[:1], (6,)),  # a zero stride
], ids=["strided", "transposed", "big-endian", "float32", "int64", "zero-stride"])
def test_any_layout_and_real_dtype_reads_the_same_values(make):
    view = make(np.linspace(-30.0, 45.0, 6))
    expected = np.array([terravel.get_es(float(x)) for x in np.asarray(view, float).ravel()])
    assert same_bits(terravel.get_es(view).ravel(), expected)


T = np.array([[-10.0, 0.5, 15.0], [20.0, 30.0, 41.3]])
ES = np.array([[terravel.get_es(float(x)) for x in row] for row in T])


def test_out_where_and_a_masked_array_come_from_numpy():
    out = np.full(T.shape, -1.0)
    assert terravel.get_es(T, out=out) is out and same_bits(out, ES)
    out[:] = -1.0
    terravel.get_es(T, out=out, where=T > 0)
    assert same_bits(out, np.where(T > 0, ES, -1.0))
    # get_ts's four outputs, into arrays of their own.
    outs = tuple(np.empty(2) for _ in range(4))
    got = terravel.get_ts(520.0, 2.0, [15.0, 20.0], 0.006, 1033.2, 0.001, 0.2, out=outs)
    assert all(g is o for g, o in zip(got, outs))
    assert same_bits(np.stack(got)[:, 1],
                     terravel.get_ts(520.0, 2.0, 20.0, 0.006, 1033.2, 0.001, 0.2))
    masked = terravel.get_es(np.ma.masked_array(T, mask=T < 0))
    assert isinstance(masked, np.ma.MaskedArray)
    assert np.array_equal(masked.mask, T < 0) and same_bits(masked[~masked.mask], ES[T >= 0])


def test_a_series_keeps_its_index_and_a_data_array_its_dims():
    index = pd.date_range("2021-07-14", periods=3, freq="H")
    series = terravel.get_es(pd.Series(T[0], index=index, name="Ta"))
    assert isinstance(series, pd.Series) and series.index.equals(index)
    assert same_bits(series.to_numpy(), ES[0])

    array = xr.DataArray(T, dims=("time", "x"), coords={"x": [1.0, 2.0, 3.0]}, name="Ta")
    for data in (array, array.chunk({"x": 1})):
        got = terravel.get_es(data)
        assert isinstance(got, xr.DataArray) and got.dims == ("time", "x")
        assert got.x.equals(array.x)
        lazy = isinstance(data.data, dask.array.Array)
        assert isinstance(got.data, dask.array.Array) == lazy
        assert same_bits(got.values, ES)
    # Dask applies only ufuncs of one output itself; get_ts's four go
    # through xarray.apply_ufunc, lazily.
    Ts, Lu, H, lE = xr.apply_ufunc(terravel.get_ts, 520.0, 2.0, array.chunk({"x": 1}), 0.006,
                                   1033.2, 0.001, 0.2, output_core_dims=[()] * 4,
                                   dask="parallelized", output_dtypes=[float] * 4)
    assert isinstance(H.data, dask.array.Array) and H.dims == ("time", "x")
    assert same_bits(H.values, terravel.get_ts(520.0, 2.0, T, 0.006, 1033.2, 0.001, 0.2)[2])
