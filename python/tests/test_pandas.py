"""terravel.pandas.balance over DataFrames with their own names, units and gaps."""
import warnings

import numpy as np
import pandas as pd
import pytest

import terravel
import terravel.pandas
from conftest import same_bits

CONSTANTS = {"albedo": 0.15, "ch": 0.003, "beta": 0.4}
N = 48


@pytest.fixture
def fluxnet():
    """Half-hourly FLUXNET columns (PA_F in kPa), -9999 gaps in G and TA_F."""
    rng = np.random.default_rng(21)
    index = pd.Index(pd.date_range("2021-07-14", periods=N, freq="30min"), name="TIMESTAMP_START")
    df = pd.DataFrame({
        "TA_F": rng.uniform(8.0, 28.0, N), "RH": rng.uniform(30.0, 95.0, N),
        "WS_F": rng.uniform(0.5, 6.0, N), "PA_F": rng.uniform(95.0, 101.0, N),
        "SW_IN_F": rng.uniform(0.0, 850.0, N), "LW_IN_F": rng.uniform(280.0, 400.0, N),
        "G_F_MDS": rng.uniform(-20.0, 60.0, N), "NEE_VUT_REF": rng.normal(0.0, 5.0, N),
    }, index=index)
    df.iloc[[3, 30], df.columns.get_loc("G_F_MDS")] = -9999.0
    df.iloc[7, df.columns.get_loc("TA_F")] = np.nan
    return df


def by_hand(df):
    """The inputs as the FLUXNET layout reads them, converted by hand."""
    return dict(Ta=df.TA_F.to_numpy(), rh=df.RH.to_numpy(), u=df.WS_F.to_numpy(),
                pa=df.PA_F.to_numpy() * 10, Rs=df.SW_IN_F.to_numpy(),
                Ld=df.LW_IN_F.to_numpy(), G=df.G_F_MDS.to_numpy(), **CONSTANTS)


def test_a_fluxnet_frame_keeps_its_index_and_its_gaps_are_missing(fluxnet):
    out = terravel.pandas.balance(fluxnet, constants=CONSTANTS)
    assert out.index.equals(fluxnet.index)
    assert list(out.columns) == [*terravel.RESULT_NAMES, "status", "message"]
    gaps = np.zeros(N, bool)
    gaps[[3, 7, 30]] = True
    want = terravel.balance(**by_hand(fluxnet), errors="nan")
    for name in terravel.RESULT_NAMES:
        assert same_bits(out[name].to_numpy()[~gaps], getattr(want, name)[~gaps]), name
        assert out[name].to_numpy()[gaps].tolist() == [pytest.approx(np.nan, nan_ok=True)] * 3
    assert out.status.tolist() == ["missing" if g else "balanced" for g in gaps]
    assert out.message.iloc[[3, 7, 30]].tolist() == ["G is missing", "Ta is missing",
                                                     "G is missing"]
    assert out.attrs["layout"] == "FLUXNET"


def test_own_names_units_and_codes_are_taken_as_given(fluxnet):
    hand = by_hand(fluxnet)
    df = pd.DataFrame({"air_K": hand["Ta"] + 273.15, "Td": np.full(N, 5.0), "u": hand["u"],
                       "pa": hand["pa"], "Rs": hand["Rs"], "Ld": hand["Ld"],
                       "G": np.where(np.arange(N) == 5, -6999.0, 10.0)}, index=fluxnet.index)
    out = terravel.pandas.balance(df, columns={"Ta": "air_K"}, units={"Ta": "K"},
                                  na_values=[-6999], constants=CONSTANTS)
    Ta = df.air_K.to_numpy() - 273.15
    with terravel.errstate(errors="nan"):
        rh = 100 * terravel.get_es(5.0) / terravel.get_es(Ta)
    want = terravel.balance(Ta=Ta, rh=rh, u=df.u.to_numpy(), pa=df.pa.to_numpy(),
                            Rs=df.Rs.to_numpy(), Ld=df.Ld.to_numpy(), G=10.0, errors="nan",
                            **CONSTANTS)
    keep = (np.arange(N) != 5) & ~np.isnan(Ta)
    assert same_bits(out.Ts.to_numpy()[keep], want.Ts[keep])
    assert out.status.iloc[5] == "missing" and out.message.iloc[5] == "G is missing"


@pytest.mark.parametrize("kwargs,match", [
    ({}, r"^albedo, ch, beta have no column and no value.*constants=.*defaults=True"),
    ({"constants": CONSTANTS, "units": {"pa": "bar"}}, r'unknown unit "bar"'),
    ({"constants": {**CONSTANTS, "wind": 2.0}}, r'"wind" is no input'),
    ({"constants": CONSTANTS, "columns": {"Ta": "T_AIR"}}, r"T_AIR"),
], ids=["no silent defaults", "unknown unit", "unknown input", "unknown column"])
def test_what_cannot_be_followed_is_refused(fluxnet, kwargs, match):
    with pytest.raises(ValueError, match=match):
        terravel.pandas.balance(fluxnet, **kwargs)


def test_defaults_when_asked_and_errors_raise_names_the_row(fluxnet):
    out = terravel.pandas.balance(fluxnet, defaults=True)
    want = terravel.balance(**{**by_hand(fluxnet), **{k: terravel.DEFAULTS[k] for k in CONSTANTS}},
                            errors="nan")
    assert same_bits(out.Ts.to_numpy()[:3], want.Ts[:3])

    fluxnet.iloc[9, fluxnet.columns.get_loc("RH")] = 120.0
    with pytest.raises(ValueError) as raised:  # gaps never raise, the bad rh does
        terravel.pandas.balance(fluxnet, constants=CONSTANTS, errors="raise")
    assert str(raised.value) == ("at TIMESTAMP_START=2021-07-14T04:30, index 9: "
                                 "rh = 120 is outside 0 to 100")


def test_implausible_values_are_one_warning_with_counts(fluxnet):
    fluxnet["LW_IN_F"] = fluxnet.LW_IN_F.where(np.arange(N) % 10 != 1, 2000.0)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = terravel.pandas.balance(fluxnet, constants=CONSTANTS)
    assert len(caught) == 1 and caught[0].category is UserWarning
    assert "Ld 5" in str(caught[0].message) or "5 Ld" in str(caught[0].message)
    assert (out.status.iloc[1::10] == "balanced").all()  # computed all the same


@pytest.mark.parametrize("threads", [2, 3, 7])
def test_threads_give_the_bits_statuses_and_messages_of_one(fluxnet, monkeypatch, threads):
    # Over several blocks of 1024 rows, with gaps and a bad rh in different parts.
    big = pd.concat([fluxnet] * 100)
    big.iloc[[50, 2500, 4700], big.columns.get_loc("RH")] = 130.0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        monkeypatch.setattr(terravel.pandas, "_cores", lambda: 1)
        one = terravel.pandas.balance(big, constants=CONSTANTS)
        monkeypatch.setattr(terravel.pandas, "_cores", lambda: threads)
        many = terravel.pandas.balance(big, constants=CONSTANTS)
    for name in terravel.RESULT_NAMES:
        assert same_bits(many[name].to_numpy(), one[name].to_numpy()), name
    assert many.status.equals(one.status) and many.message.equals(one.message)
    assert (one.status == "out of range").sum() == 3
