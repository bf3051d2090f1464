#include "table_job.h"

#include <algorithm>
#include <cstring>

#include "block_pipeline.h"

namespace batch {

TableJob::TableJob(std::string name)
    : name_(std::move(name)), reader_([this](char* data, std::size_t size) {
          const std::size_t count = std::min(size, pending_.size() - pendingFrom_);
          if (count == 0 && !ended_)
              return kWaitingForBytes;
          std::memcpy(data, pending_.data() + pendingFrom_, count);
          pendingFrom_ += count;
          return count;
      }) {}

bool TableJob::push(std::string_view bytes) {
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
    error_ = name_.empty() ? std::string(fault.what()) : malformedTableMessage(name_, fault);
    fault_ = fault.fault();
    output_.clear();
    block_.clear();
    blockRows_ = 0;
}

void TableJob::readRecords() {
    try {
        if (!haveHeader_) {
            if (reader_.read(header_) == 0) {
                if (reader_.waiting())
                    return;
                throw CsvError(1, "the table is empty: a header row is needed");
            }
            haveHeader_ = true;
            Requests requests;
            requests.defaults = true;
            try {
                layout_ = resolveSources(headerNames(header_), requests);
            } catch (const SourceError& error) {  // the header's own fault: two columns of a name
                throw CsvError(1, error.what());
            }
            if (const std::vector<std::string> defaulted = layout_.defaulted(); !defaulted.empty()) {
                std::string defaults;
                for (const std::string& item : defaulted)
                    defaults += (defaults.empty() ? "" : ", ") + item;
                notes_.push_back("no column for " + std::to_string(defaulted.size()) +
                                 " input(s); using the window's defaults " + defaults);
            }
            appendHeader(output_, header_);
            header_ = Cells{};
        }
        for (;;) {
            const BlockEnd end = readBlock(reader_, layout_.columns, block_, blockRows_);
            computeBlock();
            if (end != BlockEnd::Full)
                break;
        }
    } catch (const CsvError& fault) {
        computeBlock();  // the rows before it, as terravel-batch writes them
        fail(fault);
    }
}

// Computes the block's complete rows; the cells of a record begun stay.
void TableJob::computeBlock() {
    if (blockRows_ == 0)
        return;
    appendRows(output_, layout_, block_, 0, blockRows_, Notation::Shortest, tally_, buffers_);
    const std::size_t cells = blockRows_ * layout_.columns;
    const std::size_t text = block_.ends[cells - 1];
    block_.text.erase(0, text);
    block_.ends.erase(block_.ends.begin(), block_.ends.begin() + static_cast<std::ptrdiff_t>(cells));
    for (std::size_t& end : block_.ends)
        end -= text;
    blockRows_ = 0;
}

}  // namespace batch
