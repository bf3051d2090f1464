// The batch program's rows: which cell feeds which input, strict reading of
// a cell, and one output row from one input row through the row engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inputs.h"
#include "row.h"
#include "table_reader.h"

namespace batch {

// A cell as a number: the whole cell, blanks around it allowed, a finite
// decimal number with a full stop ("12", "-0.5", "+3", "1e-3", ".5").
// Empty cells, text, "nan", "inf" and numbers beyond a double are refused
// (a table's rows then tell the missing ones apart: MissingCodes).
std::optional<double> readCell(std::string_view cell);

// Why readCell refused a cell, for the row's error message:
//   Ta is empty / Ta = "12x" is not a number / Ta = "1e999" is not a finite number
std::string unreadableMessage(std::string_view column, std::string_view cell);

// How results are written: the shortest text that reads back to the same
// double, or the window's fixed decimals.
enum class Notation { Shortest, Window };

// Parses "NAME=VALUE" of --set into the input's index and value; throws
// UsageError for an unknown name, an unreadable value, or one the input's
// check refuses. (Requests::constants takes the pair; resolveSources refuses
// an input given twice.)
std::pair<std::size_t, double> parseSet(std::string_view assignment);

// The plan for a table whose header is `header` (on line `headerLine`):
// resolveSources of its names, except that two header columns of the name
// the plan needs make the table malformed (CsvError on the header's line),
// not a usage error.
Plan resolveHeader(const Cells& header, const Requests& requests, std::uint64_t headerLine = 1);

// The output header: the input's cells, then the twelve results and "error".
void appendHeader(std::string& out, const Cells& header, char delimiter = ',');

// What became of the rows: one count per row status, rows whose cells could
// not be read as numbers, and the implausible values.
struct Tally {
    std::uint64_t rows = 0;
    std::array<std::uint64_t, calculator::kRowStatusCount> status{};
    std::uint64_t unreadable = 0;
    PlausibilityTally plausibility;

    std::uint64_t balanced() const { return status[0]; }
    // Rows with a missing input: gaps in the data, not failures of the run.
    std::uint64_t missing() const;
    // Rows that failed: neither balanced nor missing (unreadable ones included).
    std::uint64_t errors() const { return rows - status[0] - missing(); }
    // True when the run failed (terravel-batch's exit status 1): some row is an
    // error row. Missing rows alone never fail a run.
    bool failed() const { return errors() > 0; }
    void add(const Tally& other);
};

// A count with thousands separators: "17,520".
std::string countText(std::uint64_t count);

// The summary of the rows, counts with thousands separators (","):
//   "3 rows: 3 balanced"
//   "17,520 rows: 17,301 balanced, 212 missing, 7 errors (1 unreadable, 6 out of range)"
// The plausibility counts and notes are told apart (plausibilityCounts,
// fractionNote).
std::string summaryText(const Tally& tally);

// How terravel-batch names its input in messages: "standard input" for "-",
// else the path in single quotes.
std::string inputDescription(std::string_view path);

// terravel-batch's message for a malformed table read from `path`:
// "'table.csv', line 3: the row has 2 cells, the header 10".
std::string malformedTableMessage(std::string_view path, const CsvError& error);

// One output row for the record whose cells start at cells[first]: its cells
// as they were, the results (empty where there are none, bowen empty where lE
// is exactly 0) and the error message, with a line feed. The row's inputs are
// read as the plan says (readRecord: missing values, units, stand-ins,
// plausibility). A row with a missing input keeps its cells, gets empty
// results, the status Missing and the message "G is missing"; a cell that is
// no number gives "Ta = \"12x\" is not a number" (counted as unreadable); an
// implausible value is counted in tally.plausibility (and in strict mode
// makes the row an error row).
void appendRow(std::string& out, const Plan& plan, const Cells& cells,
               std::size_t first, Notation notation, Tally& tally);

// A long cell's text that a row's output takes in place, without a copy: it
// belongs at byte `at` of the output text. The cell's text must stay as it is
// until the output is written.
struct Splice {
    std::size_t at;
    std::string_view text;
};

// Cells (and spans of quoted cells between quotes) of at least this many
// bytes are spliced where appendRows is given splices.
inline constexpr std::size_t kSpliceBytes = std::size_t{64} << 10;

// Hands `write` the pieces of an output in order: the text between splices
// and the splices' text.
template <typename Write>
void writeSpliced(std::string_view out, const std::vector<Splice>& splices, Write&& write) {
    std::size_t from = 0;
    for (const Splice& splice : splices) {
        if (splice.at > from)
            write(out.substr(from, splice.at - from));
        write(splice.text);
        from = splice.at;
    }
    if (from < out.size())
        write(out.substr(from));
}

// The buffers of appendRows, kept from block to block.
struct RowBuffers {
    std::vector<calculator::RowInputs> inputs;
    std::vector<calculator::RowResults> results;
    std::vector<calculator::RowOutcome> outcomes;
    std::vector<RowReading> readings;  // per record
};

// appendRow for `rows` records one after another from cells[first]: the same
// output, with the rows computed together by calculator::computeRows. Given
// `splices`, long cells are not copied into `out` but spliced (the output is
// then `out` with the splices put in, see writeSpliced). `lines`, when
// given, holds the line each of the `rows` records starts on, for the
// implausible values' report; without it a value is placed by its record's
// count in `tally` (from 1).
void appendRows(std::string& out, const Plan& plan, const Cells& cells, std::size_t first,
                std::size_t rows, Notation notation, Tally& tally, RowBuffers& buffers,
                std::vector<Splice>* splices = nullptr, const std::uint64_t* lines = nullptr);

}  // namespace batch
