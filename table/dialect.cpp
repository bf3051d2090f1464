/*
 * Finds the decimal mark a table's number cells use, swaps comma and point so that a decimal-comma
 * cell can be read as a point number, builds the sentence telling what was found, and checks the
 * header's encoding. findDecimalMark runs markOf over the chosen cells and keeps the first comma
 * cell and the first point cell to quote if both occur.
 */
#include "dialect.h"

#include "inputs.h"

namespace batch {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The mark of a number written with digits on both sides of one mark, an
// optional sign and exponent: '.' for "12.5", ',' for "-0,25e3", 0 for any
// other cell (integers included: they tell nothing).
char markOf(std::string_view cell) {
    std::string_view text = trimBlanks(cell);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    // i == 0 refuses a cell with no integer digits, such as ".5"; i + 1 >= size refuses a mark
    // that ends the text, so "12." and a plain "12" both give 0.
    if (i == 0 || i + 1 >= text.size() || (text[i] != '.' && text[i] != ','))
        return 0;
    const char mark = text[i++];
    const std::size_t fraction = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    // The mark needs at least one digit after it: "12.e3" gives 0.
    if (i == fraction)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        // An 'e' with no digits after it and its optional sign, as in "1.5e", makes the whole cell
        // give 0.
        if (i == exponent)
            return 0;
    }
    return i == text.size() ? mark : 0;
}

}  // namespace

DecimalMark findDecimalMark(const Cells& cells, std::size_t rows, std::size_t width,
                            const std::vector<std::size_t>& columns, std::uint64_t firstLine) {
    std::string_view comma;
    std::string_view point;
    for (std::size_t row = 0; row < rows; ++row)
        for (const std::size_t column : columns) {
            const std::string_view cell = cells[row * width + column];
            const char mark = markOf(cell);
            // Only the first cell of each mark is kept, for the error text. A cell like "1,234"
            // counts as a comma, so a table with such cells and also "0.5" is ambiguous.
            if (mark == ',' && comma.empty())
                comma = cell;
            else if (mark == '.' && point.empty())
                point = cell;
        }
    if (!comma.empty() && !point.empty())
        throw CsvError(firstLine,
                       "the rows from here on write numbers both with a decimal comma (\"" + std::string(comma) +
                           "\") and with a decimal point (\"" + std::string(point) + "\")",
                       CsvFault::AmbiguousDecimalMark);
    // A table with no marked cell at all, integers only, gives a point.
    return comma.empty() ? DecimalMark::Point : DecimalMark::Comma;
}

std::string_view pointDecimal(std::string_view cell, std::string& room) {
    if (cell.find_first_of(".,") == std::string_view::npos)
        return cell;
    room.assign(cell);
    // Commas and points change places in one pass, so "1.234,5" becomes "1,234.5" and is still
    // refused as a number.
    for (char& c : room)
        c = c == ',' ? '.' : c == '.' ? ',' : c;
    return room;
}

std::string dialectAnnouncement(const DialectFound& found) {
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    // The delimiter part is left out only for a comma-separated table with a decimal point.
    if (found.delimiter != ',' || found.mark == DecimalMark::Comma) {
        std::string part = std::string(delimiterName(found.delimiter)) + "-separated table";
        if (found.mark == DecimalMark::Comma)
            part += ", decimal comma";
        add(part);
    }
    if (found.windows1252)
        add("header read as Windows-1252 (it is not UTF-8)");
    if (found.commentLines > 0)
        add(std::to_string(found.commentLines) +
            (found.commentLines == 1 ? " comment line" : " comment lines") + " starting with '" +
            std::string(1, found.comment) + "' before the header skipped");
    return text;
}

bool windows1252Header(const Cells& header) {
    for (std::size_t c = 0; c < header.size(); ++c)
        if (!isUtf8(header[c]))
            return true;
    return false;
}

}  // namespace batch
