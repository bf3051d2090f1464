// Where a table's or an array's ten inputs come from, and how a row's values
// become the ten numbers the row engine computes: known column layouts
// (FLUXNET, AmeriFlux) as rows of data, CF standard names, units, missing
// values, the stand-in inputs (dew point or vapour pressure deficit for rh,
// wind components for u) and the plausible range of each input.
//
// The flow for a front end:
//   1. Requests: what the user asked (columns, units, constants, missing
//      codes, layout, defaults, strict).
//   2. resolveSources(header, requests) -> Plan, or a SourceError that says
//      what is wrong (the library's messages name no command-line option;
//      the error's fields give a front end what it needs to add its own
//      hint). planSources gives the same plan without refusing inputs that
//      have no source yet (the page's columns step starts from it).
//   3. For every row: readRecord (cells of a table) or assembleRow (numbers
//      of arrays) gives the ten inputs and a RowReading (missing fields, an
//      unreadable cell, inputs outside their plausible range);
//      readingOutcome says whether to compute it, and plannedRowMessage what
//      became of it. A table's rows go through appendRows (table.h), arrays'
//      through computePlannedRows, a block at a time.
//   4. PlausibilityTally counts the implausible values by input, and keeps
//      the first few for a front end to name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "row.h"
#include "table_reader.h"
#include "units.h"

namespace batch {

// A mistake in how the program was called (terravel-batch: exit status 2;
// Python: ValueError).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text without the spaces and tabs around it: how cells, column names,
// units and missing codes are compared.
inline std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// What a cell holds, read as a number: the whole cell, blanks around it
// allowed, a finite decimal number with a full stop ("12", "-0.5", "+3",
// "1e-3", ".5"); value is set for a Number. A number too small for a double
// reads as what it rounds to (0 or a subnormal), as it does in the window;
// one too large is NotFinite, as are "nan" and "inf".
enum class CellReading : std::uint8_t { Number, Empty, NotANumber, NotFinite };
CellReading readNumber(std::string_view cell, double& value);

// ---------------------------------------------------------------------------
// Missing values

// Cell texts that are missing in every table, after the blanks around the
// cell are trimmed: "" and pandas' read_csv default missing texts ("NA",
// "NaN", "nan", "N/A", "n/a", "NULL", "null", "#N/A", "-NaN", "-nan",
// "<NA>", "None", ...).
extern const std::array<std::string_view, 19> kMissingTexts;

// Declared missing-value codes (from the user and the layout) and the test of
// a cell or a number against them.
struct MissingCodes {
    std::vector<std::string> texts;  // every declared code, trimmed, as given
    std::vector<double> numbers;     // the declared codes that read as numbers

    // Adds a code: "-9999" is then missing as the text "-9999" and as any
    // number equal to -9999 ("-9999.0", "-9999.00", "-9.999e3").
    void declare(std::string_view code);
    // True for a value read from a column that is a declared code, or NaN.
    bool isMissing(double value) const {
        if (value != value)
            return true;
        for (const double code : numbers)
            if (value == code)
                return true;
        return false;
    }
    // True for a cell that reads as no number and is missing: empty, one of
    // kMissingTexts, or a declared code's text (compared after trimming).
    bool isMissingText(std::string_view cell) const;
};

// ---------------------------------------------------------------------------
// Known layouts, as data

// One column a layout takes a field from, with the column's unit (one of
// kUnits' spellings). A layout lists a field's columns in order of
// preference: the first that the header has counts.
struct LayoutColumn {
    Field field;
    std::string_view column;
    std::string_view unit;
};

struct KnownLayout {
    std::string_view name;  // as announced: "FLUXNET", "AmeriFlux BASE"
    std::string_view key;   // as chosen by name (case ignored): "fluxnet", "ameriflux"
    // Lines starting with this character before the header are comments
    // ('\0': none). The reader skips them; this says the layout wants it.
    char comment;
    // Columns may carry position qualifiers: "TA_1_1_1" or "G_2" is a TA or G
    // column (one or more "_<digits>" groups after the name). The first such
    // column in header order counts.
    bool positionSuffixes;
    std::span<const std::string_view> missing;  // missing-value codes: "-9999"
    std::span<const LayoutColumn> columns;
};

// FLUXNET (FULLSET and SUBSET) and AmeriFlux BASE. Where a layout's table has
// no rh column, its vpd column stands in.
extern const std::array<KnownLayout, 2> kKnownLayouts;

// The layout chosen by key, case ignored ("FLUXNET" works too), or nullptr.
const KnownLayout* findLayout(std::string_view key);

// The keys of the known layouts for messages: "fluxnet, ameriflux".
std::string layoutKeys();

// True when header cell `cell` (trimmed) is the layout's `column`, exactly or
// with the layout's position qualifiers.
bool layoutColumnMatches(const KnownLayout& layout, std::string_view column, std::string_view cell);

// The layout a header is in: the known layout that finds columns for the
// most fields in it, when that is at least kRecognisedFields of them (the
// first in kKnownLayouts on a tie); nullptr when none does.
inline constexpr std::size_t kRecognisedFields = 3;
const KnownLayout* recognizeLayout(const std::vector<std::string>& header);

// ---------------------------------------------------------------------------
// CF standard names, for arrays that carry them (xarray's attributes)

struct StandardName {
    Field field;
    std::string_view name;
};

// air_temperature (Ta), relative_humidity (rh), dew_point_temperature (Td),
// wind_speed (u), eastward_wind (u_east), northward_wind (u_north),
// surface_air_pressure and air_pressure (pa),
// surface_downwelling_shortwave_flux_in_air (Rs),
// surface_downwelling_longwave_flux_in_air (Ld), downward_heat_flux_in_soil (G).
extern const std::array<StandardName, 11> kInputStandardNames;

// The field of a CF standard name (exact), if any.
std::optional<Field> fieldOfStandardName(std::string_view name);

// How the results are described in CF terms: the `long_name`, the `units`
// in a UDUNITS spelling, and the CF `standard_name` where CF has one ("" where
// it has none), in the order of calculator::kResultNames.
struct ResultDescription {
    std::string_view name;          // "Ts"
    std::string_view longName;      // "surface temperature"
    std::string_view units;         // "degC"
    std::string_view standardName;  // "surface_temperature"
};
extern const std::array<ResultDescription, 12> kResultDescriptions;

// ---------------------------------------------------------------------------
// Plausible ranges

// The range an input's measurements lie in on Earth, in Terravel's unit, and
// where it comes from. A value the window accepts but outside this range is
// computed all the same and reported (or, in strict mode, refused).
struct PlausibleRange {
    Field input;
    double low;
    double high;
    std::string_view source;
};
extern const std::array<PlausibleRange, 6> kPlausibleRanges;

// The range of an input, or nullptr for one without (albedo, ch, beta, rh:
// the window's checks bound them already).
const PlausibleRange* plausibleRange(Field input);

// ---------------------------------------------------------------------------
// What the user asked, and the plan that follows from it

// Requests name fields by kFieldNames ("Ta", "Td", "u_east") and columns by
// their header text (compared after the spaces around both are trimmed).
struct Requests {
    std::vector<std::pair<std::string, std::string>> columns;  // (field, header column)
    std::vector<std::pair<std::string, std::string>> units;    // (field, unit spelling)
    std::vector<std::pair<std::string, double>> constants;     // (input, value in Terravel's unit)
    std::vector<std::string> missing;                          // declared missing-value codes
    std::string layout;          // "" or "auto": recognise from the header; "none"; or a layout's key
    bool defaults = false;       // the window's default for every input still without a source
    bool strict = false;         // implausible values make a row an error row
    // For arrays that carry attributes (xarray), one entry per header column
    // or none at all: the column's own unit ("" when it has none) and its CF
    // standard name ("" when it has none).
    std::vector<std::string> columnUnits;
    std::vector<std::string> columnStandardNames;
};

// Where a field's values come from.
enum class Origin : std::uint8_t {
    None,      // nowhere (yet)
    Column,    // a column of the table (an array)
    Constant,  // a value the user gave
    Default,   // the window's default, asked for with Requests::defaults
    StandIn,   // rh from Td or vpd, u from u_east and u_north
};

// How a column was found, for the announcement and the summary.
enum class Found : std::uint8_t {
    Requested,     // Requests::columns
    OwnName,       // the header has the field's own name ("Ta")
    StandardName,  // Requests::columnStandardNames
    Layout,        // the layout's column
};

struct FieldSource {
    Origin origin = Origin::None;
    Found found = Found::Requested;  // for a Column
    int column = -1;                 // for a Column: its index in the header
    std::string header;              // for a Column: its name, trimmed
    const Unit* unit = nullptr;      // for a Column: its unit
    double value = 0.0;              // for a Constant or Default, in Terravel's unit
};

// The sources of the ten inputs and the stand-ins, and the rules for reading
// a row. Resolved once for a table; read by every row (on any number of
// threads: nothing in it changes once made).
struct Plan {
    std::size_t columns = 0;               // cells in the header and in every row
    std::vector<std::string> header;       // the header's names, trimmed
    const KnownLayout* layout = nullptr;   // the layout in effect, if any
    bool layoutForced = false;             // chosen by name rather than recognised
    std::array<FieldSource, kFieldCount> sources{};
    MissingCodes missing;
    bool strict = false;
    // The table's dialect, set by its reader (a plan for arrays keeps these):
    // the cells' delimiter, and a decimal comma in the numbers.
    char delimiter = ',';
    bool decimalComma = false;

    // The inputs without a source (for a plan from planSources).
    std::vector<Field> unresolved() const;
    // The inputs given the window's default, each as "albedo = 0.1".
    std::vector<std::string> defaulted() const;
    // What the layout took, for the front end to announce, or "" with no
    // layout: "FLUXNET layout: Ta from TA_F, rh from RH, u from WS_F, pa from
    // PA_F in kPa, Rs from SW_IN_F, Ld from LW_IN_F, G from G_F_MDS, -9999 is
    // missing". A stand-in reads "rh from VPD_F (vpd)", "u from u10 (u_east)
    // and v10 (u_north)", with a unit not Terravel's: "rh from dew (Td in K)".
    std::string announcement() const;
    // Every input's source in one line, for a summary or a log:
    // "Ta from TA_F, rh from TD (Td), ..., albedo = 0.2, ch = 0.001 (default)".
    std::string sourcesText() const;

    // Derived by the resolver for the rows' hot path; read only.
    struct Read {
        Field field;
        std::uint32_t column;
        const Unit* unit;   // nullptr: Terravel's unit, no conversion
    };
    std::array<Read, kFieldCount> reads{};  // the fields read from columns, in field order
    std::size_t readCount = 0;
    calculator::RowInputs constants{};      // inputs from constants and defaults
    struct Range {
        std::uint8_t input;
        double low;
        double high;
    };
    std::array<Range, kInputCount> ranges{};  // plausible ranges of the inputs read or stood in
    std::size_t rangeCount = 0;
    Field rhStandIn = Field::rh;            // Td or vpd when one stands in for rh
    bool windFromComponents = false;
};

// A request that cannot be followed, or inputs without a source. what() is a
// complete sentence naming no command-line option; the fields give a front
// end the pieces for its own hint ("--column Ta=TA_F", "columns={...}").
class SourceError : public UsageError {
public:
    enum class Kind : std::uint8_t {
        UnknownName,         // `name` is no field
        UnknownColumn,       // the column `column` for `name` is not in the header (listed)
        AmbiguousColumn,     // two header columns are named `column`
        UnknownUnit,         // `unit` is no spelling of `name`'s quantity (accepted ones listed)
        AccumulatedUnit,     // `unit` is an accumulated amount; what() says how to make a rate
        UnitWithoutColumn,   // a unit for `name`, which has no column
        UnknownLayout,       // `column` names no layout (known keys listed)
        GivenTwice,          // `name` given twice (a column, a constant or a unit)
        ConstantAndColumn,   // `name` given both a constant and a column (`column`)
        InputAndStandIn,     // `name` given together with its stand-in `other`
        ConstantForStandIn,  // a constant for the stand-in `name` (only columns feed them)
        ConstantRefused,     // the constant for `name` fails the input's check; what() says why
        NoSource,            // inputs without a source: `missing`; header and `suggestions`
        IncompleteStandIn,   // one wind component `name` requested without the other, `other`
    };

    // A header column that looks like a field without a source: its name in
    // another case, one of the field's usual names (CF standard names among
    // them), or the field's column in a known layout (then `unit` is the
    // layout's unit, else "").
    struct Suggestion {
        Field field;
        std::string column;
        std::string_view unit;
    };

    SourceError(Kind kind, const std::string& message) : UsageError(message), kind_(kind) {}
    Kind kind() const { return kind_; }

    std::string name;                     // the field concerned
    std::string other;                    // InputAndStandIn: the other field
    std::string column;                   // the column or layout named
    std::string unit;                     // the unit spelling given
    std::vector<Field> missing;           // NoSource: every input without a source
    std::vector<std::string> header;      // UnknownColumn, NoSource: the header's names
    std::vector<Suggestion> suggestions;  // NoSource: at most one per field, header order

private:
    Kind kind_;
};

// The plan for a table or a set of arrays whose columns are named `header`
// (cells trimmed before matching). A field's column is, in this order:
//   its requested column (Requests::columns);
//   a column with the field's own name ("Ta", "u_east");
//   a column whose CF standard name is one of the field's;
//   the layout's column (a forced layout, else a recognised one unless
//   Requests::layout is "none").
// A column's unit is, in this order: Requests::units, the column's own unit
// (Requests::columnUnits), the layout's unit, Terravel's unit. A stand-in
// takes the place of its input when it is found more directly (in the order
// above, a constant counting as a request): rh from a requested Td beats an
// rh column found by the layout, an rh column beats a Td found by name; on a
// tie the input wins, and Td wins over vpd. Both asked for is an error
// (InputAndStandIn). The wind components stand in only together. An input
// without a column takes its constant, else the window's default when
// Requests::defaults is set, else stays without a source. Missing codes are
// the requested ones and the layout's.
// Throws SourceError for any request that cannot be followed (every Kind but
// NoSource).
Plan planSources(const std::vector<std::string>& header, const Requests& requests);

// planSources, and a SourceError of Kind NoSource when any input is left
// without a source: "no column for Ta, albedo, ch, beta; the table's columns
// are TIMESTAMP, TA_F, SW_IN_F; TA_F looks like Ta".
Plan resolveSources(const std::vector<std::string>& header, const Requests& requests);

// A header's names for planSources: the cells, trimmed.
// A header that is not UTF-8 is read as Windows-1252 (windows1252Header).
std::vector<std::string> headerNames(const Cells& header);

// ---------------------------------------------------------------------------
// Rows

// What reading a row found, besides its ten inputs.
struct RowReading {
    std::uint16_t missing = 0;       // fields (bit 1 << field) whose value is missing
    std::int8_t unreadable = -1;     // the field whose cell is no number and not missing
    std::uint16_t implausible = 0;   // inputs (bit 1 << input) outside their plausible range
    // A fault of the stand-in computation (a calculator::RowStatus, 0: none),
    // rh then being NaN.
    std::uint8_t standInFault = 0;

    bool computable() const { return missing == 0 && unreadable < 0 && standInFault == 0; }
};

// The ten inputs of a row whose field values, as read from their columns in
// the columns' units, are raw[field] (only fields the plan reads from columns
// are looked at). A value that is NaN or a declared missing code is missing;
// the others are converted to Terravel's units (Unit::convert), the stand-ins
// computed from them:
//   rh = 100 * getEs(Td) / getEs(Ta)          (left to right)
//   rh = 100 * (es - vpd) / es, es = getEs(Ta) (left to right)
//   u  = sqrt(u_east * u_east + u_north * u_north)
// and every input read from a column or computed by a stand-in is checked
// against its plausible range (where the window's check accepts it).
RowReading assembleRow(const Plan& plan, const std::array<double, kFieldCount>& raw,
                       calculator::RowInputs& inputs) noexcept;

// assembleRow for a table's record whose cells start at cells[start]: a cell
// that is missing (MissingCodes::isMissingText) is missing, one that is no
// finite number is unreadable (the first such field is reported), the others
// are read as batch::readCell reads them. raw receives the values read.
RowReading readRecord(const Plan& plan, const Cells& cells, std::size_t start,
                      std::array<double, kFieldCount>& raw, calculator::RowInputs& inputs) noexcept;

// The status of a row that reads as `reading`: Missing for a missing field;
// the stand-in's fault; OutOfRange (input: the first implausible one) for an
// implausible row in strict mode; else Balanced, meaning "compute it" (the
// row engine then gives the row's own outcome). Not for unreadable rows.
calculator::RowOutcome readingOutcome(const Plan& plan, const RowReading& reading);

// A row's error message, given how it read and what became of it:
//   missing:          "G is missing", "rh, G are missing"
//   stand-in fault:   "rh from Td: Floating-point overflow"
//   rh from a stand-in refused by the window's check:
//                     "rh = 104.2 is outside 0 to 100 (computed from Td)"
//   strict implausible:
//                     "G = -9999 W/m2 is outside the plausible -1000..1000"
//   else calculator::rowMessage; "" for a balanced row.
std::string plannedRowMessage(const Plan& plan, const RowReading& reading,
                              calculator::RowOutcome outcome, const calculator::RowInputs& inputs);

// Buffers of computePlannedRows, kept from block to block.
struct PlannedScratch {
    std::vector<calculator::RowInputs> inputs;
    std::vector<calculator::RowResults> results;
    std::vector<calculator::RowOutcome> outcomes;
    std::vector<std::size_t> rows;
};

// Rows of arrays, a block at a time: raw[j] holds row j's field values as
// read (as assembleRow takes them). Fills inputs[j] and readings[j]
// (assembleRow), outcomes[j] (readingOutcome, then the row engine's for the
// rows it computes) and results[j] (NaN where the row is not balanced; bowen
// NaN where lE is exactly 0, as computeRow gives it). The computable rows are
// computed together by calculator::computeRows. plannedRowMessage gives a
// failed row's message. No shared state: blocks may be computed on any number
// of threads at once, each with its own scratch.
void computePlannedRows(const Plan& plan, const std::array<double, kFieldCount>* raw,
                        std::size_t n, calculator::RowInputs* inputs, RowReading* readings,
                        calculator::RowOutcome* outcomes, calculator::RowResults* results,
                        PlannedScratch& scratch);

// ---------------------------------------------------------------------------
// Plausibility over a run

// One implausible value: where (a table's line, or an array's element index),
// the input, its value in Terravel's unit and as read in the column's unit.
struct Implausible {
    std::uint64_t line;
    Field input;
    double value;
    double raw;
};

// What a front end may add to an implausible value's report, as pieces: the
// value looks like a missing-value code (-9999, -999, 9999, -6999, ...):
// `text` is the code as written ("-9999"); or it looks like another unit:
// `text` is that unit's spelling ("kPa", "K").
struct PlausibilityHint {
    enum class Kind : std::uint8_t { None, MissingCode, Unit } kind = Kind::None;
    std::string text;
};

// The first few implausible values are kept, by line.
inline constexpr std::size_t kImplausibleShown = 5;

struct PlausibilityTally {
    std::array<std::uint64_t, kInputCount> counts{};  // implausible values by input
    std::vector<Implausible> first;                   // the first kImplausibleShown, by line
    std::uint64_t rhRead = 0;                         // rh values read from a column
    double rhMax = -std::numeric_limits<double>::infinity();  // the largest, in %

    // Counts a computable row read as `reading` at `line`: its inputs and its
    // fields' values as read (raw, in the columns' units).
    void note(std::uint64_t line, const RowReading& reading, const calculator::RowInputs& inputs,
              const std::array<double, kFieldCount>& raw, const Plan& plan);
    // Adds another run's counts (blocks may be added in any order).
    void add(const PlausibilityTally& other);
    std::uint64_t total() const;
    // rh was read from a column, and never above 1.5 %: likely a fraction.
    bool rhLooksLikeFraction() const { return rhRead > 0 && rhMax <= 1.5; }
};

// "G = -9999 W/m2 is outside -1000..1000" (a front end adds "line 23: " and
// its hint).
std::string implausibleText(const Implausible& value);

// The hint for an implausible value, or Kind::None.
PlausibilityHint plausibilityHint(const Implausible& value);

// The counts in words, or "" when there are none:
// "implausible values: 144 pa, 3 G".
std::string plausibilityCounts(const PlausibilityTally& tally);

// "rh never exceeds 1.5: it looks like a fraction (unit 1) rather than %",
// the note for a tally whose rhLooksLikeFraction().
std::string fractionNote();

}  // namespace batch
