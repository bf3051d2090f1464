// terravel-batch: the heat balance of every row of a CSV table.
//
// The command line, the input and output files, the summary and the exit
// status; the table library reads, computes and formats the rows (its block
// loop runs them on -j threads).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "block_pipeline.h"
#include "dialect.h"
#include "files.h"
#include "inputs.h"
#include "table.h"
#include "table_options.h"
#include "table_reader.h"

namespace {

using namespace batch;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "terravel-batch";

// Exit statuses.
constexpr int kAllBalanced = 0;
constexpr int kErrorRows = 1;
constexpr int kFailure = 2;

// ---------------------------------------------------------------------------
// The run

struct Options {
    std::string input = "-";
    std::string output = "-";
    unsigned jobs = 0;
    std::string format = "shortest";
    std::uint64_t maxRecordBytes = kDefaultMaxRecordBytes;
    bool quiet = false;
};

// A line on the terminal while the rows are computed: how far, how fast, how
// long still.
class Progress {
public:
    Progress(bool show, std::optional<std::uint64_t> inputSize)
        : show_(show && inputSize && *inputSize > 0 && isatty(STDERR_FILENO)),
          inputSize_(inputSize.value_or(0)), start_(Clock::now()) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }

    void operator()(std::uint64_t bytesRead, const Tally& tally) {
        if (!show_)
            return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double fraction = std::min(
            1.0, static_cast<double>(bytesRead) / static_cast<double>(inputSize_));
        const double rate = seconds > 0.0 ? static_cast<double>(tally.rows) / seconds : 0.0;
        const double left = fraction > 0.0 ? seconds * (1.0 - fraction) / fraction : 0.0;
        std::fprintf(stderr, "\r%s: %3.0f %%, %.0f rows/s, %.0f s left   ", kProgram,
                     100.0 * fraction, rate, left);
        shown_ = true;
    }

private:
    bool show_;
    std::uint64_t inputSize_;
    Clock::time_point start_;
    Clock::time_point last_;
    bool shown_ = false;
};

std::string summary(const Tally& tally, double seconds) {
    char time[64];
    std::snprintf(time, sizeof time, " in %.3f s", seconds);
    return summaryText(tally) + time;
}

// The option that changes what a malformed table ran into, for its message.
std::string hint(CsvFault fault) {
    switch (fault) {
    case CsvFault::RecordTooLong:
    case CsvFault::TooManyCells:
        return " (--max-record-size raises the limit)";
    case CsvFault::AmbiguousDelimiter:
        return " (--delimiter chooses one)";
    case CsvFault::AmbiguousDecimalMark:
        return " (--decimal-comma or --decimal-point chooses one)";
    case CsvFault::Malformed:
        break;
    }
    return "";
}

void say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Reads --max-record-size's SIZE as CLI::AsSizeValue does (a number, blanks
// around it, an optional unit K, M, G... counting 1024s) into a count of
// bytes. AsSizeValue reads the number with strtoull, which takes a negative
// one modulo 2^64 and one past 64 bits as the largest: both are refused
// first.
std::string readSize(std::string& text) {
    static const CLI::AsSizeValue sizes(false);
    if (text.find('-') != std::string::npos)
        return "SIZE must not be negative";
    std::string number = text;  // without the unit
    CLI::detail::trim(number);
    const std::string shown = number;
    while (!number.empty() && std::isalpha(static_cast<unsigned char>(number.back())))
        number.pop_back();
    CLI::detail::trim(number);
    errno = 0;
    char* end = nullptr;
    std::strtoull(number.c_str(), &end, 0);
    if (errno == ERANGE && end && *end == '\0')
        return "Value " + shown + " not in range 1 to " + std::to_string(SIZE_MAX);
    return sizes(text);
}

// The default of -j: one thread per CPU the program may run on (taskset and
// cpusets leave it fewer than the machine has), at least 1, at most 1024.
unsigned defaultJobs() {
    unsigned cpus = 0;
#ifdef CPU_COUNT
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    if (cpus == 0)  // no affinity to ask, or more CPUs than a cpu_set_t holds
        cpus = std::thread::hardware_concurrency();
    return std::clamp(cpus, 1U, 1024U);
}

// The message for inputs without a source, with how to give them: the
// header's columns, a --column for each column that looks like an input, and
// the options that give a value or the window's defaults.
std::string noSourceMessage(const std::string& table, const SourceError& error) {
    std::vector<std::string> missing;
    for (const Field field : error.missing)
        missing.emplace_back(fieldName(field));
    std::string text = table + ": no column and no value for " + joined(missing) +
                       "\n  the table's columns: " +
                       (error.header.empty() ? std::string("(none)") : joined(error.header));
    for (const SourceError::Suggestion& suggestion : error.suggestions) {
        const std::string name(fieldName(suggestion.field));
        text += "\n  " + suggestion.column + " looks like " + name + ": --column " +
                shellWord(name + "=" + suggestion.column);
        if (!suggestion.unit.empty())
            text += " --units " + shellWord(name + "=" + std::string(suggestion.unit));
    }
    return text +
           "\n  give each input a column with --column NAME=HEADER or a value with --set "
           "NAME=VALUE (albedo, ch and beta are never in measurement files), or take the "
           "window's defaults for all of them with --defaults";
}

int run(const Options& options, const TableOptions& table) {
    const auto started = Clock::now();
    Input input(options.input);
    Output output(options.output);
    CsvReader reader([&](char* data, std::size_t size) { return input.read(data, size); },
                     std::size_t{1} << 16, static_cast<std::size_t>(options.maxRecordBytes),
                     table.dialect());

    Plan plan;
    DialectFound dialect;
    std::string head;
    {  // the header's memory goes before the rows are read
        Cells header;
        if (reader.read(header) == 0)
            throw CsvError(1, "the table is empty: a header row is needed");
        plan = resolveHeader(header, table.requests, reader.recordLine());
        dialect.windows1252 = windows1252Header(header);
        dialect.delimiter = reader.delimiter();
        dialect.commentLines = reader.commentLines();
        dialect.comment = table.dialect().comment;
        appendHeader(head, header, dialect.delimiter);
    }

    // The decimal mark, where it is not given, from the numbers of the first
    // block (a comma-separated table has decimal points).
    BlockRun blocks;
    dialect.mark = table.decimalMark.value_or(DecimalMark::Point);
    if (!table.decimalMark && dialect.delimiter != ',') {
        blocks.firstEndsTable =
            readBlock(reader, plan.columns, blocks.first) == BlockEnd::Table;
        std::vector<std::size_t> numbers;
        for (std::size_t k = 0; k < plan.readCount; ++k)
            numbers.push_back(plan.reads[k].column);
        if (blocks.first.rows > 0)
            dialect.mark = findDecimalMark(blocks.first.cells, blocks.first.rows, plan.columns,
                                           numbers, blocks.first.lines.front());
    }
    plan.delimiter = dialect.delimiter;
    plan.decimalComma = dialect.mark == DecimalMark::Comma;

    const std::vector<std::string> defaulted = plan.defaulted();
    if (!options.quiet) {
        if (const std::string text = dialectAnnouncement(dialect); !text.empty())
            say(text);
        if (const std::string text = plan.announcement(); !text.empty())
            say(text);
        if (!defaulted.empty())
            say(defaultsNote(defaulted));
    }
    output.write(head);

    Tally tally;
    {
        Progress progress(!options.quiet, input.size());
        blocks.jobs = options.jobs;
        blocks.notation = options.format == "window" ? Notation::Window : Notation::Shortest;
        blocks.write = [&](std::string_view piece) { output.write(piece); };
        blocks.progress = std::ref(progress);
        tally = runBlocks(reader, plan, blocks);
    }
    output.commit();
    if (!options.quiet) {
        std::string text = summary(tally, std::chrono::duration<double>(Clock::now() - started).count());
        if (!defaulted.empty())
            text += "; the window's defaults used: " + joined(defaulted);
        say(text);
        for (const std::string& note : plausibilityNotes(tally))
            say(note);
    }
    return tally.failed() ? kErrorRows : kAllBalanced;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Computes the surface heat balance of every row of a CSV table.\n\n"
        "Reads INPUT (standard input when it is - or missing), takes the inputs Ta, rh,\n"
        "u, pa, albedo, ch, beta, Rs, Ld, G from the columns of those names, of a known\n"
        "layout (FLUXNET, AmeriFlux) or named with --column, or from --set, and writes\n"
        "the table with the results ea, qa, Rsu, Ts, Lu, H, lE, es, qs, Rn, bowen, evap\n"
        "and error. An input without a column or a value is an error (--defaults takes\n"
        "the window's defaults). Results are in Terravel's units: degC, %, m/s, hPa, W/m2.\n\n"
        "Exit status: 0 every row balanced or missing, 1 some rows are error rows, 2 a\n"
        "usage error, an input without a source, a malformed table, or an input or\n"
        "output failure. See terravel-batch(1).\n",
        kProgram};
    Options options;
    app.add_option("INPUT", options.input, "CSV table to read (- for standard input)");
    app.add_option("-o,--output", options.output,
                   "write the table to FILE instead of standard output")
        ->type_name("FILE");
    // The table's options, as the library parses them for every front end.
    std::array<std::vector<std::string>, kTableOptions.size()> tableValues;
    std::array<bool, kTableOptions.size()> tableFlags{};
    for (std::size_t o = 0; o < kTableOptions.size(); ++o) {
        const TableOption& option = kTableOptions[o];
        if (option.value.empty()) {
            app.add_flag(std::string(option.name), tableFlags[o], std::string(option.help))
                ->group("Table options");
        } else {
            app.add_option(std::string(option.name), tableValues[o], std::string(option.help))
                ->type_name(std::string(option.value))
                ->allow_extra_args(false)
                ->group("Table options");
        }
    }
    options.jobs = defaultJobs();
    app.add_option("-j,--jobs", options.jobs,
                   "threads that compute rows (default: one per CPU it may run on)")
        ->check(CLI::Range(1U, 1024U));
    app.add_option("--format", options.format,
                   "results as the shortest text that reads back to the same number "
                   "(shortest), or with the window's decimals (window)")
        ->check(CLI::IsMember({"shortest", "window"}));
    app.add_option("--max-record-size", options.maxRecordBytes,
                   "refuse a record (row) longer than SIZE bytes, or with more than SIZE/8 "
                   "cells, as a malformed table; suffixes K, M, G count 1024s "
                   "(default: 64M)")
        ->type_name("SIZE")
        ->transform(CLI::Validator(readSize, ""))
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{SIZE_MAX}).description(""));
    app.add_flag("-q,--quiet", options.quiet, "no summary, progress or notes on standard error");
    app.set_version_flag("--version", std::string(kProgram) + " " TERRAVEL_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : kFailure;
    }

    // A closed pipe shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    removeTemporaryOnSignals();
    try {
        TableOptions table;
        for (std::size_t o = 0; o < kTableOptions.size(); ++o) {
            const std::string name(kTableOptions[o].name);
            if (tableFlags[o])
                applyTableOption(table, name, "");
            for (const std::string& value : tableValues[o])
                applyTableOption(table, name, value);
        }
        checkTableOptions(table);
        return run(options, table);
    } catch (const SourceError& error) {
        if (error.kind() == SourceError::Kind::NoSource)
            say(noSourceMessage(inputDescription(options.input), error));
        else if (error.kind() == SourceError::Kind::ConstantAndColumn)
            say(inputDescription(options.input) + ": " + error.what() +
                " (keep one: drop --set " + error.name + ", or compute without that column)");
        else
            say(inputDescription(options.input) + ": " + error.what());
    } catch (const UsageError& error) {
        say(error.what());
    } catch (const CsvError& error) {
        say(malformedTableMessage(options.input, error) + hint(error.fault()));
    } catch (const IoError& error) {
        if (!error.quiet)
            say(error.message);
    } catch (const std::exception& error) {
        say(error.what());
    }
    return kFailure;
}
