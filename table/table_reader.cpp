/*
 * Reads CSV records incrementally from a CsvSource and writes cells back, with helpers for sizes
 * and header encodings. CsvReader keeps one buffer_ whose bytes pos_..end_ are not yet parsed.
 * fill() replaces the buffer once it is used up, while more() keeps the unparsed bytes and appends
 * after them, growing the buffer, for the two steps that look ahead: the byte-order mark and the
 * header's delimiter. bytesRead_ minus the unparsed bytes is the input offset of pos_, which
 * recordStart_ and checkLength use to bound a record. read() runs the state machine and keeps
 * state_, count_ and the line counters across calls, so a record cut off by kWaitingForBytes
 * resumes where it stopped.
 */
#include "table_reader.h"

#include <array>
#include <cstring>

#include "number_text.h"

namespace batch {

namespace {

// The bytes that make a cell quoted when it is written, for each delimiter.
constexpr std::array<bool, 256> quotedBytes(char delimiter) {
    // Each table marks the delimiter, CR, LF and the double quote, and is built at compile time
    // once per delimiter below.
    std::array<bool, 256> quoted{};
    quoted[static_cast<unsigned char>(delimiter)] = true;
    quoted[static_cast<unsigned char>('\n')] = true;
    quoted[static_cast<unsigned char>('\r')] = true;
    quoted[static_cast<unsigned char>('"')] = true;
    return quoted;
}

constexpr std::array<bool, 256> kQuotedComma = quotedBytes(',');
constexpr std::array<bool, 256> kQuotedSemicolon = quotedBytes(';');
constexpr std::array<bool, 256> kQuotedTab = quotedBytes('\t');

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

const std::array<bool, 256>& quotedBytesOf(char delimiter) {
    // Any delimiter other than ';' and tab gets the comma's table.
    return delimiter == ';' ? kQuotedSemicolon : delimiter == '\t' ? kQuotedTab : kQuotedComma;
}

std::string_view delimiterName(char delimiter) {
    switch (delimiter) {
    case ',':
        return "comma";
    case ';':
        return "semicolon";
    case '\t':
        return "tab";
    default:
        return "other";
    }
}

CsvReader::CsvReader(CsvSource source, std::size_t chunk, std::size_t maxRecordBytes,
                     CsvDialect dialect)
    : source_(std::move(source)), buffer_(chunk < 16 ? 16 : chunk),
      comment_(dialect.comment), findDelimiter_(dialect.delimiter == 0),
      maxRecordBytes_(maxRecordBytes) {
    // With delimiter 0, stops_ stays all false until findDelimiter sets it at the header.
    if (!findDelimiter_)
        setDelimiter(dialect.delimiter);
}

void CsvReader::setDelimiter(char delimiter) {
    delimiter_ = delimiter;
    // Cleared first, so the previous delimiter no longer stops a cell.
    stops_ = {};
    stops_[static_cast<unsigned char>(delimiter)] = true;
    stops_[static_cast<unsigned char>('\n')] = true;
    stops_[static_cast<unsigned char>('\r')] = true;
}

void CsvReader::checkLength(std::size_t more) const {
    // The input offset of pos_, minus the record's start, is what the record has taken so far.
    // With recordStart_ 1000, bytesRead_ 5000 and 300 bytes unparsed, used is 3700, and more bytes
    // pass only while used + more stays within maxRecordBytes_.
    const std::uint64_t used = bytesRead_ - (end_ - pos_) - recordStart_;
    if (used + more > maxRecordBytes_)
        throw CsvError(recordLine_, "the record is longer than " + sizeText(maxRecordBytes_),
                       CsvFault::RecordTooLong);
}

bool CsvReader::fill() {
    if (eof_)
        return false;
    // fill is called only when pos_ == end_, so the whole buffer is free to overwrite.
    const std::size_t got = source_(buffer_.data(), buffer_.size());
    if (got == kWaitingForBytes) {
        waiting_ = true;
        // On waiting the buffer is emptied, so the next read calls fill again.
        pos_ = end_ = 0;
        return false;
    }
    pos_ = 0;
    end_ = got;
    bytesRead_ += end_;
    // A read of 0 bytes marks the end; eof_ then keeps both fill and more from calling the source
    // again.
    eof_ = end_ == 0;
    return !eof_;
}

bool CsvReader::more() {
    if (eof_)
        return false;
    if (pos_ > 0) {
        // The unparsed bytes move to the front before more are read after them, keeping pos_..end_
        // contiguous.
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // The buffer doubles only when it is full of unparsed bytes; findDelimiter stops its scan at
    // the record limit, which bounds how far it grows there.
    if (end_ == buffer_.size())
        buffer_.resize(buffer_.size() * 2);
    const std::size_t got = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (got == kWaitingForBytes) {
        waiting_ = true;
        // end_ is unchanged, so the bytes gathered so far stay for the next call.
        return false;
    }
    bytesRead_ += got;
    end_ += got;
    eof_ = got == 0;
    return !eof_;
}

bool CsvReader::skipByteOrderMark() {
    // The source may hand out fewer bytes than asked: gather three.
    while (end_ - pos_ < 3 && more()) {
    }
    // Returning false keeps state_ at ByteOrderMark, so the next read tries again with the bytes
    // already gathered.
    if (waiting_)
        return false;
    // Shorter input, or other bytes, stay as the start of the table.
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0)
        pos_ += 3;
    return true;
}

// The header line is at pos_: gathers it (up to the record limit) and takes
// the delimiter that occurs most often in it outside quotes.
bool CsvReader::findDelimiter() {
    // scanned counts from pos_, which more() resets to the header's start after moving the bytes,
    // so the scan resumes where it stopped.
    std::size_t scanned = 0;
    std::array<std::size_t, std::size(kDelimiters)> counts{};
    bool quoted = false;
    for (;;) {
        for (; pos_ + scanned < end_; ++scanned) {
            const char c = buffer_[pos_ + scanned];
            if (isLineEnd(c) || scanned >= maxRecordBytes_)
                break;
            // A quote toggles the state, so a doubled quote toggles twice. In "x,y";z the comma is
            // inside quotes and not counted, so the semicolon wins.
            quoted ^= c == '"';
            if (!quoted)
                for (std::size_t d = 0; d < counts.size(); ++d)
                    counts[d] += c == kDelimiters[d];
        }
        // The scan stopped on a line end or at the byte limit inside the buffer, so the header's
        // scan is complete.
        if (pos_ + scanned < end_)
            break;
        if (!more()) {
            if (waiting_)
                return false;
            // The input ended without a line end, so the header is the whole rest.
            break;
        }
    }
    // The first of kDelimiters with the highest count wins, and all zeros leave the comma.
    std::size_t best = 0;
    for (std::size_t d = 1; d < counts.size(); ++d)
        if (counts[d] > counts[best])
            best = d;
    // A tie of nonzero counts is refused: "a;b,c" has one comma and one semicolon, while in
    // "a;b;c,d" the semicolon's 2 beats the comma's 1.
    for (std::size_t d = 0; d < counts.size(); ++d)
        if (d != best && counts[d] == counts[best] && counts[d] > 0)
            throw CsvError(line_,
                           "the header line has as many " +
                               std::string(delimiterName(kDelimiters[best])) + "s as " +
                               std::string(delimiterName(kDelimiters[d])) +
                               "s: which one separates the columns is not clear",
                           CsvFault::AmbiguousDelimiter);
    // pos_ is still at the header's start; the normal states read the header after this.
    setDelimiter(kDelimiters[best]);
    return true;
}

void CsvReader::endCell(Cells& cells) {
    // The count is checked before the cell is added, so a record may reach maxCells() but not pass
    // it; the default 64 MiB limit allows 8,388,608 cells.
    if (const std::size_t most = maxCells(); count_ >= most)
        throw CsvError(recordLine_,
                       "the record has more than " + std::to_string(most) +
                           (most == 1 ? " cell" : " cells") + ", one for each " +
                           std::to_string(kBytesPerCellOfLimit) + " bytes of " +
                           sizeText(maxRecordBytes_),
                       CsvFault::TooManyCells);
    // The cell's text is already in cells.text; only its end is recorded.
    cells.ends.push_back(cells.text.size());
    ++count_;
}

std::size_t CsvReader::read(Cells& cells) {
    // Cleared on each call, so waiting() speaks of this call only.
    waiting_ = false;
    if (state_ == State::ByteOrderMark) {
        // The byte-order mark is checked once, before anything else; while the source waits, read
        // returns 0 and keeps this state.
        if (!skipByteOrderMark())
            return 0;
        state_ = State::LineStart;
    }
    for (;;) {
        // fill runs only after every buffered byte has been parsed, and the cells are already
        // copied out, so no record needs the old bytes.
        if (pos_ == end_ && !fill()) {
            if (waiting_)
                return 0;
            // The end of the input.
            switch (state_) {
            // The input ending between records, or in a comment line, ends the table with no
            // record.
            case State::LineStart:
            case State::Comment:
                return 0;
            case State::Quoted:
                throw CsvError(recordLine_, "a quoted cell is never closed");
            default:  // the table ends in a record, after a delimiter or a closing quote
                // "a,b" without a final line end still gives 2 cells, and "a," gives 2, the second
                // one empty.
                endCell(cells);
                state_ = State::LineStart;
                return count_;
            }
        }
        switch (state_) {
        case State::ByteOrderMark:
        case State::LineStart: {
            const char c = buffer_[pos_];
            // An LF right after a CR belongs to the same line end, so CRLF counts one line, as CR
            // or LF alone does.
            if (c == '\n' && skipLineFeed_) {
                ++pos_;
                skipLineFeed_ = false;
                continue;
            }
            // A blank line is passed over without a record.
            if (isLineEnd(c)) {
                ++pos_;
                ++line_;
                skipLineFeed_ = c == '\r';
                continue;
            }
            skipLineFeed_ = false;
            // Comment lines are recognised only before the header; after it, a line starting with
            // the comment character is data.
            if (header_ && comment_ != 0 && c == comment_) {
                ++commentLines_;
                state_ = State::Comment;
                continue;
            }
            // The delimiter is found at the header's first byte, before any cell is read. If the
            // source waits, read returns 0 in LineStart with pos_ unmoved and searches again next
            // time.
            if (header_ && findDelimiter_ && delimiter_ == 0 && !findDelimiter())
                return 0;
            header_ = false;
            recordLine_ = line_;
            // The record's offset in the input, which checkLength measures from.
            recordStart_ = bytesRead_ - (end_ - pos_);
            count_ = 0;
            state_ = State::CellStart;
            continue;
        }
        case State::Comment: {
            const char* from = buffer_.data() + pos_;
            std::size_t span = 0;
            const std::size_t left = end_ - pos_;
            while (span < left && !isLineEnd(from[span]))
                ++span;
            pos_ += span;
            // Reaching the buffer's end without a line end keeps the Comment state, so the comment
            // goes on in the next chunk.
            if (span < left)
                state_ = State::LineStart;
            continue;
        }
        case State::CellStart:
            if (buffer_[pos_] == '"') {
                // The opening quote counts toward the record's length but is not copied.
                checkLength(1);
                ++pos_;
                state_ = State::Quoted;
            } else {
                state_ = State::Unquoted;
            }
            continue;
        case State::Unquoted:
            // An unquoted cell runs to the next delimiter or line end. A
            // quote inside it is taken as text. Unquoted cells one after
            // another are read in this loop, the common case.
            for (;;) {
                const char* from = buffer_.data() + pos_;
                std::size_t span = 0;
                const std::size_t left = end_ - pos_;
                // stops_ marks only the delimiter, CR and LF, so a quote inside an unquoted cell
                // is plain text.
                while (span < left && !stops_[static_cast<unsigned char>(from[span])])
                    ++span;
                checkLength(span);
                cells.text.append(from, span);
                pos_ += span;
                // The cell goes on in the next chunk, and its text so far is already in cells.
                if (span == left)
                    break;  // more bytes, in the same state
                const char c = buffer_[pos_];
                if (c == delimiter_) {
                    checkLength(1);
                    ++pos_;
                    endCell(cells);
                    // When the next cell's first byte is here and is not a quote, that cell is
                    // read in this same loop, skipping CellStart; an empty cell between two
                    // delimiters ends at once with span 0.
                    if (pos_ < end_ && buffer_[pos_] != '"')
                        continue;
                    state_ = State::CellStart;
                    break;
                }
                // A CR or LF ends the record; an LF after a CR is passed over in LineStart.
                ++pos_;
                ++line_;
                skipLineFeed_ = c == '\r';
                endCell(cells);
                state_ = State::LineStart;
                return count_;
            }
            continue;
        case State::Quoted: {
            const char* from = buffer_.data() + pos_;
            // The span up to the next quote is copied in one step, and QuoteInQuoted tells a
            // doubled quote from a closing one.
            const auto* quote = static_cast<const char*>(std::memchr(from, '"', end_ - pos_));
            const std::size_t span = quote ? static_cast<std::size_t>(quote - from) : end_ - pos_;
            checkLength(span);
            // Each LF in the cell's text advances line_, so the next record's line counts the
            // lines this cell spans.
            for (std::size_t i = 0; i < span; ++i)
                line_ += from[i] == '\n';
            cells.text.append(from, span);
            pos_ += span;
            // No quote is in the buffer, so the cell goes on in the next chunk.
            if (!quote)
                continue;
            checkLength(1);
            ++pos_;
            state_ = State::QuoteInQuoted;
            continue;
        }
        case State::QuoteInQuoted: {
            const char c = buffer_[pos_];
            // A doubled quote stands for one quote in the text: "a""b" reads as a"b.
            if (c == '"') {
                cells.text.push_back('"');
                ++pos_;
                state_ = State::Quoted;
                continue;
            }
            if (c == delimiter_) {
                checkLength(1);
                ++pos_;
                endCell(cells);
                state_ = State::CellStart;
                continue;
            }
            ++pos_;
            if (isLineEnd(c)) {
                ++line_;
                skipLineFeed_ = c == '\r';
                endCell(cells);
                state_ = State::LineStart;
                return count_;
            }
            // Any other byte after the closing quote, as in "ab"c, is refused.
            throw CsvError(line_, "text after the closing quote of a cell");
        }
        }
    }
}

std::string sizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Below 1024 the count is shown exactly, with "byte" for 1.
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Divides down through the units and stops at the last one: 1536 gives 1.5 KiB, and 64 << 20
    // gives 64 MiB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    std::string shown;
    calculator::appendFixed(shown, value, 1);
    // A whole value drops its ".0", so 65536 bytes show as 64 KiB.
    if (shown.ends_with(".0"))
        shown.resize(shown.size() - 2);
    return shown + " " + kUnits[unit];
}

bool needsQuotes(std::string_view cell, char delimiter) {
    return needsQuotes(cell, quotedBytesOf(delimiter));
}

void appendCell(std::string& out, std::string_view cell, char delimiter) {
    if (!needsQuotes(cell, delimiter)) {
        out.append(cell);
        return;
    }
    // Inner quotes are doubled: He said "hi" is written as "He said ""hi""".
    out.push_back('"');
    for (const char c : cell) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace batch

namespace batch {

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    // Walks the text one encoded character at a time and returns false at the first malformed
    // sequence.
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        // The lead byte must be followed by all its continuation bytes, so a sequence cut off at
        // the text's end is refused.
        if (text.size() - i <= follow)
            return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC,
            // which passes the checks below.
            code = (code << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((follow == 2 && code < 0x800) || (follow == 3 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += follow + 1;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view text) {
    // Windows-1252's characters at 0x80 to 0x9F; its five unassigned bytes
    // are taken as the C1 controls of Latin-1.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        // Bytes below 0x80 and from 0xA0 up are their own code points, as in Latin-1; only
        // 0x80..0x9F go through the table.
        const char32_t code = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace batch
