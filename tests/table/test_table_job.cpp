// The table job fed by chunks: however the bytes are cut, the output is the
// one terravel-batch's reader and rows make of the whole table, and a
// malformed table gives its message with the right line.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "table_job.h"
#include "support.h"

using namespace batch;

namespace {

struct Result {
    std::string output;
    std::uint64_t rows = 0;
    std::string summary;
    std::string error;
};

TableOptions defaultsForTheRest() {
    TableOptions options;
    options.requests = withDefaults();
    return options;
}

Result runInChunks(std::string_view table, std::size_t chunk, const std::string& name = {}) {
    TableJob job(name, defaultsForTheRest());
    Result result;
    for (std::size_t at = 0; at < table.size(); at += chunk) {
        job.push(table.substr(at, chunk));
        result.output += job.takeOutput();
    }
    job.finish();
    result.output += job.takeOutput();
    result.rows = job.rows();
    result.summary = summaryText(job.tally());
    result.error = job.error();
    return result;
}

// terravel-batch's own loop over the whole table with its default options.
std::string batchOutput(std::string_view table) {
    CsvReader reader(stringSource(table));
    Cells header;
    reader.read(header);
    const Plan layout = resolveSources(headerNames(header), withDefaults());
    std::string out;
    appendHeader(out, header);
    Cells cells;
    Tally tally;
    while (reader.read(cells) != 0) {
        appendRow(out, layout, cells, 0, Notation::Shortest, tally);
        cells.clear();
    }
    return out;
}

// Every way the reader's rules meet a cut: a byte-order mark, quoted cells
// with commas, quotes and line breaks, CRLF and bare CR line ends, blank
// lines, shuffled and extra columns, error rows, no line end at the end.
const std::string kTable =
    "\xEF\xBB\xBF\"note,\r\nfirst\",rh,Ta,u,\"pa\",albedo,ch,beta,Rs,Ld,G,extra\r\n"
    "\"a \"\"quoted\"\"\nnote\",60,15,2,1033.2,0.1,0.001,0.2,300,300,50,x\r\n"
    "\r\n"
    "plain,150,15,2,1033.2,0.1,0.001,0.2,300,300,50,\n"
    "\n\n"
    ",60,-5.25,0,500,1,0.0012345,0.2,0,300,0,\"y,z\"\r"
    "b,60,abc,2,1033.2,0.1,0.001,0.2,300,300,50,\"\"\n"
    "c,30,20,2,1033.2,0.1,0.001,0,300,300,0,last";

TEST(TableJob, AnyCutGivesTheBatchProgramsBytes) {
    const std::string expected = batchOutput(kTable);
    ASSERT_NE(expected.find("rh = 150 is outside 0 to 100"), std::string::npos);
    ASSERT_NE(expected.find("\"Ta = \"\"abc\"\" is not a number\""), std::string::npos);
    for (std::size_t chunk = 1; chunk <= kTable.size(); ++chunk) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes");
        const Result result = runInChunks(kTable, chunk);
        ASSERT_EQ(result.output, expected);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.rows, 5u);
        EXPECT_EQ(result.summary, "5 rows: 3 balanced, 2 errors (1 unreadable, 1 out of range)");
    }
}

TEST(TableJob, OutputComesAsRowsArriveNotOnlyAtTheEnd) {
    TableJob job({}, defaultsForTheRest());
    job.push("Ta,rh\n20,50\n21,");
    EXPECT_EQ(job.rows(), 1u);
    EXPECT_NE(job.takeOutput().find("\n20,50,"), std::string::npos);
    job.push("55\n");
    EXPECT_EQ(job.rows(), 2u);
    job.finish();
    EXPECT_EQ(job.notes().size(), 1u);  // eight inputs take the window's defaults
}

TEST(TableJob, MalformedTablesGiveTheBatchProgramsMessage) {
    struct Case {
        const char* name;
        std::string table;
        std::string message;
    } const cases[] = {
        {"a row short of cells, after a cell over two lines",
         "Ta,rh\n\"1\n\",2\n3\n", "'t.csv', line 4: the row has 1 cells, the header 2"},
        {"text after a closing quote", "Ta,rh\n1,\"2\"x\n",
         "'t.csv', line 2: text after the closing quote of a cell"},
        {"a quote never closed", "Ta,rh\n1,\"2\n3\n",
         "'t.csv', line 2: a quoted cell is never closed"},
        {"no header", "", "'t.csv', line 1: the table is empty: a header row is needed"},
        {"only blank lines", "\r\n\n", "'t.csv', line 1: the table is empty: a header row is needed"},
        {"a column named twice", "Ta,rh,Ta\n1,2,3\n", "'t.csv', line 1: two columns are named Ta"},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            const Result result = runInChunks(c.table, chunk, "t.csv");
            EXPECT_EQ(result.error, c.message);
        }
    }
    EXPECT_EQ(runInChunks("Ta,rh\n1\n", 4).error, "line 2: the row has 1 cells, the header 2");
}

// A spreadsheet's table: semicolons, decimal commas found in the first block,
// a Windows-1252 header, comment lines, a -9999 gap. However the bytes are
// cut, the job writes what it writes for the whole table, in the table's
// delimiter and decimal mark, and notes what it found.
TEST(TableJob, ADialectFoundInTheTableGivesTheSameBytesAnyCut) {
    const std::string table =
        "# export\r\nZeit;Temp [\xB0" "C];rh;u;pa;Rs;Ld;G\r\n"
        "01.07.2019 12:00;21,5;52,5;3;1013,2;700,25;340;60,5\r\n"
        "01.07.2019 12:30;21,75;52;3;1013;690;341;-9999\r\n"
        "\"a;b\";22;51,5;2,5;1012,5;680,5;342;59,75\r\n";
    TableOptions options;
    options.requests.columns = {{"Ta", "Temp [\xC2\xB0" "C]"}};
    options.requests.constants = {{"albedo", 0.2}, {"ch", 0.005}, {"beta", 0.5}};
    options.requests.missing = {"-9999"};
    auto run = [&](std::size_t chunk) {
        TableJob job("t.csv", options);
        std::string output;
        for (std::size_t at = 0; at < table.size(); at += chunk) {
            job.push(std::string_view(table).substr(at, chunk));
            output += job.takeOutput();
        }
        job.finish();
        EXPECT_EQ(job.error(), "");
        EXPECT_EQ(summaryText(job.tally()), "3 rows: 2 balanced, 1 missing");
        EXPECT_EQ(job.notes().front(),
                  "semicolon-separated table, decimal comma; header read as Windows-1252 (it "
                  "is not UTF-8); 1 comment line starting with '#' before the header skipped");
        return output + job.takeOutput();
    };
    const std::string whole = run(table.size());
    EXPECT_EQ(whole.substr(0, whole.find('\n')),
              "Zeit;Temp [\xB0" "C];rh;u;pa;Rs;Ld;G;ea;qa;Rsu;Ts;Lu;H;lE;es;qs;Rn;bowen;evap;error");
    EXPECT_NE(whole.find("\n\"a;b\";22;51,5;2,5;1012,5;680,5;342;59,75;"), std::string::npos);
    EXPECT_NE(whole.find(";;;;;;;;;;;;G is missing\n"), std::string::npos);
    for (std::size_t chunk = 1; chunk < table.size(); ++chunk) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes");
        EXPECT_EQ(run(chunk), whole);
    }
}

}  // namespace
