#include "block_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace batch {

CsvError cellCountError(std::uint64_t line, std::size_t count, std::size_t columns) {
    return CsvError(line, "the row has " + std::to_string(count) + " cells, the header " +
                              std::to_string(columns));
}

BlockEnd readBlock(CsvReader& reader, std::size_t columns, RecordBlock& block) {
    Cells& cells = block.cells;
    while (block.rows < kBlockRows && cells.text.size() < kBlockBytes) {
        const std::size_t before = block.rows * columns;
        const std::size_t count = reader.read(cells);
        if (count == 0)
            return reader.waiting() ? BlockEnd::Waiting : BlockEnd::Table;
        if (count != columns) {
            const std::size_t textBefore = before == 0 ? 0 : cells.ends[before - 1];
            cells.ends.resize(before);
            cells.text.resize(textBefore);
            throw cellCountError(reader.recordLine(), count, columns);
        }
        ++block.rows;
        block.lines.push_back(reader.recordLine());
    }
    return BlockEnd::Full;
}

namespace {

// The memory of the blocks read and not yet written (their text, cell places
// and output), whatever the threads: the reader waits while they take more,
// and reads one block at a time however large it is. Free blocks keep their
// memory for the next ones while both stay within it.
constexpr std::size_t kBlocksBudget = std::size_t{32} << 20;
// What a row adds to its cells in the output, as the budget reckons it before
// the row is computed (about 220 bytes with realistic inputs).
constexpr std::size_t kRowResultBytes = 256;

struct Block {
    RecordBlock records;
    std::string out;
    std::vector<Splice> splices;  // the long cells that go into `out`, from `cells`
    Tally tally;
    bool done = false;
    std::size_t weight = 0;  // bytes counted in flight, while read and not yet written
    std::size_t kept = 0;    // bytes kept while free

    // The memory it holds.
    std::size_t bytes() const {
        return records.cells.text.capacity() +
               records.cells.ends.capacity() * sizeof(std::size_t) +
               records.lines.capacity() * sizeof(std::uint64_t) + out.capacity() +
               splices.capacity() * sizeof(Splice);
    }
};

class Blocks {
public:
    Blocks(CsvReader& reader, const Plan& plan, BlockRun& run)
        : run_(run), plan_(plan), reader_(reader), blocks_(4 * std::max(run.jobs, 1U) + 4) {
        for (Block& block : blocks_)
            free_.push_back(&block);
    }

    Tally operator()() {
        std::thread readerThread([this] { readBlocks(); });
        std::vector<std::thread> workers;
        for (unsigned j = 1; j < run_.jobs; ++j)
            workers.emplace_back([this] { computeBlocks(); });
        std::exception_ptr writeFault;
        try {
            writeBlocks();
        } catch (...) {
            writeFault = std::current_exception();
        }
        stop();
        readerThread.join();
        for (std::thread& worker : workers)
            worker.join();
        if (writeFault)
            std::rethrow_exception(writeFault);
        if (readFault_)
            std::rethrow_exception(readFault_);
        return tally_;
    }

private:
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }

    void readBlocks() {
        bool first = run_.first.rows > 0 || run_.firstEndsTable;
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] {
                    return stopping_ ||
                           (!free_.empty() && (inFlight_ < kBlocksBudget || order_.empty()));
                });
                if (stopping_)
                    break;
                block = free_.back();
                free_.pop_back();
                kept_ -= block->kept;
                block->kept = 0;
            }
            bool end = false;
            if (first) {
                std::swap(block->records, run_.first);
                end = run_.firstEndsTable;
                first = false;
            } else {
                block->records.clear();
                try {
                    end = readBlock(reader_, plan_.columns, block->records) != BlockEnd::Full;
                } catch (...) {
                    readFault_ = std::current_exception();
                    end = true;
                }
            }
            bytesRead_.store(reader_.bytesRead(), std::memory_order_relaxed);
            // Until the block is computed, its output is reckoned from its rows.
            const std::size_t weight =
                block->bytes() - block->out.capacity() +
                std::max(block->out.capacity(),
                         block->records.cells.text.size() +
                             block->records.rows * kRowResultBytes);
            std::lock_guard lock(mutex_);
            if (block->records.rows > 0) {
                block->weight = weight;
                inFlight_ += weight;
                block->done = false;
                work_.push_back(block);
                order_.push_back(block);
            } else {
                block->kept = block->bytes();
                kept_ += block->kept;
                free_.push_back(block);
            }
            if (end)
                readingDone_ = true;
            changed_.notify_all();
            if (end)
                break;
        }
    }

    // The next block to compute and buffers for its rows' inputs and results:
    // the threads share as many sets of buffers as blocks are computed at
    // once, not one each, and take the set last given back. With mutex_ held.
    Block* takeWork(std::unique_ptr<RowBuffers>& buffers) {
        Block* block = work_.front();
        work_.pop_front();
        if (spareBuffers_.empty()) {
            buffers = std::make_unique<RowBuffers>();
        } else {
            buffers = std::move(spareBuffers_.back());
            spareBuffers_.pop_back();
        }
        return block;
    }

    void computeAndMarkDone(Block& block, std::unique_ptr<RowBuffers> buffers) {
        block.out.clear();
        block.splices.clear();
        block.tally = {};
        appendRows(block.out, plan_, block.records.cells, 0, block.records.rows, run_.notation,
                   block.tally, *buffers, &block.splices, block.records.lines.data());
        const std::size_t bytes = block.bytes();
        std::lock_guard lock(mutex_);
        spareBuffers_.push_back(std::move(buffers));
        inFlight_ = inFlight_ - block.weight + bytes;
        block.weight = bytes;
        block.done = true;
        changed_.notify_all();
    }

    void computeBlocks() {
        for (;;) {
            Block* block = nullptr;
            std::unique_ptr<RowBuffers> buffers;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || !work_.empty() || readingDone_; });
                if (stopping_ || work_.empty())
                    return;
                block = takeWork(buffers);
            }
            computeAndMarkDone(*block, std::move(buffers));
        }
    }

    // The main thread is one of the computing threads: it writes the next
    // block in order as soon as it is done, and computes one while it waits.
    void writeBlocks() {
        for (;;) {
            Block* block = nullptr;
            std::unique_ptr<RowBuffers> buffers;
            bool write = false;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] {
                    return (!order_.empty() && order_.front()->done) || !work_.empty() ||
                           (order_.empty() && readingDone_);
                });
                if (!order_.empty() && order_.front()->done) {
                    block = order_.front();
                    order_.pop_front();
                    write = true;
                } else if (!work_.empty()) {
                    block = takeWork(buffers);
                } else {
                    return;  // everything read is written
                }
            }
            if (!write) {
                computeAndMarkDone(*block, std::move(buffers));
                continue;
            }
            writeSpliced(block->out, block->splices, run_.write);
            tally_.add(block->tally);
            {
                std::lock_guard lock(mutex_);
                inFlight_ -= block->weight;
                block->weight = 0;
                if (inFlight_ + kept_ + block->bytes() > kBlocksBudget) {
                    // Its memory goes back: it would pass the budget.
                    block->records = RecordBlock{};
                    block->out = std::string{};
                    block->splices = std::vector<Splice>{};
                }
                block->kept = block->bytes();
                kept_ += block->kept;
                free_.push_back(block);
                changed_.notify_all();
            }
            if (run_.progress)
                run_.progress(bytesRead_.load(std::memory_order_relaxed), tally_);
        }
    }

    BlockRun& run_;
    const Plan& plan_;
    CsvReader& reader_;

    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Block*> free_;
    std::deque<Block*> work_;   // read, not yet computed
    std::deque<Block*> order_;  // read, not yet written, in input order
    std::vector<std::unique_ptr<RowBuffers>> spareBuffers_;
    bool readingDone_ = false;
    bool stopping_ = false;
    std::size_t inFlight_ = 0;  // the weight of the blocks read and not yet written
    std::size_t kept_ = 0;      // the memory free blocks keep
    std::exception_ptr readFault_;
    std::atomic<std::uint64_t> bytesRead_{0};

    Tally tally_;
};


}  // namespace

Tally runBlocks(CsvReader& reader, const Plan& plan, BlockRun& run) {
    return Blocks(reader, plan, run)();
}

}  // namespace batch
