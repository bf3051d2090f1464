/*
 * Computes a table from bytes that are pushed in: they wait in pending_, and CsvReader pulls them
 * through the lambda given to it. Each push or finish first reads the header once, which sets the
 * plan, dialect, notes and output header. It then reads blocks of records and appends their rows
 * to output_, and takeOutput moves that text out. The first error stops the job, and later calls
 * do no more reading. When the decimal mark must be guessed, no rows are written until the first
 * block is complete.
 */
#include "table_job.h"

#include <algorithm>
#include <cstring>

#include "dialect.h"

namespace batch {

TableJob::TableJob(std::string name, TableOptions options)
    : name_(std::move(name)),
      reader_(
          [this](char* data, std::size_t size) {
              // The reader's source hands over up to `size` pending bytes. With none left before
              // finish, it returns kWaitingForBytes so the reader stops until the next push; after
              // finish, returning 0 ends the table.
              const std::size_t count = std::min(size, pending_.size() - pendingFrom_);
              if (count == 0 && !ended_)
                  return kWaitingForBytes;
              std::memcpy(data, pending_.data() + pendingFrom_, count);
              // The read position advances here, and the bytes already taken are erased once per
              // push.
              pendingFrom_ += count;
              return count;
          },
          std::size_t{1} << 16, kDefaultMaxRecordBytes, options.dialect()),
      options_(std::move(options)) {}

bool TableJob::push(std::string_view bytes) {
    // Once an error is set or the table has ended, the call does nothing, and it returns whether
    // there is no error.
    if (!error_.empty() || ended_)
        return error_.empty();
    pending_.erase(0, pendingFrom_);
    pendingFrom_ = 0;
    pending_.append(bytes);
    readRecords();
    return error_.empty();
}

bool TableJob::finish() {
    if (!error_.empty() || ended_)
        return error_.empty();
    ended_ = true;
    readRecords();
    return error_.empty();
}

std::string TableJob::takeOutput() {
    std::string output;
    output.swap(output_);
    return output;
}

void TableJob::fail(const CsvError& fault) {
    // Keeps the fault's message and kind; output not yet taken and the block's cells are dropped.
    error_ = name_.empty() ? std::string(fault.what()) : malformedTableMessage(name_, fault);
    fault_ = fault.fault();
    output_.clear();
    block_.clear();
}

void TableJob::readRecords() {
    try {
        if (!haveHeader_) {
            // If no header record is complete yet because bytes are still awaited, header_ keeps
            // what was read and the next push resumes it.
            if (reader_.read(header_) == 0) {
                if (reader_.waiting())
                    return;
                throw CsvError(1, "the table is empty: a header row is needed");
            }
            haveHeader_ = true;
            DialectFound& dialect = dialect_;
            names_ = batch::headerNames(header_);
            dialect.windows1252 = windows1252Header(header_);
            try {
                plan_ = resolveHeader(header_, options_.requests, reader_.recordLine());
            } catch (const SourceError& error) {
                // A missing source still yields a plan from planSources, so a front end can choose
                // columns. error_ is set without a throw, so no rows are computed.
                if (error.kind() == SourceError::Kind::NoSource)
                    plan_ = planSources(names_, options_.requests);
                sourceError_ = error;
                error_ = name_.empty() ? std::string(error.what())
                                       : inputDescription(name_) + ": " + error.what();
                return;
            }
            dialect.delimiter = reader_.delimiter();
            dialect.commentLines = reader_.commentLines();
            dialect.comment = options_.dialect().comment;
            dialect.mark = options_.decimalMark.value_or(DecimalMark::Point);
            plan_.delimiter = dialect.delimiter;
            plan_.decimalComma = dialect.mark == DecimalMark::Comma;
            // The mark is guessed from the data only when it was not given and the delimiter is
            // not a comma; otherwise it is a point unless given.
            findMark_ = !options_.decimalMark && dialect.delimiter != ',';
            if (!findMark_)
                noteDialect();
            if (const std::string text = plan_.announcement(); !text.empty())
                notes_.push_back(text);
            if (const std::string text = defaultsNote(plan_.defaulted()); !text.empty())
                notes_.push_back(text);
            appendHeader(output_, header_, plan_.delimiter);
            // The header's cells are released once the output header is written.
            header_ = Cells{};
        }
        for (;;) {
            // Only a Full block lets the loop go on; any other end stops reading until more bytes
            // arrive or the table ends.
            const BlockEnd end = readBlock(reader_, plan_.columns, block_);
            if (findMark_) {
                if (end == BlockEnd::Waiting)
                    return;  // the first block is not complete yet
                findMark_ = false;
                // The guess looks at the columns the plan reads, over the first block's rows; an
                // empty block leaves the mark as a point.
                if (block_.rows > 0) {
                    std::vector<std::size_t> numbers;
                    for (std::size_t k = 0; k < plan_.readCount; ++k)
                        numbers.push_back(plan_.reads[k].column);
                    dialect_.mark = findDecimalMark(block_.cells, block_.rows, plan_.columns,
                                                    numbers, block_.lines.front());
                    plan_.decimalComma = dialect_.mark == DecimalMark::Comma;
                }
                // noteDialect inserts at the front, so the dialect note comes before the plan's
                // notes pushed earlier.
                noteDialect();
            }
            computeBlock();
            if (end != BlockEnd::Full)
                break;
        }
    } catch (const CsvError& fault) {
        // While the mark is still unknown, no rows are computed before failing.
        if (!findMark_)
            computeBlock();  // the rows before it, as terravel-batch writes them
        fail(fault);
    }
}

// The dialect's note comes first, once the decimal mark is known.
void TableJob::noteDialect() {
    if (const std::string text = dialectAnnouncement(dialect_); !text.empty())
        notes_.insert(notes_.begin(), text);
}

// Computes the block's complete rows; the cells of a record begun stay.
void TableJob::computeBlock() {
    if (block_.rows == 0)
        return;
    appendRows(output_, plan_, block_.cells, 0, block_.rows, Notation::Shortest, tally_, buffers_,
               nullptr, block_.lines.data());
    Cells& cells = block_.cells;
    // Drops the computed records' cells and keeps a partly read record. For example, with 3
    // columns and 2 rows, done is 6; if ends[5] is 40, the first 40 text bytes go and each
    // remaining end is reduced by 40.
    const std::size_t done = block_.rows * plan_.columns;
    const std::size_t text = cells.ends[done - 1];
    cells.text.erase(0, text);
    cells.ends.erase(cells.ends.begin(), cells.ends.begin() + static_cast<std::ptrdiff_t>(done));
    for (std::size_t& end : cells.ends)
        end -= text;
    block_.rows = 0;
    block_.lines.clear();
}

}  // namespace batch
