// The dialects of a table: the delimiter found in the header line, comment
// lines before the header, a reader that waits for bytes and goes on, the
// header's encoding and the decimal mark.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialect.h"
#include "inputs.h"
#include "table_options.h"
#include "table_reader.h"

using namespace batch;

namespace {

using Records = std::vector<std::vector<std::string>>;

// What readDialect collects from one read of a text: every record's cells, the delimiter and
// comment-line count the reader reports once reading has ended, and for each record the line
// number that reader.recordLine() gave right after that record was read.
struct Read {
    Records records;
    char delimiter = 0;
    std::uint64_t commentLines = 0;
    std::vector<std::uint64_t> lines;
};

// Reads the text `step` bytes at a time; with `wait`, the source says it is
// waiting for bytes before each step, as the table job's source does, and the
// reader is asked again (the record begun kept in `cells`).
Read readDialect(const std::string& text, CsvDialect dialect, std::size_t step, bool wait) {
    // Offset of the next byte to hand out. The source lambda captures it by reference, which works
    // only because the reader lives no longer than this call.
    std::size_t pos = 0;
    // Flips on each call when waiting is on, so the source alternates between one kWaitingForBytes
    // and one real step, and every chunk is preceded by a wait.
    bool waited = false;
    CsvReader reader(
        [&](char* data, std::size_t size) {
            // No wait once the text is used up. The call at the end then returns 0, which is the
            // end of input, and the retry loop below can finish instead of spinning on waits.
            if (wait && !waited && pos < text.size()) {
                waited = true;
                return kWaitingForBytes;
            }
            waited = false;
            // Takes the smallest of the step, the room the reader offers and the bytes left. For
            // example, with 10 bytes, a step of 3 and pos 9, n is 1; on the next call n is 0.
            const std::size_t n = std::min({step, size, text.size() - pos});
            std::memcpy(data, text.data() + pos, n);
            pos += n;
            return n;
        },
        16, kDefaultMaxRecordBytes, dialect);
    Read read;
    // Never cleared, so it grows with every record. Each read appends one record's cells and
    // returns their count, and before marks where the new record starts.
    Cells cells;
    for (;;) {
        const std::size_t before = cells.size();
        std::size_t n = reader.read(cells);
        // A 0 from read means either waiting or the end. reader.waiting() tells the two apart, and
        // the same cells are passed again so the begun record goes on.
        while (n == 0 && reader.waiting())
            n = reader.read(cells);
        if (n == 0)
            break;
        // The returned count must equal the number of cells actually appended.
        EXPECT_EQ(cells.size() - before, n);
        read.records.emplace_back();
        for (std::size_t i = before; i < cells.size(); ++i)
            read.records.back().emplace_back(cells[i]);
        // Read right after the record, so the number belongs to that record and not to a later
        // one.
        read.lines.push_back(reader.recordLine());
    }
    // Read after the last read, so this is the delimiter found in the header, or the one given in
    // the dialect.
    read.delimiter = reader.delimiter();
    read.commentLines = reader.commentLines();
    return read;
}

// Each case is run with steps of 1, 3 and 1000 bytes, with and without waits, so the choice of
// delimiter must not depend on where the header is cut. The cases also fix these rules: "a;b;c,d"
// has two semicolons against one comma, so ';' wins. In the comment case, the blank line is not
// counted, leaving 2 comment lines, and "#1" after the header stays a cell.
TEST(CsvDialect, DelimiterFoundInTheHeaderAndCommentLinesSkipped) {
    struct Case {
        const char* name;
        std::string text;
        // The first field is the delimiter, where 0 means it is found; the second is the comment
        // character, where 0 means none.
        CsvDialect dialect;
        char delimiter;
        Records records;
        // Zero for the cases that set no comment character.
        std::uint64_t commentLines = 0;
    } const cases[] = {
        {"semicolons, decimal commas", "Ta;rh\n12,5;60\n", {0, 0}, ';', {{"Ta", "rh"}, {"12,5", "60"}}},
        {"tabs", "Ta\trh\tu\n1\t2\t3", {0, 0}, '\t', {{"Ta", "rh", "u"}, {"1", "2", "3"}}},
        {"commas", "Ta,rh\n1,2\n", {0, 0}, ',', {{"Ta", "rh"}, {"1", "2"}}},
        {"one column is comma-separated", "Ta\n1;2\n", {0, 0}, ',', {{"Ta"}, {"1;2"}}},
        {"delimiters inside quotes do not count", "\"a;b;c\",d\n1,2\n", {0, 0}, ',',
         {{"a;b;c", "d"}, {"1", "2"}}},
        {"the most frequent wins", "a;b;c,d\n", {0, 0}, ';', {{"a", "b", "c,d"}}},
        {"a byte-order mark, then the header", "\xEF\xBB\xBF" "a;b\n", {0, 0}, ';', {{"a", "b"}}},
        {"given, not found", "a;b,c\n", {',', 0}, ',', {{"a;b", "c"}}},
        {"comment lines before the header", "# site: x, y\r\n#\n\na;b\n#1;2\n", {0, '#'}, ';',
         {{"a", "b"}, {"#1", "2"}}, 2},
        {"comment lines only", "# nothing\n", {0, '#'}, ',', {}, 1},
        {"no comment character: the line is the header", "# a,b\n1,2\n", {0, 0}, ',',
         {{"# a", "b"}, {"1", "2"}}},
    };
    for (const Case& c : cases)
        for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1000}})
            for (const bool wait : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes a read" +
                             (wait ? ", waiting between" : ""));
                const Read read = readDialect(c.text, c.dialect, step, wait);
                EXPECT_EQ(read.records, c.records);
                // With no records, as in "comment lines only", no header is read, so the delimiter
                // is not checked.
                if (!c.records.empty()) {
                    EXPECT_EQ(read.delimiter, c.delimiter);
                }
                EXPECT_EQ(read.commentLines, c.commentLines);
            }
    // Lines are counted through comment lines.
    EXPECT_EQ(readDialect("#x\n#y\na\n1\n", {0, '#'}, 2, true).lines,
              (std::vector<std::uint64_t>{3, 4}));
}

TEST(CsvDialect, AnAmbiguousHeaderIsRefused) {
    for (const bool wait : {false, true}) {
        try {
            readDialect("#\na;b,c\n", {0, '#'}, 2, wait);
            // Reached only when readDialect returned without throwing.
            ADD_FAILURE() << "read";
        } catch (const CsvError& error) {
            EXPECT_EQ(error.fault(), CsvFault::AmbiguousDelimiter);
            EXPECT_STREQ(error.what(),
                         "line 2: the header line has as many commas as semicolons: which one "
                         "separates the columns is not clear");
        }
    }
}

// This text covers a byte-order mark, a quoted cell holding ';' and CRLF, a blank CRLF line, a
// doubled quote, a lone CR, an empty quoted cell, and a last record with no line end.
TEST(CsvDialect, AWaitingReaderGoesOnInsideEveryState) {
    // Quoted cells over lines, doubled quotes, CRLF, blank lines: cut at every
    // byte and waiting there, the records are those of one read.
    const std::string text =
        "\xEF\xBB\xBF" "a;\"b;\r\nc\"\r\n\r\n\"x\"\"y\";2\r;\"\"\n\"z\";";
    // The lone CR after "2" ends the second record. ';""' on the next line gives two empty cells,
    // and the final '"z";' gives "z" plus an empty cell after its trailing delimiter.
    const Records expected{{"a", "b;\r\nc"}, {"x\"y", "2"}, {"", ""}, {"z", ""}};
    EXPECT_EQ(readDialect(text, {0, 0}, 1000, false).records, expected);
    // Compared with one read of up to 1000 bytes: here each single byte follows a wait, so every
    // parser state is left and resumed.
    EXPECT_EQ(readDialect(text, {0, 0}, 1, true).records, expected);
}

TEST(CsvWriter, QuotesTheTablesOwnDelimiter) {
    for (const char delimiter : kDelimiters) {
        const std::string cell = std::string("a") + delimiter + "b";
        std::string out;
        // A cell holding the delimiter passed in must be wrapped in quotes.
        appendCell(out, cell, delimiter);
        EXPECT_EQ(out, "\"" + cell + "\"");
        out.clear();
        appendCell(out, "a,b;c\td", delimiter);  // only its own delimiter needs quotes
        // The cell contains a comma, a semicolon and a tab. It is expected to be quoted exactly
        // when the delimiter is one of those three.
        EXPECT_EQ(out.front() == '"', delimiter == ',' || delimiter == ';' || delimiter == '\t');
    }
    std::string out;
    // In a semicolon table, a decimal comma needs no quotes.
    appendCell(out, "12,5", ';');
    EXPECT_EQ(out, "12,5");
}

// headerNames returns the names as UTF-8, and windows1252Header says whether the bytes were taken
// as Windows-1252. A header that is not valid UTF-8, whether cut short, overlong or a surrogate,
// is mapped byte by byte, one character per byte. The "Latin-1 letters" case also shows trailing
// blanks dropped.
TEST(HeaderEncoding, Windows1252HeadersAreReadAsUtf8) {
    struct Case {
        const char* name;
        std::string header;  // one cell
        bool windows1252;
        std::string utf8;
    } const cases[] = {
        {"ASCII", "Ta", false, "Ta"},
        {"UTF-8", "Lufttemperatur [\xC2\xB0" "C]", false, "Lufttemperatur [\xC2\xB0" "C]"},
        {"Latin-1 degree sign", "Lufttemperatur [\xB0" "C]", true, "Lufttemperatur [\xC2\xB0" "C]"},
        {"Windows-1252 euro and dash", "\x80\x96", true, "\xE2\x82\xAC\xE2\x80\x93"},
        {"Latin-1 letters", "Temp\xE9rature  ", true, "Temp\xC3\xA9rature"},
        {"a UTF-8 sequence cut short", "\xC3", true, "\xC3\x83"},
        {"an overlong UTF-8 form", "\xC0\xAF", true, "\xC3\x80\xC2\xAF"},
        {"a surrogate in UTF-8", "\xED\xA0\x80", true, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cells header;
        header.text = c.header;
        // Cells keep every cell's bytes back to back in text, and ends holds each cell's end
        // offset. One end makes the whole header a single cell.
        header.ends.push_back(header.text.size());
        EXPECT_EQ(headerNames(header), std::vector<std::string>{c.utf8});
        EXPECT_EQ(windows1252Header(header), c.windows1252);
    }
}

// Only the second column decides. In "integers only tell nothing", "1,5" and "2.5" sit in the
// first column, so no mark is found and Point is returned. Cells that fail as numbers with either
// mark, such as "1,2,3", also tell nothing.
TEST(DecimalMark, FoundFromTheNumbersAndRefusedWhenBoth) {
    struct Case {
        const char* name;
        std::vector<std::string> cells;  // two columns, the second is read
        DecimalMark mark;
        bool ambiguous = false;
    } const cases[] = {
        {"decimal commas", {"a", "12,5", "b", "-0,25e3"}, DecimalMark::Comma},
        {"decimal points", {"a", "12.5", "b", "7"}, DecimalMark::Point},
        {"integers only tell nothing", {"1,5", "12", "2.5", "-9999"}, DecimalMark::Point},
        {"text is no number", {"a", "1,2,3", "b", "x,5"}, DecimalMark::Point},
        {"both", {"a", "12,5", "b", "1.5"}, DecimalMark::Point, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cells cells;
        for (const std::string& text : c.cells) {
            cells.text += text;
            cells.ends.push_back(cells.text.size());
        }
        try {
            EXPECT_EQ(findDecimalMark(cells, 2, 2, {1}, 2), c.mark);
            // Getting here without an exception means the case must not expect one.
            EXPECT_FALSE(c.ambiguous);
        } catch (const CsvError& error) {
            EXPECT_TRUE(c.ambiguous) << error.what();
            EXPECT_EQ(error.fault(), CsvFault::AmbiguousDecimalMark);
            // The message quotes the first cell written with each mark.
            EXPECT_STREQ(error.what(),
                         "line 2: the rows from here on write numbers both with a decimal comma "
                         "(\"12,5\") and with a decimal point (\"1.5\")");
        }
    }
    // A scratch string handed to every pointDecimal call.
    std::string room;
    EXPECT_EQ(pointDecimal("-12,5e3", room), "-12.5e3");
    // Both marks are exchanged, so "1.234,5" becomes "1,234.5", which is still not a number.
    EXPECT_EQ(pointDecimal("1.234,5", room), "1,234.5");  // stays no number
    EXPECT_EQ(pointDecimal("17", room), "17");
}

TEST(DialectAnnouncement, SaysWhatIsNotPlainCsv) {
    // The default dialect announces nothing.
    EXPECT_EQ(dialectAnnouncement({}), "");
    // The fields are the delimiter, the decimal mark, whether the header was read as Windows-1252,
    // the comment-line count and the comment character.
    EXPECT_EQ(dialectAnnouncement({';', DecimalMark::Comma, true, 2, '#'}),
              "semicolon-separated table, decimal comma; header read as Windows-1252 (it is not "
              "UTF-8); 2 comment lines starting with '#' before the header skipped");
    // A decimal point and zero comment lines add nothing, so only the delimiter is named.
    EXPECT_EQ(dialectAnnouncement({'\t', DecimalMark::Point, false, 0, 0}), "tab-separated table");
}

}  // namespace

namespace {

// The words the page hands its engine and terravel-batch takes on its
// command line: one parser for both.
TEST(TableOptions, WordsAsTheCommandLineHasThem) {
    // Values come either as the next word or after '='. An empty word after --comment turns
    // comment lines off.
    const TableOptions options = parseTableOptions(
        {"--layout", "fluxnet", "--set", "albedo=0.2", "--set=ch=0.005", "--column",
         "Ta=Lufttemperatur [°C]", "--units", "pa=kPa", "--na", "-9999", "--na=NA",
         "--defaults", "--strict", "--delimiter", "tab", "--decimal-comma", "--comment", ""});
    EXPECT_EQ(options.requests.layout, "fluxnet");
    EXPECT_EQ(options.requests.constants,
              (std::vector<std::pair<std::string, double>>{{"albedo", 0.2}, {"ch", 0.005}}));
    EXPECT_EQ(options.requests.columns,
              (std::vector<std::pair<std::string, std::string>>{{"Ta", "Lufttemperatur [°C]"}}));
    EXPECT_EQ(options.requests.units,
              (std::vector<std::pair<std::string, std::string>>{{"pa", "kPa"}}));
    EXPECT_EQ(options.requests.missing, (std::vector<std::string>{"-9999", "NA"}));
    EXPECT_TRUE(options.requests.defaults && options.requests.strict);
    EXPECT_EQ(options.dialect().delimiter, '\t');
    // Set by the empty --comment word; without that word the default is '#'.
    EXPECT_EQ(options.dialect().comment, '\0');
    EXPECT_EQ(options.decimalMark, DecimalMark::Comma);
    // By default: the delimiter found, '#' comment lines, the mark found.
    const TableOptions none = parseTableOptions({});
    // '\0' means the delimiter is found from the header.
    EXPECT_EQ(none.dialect().delimiter, '\0');
    EXPECT_EQ(none.dialect().comment, '#');
    EXPECT_FALSE(none.decimalMark.has_value());

    // Each of these words must throw a UsageError with exactly this message.
    const struct {
        std::vector<std::string> words;
        const char* message;
    } refused[] = {
        {{"--set"}, "--set needs a value: NAME=VALUE"},
        {{"--defaults=yes"}, "--defaults takes no value"},
        {{"--sep", ";"}, "--sep is no table option"},
        {{"--column", "Ta"}, "--column Ta: expected NAME=HEADER"},
        {{"--layout", "fluxnet", "--layout", "none"}, "--layout is given twice"},
        {{"--delimiter", "|"}, "--delimiter |: expected comma, semicolon or tab (or , ; \\t)"},
        {{"--comment", "##"}, "--comment ##: expected one character, or \"\" for no comment lines"},
        {{"--decimal-comma", "--delimiter", ","},
         "--decimal-comma needs a semicolon or tab delimiter: a comma separates the cells"},
        {{"--decimal-comma", "--decimal-point"},
         "--decimal-comma and --decimal-point are given together"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        try {
            parseTableOptions(c.words);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Words made only of plain characters stay bare. Others are wrapped in single quotes, and a quote
// inside becomes '\'' so the shell reads the word back unchanged.
TEST(TableOptions, ShellWordsReadBackAsTheyWere) {
    EXPECT_EQ(shellWord("albedo=0.2"), "albedo=0.2");
    EXPECT_EQ(shellWord("Ta=Lufttemperatur [°C]"), "'Ta=Lufttemperatur [°C]'");
    EXPECT_EQ(shellWord("it's"), "'it'\\''s'");
    EXPECT_EQ(shellWord(""), "''");
    EXPECT_EQ(shellWord("-9999"), "-9999");
}

}  // namespace
