#include "table_job.h"

#include <algorithm>
#include <cstring>

namespace batch {

namespace {

// As terravel-batch cuts its blocks.
constexpr std::size_t kBlockRows = 2048;
constexpr std::size_t kBlockBytes = 1 << 20;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

TableJob::TableJob(std::string name)
    : name_(std::move(name)), reader_([this](char* data, std::size_t size) {
          const std::size_t count = std::min(size, pending_.size() - pendingFrom_);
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
    scan(bytes);
    try {
        readRecords(false);
    } catch (const CsvError& fault) {
        fail(fault);
    }
    return error_.empty();
}

bool TableJob::finish() {
    if (!error_.empty() || ended_)
        return error_.empty();
    ended_ = true;
    try {
        readRecords(true);
    } catch (const CsvError& fault) {
        fail(fault);
    }
    return error_.empty();
}

std::string TableJob::takeOutput() {
    std::string output;
    output.swap(output_);
    return output;
}

void TableJob::fail(const CsvError& fault) {
    error_ = name_.empty() ? std::string(fault.what()) : malformedTableMessage(name_, fault);
    output_.clear();
    block_.clear();
    blockRows_ = 0;
}

// Counts the records whose last byte has arrived. A byte-order mark at the
// start is passed over as the reader passes over it.
void TableJob::scan(std::string_view bytes) {
    std::size_t at = 0;
    while (!markDecided_ && at < bytes.size()) {
        if (bytes[at] == kByteOrderMark[markBytes_]) {
            ++at;
            markDecided_ = ++markBytes_ == 3;
            continue;
        }
        markDecided_ = true;
        const std::size_t held = markBytes_;
        markBytes_ = 0;
        scan(std::string_view(kByteOrderMark, held));  // they were text after all
    }
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        const bool lineEnd = c == '\n' || c == '\r';
        switch (state_) {
        case State::CellStart:
            if (lineEnd) {
                complete_ += lineHasText_;
                lineHasText_ = false;
                break;
            }
            lineHasText_ = true;
            state_ = c == '"' ? State::Quoted : c == ',' ? State::CellStart : State::Unquoted;
            break;
        case State::Unquoted:
            if (c == ',') {
                state_ = State::CellStart;
            } else if (lineEnd) {
                ++complete_;
                lineHasText_ = false;
                state_ = State::CellStart;
            }
            break;
        case State::Quoted:
            if (c == '"')
                state_ = State::QuoteInQuoted;
            break;
        case State::QuoteInQuoted:
            if (c == '"') {
                state_ = State::Quoted;
            } else if (c == ',') {
                state_ = State::CellStart;
            } else {
                // A line end ends the record; anything else is text after a
                // closing quote, which the reader refuses when it gets there.
                ++complete_;
                lineHasText_ = false;
                state_ = State::CellStart;
            }
            break;
        }
    }
}

void TableJob::readRecords(bool all) {
    if (all && !markDecided_) {  // a table shorter than a byte-order mark
        markDecided_ = true;
        scan(std::string_view(kByteOrderMark, markBytes_));
    }
    if (!haveHeader_) {
        if (!all && taken_ == complete_)
            return;
        Cells header;
        if (reader_.read(header) == 0)
            throw CsvError(1, "the table is empty: a header row is needed");
        ++taken_;
        haveHeader_ = true;
        Requests requests;
        requests.defaults = true;
        layout_ = resolveHeader(header, requests);
        if (const std::vector<std::string> defaulted = layout_.defaulted(); !defaulted.empty()) {
            std::string defaults;
            for (const std::string& item : defaulted)
                defaults += (defaults.empty() ? "" : ", ") + item;
            notes_.push_back("no column for " + std::to_string(defaulted.size()) +
                             " input(s); using the window's defaults " + defaults);
        }
        appendHeader(output_, header);
    }
    while (all || taken_ < complete_) {
        const std::size_t before = block_.size();
        const std::size_t textBefore = block_.text.size();
        const std::size_t count = reader_.read(block_);
        if (count == 0)
            break;
        ++taken_;
        if (count != layout_.columns) {
            block_.ends.resize(before);
            block_.text.resize(textBefore);
            computeBlock();  // the rows before it, as terravel-batch writes them
            throw CsvError(reader_.recordLine(), "the row has " + std::to_string(count) +
                                                     " cells, the header " +
                                                     std::to_string(layout_.columns));
        }
        if (++blockRows_ == kBlockRows || block_.text.size() >= kBlockBytes)
            computeBlock();
    }
    computeBlock();
}

void TableJob::computeBlock() {
    appendRows(output_, layout_, block_, 0, blockRows_, Notation::Shortest, tally_, buffers_);
    block_.clear();
    blockRows_ = 0;
}

}  // namespace batch
