"""terravel.balance over a pandas DataFrame with its own column names, units
and gaps.

    >>> import pandas as pd, terravel.pandas
    >>> day = pd.read_csv("FLX_CH-Dav_FLUXNET2015_FULLSET_HH.csv",
    ...                   index_col="TIMESTAMP_START")
    >>> out = terravel.pandas.balance(day, constants={"albedo": 0.1, "ch": 0.002,
    ...                                               "beta": 0.5})
    >>> out[["Ts", "H", "lE", "status"]]

Where each input comes from, its unit, its missing values and stand-ins are
decided by Terravel's table library, the rules terravel-batch follows.
"""
import warnings

import numpy as np
import pandas as pd

from . import RESULT_NAMES, STATUS_NAMES, _core, _cores, _error_type, _label_text


def balance(df, *, columns=None, units=None, na_values=None, constants=None, defaults=False,
            errors="nan"):
    """The calculate command on each row of a DataFrame.

    Each input is found, in this order: in ``columns`` ({"Ta": "TA_F"}), as
    a column of its own name ("Ta", "rh", ...; "Td", "vpd", "u_east" and
    "u_north" stand in for rh and u), or by a known layout (FLUXNET,
    AmeriFlux BASE) recognised from the column names. Terravel's units are
    Ta degC, rh %, u m/s, pa hPa, albedo, ch, beta 1, Rs, Ld, G W/m2, Td
    degC, vpd hPa. A column in another unit says so in ``units``
    ({"pa": "kPa", "Ta": "K"}; a layout knows its own), and is converted by
    the one operation of the unit table (kPa: v * 10, K: v - 273.15).

    constants: {input: value} in Terravel's unit for inputs without a
    column. defaults=True gives every input still without a source the
    window's default; otherwise an input without a column or a constant
    raises ValueError naming it.

    na_values: a code or list of codes that mean missing (-9999); NaN is
    always missing, and so are a layout's codes. A row with a missing input
    gets status "missing" and a message naming the inputs.

    Returns a DataFrame on df.index: the twelve results (ea hPa, qa kg/kg,
    Rsu W/m2, Ts degC, Lu, H, lE W/m2, es hPa, qs kg/kg, Rn W/m2, bowen 1,
    evap mm/day), ``status`` (the names of terravel.STATUS_NAMES) and
    ``message`` ("" for a balanced row). Its attrs say where each input came
    from ("sources") and the layout, if any.

    errors="nan" (the default): a failing row gets NaN results and its
    status. errors="raise": the first row that fails otherwise than by a
    missing value raises, named by its index label and position.

    Values outside an input's plausible range are computed and reported
    once, as a UserWarning with their counts per input.
    """
    if errors not in ("raise", "nan"):
        raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
    header = [str(c) for c in df.columns]
    plan = _plan("columns", header, _pairs(columns, str, "columns"), _pairs(units, str, "units"),
                 _pairs(constants, float, "constants"), _codes(na_values), "",
                 bool(defaults), [], [])
    arrays = []
    for field, column in plan.reads:
        try:
            arrays.append(df.iloc[:, column].to_numpy(dtype=np.float64, na_value=np.nan))
        except (TypeError, ValueError):
            raise ValueError(f"column {header[column]!r} (for {field}) holds values that are "
                             f"not numbers; read it as numbers (pd.to_numeric)") from None
    if not arrays:  # constants only: the same row each time
        results, status, failed, plausibility = _rows_of_constants(plan, len(df))
    else:
        results, status, failed, plausibility = _core.planned_rows(plan, arrays,
                                                                   threads=_cores())
    _warn_implausible(plausibility, lambda row: _row_text(df.index, row))
    if errors == "raise":
        for row, message in failed:
            if STATUS_NAMES[status[row]] != "missing":
                raise _core.located_error(_error_type(int(status[row])), message, (row,),
                                          _row_labels(df.index, row))
    out = pd.DataFrame({name: results[k] for k, name in enumerate(RESULT_NAMES)},
                       index=df.index)
    out["status"] = pd.Categorical.from_codes(status, categories=list(STATUS_NAMES))
    message = np.full(len(df), "", dtype=object)
    for row, text in failed:
        message[row] = text
    out["message"] = message
    out.attrs["sources"] = plan.sources
    out.attrs["layout"] = plan.layout
    return out


def _plan(keyword, header, *requests):
    """_core.plan, with the way to give an input that has no source added to
    the table library's message."""
    try:
        return _core.plan(header, *requests)
    except ValueError as error:
        missing = getattr(error, "missing", None)
        if not missing:
            raise
        raise ValueError(f"{error}; give {'it' if len(missing) == 1 else 'them'} in "
                         f"{keyword}= or constants= (in Terravel's units), or pass "
                         f"defaults=True for the window's defaults") from None


def _rows_of_constants(plan, n):
    one = _core.planned_rows(plan, [])
    results = np.repeat(one[0], n, axis=1)
    status = np.repeat(one[1], n)
    failed = [(row, one[2][0][1]) for row in range(n)] if one[2] else []
    return results, status, failed, one[3]


def _pairs(mapping, convert, what):
    if mapping is None:
        return []
    if not hasattr(mapping, "items"):
        raise TypeError(f"{what} must be a mapping from an input's name, "
                        f"not {type(mapping).__name__}")
    return [(str(k), convert(v)) for k, v in mapping.items()]


def _codes(na_values):
    if na_values is None:
        return []
    if isinstance(na_values, (str, int, float, np.number)):
        na_values = [na_values]
    if hasattr(na_values, "items"):
        raise TypeError("na_values takes a code or a list of codes, the same for every column")
    return [str(v) for v in na_values]


def _row_labels(index, row):
    if isinstance(index, pd.RangeIndex):
        return ""
    return f"{index.name or 'index'}={_label_text(index[row])}"


def _row_text(index, row):
    labels = _row_labels(index, row)
    return f"{labels} (row {row})" if labels else f"row {row}"


def _warn_implausible(plausibility, where):
    """One UserWarning for the implausible values of a call, if any."""
    if not plausibility["text"] and not plausibility["fraction_note"]:
        return
    parts = [p for p in (plausibility["text"], plausibility["fraction_note"]) if p]
    if plausibility["first"]:
        row, text = plausibility["first"][0]
        parts.append(f"the first at {where(row)}: {text}")
    parts.append("they are computed all the same")
    warnings.warn("; ".join(parts), UserWarning, stacklevel=3)


__all__ = ["balance"]
