// The block loop every front end runs over a table: read a block of records,
// compute its rows together, write the blocks in the input's order. Blocks
// are cut by rows and by bytes, so memory does not grow with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "inputs.h"
#include "table.h"
#include "table_reader.h"

namespace batch {

// A block ends after this many rows, or early past this much text.
inline constexpr std::size_t kBlockRows = 2048;
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The message of a record whose cells are not as many as the header's:
// "line 3: the row has 2 cells, the header 10".
CsvError cellCountError(std::uint64_t line, std::size_t count, std::size_t columns);

// Records read for one block: their cells one after another, each record of
// the header's count of cells, and the line each starts on.
struct RecordBlock {
    Cells cells;
    std::size_t rows = 0;
    std::vector<std::uint64_t> lines;

    void clear() {
        cells.clear();
        rows = 0;
        lines.clear();
    }
};

// How readBlock stopped.
enum class BlockEnd : std::uint8_t {
    Full,     // the block has its rows or bytes
    Table,    // the table has ended
    Waiting,  // the reader waits for bytes; the record begun stays in `cells`
};

// Reads records of `columns` cells each into `block` until it is full.
// Throws the reader's CsvError, or cellCountError for a record of another
// length after taking its cells out.
BlockEnd readBlock(CsvReader& reader, std::size_t columns, RecordBlock& block);

// The computing threads and the output of runBlocks.
struct BlockRun {
    unsigned jobs = 1;  // threads that compute blocks, the calling one included
    Notation notation = Notation::Shortest;
    std::function<void(std::string_view)> write;  // the output, in order
    // After each block written: bytes taken from the input and the rows so far.
    std::function<void(std::uint64_t bytesRead, const Tally& tally)> progress;
    // The first block, when the front end has read it already (to find the
    // decimal mark in it), and whether the table ended with it.
    RecordBlock first;
    bool firstEndsTable = false;
};

// Reads the table's records after the header from `reader` (after
// `run.first`), computes them with `plan` on `run.jobs` threads (a reader thread besides), and hands
// the output to `run.write` in order. Returns the tally. A fixed number of
// blocks circulates within a budget of bytes, so memory grows neither with
// the input nor with the threads. Throws the reader's CsvError or what
// `write` throws, after the rows before the fault are written.
Tally runBlocks(CsvReader& reader, const Plan& plan, BlockRun& run);

}  // namespace batch
