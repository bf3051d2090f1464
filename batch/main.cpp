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
#include "inputs.h"
#include "table.h"
#include "table_reader.h"

namespace {

using namespace batch;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "terravel-batch";

// Exit statuses.
constexpr int kAllBalanced = 0;
constexpr int kErrorRows = 1;
constexpr int kFailure = 2;

// An input or output failure: the message says which file and why.
struct IoError {
    std::string message;
    bool quiet = false;  // the reader of the output went away (a closed pipe)
};

void say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

std::string describe(const std::string& path) { return inputDescription(path); }

// ---------------------------------------------------------------------------
// The output file: written to a temporary file beside it and renamed when the
// run succeeds, so a failed or interrupted run leaves the old file as it was.

char gTemporary[4096];  // for the signal handler

extern "C" void removeTemporaryAndDie(int signal) {
    if (gTemporary[0] != '\0')
        unlink(gTemporary);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

class Output {
public:
    explicit Output(const std::string& path) : path_(path) {
        if (path_ == "-")
            return;
        struct stat old{};
        const bool exists = stat(path_.c_str(), &old) == 0;
        if (exists && !S_ISREG(old.st_mode)) {
            // A device or a pipe is written as it is: there is no file to keep.
            fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0)
                throw IoError{"cannot write '" + path_ + "': " + std::strerror(errno)};
            return;
        }
        // Through a symbolic link, the file it points to is the one replaced.
        std::string target = path_;
        if (exists) {
            if (char* resolved = realpath(path_.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        }
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string temporary = folder + "/." + name + ".XXXXXX";
        if (temporary.size() >= sizeof gTemporary)
            throw IoError{"cannot write '" + path_ + "': the path is too long"};
        // mkstemp writes the name into the buffer the signal handler reads
        // before it creates the file, so a signal at any moment from here on
        // finds the file's name.
        std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
        fd_ = mkstemp(gTemporary);
        if (fd_ < 0) {
            gTemporary[0] = '\0';
            throw IoError{"cannot write '" + path_ + "': " + std::strerror(errno)};
        }
        temporary_ = gTemporary;
        final_ = target;
        // The new file gets the mode the old one had, or that of a new file.
        mode_t mode;
        if (exists) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(fd_, mode);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { discard(); }

    void write(std::string_view data) {
        const char* p = data.data();
        std::size_t left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw IoError{"cannot write " + where() + ": " + std::strerror(errno),
                              errno == EPIPE};
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    // Makes the output final: the temporary file takes the output's name.
    void commit() {
        if (temporary_.empty())
            return;
        if (close(fd_) != 0) {
            fd_ = -1;
            throw IoError{"cannot write " + where() + ": " + std::strerror(errno)};
        }
        fd_ = -1;
        if (rename(temporary_.c_str(), final_.c_str()) != 0)
            throw IoError{"cannot write " + where() + ": " + std::strerror(errno)};
        temporary_.clear();
        gTemporary[0] = '\0';
    }

    // A failed run: the temporary file goes, the output's old file stays.
    void discard() {
        if (temporary_.empty())
            return;
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
        temporary_.clear();
        gTemporary[0] = '\0';
    }

private:
    std::string where() const { return path_ == "-" ? "standard output" : "'" + path_ + "'"; }

    std::string path_;
    std::string final_;      // the file the temporary one replaces
    std::string temporary_;
    int fd_ = STDOUT_FILENO;
};

// ---------------------------------------------------------------------------
// The input

class Input {
public:
    explicit Input(const std::string& path) : path_(path) {
        if (path_ != "-") {
            fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                throw IoError{"cannot read " + describe(path_) + ": " + std::strerror(errno)};
        }
        struct stat info{};
        if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = static_cast<std::uint64_t>(info.st_size);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (fd_ != STDIN_FILENO)
            close(fd_);
    }

    std::size_t read(char* data, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd_, data, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw IoError{"cannot read " + describe(path_) + ": " + std::strerror(errno)};
        }
    }

    // The input's size in bytes where it is known (a regular file).
    std::optional<std::uint64_t> size() const { return size_; }

private:
    std::string path_;
    int fd_ = STDIN_FILENO;
    std::optional<std::uint64_t> size_;
};

// ---------------------------------------------------------------------------
// The run

struct Options {
    std::string input = "-";
    std::string output = "-";
    std::vector<std::string> sets;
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

int run(const Options& options) {
    Requests requests;
    requests.defaults = true;
    for (const std::string& assignment : options.sets) {
        const auto [i, value] = parseSet(assignment);
        requests.constants.emplace_back(calculator::kInputNames[i], value);
    }
    const auto started = Clock::now();
    Input input(options.input);
    Output output(options.output);
    CsvReader reader([&](char* data, std::size_t size) { return input.read(data, size); },
                     std::size_t{1} << 16, static_cast<std::size_t>(options.maxRecordBytes));

    Plan layout;
    {  // the header's memory goes before the rows are read
        Cells header;
        if (reader.read(header) == 0)
            throw CsvError(1, "the table is empty: a header row is needed");
        layout = resolveSources(headerNames(header), requests);
        if (!options.quiet) {
            if (const std::vector<std::string> defaulted = layout.defaulted(); !defaulted.empty())
                say("no column for " + std::to_string(defaulted.size()) +
                    " input(s); using the window's defaults " + joined(defaulted));
        }
        std::string head;
        appendHeader(head, header);
        output.write(head);
    }

    Tally tally;
    {
        Progress progress(!options.quiet, input.size());
        BlockRun blocks;
        blocks.jobs = options.jobs;
        blocks.notation = options.format == "window" ? Notation::Window : Notation::Shortest;
        blocks.write = [&](std::string_view piece) { output.write(piece); };
        blocks.progress = std::ref(progress);
        tally = runBlocks(reader, layout, blocks);
    }
    output.commit();
    if (!options.quiet)
        say(summary(tally, std::chrono::duration<double>(Clock::now() - started).count()));
    return tally.failed() ? kErrorRows : kAllBalanced;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Computes the surface heat balance of every row of a CSV table.\n\n"
        "Reads INPUT (standard input when it is - or missing), finds the columns\n"
        "Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G by name, and writes the table with\n"
        "the results ea, qa, Rsu, Ts, Lu, H, lE, es, qs, Rn, bowen, evap and error.\n\n"
        "Exit status: 0 every row balanced, 1 some rows are error rows, 2 a usage\n"
        "error, a malformed table, or an input or output failure. See terravel-batch(1).\n",
        kProgram};
    Options options;
    app.add_option("INPUT", options.input, "CSV table to read (- for standard input)");
    app.add_option("-o,--output", options.output,
                   "write the table to FILE instead of standard output")
        ->type_name("FILE");
    app.add_option("--set", options.sets,
                   "constant for an input the table has no column for (repeatable)")
        ->type_name("NAME=VALUE");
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
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        signal(s, removeTemporaryAndDie);
    try {
        return run(options);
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
