// The options of a table's run, in the words every front end takes them in:
// terravel-batch on its command line, and the page, which shows the same
// words as the equivalent command and hands them to its table job. One
// parser, so the page's download is what that command writes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialect.h"
#include "inputs.h"
#include "table.h"
#include "table_reader.h"

namespace batch {

struct TableOptions {
    Requests requests;
    char delimiter = 0;                      // 0: found in the header line
    std::optional<char> comment;             // none: kDefaultComment
    std::optional<DecimalMark> decimalMark;  // none: found in the numbers

    // The reader's dialect.
    CsvDialect dialect() const { return {delimiter, comment.value_or(kDefaultComment)}; }

    // Lines starting with this character before the header are comments
    // unless told otherwise: the known layouts that have comment lines (the
    // AmeriFlux BASE files) start them with it, and they are recognised only
    // from the header after them.
    static constexpr char kDefaultComment = '#';
};

// One option: its name, the name of its value ("" for a flag) and what it
// does, for a front end's help.
struct TableOption {
    std::string_view name;
    std::string_view value;
    std::string_view help;
};

extern const std::array<TableOption, 11> kTableOptions;

// Applies option `name` (as in kTableOptions, "--set") with its value ("" for
// a flag). Throws UsageError for an unknown option or value; inputs given
// twice are refused when the plan is made (resolveSources).
void applyTableOption(TableOptions& options, std::string_view name, std::string_view value);

// Refuses options that do not go together (a decimal comma with a comma
// delimiter), once all are applied.
void checkTableOptions(const TableOptions& options);

// The options of a list of words: each option followed by its one value
// ("--set", "ch=0.005"), or joined to it ("--set=ch=0.005"); flags alone.
// Throws UsageError for a word that is no table option or lacks its value.
TableOptions parseTableOptions(const std::vector<std::string>& words);

// The note on the inputs given the window's defaults (Plan::defaulted), or
// "" for none: "the window's defaults for 3 inputs without a column or
// value: albedo = 0.1, ch = 0.001, beta = 0.2".
std::string defaultsNote(const std::vector<std::string>& defaulted);

// The implausible values' report of a run, a line each: the first few by line
// with what they may be and the option that says so ("line 23: G = -9999 W/m2
// is outside -1000..1000 (a missing-value code? --na -9999)"), the counts by
// input, and the note on an rh that looks like a fraction.
std::vector<std::string> plausibilityNotes(const Tally& tally);

// A word as a POSIX shell takes it back: as it is when it holds only
// characters that need no quotes, else in single quotes.
std::string shellWord(std::string_view word);

}  // namespace batch
