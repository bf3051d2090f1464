/*
 * Turns the option words of a table run into TableOptions, and writes the notes a run reports back
 * in those same words. parseTableOptions looks each word up in kTableOptions, where an empty value
 * name marks a flag. It takes the value joined by '=' or from the next word and hands the pair to
 * applyTableOption, which files it in the Requests or in the reader's settings (delimiter,
 * comment, decimal mark). Rules between options wait for checkTableOptions, after every word is
 * applied, so the words may come in any order. The note builders quote any option they suggest
 * with shellWord, so it can be pasted into a shell.
 */
#include "table_options.h"

#include "table.h"

namespace batch {

// The array's size must equal the count of entries. parseTableOptions takes an empty value name as
// a flag, so an option that takes a value needs a non-empty second field here and a branch in
// applyTableOption.
const std::array<TableOption, 11> kTableOptions{{
    {"--column", "NAME=HEADER",
     "take input NAME (or a stand-in: Td, vpd, u_east, u_north) from the column HEADER "
     "(repeatable)"},
    {"--set", "NAME=VALUE", "a constant for input NAME, in Terravel's unit (repeatable)"},
    {"--units", "NAME=UNIT", "the unit of NAME's column, as K, degF, kPa, Pa, 1, km/h, "
                             "MJ m-2 d-1 ... (repeatable)"},
    {"--layout", "NAME", "read the table as a known layout (fluxnet, ameriflux), or none to "
                         "recognise none (default: recognised from the header)"},
    {"--na", "TEXT", "a missing-value code, as text and as number (repeatable)"},
    {"--defaults", "", "take the window's defaults for the inputs still without a column or "
                       "value"},
    {"--strict", "", "make rows with implausible values error rows"},
    {"--delimiter", "CHAR", "the cells' delimiter: comma, semicolon or tab (default: found in "
                            "the header line)"},
    {"--decimal-comma", "", "numbers have a decimal comma (default: found in the numbers)"},
    {"--decimal-point", "", "numbers have a decimal point (default: found in the numbers)"},
    {"--comment", "CHAR", "skip the lines starting with CHAR before the header (default: #; "
                          "\"\" for none)"},
}};

namespace {

// NAME=VALUE as a pair, the parts trimmed of the spaces around them.
std::pair<std::string, std::string> assignment(std::string_view option, std::string_view text,
                                               std::string_view form) {
    // Splits at the first '=', so the VALUE part may hold more '=' and may be empty: "ta=Air Temp"
    // gives {"ta", "Air Temp"}, and "x==y" gives {"x", "=y"}.
    const std::size_t equals = text.find('=');
    // A text without '=', or with nothing before it such as "=HEADER", has no NAME and is refused.
    if (equals == std::string_view::npos || equals == 0)
        throw UsageError(std::string(option) + " " + std::string(text) + ": expected " +
                         std::string(form));
    return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// A linear search by exact name over the short list.
const TableOption* findOption(std::string_view name) {
    for (const TableOption& option : kTableOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

}  // namespace

void applyTableOption(TableOptions& options, std::string_view name, std::string_view value) {
    Requests& requests = options.requests;
    // --column, --units and --na append each time they are given; an input named twice is refused
    // later, when the plan is made.
    if (name == "--column") {
        requests.columns.push_back(assignment(name, value, "NAME=HEADER"));
    } else if (name == "--set") {
        const auto [i, number] = parseSet(value);
        // parseSet yields an index into calculator::kInputNames, so the constant is stored under
        // that list's name for the input.
        requests.constants.emplace_back(calculator::kInputNames[i], number);
    } else if (name == "--units") {
        requests.units.push_back(assignment(name, value, "NAME=UNIT"));
    } else if (name == "--layout") {
        // A second --layout is refused even when it names the same layout.
        if (!requests.layout.empty())
            throw UsageError("--layout is given twice");
        if (value.empty())
            throw UsageError("--layout needs a layout's name, or none");
        requests.layout = std::string(value);
    } else if (name == "--na") {
        requests.missing.emplace_back(value);
    } else if (name == "--defaults") {
        requests.defaults = true;
    } else if (name == "--strict") {
        requests.strict = true;
    } else if (name == "--delimiter") {
        char delimiter = 0;
        // Both the character and its name are accepted; "\\t" is the two characters backslash and
        // t, as a shell passes a typed \t.
        if (value == "," || value == "comma")
            delimiter = ',';
        else if (value == ";" || value == "semicolon")
            delimiter = ';';
        else if (value == "\t" || value == "tab" || value == "\\t")
            delimiter = '\t';
        else
            throw UsageError("--delimiter " + std::string(value) +
                             ": expected comma, semicolon or tab (or , ; \\t)");
        // Repeating the same delimiter passes and only a different second one is refused; 0 means
        // none has been given yet.
        if (options.delimiter != 0 && options.delimiter != delimiter)
            throw UsageError("--delimiter is given twice");
        options.delimiter = delimiter;
    } else if (name == "--decimal-comma" || name == "--decimal-point") {
        const DecimalMark mark = name == "--decimal-comma" ? DecimalMark::Comma : DecimalMark::Point;
        // As with the delimiter, the same mark twice passes, while the two marks together are
        // refused.
        if (options.decimalMark && *options.decimalMark != mark)
            throw UsageError("--decimal-comma and --decimal-point are given together");
        options.decimalMark = mark;
    } else if (name == "--comment") {
        if (value.size() > 1)
            throw UsageError("--comment " + std::string(value) +
                             ": expected one character, or \"\" for no comment lines");
        // These characters would clash with the reader's quoting and line ends.
        if (value == "\"" || value == "\n" || value == "\r")
            throw UsageError("--comment: a quote or a line end cannot start a comment");
        // An empty value stores 0, which the reader's dialect takes as no comment lines; the
        // optional is still set, so kDefaultComment no longer applies. A later --comment replaces
        // an earlier one.
        options.comment = value.empty() ? '\0' : value[0];
    } else {
        throw UsageError(std::string(name) + " is no table option");
    }
}

TableOptions parseTableOptions(const std::vector<std::string>& words) {
    TableOptions options;
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string_view word = words[w];
        std::string_view value;
        bool joined = false;
        // Only the first '=' separates the option from its value: "--set=ch=0.005" gives the
        // option "--set" and the value "ch=0.005".
        if (const std::size_t equals = word.find('='); equals != std::string_view::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            joined = true;
        }
        const TableOption* option = findOption(word);
        if (!option)
            throw UsageError(std::string(word) + " is no table option");
        // A flag must stand alone, so "--strict=1" is refused.
        if (option->value.empty()) {
            if (joined)
                throw UsageError(std::string(word) + " takes no value");
        } else if (!joined) {
            if (w + 1 == words.size())
                throw UsageError(std::string(word) + " needs a value: " +
                                 std::string(option->value));
            // The next word is the value whatever it holds, even one starting with "--", and it is
            // not looked up as an option.
            value = words[++w];
        }
        applyTableOption(options, word, value);
    }
    // Checked after the loop, so "--decimal-comma --delimiter ," and the reverse order are refused
    // alike.
    checkTableOptions(options);
    return options;
}

void checkTableOptions(const TableOptions& options) {
    // Only a comma delimiter given here is caught; with delimiter 0 the reader finds the delimiter
    // later.
    if (options.decimalMark == DecimalMark::Comma && options.delimiter == ',')
        throw UsageError("--decimal-comma needs a semicolon or tab delimiter: a comma "
                         "separates the cells");
}

std::string defaultsNote(const std::vector<std::string>& defaulted) {
    if (defaulted.empty())
        return "";
    // With {"albedo = 0.1"} this gives "the window's defaults for 1 input without a column or
    // value: albedo = 0.1"; further entries follow after ", ".
    std::string text = "the window's defaults for " + std::to_string(defaulted.size()) +
                       (defaulted.size() == 1 ? " input" : " inputs") +
                       " without a column or value: ";
    for (std::size_t i = 0; i < defaulted.size(); ++i)
        text += (i == 0 ? "" : ", ") + defaulted[i];
    return text;
}

std::vector<std::string> plausibilityNotes(const Tally& tally) {
    std::vector<std::string> notes;
    const PlausibilityTally& plausibility = tally.plausibility;
    for (const Implausible& value : plausibility.first) {
        std::string line = "line " + std::to_string(value.line) + ": " + implausibleText(value);
        // A hint becomes the option that would state what the value is, passed through shellWord
        // so the suggestion can be pasted as shown.
        const PlausibilityHint hint = plausibilityHint(value);
        const std::string name(fieldName(value.input));
        if (hint.kind == PlausibilityHint::Kind::MissingCode)
            line += " (a missing-value code? --na " + shellWord(hint.text) + ")";
        else if (hint.kind == PlausibilityHint::Kind::Unit)
            line += " (in " + hint.text + "? --units " + shellWord(name + "=" + hint.text) + ")";
        notes.push_back(line);
    }
    // The counts line is left out when plausibilityCounts returns "".
    if (std::string counts = plausibilityCounts(plausibility); !counts.empty())
        notes.push_back(std::move(counts));
    if (plausibility.rhLooksLikeFraction())
        notes.push_back(fractionNote() + " (--units rh=1)");
    return notes;
}

std::string shellWord(std::string_view word) {
    // An empty word counts as not plain, so it comes out as '' and a shell still sees one
    // argument.
    bool plain = !word.empty();
    for (const char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                          c == '/' || c == '=' || c == ',' || c == ':' || c == '+' || c == '@';
        plain = plain && safe;
    }
    if (plain)
        return std::string(word);
    // Inside single quotes only the quote itself is special, so it is closed, escaped and
    // reopened: "it's" becomes 'it'\''s', and "Air Temp" becomes 'Air Temp'.
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}

}  // namespace batch
