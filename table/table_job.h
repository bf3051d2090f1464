// A table computed from bytes handed in as they arrive, for front ends that
// cannot let the reader pull its input (the browser gets a file as a stream of
// chunks). The same reader, options, plan of the inputs, blocks, rows and
// summary as terravel-batch: the bytes that come out are the bytes it writes
// with the same table options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_pipeline.h"
#include "dialect.h"
#include "inputs.h"
#include "table.h"
#include "table_options.h"
#include "table_reader.h"

namespace batch {

class TableJob {
public:
    // `name` is the table's file name for the message about a malformed
    // table; empty for none.
    explicit TableJob(std::string name = {}, TableOptions options = {});
    TableJob(const TableJob&) = delete;  // the reader's source points at this job
    TableJob& operator=(const TableJob&) = delete;

    // Takes the next bytes of the table and computes every row that is
    // complete. Returns false once the table is found malformed (error()).
    bool push(std::string_view bytes);

    // The table has ended: computes the last rows. Returns false for a
    // malformed table.
    bool finish();

    // Output bytes made since the last take, moved out.
    std::string takeOutput();

    std::uint64_t rows() const { return tally_.rows; }
    const Tally& tally() const { return tally_; }
    // The message for a malformed table, "" while there is none, and what
    // kind of fault it is (for a front end's hint).
    const std::string& error() const { return error_; }
    CsvFault fault() const { return fault_; }
    // The inputs without a source, once the header is read (the job then
    // fails with the SourceError's message).
    const std::optional<SourceError>& sourceError() const { return sourceError_; }
    // Once the header is read: its names (UTF-8, trimmed), its delimiter, and
    // the plan of the inputs, as far as the options take it where some input
    // has no source (a front end's choice of columns starts from it).
    bool haveHeader() const { return haveHeader_; }
    const std::vector<std::string>& headerNames() const { return names_; }
    char delimiter() const { return reader_.delimiter(); }
    const Plan& plan() const { return plan_; }
    const TableOptions& options() const { return options_; }
    // The notes on the table: its dialect, its layout, the inputs given the
    // window's defaults.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    void readRecords();
    void noteDialect();
    void computeBlock();
    void fail(const CsvError& error);

    std::string name_;
    std::string pending_;        // bytes not yet taken by the reader
    std::size_t pendingFrom_ = 0;
    bool ended_ = false;
    CsvReader reader_;

    TableOptions options_;
    bool haveHeader_ = false;
    Cells header_;  // read in parts while its bytes come
    std::vector<std::string> names_;
    Plan plan_;
    DialectFound dialect_;
    bool findMark_ = false;  // the decimal mark is found in the first block
    RecordBlock block_;
    Tally tally_;
    RowBuffers buffers_;  // the block's inputs and results, kept from block to block
    std::string output_;
    std::string error_;
    CsvFault fault_ = CsvFault::Malformed;
    std::vector<std::string> notes_;
    std::optional<SourceError> sourceError_;
};

}  // namespace batch
