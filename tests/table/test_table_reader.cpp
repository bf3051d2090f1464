// The batch program's table reader, strict cell reading, and row output.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table_reader.h"
#include "row.h"
#include "table.h"
#include "support.h"

using namespace batch;

namespace {

// Hands the text out `step` bytes at a time, so records straddle chunks.
CsvSource sourceOf(const std::string& text, std::size_t step) {
    // The lambda captures text by value and the position through a shared pointer, so every copy
    // of the source moves one shared position.
    auto pos = std::make_shared<std::size_t>(0);
    return [text, step, pos](char* data, std::size_t size) {
        // n is 0 once the text is used up, and that 0 ends the input.
        const std::size_t n = std::min({step, size, text.size() - *pos});
        std::memcpy(data, text.data() + *pos, n);
        *pos += n;
        return n;
    };
}

using Records = std::vector<std::vector<std::string>>;

// step is the bytes the source gives per call, chunk is the reader's buffer size, lines optionally
// receives each record's line, and maxRecordBytes is the record limit.
Records readAll(const std::string& text, std::size_t step, std::size_t chunk = 16,
                std::vector<std::uint64_t>* lines = nullptr,
                std::size_t maxRecordBytes = kDefaultMaxRecordBytes) {
    CsvReader reader(sourceOf(text, step), chunk, maxRecordBytes);
    Records records;
    Cells cells;
    // read returns the cell count of the record it appended; 0 ends the loop.
    while (std::size_t n = reader.read(cells)) {
        std::vector<std::string> record;
        // cells is never cleared, so this record's cells are the last n.
        for (std::size_t i = cells.size() - n; i < cells.size(); ++i)
            record.emplace_back(cells[i]);
        records.push_back(record);
        if (lines)
            lines->push_back(reader.recordLine());
    }
    return records;
}

// Every case runs with steps of 1, 3 and 1000 bytes. Only a full three-byte mark at the start is
// skipped, and a quote that does not open a cell is plain text.
TEST(CsvReader, ReadsRfc4180RecordsWhateverTheChunking) {
    struct Case {
        const char* name;
        std::string text;
        Records records;
    } const cases[] = {
        {"plain, no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"CRLF line ends", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"byte-order mark", "\xEF\xBB\xBFTa,rh\n1,2\n", {{"Ta", "rh"}, {"1", "2"}}},
        {"quoted comma, doubled quote, line break",
         "name,note\n\"Lindenberg, DE\",\"say \"\"hi\"\"\nthen go\"\n",
         {{"name", "note"}, {"Lindenberg, DE", "say \"hi\"\nthen go"}}},
        {"empty cells and a trailing comma", ",x,\n\"\",,\n", {{"", "x", ""}, {"", "", ""}}},
        {"blank lines skipped", "a\n\n\r\n1\n\n", {{"a"}, {"1"}}},
        {"quote inside an unquoted cell is text", "a,b\n5'10\",x\n", {{"a", "b"}, {"5'10\"", "x"}}},
        {"lone CR ends a line", "a\r1\r", {{"a"}, {"1"}}},
        {"partial byte-order mark is text", "\xEF\xBB,x\n", {{"\xEF\xBB", "x"}}},
        {"empty input", "", {}},
    };
    for (const Case& c : cases)
        for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes a read");
            EXPECT_EQ(readAll(c.text, step), c.records);
        }
}

TEST(CsvReader, CountsLinesOfRecordsAcrossQuotedLineBreaks) {
    std::vector<std::uint64_t> lines;
    readAll("h\n\"a\nb\"\n\nc\r\nd\n", 2, 16, &lines);
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 2, 5, 6}));
}

TEST(CsvReader, MalformedTablesNameTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } const cases[] = {
        {"quote never closed", "a,b\n1,\"2\n3,4\n", "line 2: a quoted cell is never closed"},
        {"text after a closing quote", "a,b\n1,2\n\"x\"y,3\n",
         "line 3: text after the closing quote of a cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readAll(c.text, 5);
            ADD_FAILURE() << "no error";
        } catch (const CsvError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// Quotes count, so a 14-byte quoted cell is 16 bytes and passes while 15 bytes fail. Eighteen
// quote characters are 18 bytes even though the cell text is shorter. ",," is only 2 bytes but 3
// cells, which exceeds the cap of one cell per 8 bytes of the limit.
TEST(CsvReader, RefusesARecordLongerThanTheLimitWithItsLine) {
    // A limit of 16 bytes, so at most 2 cells a record. The line end is not
    // part of the record; quotes and commas are.
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // empty: read whole
    } const cases[] = {
        {"records of the limit, one after another", "0123456789abcdef\r\n0123456789abcdef",
         ""},
        {"one byte more", "ab\n0123456789abcdefg\n", "line 2: the record is longer than 16 bytes"},
        {"a quoted cell of the limit", "\"0123456789abcd\"\n", ""},
        {"its closing quote past the limit", "\"0123456789abcde\"\n",
         "line 1: the record is longer than 16 bytes"},
        {"doubled quotes count as read", "\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\n",
         "line 1: the record is longer than 16 bytes"},
        {"a line break inside quotes", "h\n\"a\nb\"\n0123456789abcdef0\n",
         "line 4: the record is longer than 16 bytes"},
        {"a trailing comma past the limit", "0123456789abcdef,",
         "line 1: the record is longer than 16 bytes"},
        {"a file without line ends", std::string(1000, 'x'),
         "line 1: the record is longer than 16 bytes"},
        {"two cells", "a,b\n,\n", ""},
        {"three cells", "a,b\n,,\n",
         "line 2: the record has more than 2 cells, one for each 8 bytes of 16 bytes"},
    };
    for (const Case& c : cases)
        for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes a read");
            try {
                // A 16-byte chunk and a 16-byte record limit.
                readAll(c.text, step, 16, nullptr, 16);
                EXPECT_EQ("", c.message);
            } catch (const CsvError& error) {
                EXPECT_NE(c.message, "") << error.what();
                // The library's message ends there: each front end adds how
                // its users raise the limit.
                EXPECT_EQ(error.what(), c.message);
                // The fault is either of the two limits, matching the two kinds of message in the
                // table.
                EXPECT_TRUE(error.fault() == CsvFault::RecordTooLong ||
                            error.fault() == CsvFault::TooManyCells);
            }
        }
    // The limit in the message, as a user reads it.
    EXPECT_EQ(sizeText(kDefaultMaxRecordBytes), "64 MiB");
    // 1536 is 1.5 × 1024.
    EXPECT_EQ(sizeText(1536), "1.5 KiB");
    EXPECT_EQ(sizeText(1), "1 byte");
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
    const std::vector<std::string> cells{"plain", "", "a,b", "say \"x\"", "two\nlines", "\"",
                                         " blank ", "cr\r", "\xEF\xBB\xBFmark"};
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        appendCell(line, cells[i]);
        line += i + 1 < cells.size() ? "," : "\n";
    }
    // "plain" and the empty cell stay bare, while "a,b" is quoted.
    EXPECT_EQ(line.substr(0, 15), "plain,,\"a,b\",\"s");
    // Read back in steps of 7, the line must give the cells unchanged.
    EXPECT_EQ(readAll(line, 7), Records{cells});
    // First in a table, a cell that starts like a byte-order mark keeps it.
    std::string first;
    appendCell(first, "\xEF\xBB\xBFmark");
    // A bare mark at the very start of the input is skipped, as the byte-order mark case shows.
    // The writer's form of this cell must read back with the mark kept.
    EXPECT_EQ(readAll(first + ",x\n", 2), (Records{{"\xEF\xBB\xBFmark", "x"}}));
}

// Blanks around a number are allowed. A comma, hex, a doubled sign, nan, inf and overflow are
// refused, each with its own message. An underflow becomes a zero that keeps its sign, and a
// subnormal is kept.
TEST(ReadCell, AcceptsOnlyWholeFiniteDecimalNumbers) {
    struct Case {
        const char* cell;
        std::optional<double> value;
        const char* message;  // for a refused cell
    } const cases[] = {
        {"12", 12.0, nullptr},
        {" -0.5\t", -0.5, nullptr},
        {"+3", 3.0, nullptr},
        {"1e-3", 0.001, nullptr},
        {".5", 0.5, nullptr},
        {"1033.2", 1033.2, nullptr},
        {"", std::nullopt, "Ta is empty"},
        {"  ", std::nullopt, "Ta is empty"},
        {"NA", std::nullopt, "Ta = \"NA\" is not a number"},
        {"12x", std::nullopt, "Ta = \"12x\" is not a number"},
        {"12,5", std::nullopt, "Ta = \"12,5\" is not a number"},
        {"1 2", std::nullopt, "Ta = \"1 2\" is not a number"},
        {"0x10", std::nullopt, "Ta = \"0x10\" is not a number"},
        {"+-1", std::nullopt, "Ta = \"+-1\" is not a number"},
        {"nan", std::nullopt, "Ta = \"nan\" is not a finite number"},
        {"-inf", std::nullopt, "Ta = \"-inf\" is not a finite number"},
        {"1e999", std::nullopt, "Ta = \"1e999\" is not a finite number"},
        {"-1e-400", -0.0, nullptr},          // rounds to a zero, as in the window
        {"2e-320", 2e-320, nullptr},         // a subnormal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cell \"") + c.cell + "\"");
        EXPECT_EQ(readCell(c.cell), c.value);
        if (c.message) {
            EXPECT_EQ(unreadableMessage("Ta", c.cell), c.message);
        }
    }
}

TEST(SetOption, ParsesKnownNamesAndRefusesTheRest) {
    // parseSet returns the input's index and its value: pa is index 3 and G is index 9.
    EXPECT_EQ(parseSet("pa=900"), (std::pair<std::size_t, double>{3, 900.0}));
    EXPECT_EQ(parseSet("G=-20.5"), (std::pair<std::size_t, double>{9, -20.5}));
    const char* refused[][2] = {
        {"TA=1", "expected NAME=VALUE"},
        {"Ta", "expected NAME=VALUE"},
        {"rh=wet", "rh = \"wet\" is not a number"},
        {"rh=150", "rh = 150 is outside 0 to 100"},
        {"pa=0", "pa = 0 is not above 0"},
    };
    // Only part of each message is checked. Names are case-sensitive ("TA=1"), and values are
    // range-checked (rh from 0 to 100, pa above 0).
    for (const auto& [assignment, fragment] : refused) {
        SCOPED_TRACE(assignment);
        try {
            parseSet(assignment);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
        }
    }
}

// Builds Cells the way the reader lays them out: concatenated text plus each cell's end offset.
Cells cellsOf(const std::vector<std::string>& texts) {
    Cells cells;
    for (const std::string& text : texts) {
        cells.text += text;
        cells.ends.push_back(cells.text.size());
    }
    return cells;
}

// The results a row writes read back to the row engine's bits, which are the
// calculate command's (the row engine's own tests hold that).
TEST(Rows, ResultsReadBackToTheEnginesBits) {
    const Cells header = cellsOf({"station", "u", "Ta", "rh", "Rs"});
    const Plan layout = resolveSources(headerNames(header), withDefaults());
    // Six inputs are missing from the header, so they take defaults.
    EXPECT_EQ(layout.defaulted().size(), 6U);
    const std::vector<std::vector<std::string>> rows{
        {"x", "2", "15", "60", "300"},           // the window's defaults
        {"y", "0.5", "-3.25", "95", "12.5"},
        {"z", "7", "31", "20", "1000"},
    };
    for (const auto& row : rows) {
        std::string out;
        Tally tally;
        appendRow(out, layout, cellsOf(row), 0, Notation::Shortest, tally);
        // The row must be counted under the tally's first status; out is printed if it is not.
        ASSERT_EQ(tally.status[0], 1U) << out;
        // Inputs start from the layout's constants. The header's columns are then placed at their
        // indices: Ta at 0, rh at 1, u at 2 and Rs at 7.
        calculator::RowInputs in = layout.constants;
        in[1] = std::stod(row[3]);
        in[0] = std::stod(row[2]);
        in[2] = std::stod(row[1]);
        in[7] = std::stod(row[4]);
        calculator::RowResults expected{};
        calculator::computeRow(in, expected);

        // Steps of 64 bytes and a 65536-byte chunk read the whole row in few calls.
        const Records written = readAll(out, 64, 1 << 16);
        ASSERT_EQ(written.size(), 1U);
        // Five input columns, twelve results and one error cell.
        ASSERT_EQ(written[0].size(), 5U + 12U + 1U);
        for (std::size_t r = 0; r < 12; ++r) {
            const std::string& text = written[0][5 + r];
            double value = 0.0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            // memcmp compares bits, so the shortest notation must round-trip each double exactly,
            // down to the sign of a zero.
            EXPECT_EQ(std::memcmp(&value, &expected[r], sizeof value), 0)
                << calculator::kResultNames[r] << " = " << text;
        }
        // A row with no error leaves its error cell empty.
        EXPECT_EQ(written[0].back(), "");
    }
    std::string out;
    Tally tally;
    // Window notation rounds results to the digits the window shows.
    appendRow(out, layout, cellsOf(rows[0]), 0, Notation::Window, tally);
    // The texts the window shows after calculate with its defaults.
    EXPECT_EQ(out, "x,2,15,60,300,10.2,0.0062,30.0,28.0,466.6,32.6,20.8,37.9,0.0231,"
                   "103.4,1.571,0.73,\n");
}

// A long cell goes into a block's output spliced from the record's text, not
// copied, and the bytes written are those of the copy.
TEST(Rows, LongCellsAreSplicedWithTheBytesOfACopy) {
    const Plan layout = resolveSources({"Ta", "note"}, withDefaults());
    const std::string x(kSpliceBytes, 'x');
    const std::string blanks(kSpliceBytes, ' ');
    struct Case {
        const char* name;
        std::string ta, note;
        // An upper bound on the cell bytes that appear in out, and not in a splice.
        std::size_t copied;  // the most bytes of the cells copied into the output text
    } const cases[] = {
        {"a long note", "15", x, 0},
        {"one byte short of splicing: copied", "15", x.substr(1), x.size() - 1},
        {"with commas, quotes and line breaks", "15", "\"" + x + ",\"\n" + x + "\r", 16},
        {"after a byte-order mark", "15", "\xEF\xBB\xBF" + x, 16},
        {"quotes between short spans: copied", "15", std::string(kSpliceBytes, '"'),
         2 * kSpliceBytes},
        {"in Ta, and twice in its error message", x, "n", 0},
        {"in Ta with quotes", "\"" + x + "\"\"" + x + "\"", "n", 16},
        {"in Ta, a number too large for a double", blanks + "1e999", "n", 16},
        {"in Ta, blanks: the cell is empty", blanks, "n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The long record between two short ones, in one block.
        const Cells cells = cellsOf({"15", "a", c.ta, c.note, "-273.15", "b"});
        std::string copy;
        Tally copyTally;
        RowBuffers buffers;
        // Without splices, appendRows writes every byte into copy, and this serves as the
        // reference.
        appendRows(copy, layout, cells, 0, 3, Notation::Shortest, copyTally, buffers);

        std::string out;
        std::vector<Splice> splices;
        Tally tally;
        // With splices, long cells are left out of out and recorded as splices instead.
        appendRows(out, layout, cells, 0, 3, Notation::Shortest, tally, buffers, &splices);
        std::string written;
        // writeSpliced rebuilds the full output by passing out's pieces and the spliced cells, in
        // order, to the callback.
        writeSpliced(out, splices, [&](std::string_view piece) { written.append(piece); });
        // Used only to point the failure message at the first differing byte.
        const auto differ =
            std::mismatch(written.begin(), written.end(), copy.begin(), copy.end());
        EXPECT_TRUE(written == copy)
            << "the first difference at byte " << differ.first - written.begin();
        EXPECT_EQ(tally.errors(), copyTally.errors());
        // Besides the copied bytes, the three rows' results and messages.
        EXPECT_LE(out.size(), c.copied + 1000) << splices.size() << " splices";
    }
}

}  // namespace
