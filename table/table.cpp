/*
 * Turns a table's records into output rows: each record's cells come out as they were, followed by
 * twelve result cells and an error cell, and every row is counted in a Tally. appendRows works in
 * two passes over a block of records. The first pass reads every record into RowBuffers and sends
 * only the rows whose reading is balanced to calculator::computeRows in one call. The second pass
 * writes the rows in their original order and matches each one to its results or its held inputs
 * with running indices. Long cells can be recorded as Splices rather than copied, for writeSpliced
 * to put in when the output is written.
 */
#include "table.h"

#include <algorithm>
#include <cmath>

#include "dialect.h"
#include "number_text.h"

namespace batch {

using calculator::kInputNames;
using calculator::kInputs;
using calculator::kResultNames;
using calculator::kResultValues;
using calculator::RowStatus;

namespace {

// Decimals of each result in the window, from its field.
const std::array<int, 12> kWindowDecimals = [] {
    // Zero-initialised, so a result that no kWriteOrder entry writes gets 0 decimals; for any
    // other result, the first matching entry decides.
    std::array<int, 12> decimals{};
    for (std::size_t r = 0; r < kResultValues.size(); ++r)
        for (const calculator::FieldWrite& write : calculator::kWriteOrder)
            if (write.value == kResultValues[r]) {
                decimals[r] = write.decimals;
                break;
            }
    return decimals;
}();

std::size_t inputIndex(std::string_view name) {
    for (std::size_t i = 0; i < kInputNames.size(); ++i)
        if (kInputNames[i] == name)
            return i;
    // kInputNames.size() means the name was not found, and callers compare against it.
    return kInputNames.size();
}

}  // namespace

std::optional<double> readCell(std::string_view cell) {
    double value = 0.0;
    // Any reading other than Number gives nullopt, whether the cell is empty, not finite or not a
    // number.
    if (readNumber(cell, value) != CellReading::Number)
        return std::nullopt;
    return value;
}

std::string unreadableMessage(std::string_view column, std::string_view cell) {
    double value = 0.0;
    // The cell is read again only to choose the wording, so the message agrees with readCell's
    // refusal.
    const CellReading reading = readNumber(cell, value);
    std::string text(column);
    if (reading == CellReading::Empty)
        return text + " is empty";
    text.append(" = \"").append(cell).append("\"");
    return text + (reading == CellReading::NotFinite ? " is not a finite number" : " is not a number");
}

std::pair<std::size_t, double> parseSet(std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    const std::string_view name = assignment.substr(0, equals);
    const std::size_t i = inputIndex(name);
    // Without an '=', the name is the whole text, and the npos test still refuses it, so a bare
    // "Ta" is a usage error.
    if (equals == std::string_view::npos || i == kInputNames.size())
        throw UsageError("--set " + std::string(assignment) +
                         ": expected NAME=VALUE with NAME one of Ta, rh, u, pa, albedo, ch, "
                         "beta, Rs, Ld, G");
    const std::string_view text = assignment.substr(equals + 1);
    const std::optional<double> value = readCell(text);
    if (!value)
        throw UsageError("--set " + std::string(assignment) + ": " +
                         unreadableMessage(name, text));
    if (!calculator::accepts(kInputs[i].check, *value)) {
        // rowMessage takes a whole row of inputs, so the window's defaults fill every input except
        // this one, and the message reports the refused value.
        calculator::RowInputs inputs = calculator::defaultRowInputs();
        inputs[i] = *value;
        throw UsageError("--set " + std::string(assignment) + ": " +
                         calculator::rowMessage({RowStatus::OutOfRange, static_cast<std::int8_t>(i)},
                                                inputs));
    }
    return {i, *value};
}

Plan resolveHeader(const Cells& header, const Requests& requests, std::uint64_t headerLine) {
    try {
        return resolveSources(headerNames(header), requests);
    } catch (const SourceError& error) {
        // Only an ambiguous column is turned into a malformed-table error on the header's line;
        // every other SourceError is rethrown unchanged.
        if (error.kind() == SourceError::Kind::AmbiguousColumn)
            throw CsvError(headerLine, error.what());
        throw;
    }
}

// Each header cell and each result name is followed by the delimiter, so "error" is the last cell:
// a header of Ta,rh with ',' gives "Ta,rh," followed by the twelve names and "error\n".
void appendHeader(std::string& out, const Cells& header, char delimiter) {
    for (std::size_t c = 0; c < header.size(); ++c) {
        appendCell(out, header[c], delimiter);
        out.push_back(delimiter);
    }
    for (const std::string_view name : kResultNames) {
        out.append(name);
        out.push_back(delimiter);
    }
    out.append("error\n");
}

std::uint64_t Tally::missing() const {
    // status is indexed by the RowStatus value, so this reads Missing's slot.
    return status[static_cast<std::size_t>(RowStatus::Missing)];
}

void Tally::add(const Tally& other) {
    rows += other.rows;
    unreadable += other.unreadable;
    plausibility.add(other.plausibility);
    // Adds the counts slot by slot, so tallies of separate blocks can be merged in any order.
    for (std::size_t s = 0; s < status.size(); ++s)
        status[s] += other.status[s];
}

namespace {

// Appends `text` with its quotes doubled; spans between quotes of
// kSpliceBytes or more are spliced.
void appendDoubledQuotes(std::string& out, std::string_view text, std::vector<Splice>& splices) {
    for (;;) {
        // Each span before a quote is either copied or spliced at the current end of out, and then
        // the quote is written doubled. For example, a"b gives a, "", b; a span with nothing after
        // it ends the loop.
        const std::size_t quote = text.find('"');
        const std::string_view span = text.substr(0, quote);
        if (span.size() >= kSpliceBytes)
            splices.push_back({out.size(), span});
        else
            out.append(span);
        if (quote == std::string_view::npos)
            return;
        out.append("\"\"");
        text.remove_prefix(quote + 1);
    }
}

// appendCell, with a long cell spliced when there are splices.
void appendCellOrSplice(std::string& out, std::string_view cell, std::vector<Splice>* splices,
                        char delimiter) {
    // With no splices vector, or with a short cell, the cell takes the ordinary appendCell path.
    if (!splices || cell.size() < kSpliceBytes) {
        appendCell(out, cell, delimiter);
    } else if (!needsQuotes(cell, delimiter)) {
        // A long cell that needs no quotes is spliced whole, and nothing is written into out for
        // it.
        splices->push_back({out.size(), cell});
    } else {
        // A long cell that needs quotes gets its surrounding quotes in out, while its long spans
        // between quotes are spliced.
        out.push_back('"');
        appendDoubledQuotes(out, cell, *splices);
        out.push_back('"');
    }
}

// appendCell of unreadableMessage(column, cell): the message quotes the cell,
// so a long one is spliced rather than copied twice.
void appendUnreadable(std::string& out, std::string_view column, std::string_view cell,
                      std::vector<Splice>* splices, char delimiter) {
    const bool spliced = splices && cell.size() >= kSpliceBytes;
    double value = 0.0;
    // readNumber runs only for a long cell; otherwise Empty sends the call to the plain path
    // below. A long cell that reads as empty also takes that path and gets the short "is empty"
    // message.
    const CellReading reading = spliced ? readNumber(cell, value) : CellReading::Empty;
    if (!spliced || reading == CellReading::Empty) {
        appendCell(out, unreadableMessage(column, cell), delimiter);
        return;
    }
    // The message holds quotes: it is quoted, and its quotes doubled.
    out.push_back('"');
    // This writes, already quoted, the same text that unreadableMessage would give. For example,
    // Ta = "x" is not a number becomes "Ta = ""x"" is not a number".
    out.append(column).append(" = \"\"");
    appendDoubledQuotes(out, cell, *splices);
    out.append(reading == CellReading::NotFinite ? "\"\" is not a finite number\""
                                             : "\"\" is not a number\"");
}

}  // namespace

namespace {

// The record's cells as they were, each followed by the delimiter: copied
// straight into the output where none needs quotes or splicing (the common
// case: appends one by one cost more).
void appendCells(std::string& out, const Cells& cells, std::size_t start, std::size_t columns,
                 std::vector<Splice>* splices, char delimiter) {
    // Counts every cell's bytes plus one delimiter per cell. The loop stops at the first cell that
    // needs quoting or splicing, and after that the count is not used.
    std::size_t bytes = columns;  // a delimiter after each cell
    bool plain = true;
    // The quoting table for the delimiter is looked up once for all the cells of the record.
    const std::array<bool, 256>& quoted = quotedBytesOf(delimiter);
    for (std::size_t c = 0; c < columns && plain; ++c) {
        const std::string_view cell = cells[start + c];
        bytes += cell.size();
        plain = !needsQuotes(cell, quoted) && (!splices || cell.size() < kSpliceBytes);
    }
    if (plain) {
        const std::size_t at = out.size();
        // A single resize makes room for exactly `bytes`, and the copies below then fill it with
        // no further growth.
        out.resize(at + bytes);
        char* to = out.data() + at;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string_view cell = cells[start + c];
            to = std::copy(cell.begin(), cell.end(), to);
            *to++ = delimiter;
        }
        return;
    }
    // Once any cell needs quoting or splicing, all the record's cells take the slower path,
    // including earlier plain ones.
    for (std::size_t c = 0; c < columns; ++c) {
        appendCellOrSplice(out, cells[start + c], splices, delimiter);
        out.push_back(delimiter);
    }
}

// The twelve results of a balanced row and its (empty) error cell, in the
// table's delimiter and decimal mark (a decimal comma takes the place of the
// point in the same digits).
void appendResults(std::string& out, const calculator::RowResults& results, Notation notation,
                   char delimiter, bool decimalComma) {
    if (notation == Notation::Shortest) {
        // The twelve numbers composed in one buffer and appended once.
        char text[kResultNames.size() * (calculator::kShortestChars + 1) + 1];
        char* end = text;
        for (const double result : results) {
            // A NaN result is left as an empty cell, with only its delimiter written.
            if (!std::isnan(result))  // bowen where lE is exactly 0
                end = calculator::writeShortest(end, result);
            *end++ = delimiter;
        }
        *end++ = '\n';
        if (decimalComma)
            useDecimalComma(text, end);
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    // The row's start is kept so that only the result text gets the decimal comma, not the
    // record's copied cells before it.
    const std::size_t from = out.size();
    for (std::size_t r = 0; r < results.size(); ++r) {
        if (!std::isnan(results[r]))  // bowen where lE is exactly 0
            calculator::appendFixed(out, results[r], kWindowDecimals[r]);
        out.push_back(delimiter);
    }
    out.push_back('\n');
    if (decimalComma)
        useDecimalComma(out.data() + from, out.data() + out.size());
}

}  // namespace

void appendRows(std::string& out, const Plan& plan, const Cells& cells, std::size_t first,
                std::size_t rows, Notation notation, Tally& tally, RowBuffers& buffers,
                std::vector<Splice>* splices, const std::uint64_t* lines) {
    // Computed rows' inputs are kept from the front of buffers.inputs, the
    // inputs of rows that are not computed (for their messages) from the back.
    buffers.inputs.resize(rows);
    buffers.results.resize(rows);
    buffers.outcomes.resize(rows);
    buffers.readings.resize(rows);
    std::size_t computed = 0;
    std::size_t held = 0;
    std::array<double, kFieldCount> raw{};
    for (std::size_t row = 0; row < rows; ++row) {
        // Each record is read into the next free front slot. A balanced reading keeps the slot by
        // advancing `computed`; any other reading is copied to the back and the slot is reused.
        // For example, with 4 rows that read balanced, missing, balanced and unreadable, rows 0
        // and 2 take slots 0 and 1, and row 1 takes slot 3.
        calculator::RowInputs& inputs = buffers.inputs[computed];
        const RowReading reading =
            readRecord(plan, cells, first + row * plan.columns, raw, inputs);
        buffers.readings[row] = reading;
        // Unreadable records skip the plausibility check and hold no inputs.
        if (reading.unreadable >= 0)
            continue;
        // Without lines, tally.rows has not yet grown in this pass, so records are numbered from 1
        // across calls.
        tally.plausibility.note(lines ? lines[row] : tally.rows + row + 1, reading, inputs, raw,
                                plan);
        if (readingOutcome(plan, reading).balanced())
            ++computed;
        else
            buffers.inputs[rows - ++held] = inputs;
    }
    // Only the first `computed` slots are computed, and they hold the rows whose reading was
    // balanced, in order.
    calculator::computeRows(buffers.inputs.data(), buffers.results.data(),
                            buffers.outcomes.data(), computed);

    // The counters restart and the rows are walked in the same order. The k-th balanced reading
    // then takes results[k], and the k-th held row takes inputs[rows - k].
    computed = 0;
    held = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t start = first + row * plan.columns;
        appendCells(out, cells, start, plan.columns, splices, plan.delimiter);
        ++tally.rows;
        const RowReading& reading = buffers.readings[row];
        if (reading.unreadable >= 0) {
            const auto field = static_cast<std::size_t>(reading.unreadable);
            ++tally.unreadable;
            // Twelve delimiters make the twelve empty result cells; the message about the
            // unreadable field follows in the error cell.
            out.append(kResultNames.size(), plan.delimiter);
            appendUnreadable(out, kFieldNames[field],
                             cells[start + static_cast<std::size_t>(plan.sources[field].column)],
                             splices, plan.delimiter);
            out.push_back('\n');
            continue;
        }
        calculator::RowOutcome outcome = readingOutcome(plan, reading);
        const calculator::RowInputs* rowInputs = nullptr;
        if (outcome.balanced()) {
            // computeRows can still refuse a row whose reading was balanced; that row then falls
            // through to the message with its own inputs.
            outcome = buffers.outcomes[computed];
            rowInputs = &buffers.inputs[computed];
            if (outcome.balanced()) {
                // Slot 0 counts balanced rows, as Tally::balanced reads it.
                ++tally.status[0];
                appendResults(out, buffers.results[computed++], notation, plan.delimiter,
                              plan.decimalComma);
                continue;
            }
            ++computed;
        } else {
            rowInputs = &buffers.inputs[rows - ++held];
        }
        ++tally.status[static_cast<std::size_t>(outcome.status)];
        out.append(kResultNames.size(), plan.delimiter);
        appendCell(out, plannedRowMessage(plan, reading, outcome, *rowInputs), plan.delimiter);
        out.push_back('\n');
    }
}

void appendRow(std::string& out, const Plan& plan, const Cells& cells, std::size_t first,
               Notation notation, Tally& tally) {
    // Fresh buffers, no splices and no lines, so the record is numbered by tally.rows.
    RowBuffers buffers;
    appendRows(out, plan, cells, first, 1, notation, tally, buffers);
}

std::string countText(std::uint64_t count) {
    std::string digits = std::to_string(count);
    // Commas are inserted from the right: 1234567 becomes 1234,567 and then 1,234,567. The loop
    // stops once three or fewer digits remain.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string summaryText(const Tally& tally) {
    // Only exactly 1 takes the singular, so 0 gives "0 rows".
    std::string text = countText(tally.rows) + (tally.rows == 1 ? " row: " : " rows: ") +
                       countText(tally.balanced()) + " balanced";
    if (tally.missing() > 0)
        text += ", " + countText(tally.missing()) + " missing";
    // Missing rows alone add no error part to the summary.
    if (tally.errors() == 0)
        return text;
    text += ", " + countText(tally.errors()) + (tally.errors() == 1 ? " error (" : " errors (");
    std::string kinds;
    // Kinds with a zero count are left out, and the others are joined with ", ".
    auto kind = [&](std::uint64_t count, std::string_view name) {
        if (count == 0)
            return;
        kinds += (kinds.empty() ? "" : ", ") + countText(count) + " " + std::string(name);
    };
    kind(tally.unreadable, "unreadable");
    // Starts at 1 to skip balanced rows, and skips Missing, which is reported before the errors;
    // unreadable rows are always listed first.
    for (std::size_t s = 1; s < tally.status.size(); ++s)
        if (static_cast<RowStatus>(s) != RowStatus::Missing)
            kind(tally.status[s], calculator::statusName(static_cast<RowStatus>(s)));
    return text + kinds + ")";
}

std::string inputDescription(std::string_view path) {
    if (path == "-")
        return "standard input";
    std::string text = "'";
    text.append(path).push_back('\'');
    return text;
}

std::string malformedTableMessage(std::string_view path, const CsvError& error) {
    return inputDescription(path) + ", " + error.what();
}

}  // namespace batch
