// libFuzzer target for the table reader. The first byte picks how many bytes
// each read hands out (so records straddle chunk boundaries), the dialect
// (the delimiter given or found in the header line, '#' comment lines before
// the header or none) and whether the source makes the reader wait before
// each chunk, as the table job's does; the rest is the table. Checks:
//   - the reader ends, either with records or with a CsvError on a line;
//   - a reader that waits reads the same records, or fails the same way;
//   - writing the records back in the delimiter read and reading that gives
//     the same cells;
//   - a cell that reads as a number is finite; the header's names are UTF-8.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dialect.h"
#include "inputs.h"
#include "table.h"
#include "table_reader.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

struct Read {
    Records records;
    char delimiter = 0;
    std::optional<std::string> error;
};

Read readAll(const char* data, std::size_t size, std::size_t step, batch::CsvDialect dialect,
             bool wait) {
    std::size_t pos = 0;
    bool waited = false;
    batch::CsvReader reader(
        [&](char* out, std::size_t room) {
            if (wait && !waited && pos < size) {
                waited = true;
                return batch::kWaitingForBytes;
            }
            waited = false;
            const std::size_t n = std::min({step, room, size - pos});
            std::memcpy(out, data + pos, n);
            pos += n;
            return n;
        },
        16 + step, batch::kDefaultMaxRecordBytes, dialect);
    Read read;
    batch::Cells cells;
    try {
        for (;;) {
            const std::size_t before = cells.size();
            std::size_t n = reader.read(cells);
            while (n == 0 && reader.waiting())
                n = reader.read(cells);
            if (n == 0)
                break;
            if (n != cells.size() - before)
                fail("a count other than the cells read");
            read.records.emplace_back();
            for (std::size_t i = before; i < cells.size(); ++i)
                read.records.back().emplace_back(cells[i]);
            if (pos > size)
                fail("read past the end");
            if (read.records.size() == 1) {
                batch::Cells header;
                header.text = cells.text;
                header.ends = cells.ends;
                for (const std::string& name : batch::headerNames(header))
                    if (!batch::isUtf8(name))
                        fail("a header name that is not UTF-8");
            }
        }
    } catch (const batch::CsvError& error) {
        if (error.line() == 0)
            fail("an error on line 0");
        read.error = error.what();
    }
    read.delimiter = reader.delimiter();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 16;
    static constexpr char kGiven[] = {0, ',', ';', '\t'};
    batch::CsvDialect dialect;
    dialect.delimiter = kGiven[(data[0] >> 4) % 4];
    dialect.comment = (data[0] & 0x40) ? '#' : 0;
    const bool wait = (data[0] & 0x80) != 0;
    const char* table = reinterpret_cast<const char*>(data + 1);
    const Read read = readAll(table, size - 1, step, dialect, wait);
    const Read other = readAll(table, size - 1, 7, dialect, !wait);
    if (read.records != other.records || read.error != other.error)
        fail("a reader that waits reads otherwise");
    if (read.error)
        return 0;
    std::string written;
    for (const auto& record : read.records) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (i > 0)
                written.push_back(read.delimiter);
            batch::appendCell(written, record[i], read.delimiter);
            if (const auto value = batch::readCell(record[i]); value && !std::isfinite(*value))
                fail("a cell read as a number that is not finite");
        }
        written.push_back('\n');
    }
    // A record of one empty cell is written as a blank line, which the reader
    // skips; every other record reads back as it was.
    Records expected;
    for (const auto& record : read.records)
        if (!(record.size() == 1 && record[0].empty()))
            expected.push_back(record);
    if (!expected.empty() &&
        readAll(written.data(), written.size(), 7, {read.delimiter, 0}, false).records != expected)
        fail("records written back read differently");
    return 0;
}
