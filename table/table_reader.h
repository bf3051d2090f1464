// A streaming reader and writer of CSV tables as RFC 4180 has them: cells
// separated by a delimiter (a comma, or a semicolon or tab as spreadsheets
// write them in many locales), cells in double quotes may hold delimiters,
// line breaks and doubled quotes, lines end in LF, CRLF or CR, and a UTF-8
// byte-order mark before the first cell is passed over. Blank lines are
// skipped, and so are comment lines before the header where a comment
// character is given. The reader holds one chunk of input at a time, however
// long the table is, and one record, up to a limit: a file without line ends
// cannot fill the memory.
//
// The reader is a state machine that can stop anywhere in a record and go on
// when more bytes come: a source that has nothing yet but more to come
// returns kWaitingForBytes, and read() then returns 0 with waiting() true.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// What is wrong with a malformed table, so that a front end can add the way
// its users change it (an option, a field) to the library's message.
enum class CsvFault : std::uint8_t {
    Malformed,           // the text breaks the format
    RecordTooLong,       // a record passes the limit of bytes
    TooManyCells,        // a record passes the limit of cells
    AmbiguousDelimiter,  // the header has as many of two delimiters
    AmbiguousDecimalMark,
};

// A table that breaks the format: what is wrong and the line it starts on.
class CsvError : public std::runtime_error {
public:
    CsvError(std::uint64_t line, const std::string& what, CsvFault fault = CsvFault::Malformed)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line),
          fault_(fault) {}
    std::uint64_t line() const { return line_; }
    CsvFault fault() const { return fault_; }

private:
    std::uint64_t line_;
    CsvFault fault_;
};

// Reads up to `size` bytes into `data`; returns the count, 0 at the end of
// the input, kWaitingForBytes when none have come yet but more will. Throws
// on a read error.
using CsvSource = std::function<std::size_t(char* data, std::size_t size)>;
inline constexpr std::size_t kWaitingForBytes = static_cast<std::size_t>(-1);

// The delimiters a table may use, in the order a tie between them is shown.
inline constexpr char kDelimiters[] = {',', ';', '\t'};

// How a delimiter is named to a user: "comma", "semicolon", "tab".
std::string_view delimiterName(char delimiter);

// How a table is written. The delimiter 0 asks the reader to find it in the
// header line: the one of kDelimiters that occurs most often outside quotes
// (a comma where there is none; a tie is refused). The comment character 0
// means no comment lines.
struct CsvDialect {
    char delimiter = ',';
    char comment = 0;
};

// The cells of records, one after another in one buffer: cell i of the
// buffer is text[ends[i-1] .. ends[i]) (from 0 for the first). The reader
// appends; the caller clears when it has used them.
struct Cells {
    std::string text;
    std::vector<std::size_t> ends;

    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void clear() {
        text.clear();
        ends.clear();
    }
};

// The longest record a reader takes unless told otherwise, in bytes of the
// input (its line end not counted). Real rows are a few hundred bytes; this
// leaves room for long quoted notes, while one record stays well within the
// memory of any machine the program runs on.
inline constexpr std::size_t kDefaultMaxRecordBytes = std::size_t{64} << 20;

// A record holds at most one cell per this many bytes of the limit, so its
// cells' places (8 bytes each) take no more memory than its text may.
inline constexpr std::size_t kBytesPerCellOfLimit = sizeof(std::size_t);

class CsvReader {
public:
    explicit CsvReader(CsvSource source, std::size_t chunk = 1 << 16,
                       std::size_t maxRecordBytes = kDefaultMaxRecordBytes,
                       CsvDialect dialect = {});

    // Appends the next record's cells (unquoted) to `cells` and returns their
    // count; 0 at the end of the table, or while the source is waiting for
    // bytes (waiting()): the cells of the record begun so far stay appended,
    // and the next call goes on with it. Throws CsvError for a quote that is
    // never closed, text after a closing quote, a record longer than the
    // limit or with more than limit / kBytesPerCellOfLimit cells, a header
    // line whose delimiter is ambiguous; the cells of such a record are left
    // partly appended.
    std::size_t read(Cells& cells);

    // The last read stopped because the source is waiting for bytes.
    bool waiting() const { return waiting_; }

    // The delimiter in use: the one given, or the one found in the header
    // line once the header has been read (0 before).
    char delimiter() const { return delimiter_; }
    // The delimiter was found in the header line, not given.
    bool delimiterFound() const { return findDelimiter_; }
    // Comment lines passed over before the header.
    std::uint64_t commentLines() const { return commentLines_; }

    std::size_t maxRecordBytes() const { return maxRecordBytes_; }
    std::size_t maxCells() const {
        return std::max<std::size_t>(1, maxRecordBytes_ / kBytesPerCellOfLimit);
    }

    // The line the record last read starts on (1 for the first line).
    std::uint64_t recordLine() const { return recordLine_; }
    // Bytes taken from the source so far.
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    enum class State : std::uint8_t {
        ByteOrderMark,  // the start of the input
        LineStart,      // between records: blank and comment lines are passed over
        Comment,        // in a comment line
        CellStart,
        Unquoted,
        Quoted,
        QuoteInQuoted,  // a quote in a quoted cell: a doubled one or the closing one
    };

    bool fill();  // false at the end of the input or while waiting for bytes
    // Keeps the bytes from pos_ on and reads more after them; false as fill().
    bool more();
    bool skipByteOrderMark();
    bool findDelimiter();
    void setDelimiter(char delimiter);
    void endCell(Cells& cells);
    // Throws when `more` bytes of the record from pos_ on would pass the limit.
    void checkLength(std::size_t more) const;

    CsvSource source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool waiting_ = false;
    State state_ = State::ByteOrderMark;
    bool skipLineFeed_ = false;  // a CR ended the last line
    bool header_ = true;         // the next record is the header
    char delimiter_ = 0;
    char comment_ = 0;
    bool findDelimiter_ = false;
    std::array<bool, 256> stops_{};  // the bytes that end an unquoted cell's text
    std::size_t count_ = 0;          // cells of the record so far
    std::uint64_t commentLines_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t recordLine_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::size_t maxRecordBytes_;
    std::uint64_t recordStart_ = 0;  // where the record starts in the input
};

// A size for the user: "64 MiB", "1.5 KiB", "100 bytes".
std::string sizeText(std::uint64_t bytes);

// Appends a cell to `out`, in double quotes (inner quotes doubled) when it
// holds the delimiter, a quote or a line break, or starts with a byte-order
// mark.
void appendCell(std::string& out, std::string_view cell, char delimiter = ',');

// True when appendCell would quote the cell.
bool needsQuotes(std::string_view cell, char delimiter = ',');

// The bytes that make a cell quoted where `delimiter` separates the cells, and
// needsQuotes with them (for a loop over many cells of one table).
const std::array<bool, 256>& quotedBytesOf(char delimiter);
inline bool needsQuotes(std::string_view cell, const std::array<bool, 256>& quoted) {
    // A cell that starts like a byte-order mark is quoted, or a reader would
    // drop those bytes from the first cell of a table.
    if (cell.starts_with('"') || cell.starts_with("\xEF\xBB\xBF"))
        return true;
    for (const char c : cell)
        if (quoted[static_cast<unsigned char>(c)])
            return true;
    return false;
}

// The header's text as UTF-8: as it is when it is valid UTF-8, else read as
// Windows-1252 (of which Latin-1's printable characters are a part), the
// encoding spreadsheets write in western European locales.
bool isUtf8(std::string_view text);
std::string windows1252ToUtf8(std::string_view text);

}  // namespace batch
