// The WebAssembly module's exports for the browser page (web/site/engine.js):
// the window's calculator with its 26 field texts, a sweep of one input, and
// table jobs. Plain C functions over numbers and pointers into the module's
// memory; texts cross as NUL-terminated UTF-8. Every number, check, message
// and text the page shows is made here, by the same code as the window's and
// terravel-batch's.
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calculator.h"
#include "number_text.h"
#include "row.h"
#include "table_job.h"
#include "table_options.h"
#include "table_reader.h"
#include "window_model.h"

namespace {

using namespace calculator;

// ---------------------------------------------------------------------------
// The window: the window model over the working values and memory
// (calculator::Work, Memory), keeping the texts of its 26 fields.

WindowModel gWindow(Work, Memory);
std::string gMessage;  // the error message of the last calculate, "" after success
std::string gScratch;  // text handed in by the page

const std::string& shownText(int edit) {
    return gWindow.texts()[static_cast<std::size_t>(edit)];
}

// A text as a JSON string.
std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            json += "\\u00";
            json += kHex[byte >> 4];
            json += kHex[byte & 15];
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace

extern "C" {

// A buffer of `size` bytes (and a NUL after them) for the page to write a
// text into before a call that takes one.
EMSCRIPTEN_KEEPALIVE char* tv_scratch(int size) {
    gScratch.assign(static_cast<std::size_t>(size), '\0');
    return gScratch.data();
}

// The window's start: remembered inputs to their defaults, then restore.
EMSCRIPTEN_KEEPALIVE void tv_start() { gWindow.create(); }

// Names of input `index` and result `index` (batch column names).
EMSCRIPTEN_KEEPALIVE const char* tv_input_name(int index) {
    return kInputNames[static_cast<std::size_t>(index)].data();
}

EMSCRIPTEN_KEEPALIVE const char* tv_result_name(int index) {
    return kResultNames[static_cast<std::size_t>(index)].data();
}

// The text the field of input `index` (in the order of kInputs) shows.
EMSCRIPTEN_KEEPALIVE const char* tv_input_text(int index) {
    return shownText(kInputs[static_cast<std::size_t>(index)].edit).c_str();
}

// The text the field of result `index` (in the order of kResultNames) shows.
EMSCRIPTEN_KEEPALIVE const char* tv_result_text(int index) {
    const auto value = kResultValues[static_cast<std::size_t>(index)];
    for (const FieldWrite& write : kWriteOrder)
        if (!write.input && write.value == value)
            return shownText(write.edit).c_str();
    return "";
}

// The field of input `index` (in the order of kInputs) gets the text in the
// scratch buffer, as typed: 1 when its check accepts the number read from it
// (the working value takes it), 0 when refused (tv_refusal says why).
EMSCRIPTEN_KEEPALIVE int tv_set_input(int index) {
    const Input& input = kInputs[static_cast<std::size_t>(index)];
    gWindow.write(input.edit, gScratch.c_str());  // up to a NUL, as a field holds it
    return accepts(input.check, readNumber(shownText(input.edit))) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* tv_refusal(int index) {
    return refusalReason(kInputs[static_cast<std::size_t>(index)]).data();
}

// The calculate button: 1 when the fields show the new results, 0 after a
// fault (tv_message), the fields as they were.
EMSCRIPTEN_KEEPALIVE int tv_calculate() {
    try {
        gWindow.calculate();
        gMessage.clear();
        return 1;
    } catch (const std::exception& error) {
        gMessage = error.what();
    } catch (...) {
        gMessage = "unknown error";
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* tv_message() { return gMessage.c_str(); }

EMSCRIPTEN_KEEPALIVE void tv_memory() { gWindow.memory(); }

EMSCRIPTEN_KEEPALIVE void tv_restore() { gWindow.restore(); }

// The ten working inputs, in the order of kInputs (refreshed by each call).
EMSCRIPTEN_KEEPALIVE const double* tv_input_values() {
    static RowInputs values;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        values[i] = Work.*kInputs[i].work;
    return values.data();
}

}  // extern "C"

// ---------------------------------------------------------------------------
// The page's own rules and views, beyond the window: how it reads a typed
// text, the case of the last calculation (for its link, the diagram, the
// comparison with a kept case and the search's passes), the window's starting
// inputs, and the sweep with its table.

namespace {

// Why the page does not take `text` as a number, or "" when it does: the
// whole text, blanks around it and a leading plus aside, must be a decimal
// number (readDecimal), which the window's reading gives the same double.
// The window itself reads the longest leading number and 0 for none.
std::string_view numberRefusal(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return "empty; enter a number";
    std::string_view number = text;
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const bool signs = number.size() < text.size() && !number.empty() &&
                       (number.front() == '-' || number.front() == '+');
    if (signs || !readDecimal(number, value)) {
        if (text.find(',') != std::string_view::npos)
            return "not a number; use a full stop for decimals";
        return "not a number";
    }
    return {};
}

// A calculated case: the inputs it used (before calculate wrote them back
// with their decimals) and, when it succeeded, its results.
struct Case {
    bool ok = false;
    WorkValues values{};
};

Case gLast;  // the last press of calculate
Case gKept;  // case A of a comparison (ok false when none is kept)
std::string gText;

// The rows of a case as the page lists them: the ten inputs in the order of
// kInputs, then the twelve results in the order of kResultNames.
constexpr std::size_t kCaseRows = 22;

double WorkValues::*caseValue(std::size_t row) {
    return row < kInputs.size() ? kInputs[row].work : kResultValues[row - kInputs.size()];
}

// The field that shows a row's value (its decimals, whether it hides a
// negative value): the first write of that value.
const FieldWrite& caseWrite(std::size_t row) {
    const auto value = caseValue(row);
    for (const FieldWrite& write : kWriteOrder)
        if (write.value == value)
            return write;
    return kWriteOrder.front();
}

std::string caseText(const Case& c, std::size_t row) {
    if (!c.ok)
        return std::string(kHidden);
    return fieldText(caseWrite(row), c.values, WriteKind::Calculate);
}

// B - A with the decimals of the row's field; a difference that rounds to
// zero shows without a sign.
std::string differenceText(std::size_t row) {
    const FieldWrite& write = caseWrite(row);
    if (!gLast.ok || !gKept.ok)
        return std::string(kHidden);
    const double a = gKept.values.*write.value;
    const double b = gLast.values.*write.value;
    if (write.hideNegative && (a < 0.0 || b < 0.0))
        return std::string(kHidden);
    std::string text = formatValue(b - a, write.decimals);
    if (text.size() > 1 && text.front() == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

// The passes of the surface temperature search of the last case.
std::vector<physics::TsPass> gPasses;
std::vector<double> gPassValues;  // trial Ts, residual and step of each pass
std::string gSearchMessage;

// The sweep: x, Ts, Rn, H, lE, G and each point's status (0 balanced,
// 1 outside the input's accepted range, 2 no balance or a fault), one block
// after another; its table as text, tab separated, and as CSV.
std::vector<double> gSweep;
std::string gSweepRows;
std::string gSweepCsv;
std::string gSweepError;

std::vector<std::string_view> splitTabs(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto tab = text.find('\t');
        parts.push_back(text.substr(0, tab));
        if (tab == std::string_view::npos)
            return parts;
        text.remove_prefix(tab + 1);
    }
}

constexpr int kSweepMaxPoints = 2001;

}  // namespace

extern "C" {

// Why the page refuses the text in the scratch buffer as a number, or "".
EMSCRIPTEN_KEEPALIVE const char* tv_number_refusal() {
    return numberRefusal(gScratch.c_str()).data();
}

// calculate, and the case it computed kept as the last case.
EMSCRIPTEN_KEEPALIVE int tv_calculate_case() {
    const WorkValues before = Work;
    const int ok = tv_calculate();
    gLast.ok = ok == 1;
    gLast.values = Work;
    for (const Input& input : kInputs)
        gLast.values.*input.work = before.*input.work;
    return ok;
}

// Input `index` of the last case (which 0) or case A (which 1) as the
// shortest text that reads back to the value it used: a link's value.
EMSCRIPTEN_KEEPALIVE const char* tv_case_input(int which, int index) {
    const Case& c = which == 1 ? gKept : gLast;
    gText.clear();
    appendShortest(gText, c.values.*kInputs[static_cast<std::size_t>(index)].work);
    return gText.c_str();
}

// The 22 values of the last case (which 0) or case A (which 1): inputs in
// the order of kInputs, then results in the order of kResultNames.
EMSCRIPTEN_KEEPALIVE const double* tv_case_values(int which) {
    static std::array<double, kCaseRows> values;
    const Case& c = which == 1 ? gKept : gLast;
    for (std::size_t row = 0; row < kCaseRows; ++row)
        values[row] = c.values.*caseValue(row);
    return values.data();
}

// The last successful case kept as case A; 1 when there is one.
EMSCRIPTEN_KEEPALIVE int tv_keep() {
    gKept = gLast;
    return gKept.ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void tv_forget() { gKept = Case{}; }

// Row `row` of the comparison (as tv_case_values numbers them) in column
// `column`: 0 case A, 1 the last case B, 2 B - A, with the decimals of the
// row's field; "***" where a case has no such result.
EMSCRIPTEN_KEEPALIVE const char* tv_compare_text(int column, int row) {
    const auto r = static_cast<std::size_t>(row);
    gText = column == 0 ? caseText(gKept, r) : column == 1 ? caseText(gLast, r) : differenceText(r);
    return gText.c_str();
}

// The window's starting inputs into the fields, as restore writes them.
EMSCRIPTEN_KEEPALIVE void tv_defaults() {
    // "restore" from the defaults, leaving what "memory" remembered as it was.
    const MemoryValues remembered = Memory;
    setDefaults(Memory);
    gWindow.restore();
    Memory = remembered;
}

// The surface temperature search of the last case, pass by pass, as
// getTs reports it to an observer. Returns the number of passes; a search
// that ends in a fault leaves its message in tv_search_message.
EMSCRIPTEN_KEEPALIVE int tv_search() {
    gPasses.clear();
    gPassValues.clear();
    gSearchMessage.clear();
    WorkValues v = gLast.values;
    try {
        const double Q = prepareSearch(v);
        double Lu = 0.0, H = 0.0, lE = 0.0;
        physics::getTs(Q, v.u, v.Ta, v.qa, v.pa, v.ch, v.beta, Lu, H, lE,
                       [](const physics::TsPass& pass) { gPasses.push_back(pass); });
    } catch (const std::exception& error) {
        gSearchMessage = error.what();
    }
    for (const physics::TsPass& pass : gPasses) {
        gPassValues.push_back(pass.Ts);
        gPassValues.push_back(pass.R);
        gPassValues.push_back(pass.step);
    }
    return static_cast<int>(gPasses.size());
}

EMSCRIPTEN_KEEPALIVE const double* tv_search_values() { return gPassValues.data(); }

EMSCRIPTEN_KEEPALIVE const char* tv_search_message() { return gSearchMessage.c_str(); }

// Pass `index` of the search in column `column`: 0 its number, 1 the trial
// Ts (deg C), 2 the residual (W/m2), 3 the step after it (K), each as the
// shortest text that reads back to its value.
EMSCRIPTEN_KEEPALIVE const char* tv_search_text(int index, int column) {
    const physics::TsPass& pass = gPasses[static_cast<std::size_t>(index)];
    gText.clear();
    if (column == 0)
        gText = std::to_string(pass.pass);
    else
        appendShortest(gText, column == 1 ? pass.Ts : column == 2 ? pass.R : pass.step);
    return gText.c_str();
}

// A sweep of input `index`, the other inputs the working ones. The scratch
// buffer holds "from", "to" and the number of points, tab separated, as
// typed. Each point is the evenly spaced value written with the input's
// decimals and read back, as the window shows and reads it, so a row is
// what the window computes for the text in its first cell; points that
// write the same text are one. Returns the number of points, or -1 when the
// range is refused (tv_sweep_error says why).
EMSCRIPTEN_KEEPALIVE int tv_sweep(int index) {
    const Input& input = kInputs[static_cast<std::size_t>(index)];
    const std::vector<std::string_view> typed = splitTabs(gScratch.c_str());
    gSweep.clear();
    gSweepRows.clear();
    gSweepCsv.clear();
    gSweepError.clear();
    std::string problems;
    const auto problem = [&problems](std::string_view text) {
        problems += problems.empty() ? "Cannot plot: " : "; ";
        problems += text;
    };
    double from = 0.0, to = 0.0, count = 0.0;
    const std::string_view fromText = typed.size() > 0 ? typed[0] : std::string_view();
    const std::string_view toText = typed.size() > 1 ? typed[1] : std::string_view();
    const std::string_view countText = typed.size() > 2 ? typed[2] : std::string_view();
    const bool fromRead = numberRefusal(fromText).empty();
    const bool toRead = numberRefusal(toText).empty();
    const bool countRead = numberRefusal(countText).empty();
    if (fromRead)
        from = readNumber(fromText);
    if (toRead)
        to = readNumber(toText);
    if (countRead)
        count = readNumber(countText);
    if (!fromRead || !std::isfinite(from))
        problem("\"from\" must be a number");
    if (!toRead || !std::isfinite(to))
        problem("\"to\" must be a number");
    if (!countRead || count != std::floor(count) || count < 2.0 || count > kSweepMaxPoints)
        problem("\"points\" must be a whole number from 2 to 2001");
    if (problems.empty() && from == to)
        problem("\"from\" and \"to\" must differ");
    if (!problems.empty()) {
        gSweepError = problems + ".";
        return -1;
    }

    const auto n = static_cast<std::size_t>(count);
    RowInputs inputs;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        inputs[i] = Work.*kInputs[i].work;
    const std::size_t x = static_cast<std::size_t>(index);
    // Result indices in kResultNames: Ts 3, Rn 9, H 5, lE 6.
    constexpr std::size_t kPlotted[] = {3, 9, 5, 6};
    std::vector<std::array<double, 7>> points;
    std::string previous;
    const std::string_view name = kInputNames[x];
    gSweepCsv.append(name).append(",Ts,Rn,H,lE,G,note\n");
    for (std::size_t p = 0; p < n; ++p) {
        const double even = from + (to - from) * (static_cast<double>(p) /
                                                  static_cast<double>(n - 1));
        const std::string xText = formatValue(even, input.decimals);
        if (p > 0 && xText == previous)
            continue;
        previous = xText;
        inputs[x] = readNumber(xText);
        std::array<double, 7> point;
        point.fill(std::numeric_limits<double>::quiet_NaN());
        point[0] = inputs[x];
        std::string cells[5];
        std::string note;
        RowResults results;
        if (!accepts(input.check, inputs[x])) {
            point[6] = 1.0;
            note = "outside the accepted range: " + std::string(refusalReason(input));
        } else if (const RowOutcome outcome = computeRow(inputs, results); !outcome.balanced()) {
            point[6] = 2.0;
            note = "no balance: " + rowMessage(outcome, inputs);
        } else {
            point[6] = 0.0;
            for (std::size_t q = 0; q < 4; ++q)
                point[q + 1] = results[kPlotted[q]];
            point[5] = inputs[9];
            constexpr double WorkValues::*kColumns[] = {&WorkValues::Ts, &WorkValues::Rn,
                                                        &WorkValues::H, &WorkValues::lE,
                                                        &WorkValues::G};
            for (std::size_t q = 0; q < 5; ++q) {
                for (const FieldWrite& write : kWriteOrder) {
                    if (write.value == kColumns[q]) {
                        cells[q] = formatValue(point[q + 1], write.decimals);
                        break;
                    }
                }
            }
        }
        points.push_back(point);
        gSweepRows.append(xText);
        gSweepCsv.append(xText);
        for (const std::string& cell : cells) {
            gSweepRows.append("\t").append(cell);
            gSweepCsv.append(",").append(cell);
        }
        gSweepRows.append("\t").append(note).append("\n");
        gSweepCsv.append(",");
        batch::appendCell(gSweepCsv, note);
        gSweepCsv.append("\n");
    }
    gSweep.resize(7 * points.size());
    for (std::size_t p = 0; p < points.size(); ++p)
        for (std::size_t k = 0; k < 7; ++k)
            gSweep[k * points.size() + p] = points[p][k];
    return static_cast<int>(points.size());
}

// The sweep's seven blocks of as many doubles as it has points.
EMSCRIPTEN_KEEPALIVE const double* tv_sweep_data() { return gSweep.data(); }

// The sweep's table: a line for each point, its cells tab separated: x, Ts,
// Rn, H, lE, G with the window's decimals, and a note: "" for a balanced
// point, else "outside the accepted range: " or "no balance: " and why.
EMSCRIPTEN_KEEPALIVE const char* tv_sweep_rows() { return gSweepRows.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* tv_sweep_csv() { return gSweepCsv.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* tv_sweep_error() { return gSweepError.c_str(); }


// ---------------------------------------------------------------------------
// Table jobs. The page writes each chunk of the file into the job's input
// buffer and pushes it; the output made so far is then in the job's output
// buffer until the next call.

struct Job {
    std::unique_ptr<batch::TableJob> table;
    std::string input;
    std::string output;
    std::string summary;
    std::string notes;
    std::string error;  // the options' error, else the table's
};

// A new job. The scratch buffer holds the file's name (for the messages about
// the table, or empty), then the table options' words, each after a NUL, as
// terravel-batch takes them ("--layout", "fluxnet", "--set", "albedo=0.2").
// Options it refuses make the job fail at once with terravel-batch's message.
EMSCRIPTEN_KEEPALIVE Job* tv_table_new() {
    std::vector<std::string> words;
    std::size_t from = 0;
    for (std::size_t nul; (nul = gScratch.find('\0', from)) != std::string::npos; from = nul + 1)
        words.push_back(gScratch.substr(from, nul - from));
    words.push_back(gScratch.substr(from));
    const std::string name = words.front();
    words.erase(words.begin());
    auto* job = new Job{};
    batch::TableOptions options;
    try {
        options = batch::parseTableOptions(words);
    } catch (const batch::UsageError& error) {
        job->error = error.what();
    }
    job->table = std::make_unique<batch::TableJob>(name, std::move(options));
    return job;
}

EMSCRIPTEN_KEEPALIVE char* tv_table_input(Job* job, int size) {
    job->input.resize(static_cast<std::size_t>(size));
    return job->input.data();
}

// Pushes the input buffer's bytes; returns the bytes of output now ready.
EMSCRIPTEN_KEEPALIVE int tv_table_push(Job* job) {
    if (!job->error.empty())
        return 0;
    job->table->push(job->input);
    job->output = job->table->takeOutput();
    return static_cast<int>(job->output.size());
}

// The table has ended; returns the last output's size.
EMSCRIPTEN_KEEPALIVE int tv_table_finish(Job* job) {
    if (!job->error.empty())
        return 0;
    job->table->finish();
    job->output = job->table->takeOutput();
    job->summary = batch::summaryText(job->table->tally());
    for (const std::string& note : batch::plausibilityNotes(job->table->tally()))
        job->summary += "\n" + note;
    return static_cast<int>(job->output.size());
}

EMSCRIPTEN_KEEPALIVE const char* tv_table_output(Job* job) { return job->output.data(); }

EMSCRIPTEN_KEEPALIVE double tv_table_rows(Job* job) {
    return static_cast<double>(job->table->rows());
}

EMSCRIPTEN_KEEPALIVE const char* tv_table_summary(Job* job) { return job->summary.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* tv_table_error(Job* job) {
    return (job->error.empty() ? job->table->error() : job->error).c_str();
}

// The layout notes, one per line.
EMSCRIPTEN_KEEPALIVE const char* tv_table_notes(Job* job) {
    job->notes.clear();
    for (const std::string& note : job->table->notes())
        job->notes += note + "\n";
    return job->notes.c_str();
}

// What the job knows of the table's columns once its header is read, for the
// page's columns step, as JSON: the header's names, the delimiter, the
// layout, each input's source (a column with its unit, a value, a stand-in,
// or none) with the units its column may be in, the missing-value codes, and
// the message of the inputs without a source ("" when every one has one).
EMSCRIPTEN_KEEPALIVE const char* tv_table_columns(Job* job) {
    std::string& json = job->notes;
    json.clear();
    const batch::TableJob& table = *job->table;
    if (!job->error.empty() || !table.haveHeader()) {
        json = "null";
        return json.c_str();
    }
    const batch::Plan& plan = table.plan();
    json = "{\"header\":[";
    for (std::size_t c = 0; c < table.headerNames().size(); ++c)
        json += (c ? "," : "") + jsonString(table.headerNames()[c]);
    json += "],\"delimiter\":" + jsonString(batch::delimiterName(table.delimiter()));
    json += ",\"layout\":" + (plan.layout ? jsonString(plan.layout->key) : std::string("null"));
    json += ",\"layoutName\":" +
            (plan.layout ? jsonString(plan.layout->name) : std::string("null"));
    json += ",\"missing\":[";
    for (std::size_t m = 0; m < plan.missing.texts.size(); ++m)
        json += (m ? "," : "") + jsonString(plan.missing.texts[m]);
    json += "],\"inputs\":[";
    for (std::size_t i = 0; i < batch::kInputCount; ++i) {
        const auto field = static_cast<batch::Field>(i);
        const batch::FieldSource& source = plan.sources[i];
        json += std::string(i ? "," : "") + "{\"name\":" + jsonString(batch::fieldName(field));
        switch (source.origin) {
        case batch::Origin::Column:
            json += ",\"origin\":\"column\",\"column\":" + jsonString(source.header) +
                    ",\"unit\":" + jsonString(source.unit->spelling);
            break;
        case batch::Origin::Constant:
        case batch::Origin::Default:
            json += std::string(",\"origin\":") +
                    (source.origin == batch::Origin::Constant ? "\"value\"" : "\"default\"") +
                    ",\"value\":" + jsonString(calculator::shortestText(source.value));
            break;
        case batch::Origin::StandIn: {
            json += ",\"origin\":\"stand-in\",\"standIns\":[";
            bool first = true;
            for (std::size_t s = batch::kInputCount; s < batch::kFieldCount; ++s) {
                const batch::FieldSource& standIn = plan.sources[s];
                const bool feeds = i == 1 ? static_cast<batch::Field>(s) == plan.rhStandIn
                                          : s >= static_cast<std::size_t>(batch::Field::u_east);
                if (standIn.origin != batch::Origin::Column || !feeds)
                    continue;
                json += std::string(first ? "" : ",") + "{\"name\":" +
                        jsonString(batch::kFieldNames[s]) + ",\"column\":" +
                        jsonString(standIn.header) + ",\"unit\":" +
                        jsonString(standIn.unit->spelling) + "}";
                first = false;
            }
            json += "]";
            break;
        }
        case batch::Origin::None:
            json += ",\"origin\":\"none\"";
            break;
        }
        json += ",\"units\":[";
        const std::vector<std::string_view> units = batch::unitSpellings(field);
        for (std::size_t u = 0; u < units.size(); ++u)
            json += (u ? "," : "") + jsonString(units[u]);
        json += "]}";
    }
    json += "],\"error\":" + jsonString(table.sourceError() ? table.error() : std::string());
    json += "}";
    return json.c_str();
}

// The command line of terravel-batch that writes what a job with these
// options writes (the scratch buffer as tv_table_new takes it), each word as
// a POSIX shell takes it back.
EMSCRIPTEN_KEEPALIVE const char* tv_table_command() {
    static std::string command;
    command = "terravel-batch";
    std::vector<std::string> words;
    std::size_t from = 0;
    for (std::size_t nul; (nul = gScratch.find('\0', from)) != std::string::npos; from = nul + 1)
        words.push_back(gScratch.substr(from, nul - from));
    words.push_back(gScratch.substr(from));
    for (std::size_t w = 1; w < words.size(); ++w)
        command += " " + batch::shellWord(words[w]);
    command += " " + batch::shellWord(words.front().empty() ? "-" : words.front());
    return command.c_str();
}

EMSCRIPTEN_KEEPALIVE void tv_table_free(Job* job) { delete job; }

}  // extern "C"
