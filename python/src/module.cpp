// terravel._core: the formula module and the row engine as NumPy ufuncs.
//
// Thin on purpose: each formula function is a numpy.ufunc whose only loop,
// over doubles, calls the C++ function element by element. NumPy's own
// machinery does the rest: broadcasting, casting, out=, where=, and the
// dispatch to pandas, xarray and Dask through __array_ufunc__. NumPy runs
// the loops without the GIL; a loop takes it back only to raise. The
// package's Python layer (terravel/__init__.py) adds the calculate command's
// keywords, defaults, threads and named tuple.
#include <algorithm>
#include <array>
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/ndarraytypes.h>
#include <numpy/ufuncobject.h>

#include "heat_balance.h"
#include "inputs.h"
#include "row.h"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------
// Exceptions: terravel.Error (an ArithmeticError) and its two subclasses.

PyObject* gError = nullptr;
PyObject* gFloatingPointError = nullptr;
PyObject* gNoBalanceError = nullptr;

PyObject* typeOf(const physics::Error& error) {
    return dynamic_cast<const physics::NoBalanceError*>(&error) ? gNoBalanceError
                                                                 : gFloatingPointError;
}

// "3" for a one-dimensional index, "(1, 2)" otherwise.
std::string indexText(const py::tuple& index) {
    if (index.size() == 1)
        return py::str(index[0]).cast<std::string>();
    return py::repr(index).cast<std::string>();
}

// The one place that says where an element failed. The exception of `type`
// with `message`, preceded by "at <where>: " where something names the
// element: its coordinate labels ("time=2021-07-14T05:00, lat=47.75"), its
// index ("index (1, 2)") or its inputs ("T = -237.3"). The exception carries
// the index as its `index` attribute (None when not known).
py::object locatedError(py::handle type, std::string_view message, py::object index,
                        std::string_view labels, std::string_view inputs) {
    std::vector<std::string> where;
    if (!labels.empty())
        where.emplace_back(labels);
    if (!index.is_none() && py::len(index) > 0)
        where.push_back("index " + indexText(py::tuple(index)));
    if (!inputs.empty())
        where.emplace_back(inputs);
    std::string text;
    for (const std::string& part : where)
        text += (text.empty() ? "at " : ", ") + part;
    text = text.empty() ? std::string(message) : text + ": " + std::string(message);
    py::object error = py::reinterpret_borrow<py::object>(type)(text);
    error.attr("index") = index;
    return error;
}

// ---------------------------------------------------------------------------
// The formula functions' ufunc loops.

// How a fault in a formula ends: raise (the default) or NaN in every output
// of the element, for the thread that runs the loop (terravel.errstate).
thread_local bool tFaultsGiveNaN = false;
// Set when a loop of this thread raised; NumPy may still call the loop for
// the call's next chunks, which then do nothing.
thread_local bool tRaised = false;

// True while the exception a loop of this thread raised is still pending,
// that is within the same ufunc call. Only asked after a raise.
bool stillRaising() {
    const PyGILState_STATE gil = PyGILState_Ensure();
    tRaised = PyErr_Occurred() != nullptr;
    PyGILState_Release(gil);
    return tRaised;
}

// A formula of NIn arguments and NOut outputs: its name, its arguments'
// names and the call of the C++ function.
template <std::size_t NIn, std::size_t NOut>
struct Formula {
    using Kernel = void (*)(const std::array<double, NIn>&, std::array<double, NOut>&);
    const char* name;
    std::array<const char*, NIn> names;
    Kernel kernel;
};

// Raises `error`, met at the element whose arguments are `in`, as its Python
// type; the message names the arguments ("at T = -237.3: ...").
template <std::size_t NIn, std::size_t NOut>
void raiseAt(const Formula<NIn, NOut>& formula, const std::array<double, NIn>& in,
             const physics::Error& error) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    if (!PyErr_Occurred()) {
        try {
            std::string inputs;
            for (std::size_t k = 0; k < NIn; ++k)
                inputs += (k ? ", " : "") + std::string(formula.names[k]) + " = " +
                          calculator::shortestText(in[k]);
            py::object located = locatedError(typeOf(error), error.what(), py::none(), "", inputs);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(located.ptr())), located.ptr());
        } catch (py::error_already_set& pending) {
            pending.restore();
        } catch (const std::exception& other) {
            PyErr_SetString(PyExc_MemoryError, other.what());
        }
    }
    tRaised = true;
    PyGILState_Release(gil);
}

// NumPy's one-dimensional loop: args[0 .. NIn) the arguments, then the
// outputs, each with its byte stride; data the Formula, whose kernel is
// Kernel (a template argument, so that the call is inlined).
template <std::size_t NIn, std::size_t NOut, typename Formula<NIn, NOut>::Kernel Kernel>
void formulaLoop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
    if (tRaised && stillRaising())
        return;
    const auto& formula = *static_cast<const Formula<NIn, NOut>*>(data);
    const bool faultsGiveNaN = tFaultsGiveNaN;
    // One element after another, at the byte strides stride(k) of argument
    // or result k; giveNaN: terravel.errstate(errors="nan") is in force.
    auto elements = [&](auto stride, auto giveNaN) {
        // Held in locals: a result written through a char pointer could
        // otherwise be any of NumPy's arrays, read again at each element.
        const npy_intp n = dimensions[0];
        std::array<char*, NIn + NOut> at;
        std::copy_n(args, NIn + NOut, at.begin());
        std::array<double, NIn> in;
        std::array<double, NOut> out;
        for (npy_intp i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < NIn; ++k)
                std::memcpy(&in[k], at[k] + i * stride(k), sizeof(double));
            try {
                if (giveNaN && std::any_of(in.begin(), in.end(), [](double x) { return x != x; }))
                    out.fill(std::numeric_limits<double>::quiet_NaN());
                else
                    Kernel(in, out);
            } catch (const physics::Error& error) {
                if (!giveNaN) {
                    raiseAt(formula, in, error);
                    break;
                }
                out.fill(std::numeric_limits<double>::quiet_NaN());
            }
            for (std::size_t k = 0; k < NOut; ++k)
                std::memcpy(at[NIn + k] + i * stride(NIn + k), &out[k], sizeof(double));
        }
    };
    // Contiguous arrays without the NaN rule, the usual case, as a loop of
    // its own with a stride the compiler sees (get_es on ten million points:
    // 0.176 s against 0.195 s with the strides read at run time).
    const auto contiguous = [](std::size_t) { return static_cast<npy_intp>(sizeof(double)); };
    const auto strided = [steps](std::size_t k) { return steps[k]; };
    if (faultsGiveNaN)
        elements(strided, std::true_type{});
    else if (std::all_of(steps, steps + NIn + NOut, [](npy_intp s) { return s == sizeof(double); }))
        elements(contiguous, std::false_type{});
    else
        elements(strided, std::false_type{});
    // The formulas report their faults themselves; the status flags their
    // arithmetic leaves are not NumPy's to warn about.
    std::feclearexcept(FE_ALL_EXCEPT);
}

// A ufunc of NIn double arguments and NOut double outputs; the objects NumPy
// keeps pointers to live as long as the process.
template <std::size_t NIn, std::size_t NOut, typename Formula<NIn, NOut>::Kernel Kernel>
py::object makeUfunc(const Formula<NIn, NOut>& formula, const char* doc) {
    auto* loops = new PyUFuncGenericFunction[1]{&formulaLoop<NIn, NOut, Kernel>};
    auto* data = new void*[1]{new Formula<NIn, NOut>(formula)};
    auto* types = new char[NIn + NOut];
    std::fill_n(types, NIn + NOut, static_cast<char>(NPY_DOUBLE));
    PyObject* ufunc = PyUFunc_FromFuncAndData(loops, data, types, 1, static_cast<int>(NIn),
                                              static_cast<int>(NOut), PyUFunc_None,
                                              formula.name, doc, 0);
    if (!ufunc)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(ufunc);
}

template <auto F, std::size_t... I>
void callFormula(const std::array<double, sizeof...(I)>& in, std::array<double, 1>& out) {
    out[0] = F(in[I]...);
}

template <auto F, std::size_t... I>
constexpr auto kernelOf(std::index_sequence<I...>) {
    return &callFormula<F, I...>;
}

// Binds F, a C++ function of doubles that returns a double, as ufunc
// `name`, its arguments (positional, as for every ufunc) named argNames.
template <auto F, class... Names>
void defFormula(py::module_& m, const char* name, const char* doc, Names... argNames) {
    constexpr std::size_t N = sizeof...(Names);
    constexpr auto kernel = kernelOf<F>(std::make_index_sequence<N>());
    const Formula<N, 1> formula{name, {argNames...}, kernel};
    // The call with its arguments' names first: NumPy's own signature line
    // names them x1, x2, ...
    std::string call = std::string(name) + "(";
    for (std::size_t k = 0; k < N; ++k)
        call += (k ? ", " : "") + std::string(formula.names[k]);
    const auto* text = new std::string(call + ")\n\n" + doc);
    m.attr(name) = makeUfunc<N, 1, kernel>(formula, text->c_str());
}

// get_ts and get_ts_eq: Ts and the three fluxes.
void tsKernel(const std::array<double, 7>& in, std::array<double, 4>& out) {
    out[0] = physics::getTs(in[0], in[1], in[2], in[3], in[4], in[5], in[6], out[1], out[2],
                            out[3]);
}

void tsEqKernel(const std::array<double, 3>& in, std::array<double, 4>& out) {
    out[0] = physics::getTsEq(in[0], in[1], in[2], out[1], out[2], out[3]);
}

// ---------------------------------------------------------------------------
// The calculate command over arrays, through the row engine.

constexpr std::size_t kInputs = calculator::kInputNames.size();
constexpr std::size_t kResults = calculator::kResultNames.size();

// The inputs (bit 1 << input) of a row that are NaN.
std::uint16_t missingInputs(const calculator::RowInputs& in) {
    std::uint16_t missing = 0;
    for (std::size_t k = 0; k < kInputs; ++k)
        if (in[k] != in[k])
            missing = static_cast<std::uint16_t>(missing | (1U << k));
    return missing;
}

// The ufunc balance_rows: the ten inputs in the order of kInputNames, the
// twelve results and the status code of each element (calculator::RowStatus,
// uint8; Missing where an input is NaN). A failing element gets NaN results
// and its status; nothing raises.
// The elements go to the row engine in blocks gathered into a small buffer
// that stays in cache while computeRows runs, then the results are scattered
// to the outputs: straight from 23 strided arrays at once, the rows wait on
// memory.
void balanceLoop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
    constexpr std::size_t kBlock = 1024;
    std::array<calculator::RowInputs, kBlock> in;
    std::array<calculator::RowResults, kBlock> values;
    std::array<calculator::RowOutcome, kBlock> outcomes;
    const auto size = static_cast<std::size_t>(dimensions[0]);
    for (std::size_t start = 0; start < size; start += kBlock) {
        const std::size_t n = std::min(kBlock, size - start);
        for (std::size_t k = 0; k < kInputs; ++k) {
            const char* from = args[k] + static_cast<npy_intp>(start) * steps[k];
            for (std::size_t j = 0; j < n; ++j, from += steps[k])
                std::memcpy(&in[j][k], from, sizeof(double));
        }
        calculator::computeRows(in.data(), values.data(), outcomes.data(), n);
        // A NaN input is a gap in the data: missing, whatever the row engine
        // made of it.
        for (std::size_t j = 0; j < n; ++j)
            if (missingInputs(in[j])) {
                outcomes[j].status = calculator::RowStatus::Missing;
                values[j].fill(std::numeric_limits<double>::quiet_NaN());
            }
        for (std::size_t k = 0; k < kResults; ++k) {
            char* to = args[kInputs + k] + static_cast<npy_intp>(start) * steps[kInputs + k];
            for (std::size_t j = 0; j < n; ++j, to += steps[kInputs + k])
                std::memcpy(to, &values[j][k], sizeof(double));
        }
        char* code = args[kInputs + kResults] + static_cast<npy_intp>(start) * steps[kInputs + kResults];
        for (std::size_t j = 0; j < n; ++j, code += steps[kInputs + kResults])
            *reinterpret_cast<std::uint8_t*>(code) = static_cast<std::uint8_t>(outcomes[j].status);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

py::object makeBalanceUfunc() {
    auto* loops = new PyUFuncGenericFunction[1]{&balanceLoop};
    auto* data = new void*[1]{nullptr};
    auto* types = new char[kInputs + kResults + 1];
    std::fill_n(types, kInputs + kResults, static_cast<char>(NPY_DOUBLE));
    types[kInputs + kResults] = static_cast<char>(NPY_UINT8);
    PyObject* ufunc = PyUFunc_FromFuncAndData(
        loops, data, types, 1, static_cast<int>(kInputs), static_cast<int>(kResults + 1),
        PyUFunc_None, "balance_rows",
        "The calculate command: the ten inputs in the order of INPUT_NAMES, the twelve\n"
        "results in the order of RESULT_NAMES and each element's status code\n"
        "(STATUS_NAMES, uint8). A failing element gets NaN results; nothing raises.\n"
        "row_messages says why an element failed.",
        0);
    if (!ufunc)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(ufunc);
}

// For each row of `rows` (n x 10 inputs), why it failed: its status code and
// the message the window would show ("rh = 150 is outside 0 to 100"); ""
// for a balanced row. Meant for the few rows balance_rows reported failed.
py::tuple rowMessages(const py::array_t<double, py::array::c_style | py::array::forcecast>& rows) {
    if (rows.ndim() != 2 || rows.shape(1) != static_cast<py::ssize_t>(kInputs))
        throw py::value_error("row_messages() takes an array of shape (n, 10)");
    const auto n = static_cast<std::size_t>(rows.shape(0));
    py::array_t<std::uint8_t> codes(static_cast<py::ssize_t>(n));
    py::list messages;
    for (std::size_t i = 0; i < n; ++i) {
        calculator::RowInputs in;
        std::memcpy(in.data(), rows.data(static_cast<py::ssize_t>(i), 0), sizeof in);
        calculator::RowResults results;
        calculator::RowOutcome outcome = calculator::computeRow(in, results);
        batch::RowReading reading;
        reading.missing = missingInputs(in);
        if (reading.missing)
            outcome = {calculator::RowStatus::Missing, -1};
        codes.mutable_at(static_cast<py::ssize_t>(i)) = static_cast<std::uint8_t>(outcome.status);
        messages.append(batch::plannedRowMessage(batch::Plan{}, reading, outcome, in));
    }
    return py::make_tuple(codes, messages);
}

// ---------------------------------------------------------------------------
// Real data: the table library's plan of where each input comes from (names,
// layouts, CF standard names, units, missing values, stand-ins), and the rows
// read through it. pandas.py and xarray.py hand over names and attributes;
// every rule is the table library's.

struct PyPlan {
    batch::Plan plan;
};

// The plan for columns named `header`, or ValueError (a batch::UsageError)
// saying what is wrong. Mappings go from a field's name ("Ta", "Td") to a
// column, a unit spelling or a constant in Terravel's unit.
PyPlan makePlan(const std::vector<std::string>& header,
                const std::vector<std::pair<std::string, std::string>>& columns,
                const std::vector<std::pair<std::string, std::string>>& units,
                const std::vector<std::pair<std::string, double>>& constants,
                const std::vector<std::string>& missing, const std::string& layout,
                bool defaults, const std::vector<std::string>& columnUnits,
                const std::vector<std::string>& columnStandardNames) {
    batch::Requests requests;
    requests.columns = columns;
    requests.units = units;
    requests.constants = constants;
    requests.missing = missing;
    requests.layout = layout;
    requests.defaults = defaults;
    requests.columnUnits = columnUnits;
    requests.columnStandardNames = columnStandardNames;
    return {batch::resolveSources(header, requests)};
}

// Rows [begin, end) of the columns the plan reads: status codes and the
// results (a 12 x n array, row-major) written in place, the failed rows'
// messages and the plausibility counts into `failed` and `tally`.
void plannedRange(const batch::Plan& plan, const std::vector<const double*>& data, std::size_t n,
                  std::size_t begin, std::size_t end, double* out, std::uint8_t* code,
                  std::vector<std::pair<std::size_t, std::string>>& failed,
                  batch::PlausibilityTally& tally) {
    constexpr std::size_t kBlock = 1024;
    std::vector<std::array<double, batch::kFieldCount>> raw(kBlock);
    std::vector<calculator::RowInputs> in(kBlock);
    std::vector<batch::RowReading> readings(kBlock);
    std::vector<calculator::RowOutcome> outcomes(kBlock);
    std::vector<calculator::RowResults> values(kBlock);
    batch::PlannedScratch scratch;
    for (auto& row : raw)
        row.fill(std::numeric_limits<double>::quiet_NaN());
    for (std::size_t start = begin; start < end; start += kBlock) {
        const std::size_t count = std::min(kBlock, end - start);
        for (std::size_t r = 0; r < plan.readCount; ++r) {
            const auto field = static_cast<std::size_t>(plan.reads[r].field);
            for (std::size_t j = 0; j < count; ++j)
                raw[j][field] = data[r][start + j];
        }
        batch::computePlannedRows(plan, raw.data(), count, in.data(), readings.data(),
                                  outcomes.data(), values.data(), scratch);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = start + j;
            tally.note(i, readings[j], in[j], raw[j], plan);
            code[i] = static_cast<std::uint8_t>(outcomes[j].status);
            for (std::size_t k = 0; k < kResults; ++k)
                out[k * n + i] = values[j][k];
            if (!outcomes[j].balanced())
                failed.emplace_back(i, batch::plannedRowMessage(plan, readings[j], outcomes[j], in[j]));
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// The rows of the columns the plan reads, one contiguous array of n values
// each in the order of plan.reads: (results, status, failed, plausibility),
// results a (12, n) array, status each row's code, failed [(row, message)]
// of the rows that did not balance, in order, plausibility the counts of
// implausible values. `threads` threads compute (the calling one among
// them), each a contiguous part; the GIL is released meanwhile.
py::tuple plannedRows(const PyPlan& wrapped,
                      const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>>& columns,
                      unsigned threads) {
    const batch::Plan& plan = wrapped.plan;
    if (columns.size() != plan.readCount)
        throw py::value_error("planned_rows(): one array for each column the plan reads");
    const std::size_t n = columns.empty() ? 1 : static_cast<std::size_t>(columns[0].size());
    std::vector<const double*> data;
    for (const auto& column : columns) {
        if (static_cast<std::size_t>(column.size()) != n)
            throw py::value_error("planned_rows(): the arrays differ in length");
        data.push_back(column.data());
    }
    py::array_t<double> results({static_cast<py::ssize_t>(kResults), static_cast<py::ssize_t>(n)});
    py::array_t<std::uint8_t> status(static_cast<py::ssize_t>(n));
    double* out = results.mutable_data();
    std::uint8_t* code = status.mutable_data();
    // No more parts than blocks of 1024 rows.
    const std::size_t parts = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, n / 1024));
    std::vector<std::vector<std::pair<std::size_t, std::string>>> failed(parts);
    std::vector<batch::PlausibilityTally> tallies(parts);
    {
        py::gil_scoped_release release;
        std::vector<std::thread> helpers;
        std::exception_ptr fault;  // out of memory in a helper, raised after the join
        std::mutex faultMutex;
        auto part = [&](std::size_t p) {
            try {
                plannedRange(plan, data, n, n * p / parts, n * (p + 1) / parts, out, code,
                             failed[p], tallies[p]);
            } catch (...) {
                std::lock_guard lock(faultMutex);
                fault = std::current_exception();
            }
        };
        std::size_t started = 1;
        try {
            for (; started < parts; ++started)
                helpers.emplace_back(part, started);
        } catch (const std::system_error&) {
            // No more threads to be had: this one computes the rest.
        }
        part(0);
        for (std::size_t p = started; p < parts; ++p)
            part(p);
        for (std::thread& helper : helpers)
            helper.join();
        if (fault)
            std::rethrow_exception(fault);
    }
    batch::PlausibilityTally tally;
    py::list failures;
    for (std::size_t p = 0; p < parts; ++p) {
        tally.add(tallies[p]);
        for (auto& [row, message] : failed[p])
            failures.append(py::make_tuple(row, message));
    }
    py::dict counts;
    for (std::size_t k = 0; k < batch::kInputCount; ++k)
        if (tally.counts[k])
            counts[py::str(std::string(batch::kFieldNames[k]))] = tally.counts[k];
    py::list first;
    for (const batch::Implausible& value : tally.first) {
        const batch::PlausibilityHint hint = batch::plausibilityHint(value);
        std::string text = batch::implausibleText(value);
        if (hint.kind == batch::PlausibilityHint::Kind::MissingCode)
            text += " (" + hint.text + " looks like a missing-value code)";
        else if (hint.kind == batch::PlausibilityHint::Kind::Unit)
            text += " (it looks like " + hint.text + ")";
        first.append(py::make_tuple(value.line, text));
    }
    py::dict plausibility;
    plausibility["counts"] = counts;
    plausibility["first"] = first;
    plausibility["text"] = batch::plausibilityCounts(tally);
    plausibility["fraction_note"] =
        tally.rhLooksLikeFraction() ? batch::fractionNote() : std::string();
    return py::make_tuple(results, status, failures, plausibility);
}

void bindPlans(py::module_& m) {
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const batch::SourceError& error) {
            // The inputs without a source and the columns that look like
            // them, for the front end's own hint.
            py::list missing, suggestions;
            for (const batch::Field field : error.missing)
                missing.append(std::string(batch::fieldName(field)));
            for (const auto& s : error.suggestions)
                suggestions.append(py::make_tuple(std::string(batch::fieldName(s.field)),
                                                  s.column, std::string(s.unit)));
            py::object raised = py::handle(PyExc_ValueError)(error.what());
            raised.attr("missing") = missing;
            raised.attr("suggestions") = suggestions;
            PyErr_SetObject(PyExc_ValueError, raised.ptr());
        } catch (const batch::UsageError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        }
    });
    py::class_<PyPlan>(m, "Plan",
                       "Where each input comes from: made by plan(), read by planned_rows().")
        .def_property_readonly("announcement", [](const PyPlan& p) { return p.plan.announcement(); })
        .def_property_readonly("sources", [](const PyPlan& p) { return p.plan.sourcesText(); })
        .def_property_readonly("defaulted", [](const PyPlan& p) { return p.plan.defaulted(); })
        .def_property_readonly("layout", [](const PyPlan& p) {
            return p.plan.layout ? std::string(p.plan.layout->name) : std::string();
        })
        .def_property_readonly(
            "reads",
            [](const PyPlan& p) {
                py::list reads;
                for (std::size_t r = 0; r < p.plan.readCount; ++r)
                    reads.append(py::make_tuple(std::string(batch::fieldName(p.plan.reads[r].field)),
                                                p.plan.reads[r].column));
                return reads;
            },
            "[(field, column index)] of the fields read from columns, in field order.");
    m.def("plan", &makePlan,
          "The plan for columns named header: plan(header, columns, units, constants,\n"
          "missing, layout, defaults, column_units, column_standard_names). Raises\n"
          "ValueError for a request that cannot be followed or an input without a source.",
          py::arg("header"), py::arg("columns"), py::arg("units"), py::arg("constants"),
          py::arg("missing"), py::arg("layout"), py::arg("defaults"), py::arg("column_units"),
          py::arg("column_standard_names"));
    m.def("planned_rows", &plannedRows,
          "The rows read through a plan from one float64 array per column it reads:\n"
          "(results (12, n), status (n), [(row, message)] of failed rows, plausibility),\n"
          "computed on `threads` threads.",
          py::arg("plan"), py::arg("columns"), py::arg("threads") = 1);
    py::tuple descriptions(kResults);
    for (std::size_t k = 0; k < kResults; ++k) {
        const batch::ResultDescription& d = batch::kResultDescriptions[k];
        descriptions[k] = py::make_tuple(std::string(d.name), std::string(d.longName),
                                         std::string(d.units), std::string(d.standardName));
    }
    m.attr("RESULT_DESCRIPTIONS") = descriptions;
}

// ---------------------------------------------------------------------------

py::tuple strings(const auto& names) {
    py::tuple tuple(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        tuple[k] = py::str(names[k].data(), names[k].size());
    return tuple;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    if (_import_array() < 0 || _import_umath() < 0)
        throw py::error_already_set();
    m.doc() = "Terravel's formula module and row engine as NumPy ufuncs.";
    bindPlans(m);

    gError = PyErr_NewExceptionWithDoc(
        "terravel.Error",
        "Base of the errors of Terravel's calculations; an ArithmeticError.",
        PyExc_ArithmeticError, nullptr);
    gFloatingPointError = PyErr_NewExceptionWithDoc(
        "terravel.FloatingPointError",
        "A floating-point fault: division by zero, overflow or an invalid operation.",
        gError, nullptr);
    gNoBalanceError = PyErr_NewExceptionWithDoc(
        "terravel.NoBalanceError",
        "No surface temperature closes the heat balance.", gError, nullptr);
    m.attr("Error") = py::handle(gError);
    m.attr("FloatingPointError") = py::handle(gFloatingPointError);
    m.attr("NoBalanceError") = py::handle(gNoBalanceError);

    // -- moist air
    defFormula<physics::getRho>(m, "get_rho",
               "Density of moist air, kg/m3.\n\n"
               "1.293 * (273.15 / (T + 273.15)) * (P / 1013.25) * (1 - (e / P) * 0.378)\n"
               "T air temperature (degC), P pressure (hPa), e vapour pressure (hPa).\n"
               "Domain: T != -273.15, P != 0.",
               "T", "P", "e");
    defFormula<physics::getCp>(m, "get_cp",
               "Specific heat of air at constant pressure, J/(kg K): 1005 + 0.05 T.\n\n"
               "T temperature (degC). Domain: any finite T.",
               "T");
    defFormula<physics::getL>(m, "get_l",
               "Latent heat of vaporisation, J/kg: 2500000 - 2400 T.\n\n"
               "T temperature (degC). Domain: any finite T.",
               "T");
    defFormula<physics::getPz>(m, "get_pz",
               "Pressure at height z above a reference level, in the unit of P0.\n\n"
               "P0 * ((Tk - 0.0065 z) / Tk) ** (9.8066 / 287 / 0.0065), Tk = T + 273.15.\n"
               "P0 pressure at the reference level, T air temperature (degC), z height (m).\n"
               "Domain: T != -273.15 and 0.0065 z < T + 273.15.",
               "P0", "T", "z");
    defFormula<physics::getEs>(m, "get_es",
               "Saturation vapour pressure over water, hPa (Tetens, base 10).\n\n"
               "6.1078 * 10 ** (7.5 T / (237.3 + T)), T in degC.\n"
               "Domain: T != -237.3; within about 6 K below -237.3 the power overflows.",
               "T");
    defFormula<physics::getQs>(m, "get_qs",
               "Saturation specific humidity, kg/kg: get_q(get_es(T), P).\n\n"
               "T temperature (degC), P pressure (hPa).\n"
               "Domain: that of get_es, P != 0 and 0.378 get_es(T) != P.",
               "T", "P");
    defFormula<physics::getDes>(m, "get_des",
               "Slope of the saturation vapour pressure curve, hPa/K.\n\n"
               "10 ** a * (A / B), a = 7.5 T / (237.3 + T), A = (2500 - 2.4 T) * 6.1078,\n"
               "B = 0.4615 (T + 273.15) ** 2; T in degC.\n"
               "Domain: T != -273.15, T != -237.3.",
               "T");
    defFormula<physics::getDqs>(m, "get_dqs",
               "Slope of the saturation specific humidity, 1/K.\n\n"
               "get_des(T) * 0.622 * P / d ** 2, d = P - 0.378 get_es(T).\n"
               "T temperature (degC), P pressure (hPa).\n"
               "Domain: that of get_des, 0.378 get_es(T) != P.",
               "T", "P");
    defFormula<physics::getQ>(m, "get_q",
               "Specific humidity from vapour pressure, kg/kg.\n\n"
               "0.622 r / (1 - 0.378 r), r = e / P; e vapour pressure (hPa), P pressure (hPa).\n"
               "Domain: P != 0, 0.378 e != P.",
               "e", "P");
    defFormula<physics::getE>(m, "get_e",
               "Vapour pressure from specific humidity, hPa.\n\n"
               "q P / (0.622 + 0.378 q); q specific humidity (kg/kg), P pressure (hPa).\n"
               "Domain: 0.622 + 0.378 q != 0.",
               "q", "P");
    defFormula<physics::getErh>(m, "get_erh",
               "Vapour pressure from relative humidity, hPa: f * get_es(T).\n\n"
               "f relative humidity as a fraction (0.6, not 60), T temperature (degC).\n"
               "Domain: that of get_es.",
               "f", "T");
    defFormula<physics::getEwet>(m, "get_ewet",
               "Vapour pressure of the air from a psychrometer, hPa.\n\n"
               "get_es(Twet) - 0.00066 (1 + 0.00115 Twet) (Tdry - Twet) P;\n"
               "Tdry, Twet dry- and wet-bulb temperatures (degC), P pressure (hPa).\n"
               "Domain: that of get_es at Twet.",
               "Tdry", "Twet", "P");
    defFormula<physics::getTdew>(m, "get_tdew",
               "Dew point, degC: 237.3 x / (7.5 - x), x = log10(e / 6.11).\n\n"
               "e vapour pressure (hPa). Domain: e > 0, x != 7.5. For e <= 0 it writes a\n"
               "warning to standard error, then raises FloatingPointError.",
               "e");

    // -- the surface temperature solver
    {
        const Formula<7, 4> ts{"get_ts", {"Q", "u", "Ta", "qa", "pa", "ch", "beta"}, &tsKernel};
        m.attr("get_ts") = makeUfunc<7, 4, &tsKernel>(ts,
            "Ground surface temperature at which the heat balance closes: (Ts, Lu, H, lE).\n\n"
            "get_ts(Q, u, Ta, qa, pa, ch, beta)\n\n"
            "Searches Ts (degC) with Q = Lu + H + lE to within 0.0005 W/m2, where\n"
            "Lu = 5.67e-8 (Ts + 273.15) ** 4, H = cp rho ch u (Ts - Ta) and\n"
            "lE = L rho beta ch u (qs(Ts) - qa), air properties taken at Ta.\n"
            "Q available energy Rs - Rsu + Ld - G (W/m2), u wind velocity (m/s),\n"
            "Ta air temperature (degC), qa specific humidity of the air (kg/kg),\n"
            "pa pressure (hPa), ch bulk transfer coefficient, beta evaporative efficiency.\n"
            "Lu, H, lE in W/m2. Raises NoBalanceError when no temperature closes the\n"
            "balance (for example u = 0 with Q < 0), FloatingPointError on a fault.");
    }

    // -- radiation and evaporation estimates
    defFormula<physics::getLdown0>(m, "get_ldown0",
               "Clear-sky downward long-wave radiation, W/m2.\n\n"
               "B(T) * ((0.19 x + 0.74) + 0.07 x ** 2), x = log10(get_w(get_tdew(e))),\n"
               "B(T) = 5.67e-8 (T + 273.15) ** 4. T air temperature (degC),\n"
               "e vapour pressure (hPa). Domain: e > 0.",
               "T", "e");
    defFormula<physics::getLdown>(m, "get_ldown",
               "Downward long-wave radiation corrected for cloud, W/m2.\n\n"
               "b (1 - k (1 - L0 / b)), b = B(T), L0 = get_ldown0(T, e),\n"
               "k = 0.826 s ** 3 - 1.234 s ** 2 + 1.135 s + 0.298 (0.2235 for s == 0).\n"
               "T air temperature (degC), e vapour pressure (hPa), s clearness ratio\n"
               "(0 fully clouded to 1 clear). Domain: that of get_ldown0, T != -273.15.",
               "T", "e", "s");
    defFormula<physics::getW>(m, "get_w",
               "Precipitable water, cm: 10 ** (0.0315 Td - 0.1836).\n\n"
               "Td dew point (degC). Domain: any Td whose power stays finite.",
               "Td");
    defFormula<physics::getW2>(m, "get_w2",
               "Precipitable water, second coefficient set, cm: 10 ** (0.0312 Td - 0.0963).\n\n"
               "Td dew point (degC). Domain: any Td whose power stays finite.",
               "Td");
    {
        const Formula<3, 4> tsEq{"get_ts_eq", {"Q", "T", "P"}, &tsEqKernel};
        m.attr("get_ts_eq") = makeUfunc<3, 4, &tsEqKernel>(tsEq,
            "Equilibrium partition of the available energy: (Ts, Lu, H, lE).\n\n"
            "get_ts_eq(Q, T, P)\n\n"
            "With g = cp / L and d = get_dqs(T, P): H = g / (g + d) (Q - B(T)),\n"
            "lE = d / (g + d) (Q - B(T)), Lu = Q - H - lE; Ts is the temperature (degC)\n"
            "whose black-body emission is Lu. Q available energy (W/m2), T air\n"
            "temperature (degC), P pressure (hPa); fluxes in W/m2.\n"
            "Domain: that of get_dqs, T != 2500000 / 2400.");
    }
    defFormula<physics::getEpen>(m, "get_epen",
               "Penman evaporation, mm per day for Q in J/m2 per day.\n\n"
               "D / (D + gamma) (Q / L) + (get_es(T) - e) (gamma / (D + gamma) f),\n"
               "gamma = 0.66 hPa/K, f = (0.54 u + 1) 0.26, D = get_des(T), L = get_l(T).\n"
               "T air temperature (degC), u wind velocity (m/s), e vapour pressure (hPa);\n"
               "reserved is not read (pass 0). Domain: that of get_des, T != 2500000 / 2400.",
               "Q", "reserved", "T", "u", "e");
    defFormula<physics::getEpt>(m, "get_ept",
               "Priestley-Taylor evaporation, mm per period of Q (J/m2 per period).\n\n"
               "(1.26 D) / (D + gamma) * (Q / L), D = get_des(T), gamma = 0.66 hPa/K,\n"
               "L = get_l(T); T air temperature (degC); reserved is not read (pass 0).\n"
               "Domain: that of get_des, T != 2500000 / 2400.",
               "Q", "reserved", "T");
    defFormula<physics::getProd>(m, "get_prod",
               "Scaled product: (7.500000000000001e-05 * a) * b.\n\nDomain: finite a, b.",
               "a", "b");
    defFormula<physics::getLinUp>(m, "get_lin_up",
               "Linear conversion 1.234 x - 0.021.\n\nDomain: finite x.", "x");
    defFormula<physics::getLinDown>(m, "get_lin_down",
               "Linear conversion 0.808 x + 0.021 (close to, not exactly, the inverse of\n"
               "get_lin_up).\n\nDomain: finite x.",
               "x");

    // -- the calculate command
    m.attr("balance_rows") = makeBalanceUfunc();
    m.def("row_messages", &rowMessages,
          "For each row of an (n, 10) array of inputs: (status codes, messages), the\n"
          "message saying why the row fails (\"\" for a balanced row).",
          py::arg("rows"));
    m.def(
        "located_error",
        [](py::handle type, std::string_view message, py::object index, std::string_view labels) {
            return locatedError(type, message, std::move(index), labels, "");
        },
        "The exception of type with message, preceded by where the element is: its\n"
        "coordinate labels (a text) and its index (a tuple), either may be empty.\n"
        "The exception's index attribute is the index.",
        py::arg("type"), py::arg("message"), py::arg("index") = py::none(),
        py::arg("labels") = "");
    m.def(
        "set_faults_give_nan",
        [](bool on) { return std::exchange(tFaultsGiveNaN, on); },
        "Whether the formula ufuncs give NaN for a faulting element instead of\n"
        "raising, for the calling thread; returns the previous setting.",
        py::arg("on"));

    m.def(
        "lane_width", [] { return static_cast<int>(calculator::laneWidth()); },
        "How many points the row engine searches at once in this process (the\n"
        "environment variable TERRAVEL_LANES, or the processor's preferred width).");

    m.attr("INPUT_NAMES") = strings(calculator::kInputNames);
    m.attr("RESULT_NAMES") = strings(calculator::kResultNames);
    m.attr("RESULT_UNITS") = strings(calculator::kResultUnits);
    py::dict defaults;
    const calculator::RowInputs defaultInputs = calculator::defaultRowInputs();
    for (std::size_t k = 0; k < kInputs; ++k)
        defaults[py::str(calculator::kInputNames[k].data(), calculator::kInputNames[k].size())] =
            defaultInputs[k];
    m.attr("DEFAULT_INPUTS") = defaults;
    py::tuple statusNames(calculator::kRowStatusCount);
    py::tuple faultMessages(calculator::kRowStatusCount);
    for (int c = 0; c < calculator::kRowStatusCount; ++c) {
        const auto s = static_cast<calculator::RowStatus>(c);
        const std::string_view n = calculator::statusName(s);
        statusNames[static_cast<std::size_t>(c)] = py::str(n.data(), n.size());
        faultMessages[static_cast<std::size_t>(c)] = calculator::faultMessage(s);
    }
    m.attr("STATUS_NAMES") = statusNames;
    m.attr("FAULT_MESSAGES") = faultMessages;
}
