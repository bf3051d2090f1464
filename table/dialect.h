// A table's dialect beyond its CSV grammar: the decimal mark of its numbers,
// the encoding of its header, and the words that tell a user what was found.
// Spreadsheets in many European locales write "12,5" with a semicolon or a
// tab between cells and a Windows-1252 header; the output is written in the
// input's delimiter and decimal mark, so it opens as the input opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table_reader.h"

namespace batch {

enum class DecimalMark : std::uint8_t { Point, Comma };

// The decimal mark of the numbers in the cells of `columns` (indices in the
// header) of the `rows` records of `cells`, each of `width` cells, the first
// on line `firstLine`: a comma where some are written "12,5" and none "12.5",
// else a point. Throws CsvError (AmbiguousDecimalMark) where both are found.
DecimalMark findDecimalMark(const Cells& cells, std::size_t rows, std::size_t width,
                            const std::vector<std::size_t>& columns, std::uint64_t firstLine);

// The cell with a decimal comma written with a point ("-12,5e3" gives
// "-12.5e3"), for the reader of numbers; a point in it is made a comma, so
// "1.234,5" (a thousands separator) stays no number. Returns `cell` as it is
// when it holds neither. `room` must hold the cell.
std::string_view pointDecimal(std::string_view cell, std::string& room);

// Writes a number's text, made with a decimal point, with a decimal comma in
// place: the digits stay the shortest that read back to the same double.
inline void useDecimalComma(char* text, char* end) {
    for (; text != end; ++text)
        if (*text == '.')
            *text = ',';
}

// What was found about a table, for its announcement: "semicolon-separated
// table, decimal comma; header read as Windows-1252 (it is not UTF-8); 2
// comment lines starting with '#' before the header skipped". Empty when the
// table is comma-separated UTF-8 with decimal points and nothing was skipped.
struct DialectFound {
    char delimiter = ',';
    DecimalMark mark = DecimalMark::Point;
    bool windows1252 = false;
    std::uint64_t commentLines = 0;
    char comment = 0;
};
std::string dialectAnnouncement(const DialectFound& found);

// True when a cell of the header is not valid UTF-8: the header is then read
// as Windows-1252 (headerNames converts its names to UTF-8 for matching;
// the cells copied to the output keep their bytes).
bool windows1252Header(const Cells& header);

}  // namespace batch
