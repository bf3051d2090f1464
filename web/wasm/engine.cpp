// The WebAssembly module's exports for the browser page (web/site/engine.js):
// the window's calculator with its 26 field texts, a sweep of one input, and
// table jobs. Plain C functions over numbers and pointers into the module's
// memory; texts cross as NUL-terminated UTF-8. Every number, check, message
// and text the page shows is made here, by the same code as the window's and
// terravel-batch's.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calculator.h"
#include "row.h"
#include "number_text.h"
#include "table_job.h"
#include "table_options.h"

namespace {

using namespace calculator;

// ---------------------------------------------------------------------------
// The window: its working values and memory (calculator::Work, Memory) and
// the texts its 26 fields show, numbered as the window numbers them (Edit1 ..
// Edit26). A field write that changes the text runs the field's change
// handler, as the window's does.

std::array<std::string, 27> gFields;
std::string gMessage;  // the error message of the last calculate, "" after success
std::string gScratch;  // text handed in by the page

void writeField(int edit, const std::string& text) {
    std::string& field = gFields[static_cast<std::size_t>(edit)];
    if (field == text)
        return;
    field = text;
    if (const Input* input = inputForEdit(edit))
        applyInputText(*input, field, Work);
}

void writeFields(WriteKind kind) {
    for (const FieldWrite& write : kWriteOrder)
        writeField(write.edit, fieldText(write, Work, kind));
}

void restore() {
    restoreInputs(Memory, Work);
    writeFields(WriteKind::Restore);
}

// A text as a JSON string.
std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// ---------------------------------------------------------------------------
// A sweep: x and the five plotted quantities, one after another.

std::vector<double> gSweep;

}  // namespace

extern "C" {

// A buffer of `size` bytes (and a NUL after them) for the page to write a
// text into before a call that takes one.
EMSCRIPTEN_KEEPALIVE char* tv_scratch(int size) {
    gScratch.assign(static_cast<std::size_t>(size), '\0');
    return gScratch.data();
}

// The window's start: remembered inputs to their defaults, then restore.
EMSCRIPTEN_KEEPALIVE void tv_start() {
    setDefaults(Memory);
    restore();
}

// Names of input `index` and result `index` (batch column names).
EMSCRIPTEN_KEEPALIVE const char* tv_input_name(int index) {
    return kInputNames[static_cast<std::size_t>(index)].data();
}

EMSCRIPTEN_KEEPALIVE const char* tv_result_name(int index) {
    return kResultNames[static_cast<std::size_t>(index)].data();
}

// The text the field of input `index` (in the order of kInputs) shows.
EMSCRIPTEN_KEEPALIVE const char* tv_input_text(int index) {
    return gFields[static_cast<std::size_t>(kInputs[static_cast<std::size_t>(index)].edit)].c_str();
}

// The text the field of result `index` (in the order of kResultNames) shows.
EMSCRIPTEN_KEEPALIVE const char* tv_result_text(int index) {
    const auto value = kResultValues[static_cast<std::size_t>(index)];
    for (const FieldWrite& write : kWriteOrder)
        if (!write.input && write.value == value)
            return gFields[static_cast<std::size_t>(write.edit)].c_str();
    return "";
}

// The field of input `index` (in the order of kInputs) gets the text in the
// scratch buffer, as typed: 1 when its check accepts the number read from it
// (the working value takes it), 0 when refused (tv_refusal says why).
EMSCRIPTEN_KEEPALIVE int tv_set_input(int index) {
    const Input& input = kInputs[static_cast<std::size_t>(index)];
    writeField(input.edit, gScratch.c_str());  // up to a NUL, as a field holds it
    return accepts(input.check, readNumber(gFields[static_cast<std::size_t>(input.edit)])) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* tv_refusal(int index) {
    return refusalReason(kInputs[static_cast<std::size_t>(index)]).data();
}

// The calculate button: 1 when the fields show the new results, 0 after a
// fault (tv_message), the fields as they were.
EMSCRIPTEN_KEEPALIVE int tv_calculate() {
    try {
        calculate(Work);
        writeFields(WriteKind::Calculate);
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

EMSCRIPTEN_KEEPALIVE void tv_memory() { remember(Work, Memory); }

EMSCRIPTEN_KEEPALIVE void tv_restore() { restore(); }

// The ten working inputs, in the order of kInputs (refreshed by each call).
EMSCRIPTEN_KEEPALIVE const double* tv_input_values() {
    static RowInputs values;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        values[i] = Work.*kInputs[i].work;
    return values.data();
}

// `count` points of input `index` evenly from `from` to `to`, the other
// inputs the working ones, through the row engine. The result is six blocks
// of `count` doubles: x, Ts, Rn, H, lE, G (NaN where a point has no
// balance). Returns the number of such points; tv_sweep_data gives the blocks.
EMSCRIPTEN_KEEPALIVE int tv_sweep(int index, double from, double to, int count) {
    const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
    gSweep.assign(6 * n, std::numeric_limits<double>::quiet_NaN());
    RowInputs inputs;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        inputs[i] = Work.*kInputs[i].work;
    // Result indices in kResultNames: Ts 3, Rn 9, H 5, lE 6.
    constexpr std::size_t kPlotted[] = {3, 9, 5, 6};
    int failed = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const double x = n == 1 ? from
                                : from + (to - from) * (static_cast<double>(p) /
                                                        static_cast<double>(n - 1));
        inputs[static_cast<std::size_t>(index)] = x;
        gSweep[p] = x;
        RowResults results;
        if (!computeRow(inputs, results).balanced()) {
            ++failed;
            continue;
        }
        for (std::size_t q = 0; q < 4; ++q)
            gSweep[(q + 1) * n + p] = results[kPlotted[q]];
        gSweep[5 * n + p] = inputs[9];  // G
    }
    return failed;
}

EMSCRIPTEN_KEEPALIVE const double* tv_sweep_data() { return gSweep.data(); }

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
