#include "inputs.h"

#include <algorithm>
#include <cmath>

#include "dialect.h"
#include "heat_balance.h"
#include "number_text.h"
#include "table.h"

namespace batch {

using calculator::kInputs;
using calculator::RowInputs;
using calculator::RowOutcome;
using calculator::RowStatus;

namespace {

constexpr std::size_t index(Field field) { return static_cast<std::size_t>(field); }
// Each field owns one bit of the 16-bit masks in RowReading, so only fields with an index below 16
// fit.
constexpr std::uint16_t bit(Field field) { return static_cast<std::uint16_t>(1U << index(field)); }

// Only ASCII letters are folded, so the other bytes of a UTF-8 name must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text.append(text.empty() ? "" : ", ").append(item);
    return text;
}

std::string fieldList(const std::vector<Field>& fields) {
    std::string text;
    for (const Field field : fields)
        text.append(text.empty() ? "" : ", ").append(fieldName(field));
    return text;
}

// The stand-ins of an input (none for most).
std::vector<Field> standInsOf(Field input) {
    // rh can be derived from Td or vpd, and u from its two components. The order is the order in
    // which suggestionsFor tries them.
    if (input == Field::rh)
        return {Field::Td, Field::vpd};
    if (input == Field::u)
        return {Field::u_east, Field::u_north};
    return {};
}

// Usual column names of each field besides its own, compared ignoring case,
// for suggestions only (they are never taken without being asked for): the
// CF standard names, CMIP and ERA5 variable names and common spellings.
struct Alias {
    Field field;
    std::string_view name;
};
// A header cell is matched against an entry only together with its field, so a name listed under
// two fields could be suggested for each.
constexpr Alias kAliases[]{
    {Field::Ta, "air_temperature"}, {Field::Ta, "tair"},     {Field::Ta, "temp"},
    {Field::Ta, "temperature"},     {Field::Ta, "t2m"},      {Field::Ta, "tas"},
    {Field::Ta, "t_air"},           {Field::rh, "relative_humidity"},
    {Field::rh, "hurs"},            {Field::rh, "humidity"}, {Field::rh, "rel_hum"},
    {Field::u, "wind_speed"},       {Field::u, "wind"},      {Field::u, "ws"},
    {Field::u, "sfcwind"},          {Field::u, "windspeed"}, {Field::pa, "pressure"},
    {Field::pa, "air_pressure"},    {Field::pa, "surface_air_pressure"},
    {Field::pa, "sp"},              {Field::pa, "ps"},       {Field::pa, "p"},
    {Field::pa, "press"},           {Field::Rs, "surface_downwelling_shortwave_flux_in_air"},
    {Field::Rs, "rsds"},            {Field::Rs, "ssrd"},     {Field::Rs, "swin"},
    {Field::Rs, "sw_in"},           {Field::Rs, "rg"},       {Field::Rs, "global_radiation"},
    {Field::Rs, "shortwave"},       {Field::Ld, "surface_downwelling_longwave_flux_in_air"},
    {Field::Ld, "rlds"},            {Field::Ld, "strd"},     {Field::Ld, "lwin"},
    {Field::Ld, "lw_in"},           {Field::Ld, "longwave"}, {Field::G, "downward_heat_flux_in_soil"},
    {Field::G, "soil_heat_flux"},   {Field::G, "shf"},       {Field::G, "g_soil"},
    {Field::Td, "dew_point_temperature"}, {Field::Td, "d2m"}, {Field::Td, "tdew"},
    {Field::Td, "dewpoint"},        {Field::Td, "dew_point"}, {Field::Td, "tdps"},
    {Field::vpd, "vapor_pressure_deficit"}, {Field::vpd, "vapour_pressure_deficit"},
    {Field::u_east, "eastward_wind"}, {Field::u_east, "u10"}, {Field::u_east, "uas"},
    {Field::u_north, "northward_wind"}, {Field::u_north, "v10"}, {Field::u_north, "vas"},
};

}  // namespace

CellReading readNumber(std::string_view cell, double& value) {
    std::string_view text = trimBlanks(cell);
    if (text.empty())
        return CellReading::Empty;
    // A leading '+' is dropped unless another sign follows: "+1.5" reads as 1.5, while "+-1" is
    // passed whole to readDecimal.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (!calculator::readDecimal(text, value))
        return CellReading::NotANumber;
    // A parsed value that is infinite or NaN gives NotFinite rather than Number.
    return std::isfinite(value) ? CellReading::Number : CellReading::NotFinite;
}

// ---------------------------------------------------------------------------
// Missing values

// pandas' read_csv default missing texts, which users of scientific tables
// already expect, besides "".
const std::array<std::string_view, 19> kMissingTexts{{
    "",     "NA",   "NaN",  "nan",  "-NaN", "-nan", "N/A",     "n/a",      "NULL",  "null",
    "#N/A", "#N/A N/A", "#NA", "<NA>", "None", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN"}};

void MissingCodes::declare(std::string_view code) {
    code = trimBlanks(code);
    // Codes are trimmed and each is kept once. A code that readCell reads as a number is also kept
    // among the numbers, so a parsed value can be tested as missing too, not only its text.
    if (std::find(texts.begin(), texts.end(), code) != texts.end())
        return;
    texts.emplace_back(code);
    if (const std::optional<double> number = readCell(code))
        numbers.push_back(*number);
}

bool MissingCodes::isMissingText(std::string_view cell) const {
    cell = trimBlanks(cell);
    // The built-in texts are checked before the declared ones. Both compare the trimmed cell
    // exactly, case included, so a blank cell is missing and "Nan" is not.
    if (std::find(kMissingTexts.begin(), kMissingTexts.end(), cell) != kMissingTexts.end())
        return true;
    return std::find(texts.begin(), texts.end(), cell) != texts.end();
}

// ---------------------------------------------------------------------------
// Known layouts

// FLUXNET2015 and ONEFlux FULLSET/SUBSET: the gap-filled variables (_F), the
// MDS gap-filled soil heat flux; PA and VPD in kPa and hPa as FLUXNET gives
// them. AmeriFlux BASE: the variables with their position qualifiers
// (_H_V_R), PA in kPa, VPD in hPa. Both code gaps as -9999.
namespace {

// Both layouts declare -9999 as a gap. planSources declares it after the user's codes.
constexpr std::string_view kFluxnetMissing[]{"-9999"};
constexpr LayoutColumn kFluxnetColumns[]{
    {Field::Ta, "TA_F", "degC"},
    {Field::Ta, "TA_F_MDS", "degC"},
    {Field::rh, "RH", "%"},
    {Field::vpd, "VPD_F", "hPa"},
    {Field::vpd, "VPD_F_MDS", "hPa"},
    {Field::u, "WS_F", "m/s"},
    {Field::pa, "PA_F", "kPa"},
    {Field::Rs, "SW_IN_F", "W/m2"},
    {Field::Rs, "SW_IN_F_MDS", "W/m2"},
    {Field::Ld, "LW_IN_F", "W/m2"},
    {Field::Ld, "LW_IN_F_MDS", "W/m2"},
    {Field::G, "G_F_MDS", "W/m2"},
};
constexpr std::string_view kAmerifluxMissing[]{"-9999"};
constexpr LayoutColumn kAmerifluxColumns[]{
    {Field::Ta, "TA", "degC"},
    {Field::rh, "RH", "%"},
    {Field::vpd, "VPD", "hPa"},
    {Field::u, "WS", "m/s"},
    {Field::pa, "PA", "kPa"},
    {Field::Rs, "SW_IN", "W/m2"},
    {Field::Ld, "LW_IN", "W/m2"},
    {Field::G, "G", "W/m2"},
};

}  // namespace

const std::array<KnownLayout, 2> kKnownLayouts{{
    {"FLUXNET", "fluxnet", '\0', false, kFluxnetMissing, kFluxnetColumns},
    {"AmeriFlux BASE", "ameriflux", '#', true, kAmerifluxMissing, kAmerifluxColumns},
}};


// The key is trimmed and compared ignoring case; an unknown key gives nullptr.
const KnownLayout* findLayout(std::string_view key) {
    key = trimBlanks(key);
    for (const KnownLayout& layout : kKnownLayouts)
        if (equalsIgnoringCase(layout.key, key))
            return &layout;
    return nullptr;
}

std::string layoutKeys() {
    std::string text;
    for (const KnownLayout& layout : kKnownLayouts)
        text.append(text.empty() ? "" : ", ").append(layout.key);
    return text;
}

bool layoutColumnMatches(const KnownLayout& layout, std::string_view column,
                         std::string_view cell) {
    cell = trimBlanks(cell);
    if (cell == column)
        return true;
    // Besides an exact match, a layout with position suffixes takes the name followed by groups of
    // '_' and digits. "TA_1_2_3" matches "TA", but "TAX", "TA_" and "TA_F" do not, since each
    // group needs '_' and then at least one digit.
    if (!layout.positionSuffixes || cell.size() <= column.size() ||
        cell.substr(0, column.size()) != column)
        return false;
    // One or more groups of "_" and digits.
    std::string_view rest = cell.substr(column.size());
    while (!rest.empty()) {
        if (rest.front() != '_' || rest.size() < 2 || rest[1] < '0' || rest[1] > '9')
            return false;
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9')
            rest.remove_prefix(1);
    }
    return true;
}

namespace {

// The header column a layout takes `field` from: its first listed column that
// the header has (for each, the first matching cell in header order), or -1.
// `unit` is set to that column's unit.
int layoutColumn(const KnownLayout& layout, Field field, const std::vector<std::string>& header,
                 std::string_view* unit = nullptr) {
    // Columns are tried in the layout's listed order, so for Ta "TA_F" wins over "TA_F_MDS" even
    // when "TA_F_MDS" comes first in the header.
    for (const LayoutColumn& wanted : layout.columns) {
        if (wanted.field != field)
            continue;
        for (std::size_t c = 0; c < header.size(); ++c)
            if (layoutColumnMatches(layout, wanted.column, header[c])) {
                if (unit)
                    *unit = wanted.unit;
                return static_cast<int>(c);
            }
    }
    return -1;
}

}  // namespace

const KnownLayout* recognizeLayout(const std::vector<std::string>& header) {
    // Each layout scores the number of fields it finds a column for. The first layout with the
    // highest score wins a tie, because the test is strictly greater, and it is taken only when
    // the score reaches kRecognisedFields.
    const KnownLayout* best = nullptr;
    std::size_t bestCount = 0;
    for (const KnownLayout& layout : kKnownLayouts) {
        std::size_t count = 0;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            if (layoutColumn(layout, static_cast<Field>(f), header) >= 0)
                ++count;
        if (count > bestCount) {
            best = &layout;
            bestCount = count;
        }
    }
    return bestCount >= kRecognisedFields ? best : nullptr;
}

// ---------------------------------------------------------------------------
// CF names (the CF standard name table, version 84)

const std::array<StandardName, 11> kInputStandardNames{{
    {Field::Ta, "air_temperature"},
    {Field::rh, "relative_humidity"},
    {Field::Td, "dew_point_temperature"},
    {Field::u, "wind_speed"},
    {Field::u_east, "eastward_wind"},
    {Field::u_north, "northward_wind"},
    {Field::pa, "surface_air_pressure"},
    {Field::pa, "air_pressure"},
    {Field::Rs, "surface_downwelling_shortwave_flux_in_air"},
    {Field::Ld, "surface_downwelling_longwave_flux_in_air"},
    {Field::G, "downward_heat_flux_in_soil"},
}};

std::optional<Field> fieldOfStandardName(std::string_view name) {
    // The name is trimmed and compared exactly. pa has two standard names, and both map to it.
    name = trimBlanks(name);
    for (const StandardName& standard : kInputStandardNames)
        if (standard.name == name)
            return standard.field;
    return std::nullopt;
}

const std::array<ResultDescription, 12> kResultDescriptions{{
    {"ea", "vapour pressure of the air", "hPa", "water_vapor_partial_pressure_in_air"},
    {"qa", "specific humidity of the air", "kg kg-1", "specific_humidity"},
    {"Rsu", "reflected shortwave radiation", "W m-2", "surface_upwelling_shortwave_flux_in_air"},
    {"Ts", "surface temperature", "degC", "surface_temperature"},
    {"Lu", "emitted longwave radiation", "W m-2", "surface_upwelling_longwave_flux_in_air"},
    {"H", "sensible heat flux", "W m-2", "surface_upward_sensible_heat_flux"},
    {"lE", "latent heat flux", "W m-2", "surface_upward_latent_heat_flux"},
    {"es", "saturation vapour pressure at the surface temperature", "hPa", ""},
    {"qs", "saturation specific humidity at the surface temperature", "kg kg-1", ""},
    {"Rn", "net radiation", "W m-2", "surface_net_downward_radiative_flux"},
    {"bowen", "Bowen ratio H / lE", "1", ""},
    {"evap", "evaporation", "mm day-1", ""},
}};

// ---------------------------------------------------------------------------
// Plausible ranges

const std::array<PlausibleRange, 6> kPlausibleRanges{{
    {Field::Ta, -90.0, 60.0,
     "WMO world records: -89.2 degC (Vostok, 1983) and 56.7 degC (Death Valley, 1913)"},
    {Field::u, 0.0, 113.0, "WMO world record gust: 113.2 m/s (Barrow Island, 1996)"},
    {Field::pa, 250.0, 1100.0,
     "the summit of Everest (about 253 hPa) and the WMO record sea-level pressure, "
     "1083.8 hPa (Agata, 1968)"},
    {Field::Rs, 0.0, 1500.0,
     "the solar constant, 1361 W/m2, with the brief enhancement below broken clouds"},
    {Field::Ld, 50.0, 700.0,
     "the black-body emission of the coldest and warmest air on record: "
     "5.670e-8 * 184^4 = 65 and 5.670e-8 * 330^4 = 672 W/m2"},
    {Field::G, -1000.0, 1000.0,
     "larger than the net radiation any surface receives (the solar constant)"},
}};

const PlausibleRange* plausibleRange(Field input) {
    // Gives nullptr for an input without a range, such as rh. The callers that dereference it do
    // so only for inputs flagged implausible, and only inputs with a range can be flagged.
    for (const PlausibleRange& range : kPlausibleRanges)
        if (range.input == input)
            return &range;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The plan

std::vector<std::string> headerNames(const Cells& header) {
    // One cell that is not UTF-8 makes every name go through the Windows-1252 conversion, so the
    // whole header is decoded one way. Each cell is trimmed before it is converted.
    const bool windows1252 = windows1252Header(header);
    std::vector<std::string> names;
    names.reserve(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string_view cell = trimBlanks(header[c]);
        names.push_back(windows1252 ? windows1252ToUtf8(cell) : std::string(cell));
    }
    return names;
}

std::vector<Field> Plan::unresolved() const {
    std::vector<Field> fields;
    for (std::size_t i = 0; i < kInputCount; ++i)
        if (sources[i].origin == Origin::None)
            fields.push_back(static_cast<Field>(i));
    return fields;
}

std::vector<std::string> Plan::defaulted() const {
    std::vector<std::string> items;
    // Each item is the field's name, " = " and the shortest text of its default value.
    for (std::size_t i = 0; i < kInputCount; ++i)
        if (sources[i].origin == Origin::Default)
            items.push_back(std::string(kFieldNames[i]) + " = " +
                            calculator::shortestText(sources[i].value));
    return items;
}

namespace {

// "TA_F", "PA_F in kPa", "VPD_F (vpd)", "dew (Td in K)" for a field from a
// column.
std::string columnText(const Plan& plan, Field field, Field input) {
    const FieldSource& source = plan.sources[index(field)];
    std::string text = source.header;
    // The unit part is left out when the column's unit needs no conversion. The field's name is
    // added in parentheses only when the column serves another input and its header is not the
    // field's own name.
    const std::string unit =
        source.unit->identity() ? std::string() : " in " + std::string(source.unit->spelling);
    if (field == input || source.header == fieldName(field))
        return text + unit;
    return text + " (" + std::string(fieldName(field)) + unit + ")";
}

// The fields an input's values are read from: itself, or its stand-ins.
std::vector<Field> readFrom(const Plan& plan, Field input) {
    if (plan.sources[index(input)].origin != Origin::StandIn)
        return {input};
    if (input == Field::rh)
        return {plan.rhStandIn};
    return {Field::u_east, Field::u_north};
}

}  // namespace

std::string Plan::announcement() const {
    if (!layout)
        return {};
    std::string text = std::string(layout->name) + " layout:";
    bool first = true;
    for (std::size_t i = 0; i < kInputCount; ++i) {
        const Field input = static_cast<Field>(i);
        const std::vector<Field> fields = readFrom(*this, input);
        const bool fromLayout = std::any_of(fields.begin(), fields.end(), [&](Field f) {
            return sources[index(f)].origin == Origin::Column &&
                   sources[index(f)].found == Found::Layout;
        });
        if (!fromLayout)
            continue;
        text += first ? " " : ", ";
        first = false;
        text += std::string(fieldName(input)) + " from ";
        for (std::size_t k = 0; k < fields.size(); ++k)
            text += (k ? " and " : "") + columnText(*this, fields[k], input);
    }
    for (const std::string_view code : layout->missing) {
        text += first ? " " : ", ";
        first = false;
        text += std::string(code) + " is missing";
    }
    return text;
}

std::string Plan::sourcesText() const {
    std::string text;
    for (std::size_t i = 0; i < kInputCount; ++i) {
        const Field input = static_cast<Field>(i);
        const FieldSource& source = sources[i];
        text += text.empty() ? "" : ", ";
        text += fieldName(input);
        switch (source.origin) {
        case Origin::None: text += " without a source"; break;
        case Origin::Column: text += " from " + columnText(*this, input, input); break;
        case Origin::StandIn: {
            const std::vector<Field> fields = readFrom(*this, input);
            text += " from ";
            for (std::size_t k = 0; k < fields.size(); ++k)
                text += (k ? " and " : "") + columnText(*this, fields[k], input);
            break;
        }
        case Origin::Constant: text += " = " + calculator::shortestText(source.value); break;
        case Origin::Default:
            text += " = " + calculator::shortestText(source.value) + " (default)";
            break;
        }
    }
    return text;
}

namespace {

SourceError sourceError(SourceError::Kind kind, const std::string& message,
                        std::string_view name = {}) {
    // The field or text the error concerns goes into name; callers add the column, unit or other
    // details before throwing.
    SourceError error(kind, message);
    error.name = std::string(name);
    return error;
}

// The one column of the header named `name` (trimmed), -1 for none; two
// columns of that name are an error.
int columnNamed(const std::vector<std::string>& header, std::string_view name) {
    // planSources has already trimmed the header, so only the asked-for name is trimmed here. The
    // scan goes on after the first match, and a second column of the same name throws
    // AmbiguousColumn.
    name = trimBlanks(name);
    int found = -1;
    for (std::size_t c = 0; c < header.size(); ++c)
        if (header[c] == name) {
            if (found >= 0) {
                SourceError error = sourceError(SourceError::Kind::AmbiguousColumn,
                                                "two columns are named " + std::string(name));
                error.column = std::string(name);
                throw error;
            }
            found = static_cast<int>(c);
        }
    return found;
}

// How strongly a field was asked for: a request outranks the header's own
// names, which outrank CF standard names, which outrank a layout.
int rank(const FieldSource& source) {
    switch (source.origin) {
    case Origin::Constant: return 4;
    case Origin::Column:
        switch (source.found) {
        case Found::Requested: return 4;
        case Found::OwnName: return 3;
        case Found::StandardName: return 2;
        case Found::Layout: return 1;
        }
        return 0;
    default: return 0;
    }
}

// Suggestions for the inputs without a source: a column not in use that has
// a field's name in another case, one of its aliases, or its column in a
// known layout.
std::vector<SourceError::Suggestion> suggestionsFor(const Plan& plan) {
    std::vector<bool> used(plan.header.size(), false);
    for (const FieldSource& source : plan.sources)
        if (source.origin == Origin::Column)
            used[static_cast<std::size_t>(source.column)] = true;
    std::vector<SourceError::Suggestion> suggestions;
    for (const Field input : plan.unresolved()) {
        std::vector<Field> fields{input};
        for (const Field standIn : standInsOf(input))
            fields.push_back(standIn);
        for (const Field field : fields) {
            for (std::size_t c = 0; c < plan.header.size(); ++c) {
                if (used[c])
                    continue;
                const std::string& cell = plan.header[c];
                std::string_view unit;
                bool looks = equalsIgnoringCase(cell, fieldName(field));
                for (const Alias& alias : kAliases)
                    looks = looks || (alias.field == field && equalsIgnoringCase(cell, alias.name));
                // Layout columns are tried only when no name or alias matched, and only a layout
                // match brings a unit.
                for (const KnownLayout& layout : kKnownLayouts)
                    for (const LayoutColumn& column : layout.columns)
                        if (!looks && column.field == field &&
                            layoutColumnMatches(layout, column.column, cell)) {
                            looks = true;
                            unit = column.unit;
                        }
                if (looks) {
                    // A unit that needs no conversion for this field is dropped from the
                    // suggestion, so only a unit worth asking for is shown.
                    if (!unit.empty() && findUnit(field, unit)->identity())
                        unit = {};
                    suggestions.push_back({field, cell, unit});
                    break;
                }
            }
        }
    }
    return suggestions;
}

}  // namespace

Plan planSources(const std::vector<std::string>& names, const Requests& requests) {
    using Kind = SourceError::Kind;
    Plan plan;
    plan.columns = names.size();
    for (const std::string& name : names)
        plan.header.emplace_back(trimBlanks(name));
    plan.strict = requests.strict;
    const std::vector<std::string>& header = plan.header;
    // Per-column units and standard names, when given, must have exactly one entry per header
    // cell. A mismatch throws invalid_argument rather than a SourceError.
    if ((!requests.columnUnits.empty() && requests.columnUnits.size() != header.size()) ||
        (!requests.columnStandardNames.empty() &&
         requests.columnStandardNames.size() != header.size()))
        throw std::invalid_argument("planSources: one column unit and standard name per column");

    // A name is trimmed and resolved with fieldNamed; an unknown name throws UnknownName with the
    // list of inputs.
    auto fieldOf = [](std::string_view name) {
        name = trimBlanks(name);
        const std::optional<Field> field = fieldNamed(name);
        if (!field)
            throw sourceError(Kind::UnknownName,
                              "\"" + std::string(name) +
                                  "\" is no input; the inputs are Ta, rh, u, pa, albedo, ch, "
                                  "beta, Rs, Ld, G, and Td or vpd for rh, u_east and u_north "
                                  "for u",
                              name);
        return *field;
    };
    auto twice = [](Field field, std::string_view what) {
        return sourceError(Kind::GivenTwice,
                           std::string(fieldName(field)) + " is given " + std::string(what) +
                               " twice",
                           fieldName(field));
    };

    // The requests, each field at most once.
    std::array<std::optional<std::string>, kFieldCount> columnOf{};
    // Each request list may name a field only once. Columns and units are stored trimmed for the
    // lookups below.
    std::array<std::optional<std::string>, kFieldCount> unitOf{};
    std::array<std::optional<double>, kFieldCount> constantOf{};
    for (const auto& [name, column] : requests.columns) {
        const Field field = fieldOf(name);
        if (columnOf[index(field)])
            throw twice(field, "a column");
        columnOf[index(field)] = std::string(trimBlanks(column));
    }
    for (const auto& [name, unit] : requests.units) {
        const Field field = fieldOf(name);
        if (unitOf[index(field)])
            throw twice(field, "a unit");
        unitOf[index(field)] = std::string(trimBlanks(unit));
    }
    for (const auto& [name, value] : requests.constants) {
        const Field field = fieldOf(name);
        if (!isInput(field))
            throw sourceError(Kind::ConstantForStandIn,
                              std::string(fieldName(field)) +
                                  " stands in for another input and is read from a column "
                                  "only; give that input's value instead",
                              fieldName(field));
        if (constantOf[index(field)])
            throw twice(field, "a value");
        // A value the calculator's check refuses is reported with the row message of a default row
        // that carries it, the same text a table row with that value would get.
        if (!calculator::accepts(kInputs[index(field)].check, value)) {
            RowInputs inputs = calculator::defaultRowInputs();
            inputs[index(field)] = value;
            throw sourceError(
                Kind::ConstantRefused,
                calculator::rowMessage({RowStatus::OutOfRange, static_cast<std::int8_t>(field)},
                                       inputs),
                fieldName(field));
        }
        constantOf[index(field)] = value;
    }

    // The layout.
    const std::string_view layoutName = trimBlanks(requests.layout);
    // An empty or "auto" layout is recognised from the header and may come out as none. "none"
    // turns layouts off, and any other name must be a known key, which then forces that layout.
    if (layoutName.empty() || equalsIgnoringCase(layoutName, "auto")) {
        plan.layout = recognizeLayout(header);
    } else if (!equalsIgnoringCase(layoutName, "none")) {
        plan.layout = findLayout(layoutName);
        plan.layoutForced = true;
        if (!plan.layout) {
            SourceError error = sourceError(Kind::UnknownLayout,
                                            "unknown layout \"" + std::string(layoutName) +
                                                "\"; the layouts are " + layoutKeys() +
                                                ", and none");
            error.column = std::string(layoutName);
            throw error;
        }
    }
    // The user's codes are declared before the layout's, and declare skips duplicates, so a code
    // given by both is kept once.
    for (const std::string& code : requests.missing)
        plan.missing.declare(code);
    if (plan.layout)
        for (const std::string_view code : plan.layout->missing)
            plan.missing.declare(code);

    // Each field's column and each input's constant.
    std::array<std::string_view, kFieldCount> layoutUnit{};
    // For each field the column is chosen in this order: the requested column, a column bearing
    // the field's own name, a column whose declared standard name is the field's, then the
    // layout's column.
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const Field field = static_cast<Field>(f);
        FieldSource& source = plan.sources[f];
        auto take = [&](int column, Found found) {
            source.origin = Origin::Column;
            source.found = found;
            source.column = column;
            source.header = header[static_cast<std::size_t>(column)];
        };
        if (columnOf[f]) {
            const int column = columnNamed(header, *columnOf[f]);
            if (column < 0) {
                SourceError error = sourceError(
                    Kind::UnknownColumn,
                    "the table has no column \"" + *columnOf[f] + "\" for " +
                        std::string(fieldName(field)) + "; its columns are " + joined(header),
                    fieldName(field));
                error.column = *columnOf[f];
                error.header = header;
                throw error;
            }
            // A requested column given together with a constant is refused here, before the column
            // is taken.
            if (constantOf[f]) {
                SourceError error = sourceError(Kind::ConstantAndColumn,
                                                std::string(fieldName(field)) +
                                                    " is given both a value and the column " +
                                                    *columnOf[f],
                                                fieldName(field));
                error.column = *columnOf[f];
                throw error;
            }
            take(column, Found::Requested);
            continue;
        }
        if (const int column = columnNamed(header, fieldName(field)); column >= 0) {
            take(column, Found::OwnName);
        } else {
            bool found = false;
            // The first column whose declared standard name maps to this field is taken.
            for (std::size_t c = 0; c < requests.columnStandardNames.size() && !found; ++c)
                if (fieldOfStandardName(requests.columnStandardNames[c]) == field) {
                    take(static_cast<int>(c), Found::StandardName);
                    found = true;
                }
            if (!found && plan.layout) {
                if (const int inLayout =
                        layoutColumn(*plan.layout, field, header, &layoutUnit[f]);
                    inLayout >= 0)
                    take(inLayout, Found::Layout);
            }
        }
        // A constant is used only when no route found a column for the field; otherwise
        // ConstantAndColumn asks the user to choose.
        if (!constantOf[f])
            continue;
        // A value for an input the table has a column for: which of the two
        // was meant is the user's to say.
        if (source.origin == Origin::Column) {
            SourceError error = sourceError(Kind::ConstantAndColumn,
                                            std::string(fieldName(field)) +
                                                " is given both a value and the column " +
                                                std::string(source.header),
                                            fieldName(field));
            error.column = std::string(source.header);
            throw error;
        }
        source.origin = Origin::Constant;
        source.value = *constantOf[f];
    }

    // Stand-ins: for an input with no source of its own, or one found less
    // directly than its stand-in; both asked for is an error.
    auto drop = [&](Field field) { plan.sources[index(field)] = FieldSource{}; };
    auto conflict = [&](Field input, Field standIn) {
        SourceError error = sourceError(Kind::InputAndStandIn,
                                        std::string(fieldName(input)) + " and " +
                                            std::string(fieldName(standIn)) +
                                            ", which stands in for it, are both given",
                                        fieldName(input));
        error.other = std::string(fieldName(standIn));
        return error;
    };
    {
        FieldSource& rh = plan.sources[index(Field::rh)];
        const FieldSource& td = plan.sources[index(Field::Td)];
        const FieldSource& vpd = plan.sources[index(Field::vpd)];
        // Td and vpd are weighed first. Both at rank 4 is a conflict; otherwise the higher rank
        // wins, and Td wins a tie.
        if (rank(td) == 4 && rank(vpd) == 4)
            throw conflict(Field::Td, Field::vpd);
        const Field standIn = rank(vpd) > rank(td) ? Field::vpd : Field::Td;
        const int standInRank = rank(plan.sources[index(standIn)]);
        if (rank(rh) == 4 && standInRank == 4)
            throw conflict(Field::rh, standIn);
        if (standInRank > rank(rh)) {
            rh = FieldSource{};
            rh.origin = Origin::StandIn;
            plan.rhStandIn = standIn;
            drop(standIn == Field::Td ? Field::vpd : Field::Td);
        } else {
            drop(Field::Td);
            drop(Field::vpd);
        }
    }
    {
        FieldSource& u = plan.sources[index(Field::u)];
        const int east = rank(plan.sources[index(Field::u_east)]);
        const int north = rank(plan.sources[index(Field::u_north)]);
        // A component given at rank 4 whose partner has no source at all is an IncompleteStandIn
        // error, unless u itself is at rank 4; then the conflict below is thrown instead.
        if ((east == 4) != (north == 4) && rank(u) < 4) {
            const Field given = east == 4 ? Field::u_east : Field::u_north;
            const Field other = east == 4 ? Field::u_north : Field::u_east;
            if (plan.sources[index(other)].origin == Origin::None) {
                SourceError error = sourceError(Kind::IncompleteStandIn,
                                                std::string(fieldName(given)) +
                                                    " stands in for u only with " +
                                                    std::string(fieldName(other)) +
                                                    ", which has no column",
                                                fieldName(given));
                error.other = std::string(fieldName(other));
                throw error;
            }
        }
        // The components are used only when the weaker of the two outranks u. For example, u_east
        // requested (rank 4) and u_north from the layout (rank 1), against a u with no source
        // (rank 0), gives u from the components.
        const int both = std::min(east, north);
        if (rank(u) == 4 && std::max(east, north) == 4)
            throw conflict(Field::u, east == 4 ? Field::u_east : Field::u_north);
        if (both > rank(u)) {
            u = FieldSource{};
            u.origin = Origin::StandIn;
            plan.windFromComponents = true;
        } else {
            drop(Field::u_east);
            drop(Field::u_north);
        }
    }

    // Units of the columns.
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const Field field = static_cast<Field>(f);
        FieldSource& source = plan.sources[f];
        if (source.origin != Origin::Column) {
            if (unitOf[f]) {
                SourceError error =
                    sourceError(Kind::UnitWithoutColumn,
                                "a unit is given for " + std::string(fieldName(field)) +
                                    ", which is read from no column",
                                fieldName(field));
                error.unit = *unitOf[f];
                throw error;
            }
            continue;
        }
        std::string_view spelling;
        // The unit is, in order, the field's own request, then the column's declared unit when it
        // is not blank, then the layout's unit. With none of these, terravelUnitOf gives the
        // field's unit.
        if (unitOf[f])
            spelling = *unitOf[f];
        else if (!requests.columnUnits.empty() &&
                 !trimBlanks(requests.columnUnits[static_cast<std::size_t>(source.column)]).empty())
            spelling = requests.columnUnits[static_cast<std::size_t>(source.column)];
        else if (source.found == Found::Layout)
            spelling = layoutUnit[f];
        if (spelling.empty()) {
            source.unit = &terravelUnitOf(field);
            continue;
        }
        source.unit = findUnit(field, spelling);
        if (!source.unit) {
            // An unknown spelling for a flux that isAccumulatedUnit recognises gets the
            // AccumulatedUnit kind; both kinds take their message from unitMessage.
            SourceError error = sourceError(isAccumulatedUnit(spelling) &&
                                                    quantityOf(field) == Quantity::Flux
                                                ? Kind::AccumulatedUnit
                                                : Kind::UnknownUnit,
                                            unitMessage(field, spelling), fieldName(field));
            error.unit = std::string(trimBlanks(spelling));
            throw error;
        }
    }

    // Defaults, and what the rows read.
    plan.constants = calculator::defaultRowInputs();
    // Inputs still without a source take their default only when requests.defaults is set.
    // Constants and defaults go into plan.constants, the starting values of every row.
    for (std::size_t i = 0; i < kInputCount; ++i) {
        FieldSource& source = plan.sources[i];
        if (source.origin == Origin::None && requests.defaults) {
            source.origin = Origin::Default;
            source.value = kInputs[i].defaultValue;
        }
        if (source.origin == Origin::Constant || source.origin == Origin::Default)
            plan.constants[i] = source.value;
    }
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const FieldSource& source = plan.sources[f];
        if (source.origin != Origin::Column)
            continue;
        plan.reads[plan.readCount++] = {static_cast<Field>(f),
                                        static_cast<std::uint32_t>(source.column),
                                        source.unit->identity() ? nullptr : source.unit};
    }
    for (const PlausibleRange& range : kPlausibleRanges) {
        const Origin origin = plan.sources[index(range.input)].origin;
        if (origin == Origin::Column || origin == Origin::StandIn)
            plan.ranges[plan.rangeCount++] = {static_cast<std::uint8_t>(range.input), range.low,
                                              range.high};
    }
    return plan;
}

Plan resolveSources(const std::vector<std::string>& header, const Requests& requests) {
    // Returns the plan when every input has a source. Otherwise it throws NoSource, whose message
    // lists the missing inputs, the header ("(none)" when it is empty), and each suggestion with
    // its unit where one is known.
    Plan plan = planSources(header, requests);
    const std::vector<Field> missing = plan.unresolved();
    if (missing.empty())
        return plan;
    std::string message = fieldList(missing) + (missing.size() == 1 ? " has" : " have") +
                          " no column and no value; the table's columns are " +
                          (plan.header.empty() ? std::string("(none)") : joined(plan.header));
    std::vector<SourceError::Suggestion> suggestions = suggestionsFor(plan);
    for (const SourceError::Suggestion& suggestion : suggestions) {
        message += "; " + suggestion.column + " looks like " +
                   std::string(fieldName(suggestion.field));
        if (!suggestion.unit.empty())
            message += " in " + std::string(suggestion.unit);
    }
    SourceError error(SourceError::Kind::NoSource, message);
    error.missing = missing;
    error.header = plan.header;
    error.suggestions = std::move(suggestions);
    throw error;
}

// ---------------------------------------------------------------------------
// Rows

namespace {

// The values of the stand-ins read in a row, by field - kInputCount.
using StandInValues = std::array<double, kFieldCount - kInputCount>;

// The stand-ins' values into inputs: rh from Td or vpd, u from the wind
// components. A fault of the formula module leaves rh NaN and is reported.
void computeStandIns(const Plan& plan, const StandInValues& value, RowInputs& inputs,
                     RowReading& reading) {
    auto of = [&](Field field) { return value[index(field) - kInputCount]; };
    if (plan.rhStandIn != Field::rh) {
        double rh = 0.0;
        try {
            const double Ta = inputs[index(Field::Ta)];
            if (plan.rhStandIn == Field::Td) {
                const double esTd = physics::getEs(of(Field::Td));
                const double esTa = physics::getEs(Ta);
                if (esTa == 0.0)
                    throw physics::FloatingPointError(physics::Fault::DivisionByZero);
                // rh in percent is the ratio of the saturation vapour pressures at the dew point
                // and at the air temperature; equal Td and Ta give 100.
                rh = 100 * esTd / esTa;
            } else {
                const double es = physics::getEs(Ta);
                if (es == 0.0)
                    throw physics::FloatingPointError(physics::Fault::DivisionByZero);
                // From a deficit, rh is 100 (es - vpd) / es; a vpd of 0 gives 100.
                rh = 100 * (es - of(Field::vpd)) / es;
            }
            // rh != rh holds only for NaN. A NaN or an infinite result becomes a fault the row
            // reports, instead of a value passed on.
            if (rh != rh)
                throw physics::FloatingPointError(physics::Fault::InvalidOperation);
            if (!std::isfinite(rh))
                throw physics::FloatingPointError(physics::Fault::Overflow);
        } catch (const physics::FloatingPointError& error) {
            // The fault's row status is kept as a number, and readingOutcome turns it back into
            // the row's status.
            reading.standInFault = static_cast<std::uint8_t>(calculator::statusOf(error.fault()));
            rh = std::numeric_limits<double>::quiet_NaN();
        }
        inputs[index(Field::rh)] = rh;
    }
    if (plan.windFromComponents) {
        const double east = of(Field::u_east);
        const double north = of(Field::u_north);
        // Wind speed is the length of the component vector: components 3 and 4 give 5.
        inputs[index(Field::u)] = std::sqrt(east * east + north * north);
    }
}

// A field's value as read from its column: missing, or converted to
// Terravel's unit into the inputs (a stand-in's into `standIn`).
inline void take(const Plan& plan, const Plan::Read& read, double v, StandInValues& standIn,
                 RowInputs& inputs, RowReading& reading) {
    // A value that plan.missing.isMissing matches marks the field missing and leaves its input at
    // the row's starting value.
    if (plan.missing.isMissing(v)) {
        reading.missing = static_cast<std::uint16_t>(reading.missing | bit(read.field));
        return;
    }
    if (read.unit)
        v = read.unit->convert(v);
    const std::size_t f = index(read.field);
    if (f < kInputCount)
        inputs[f] = v;
    else
        standIn[f - kInputCount] = v;
}

// Once every value is taken: the stand-ins, then the inputs that the window
// accepts but that lie outside their plausible range.
inline void finishRow(const Plan& plan, const StandInValues& standIn, RowInputs& inputs,
                      RowReading& reading) {
    if (reading.missing)
        return;
    if (plan.rhStandIn != Field::rh || plan.windFromComponents) {
        computeStandIns(plan, standIn, inputs, reading);
        if (reading.standInFault)
            return;
    }
    for (std::size_t k = 0; k < plan.rangeCount; ++k) {
        const Plan::Range& range = plan.ranges[k];
        const double v = inputs[range.input];
        // Only values the calculator's check accepts are flagged implausible; values it refuses
        // get no flag here. For example, an accepted Ta of 70 lies outside -90..60 and is flagged.
        if ((v < range.low || v > range.high) && calculator::accepts(kInputs[range.input].check, v))
            reading.implausible = static_cast<std::uint16_t>(reading.implausible | (1U << range.input));
    }
}

}  // namespace

RowReading assembleRow(const Plan& plan, const std::array<double, kFieldCount>& raw,
                       RowInputs& inputs) noexcept {
    RowReading reading;
    inputs = plan.constants;
    StandInValues standIn;
    for (std::size_t k = 0; k < plan.readCount; ++k)
        take(plan, plan.reads[k], raw[index(plan.reads[k].field)], standIn, inputs, reading);
    finishRow(plan, standIn, inputs, reading);
    return reading;
}

RowReading readRecord(const Plan& plan, const Cells& cells, std::size_t start,
                      std::array<double, kFieldCount>& raw, RowInputs& inputs) noexcept {
    RowReading reading;
    inputs = plan.constants;
    StandInValues standIn;
    std::string pointed;  // a cell with a decimal comma, written with a point
    // Each read cell is parsed into raw for its field, even when the row is later rejected, so
    // assembleRow can redo the row from raw alone.
    for (std::size_t k = 0; k < plan.readCount; ++k) {
        const Plan::Read& read = plan.reads[k];
        const std::string_view cell = cells[start + read.column];
        double& v = raw[index(read.field)];
        // With a decimal comma, the cell is rewritten into pointed before parsing; one buffer
        // serves every cell of the record.
        if (readNumber(plan.decimalComma ? pointDecimal(cell, pointed) : cell, v) ==
            CellReading::Number) {
            take(plan, read, v, standIn, inputs, reading);
        } else if (plan.missing.isMissingText(cell)) {
            v = std::numeric_limits<double>::quiet_NaN();
            reading.missing = static_cast<std::uint16_t>(reading.missing | bit(read.field));
        } else {
            // Any other unparsable cell ends the record at once. The reading is reset, dropping
            // missing bits already set, and names only this field.
            reading = RowReading{};
            reading.unreadable = static_cast<std::int8_t>(read.field);
            return reading;
        }
    }
    finishRow(plan, standIn, inputs, reading);
    return reading;
}

RowOutcome readingOutcome(const Plan& plan, const RowReading& reading) {
    if (reading.missing)
        return {RowStatus::Missing};
    if (reading.standInFault)
        return {static_cast<RowStatus>(reading.standInFault)};
    if (plan.strict && reading.implausible)
        for (std::size_t i = 0; i < kInputCount; ++i)
            if (reading.implausible & (1U << i))
                return {RowStatus::OutOfRange, static_cast<std::int8_t>(i)};
    return {};
}

std::string plannedRowMessage(const Plan& plan, const RowReading& reading, RowOutcome outcome,
                              const RowInputs& inputs) {
    if (outcome.status == RowStatus::Missing) {
        std::vector<Field> missing;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            if (reading.missing & (1U << f))
                missing.push_back(static_cast<Field>(f));
        return fieldList(missing) + (missing.size() == 1 ? " is missing" : " are missing");
    }
    const std::string_view standIn = fieldName(plan.rhStandIn);
    if (reading.standInFault && outcome.status == static_cast<RowStatus>(reading.standInFault))
        return "rh from " + std::string(standIn) + ": " + calculator::faultMessage(outcome.status);
    if (outcome.status == RowStatus::OutOfRange && outcome.input >= 0) {
        const auto i = static_cast<std::size_t>(outcome.input);
        if (reading.implausible & (1U << i)) {
            const PlausibleRange& range = *plausibleRange(static_cast<Field>(i));
            return std::string(kFieldNames[i]) + " = " + calculator::shortestText(inputs[i]) +
                   " " + std::string(terravelUnit(static_cast<Field>(i))) +
                   " is outside the plausible " + calculator::shortestText(range.low) + ".." +
                   calculator::shortestText(range.high);
        }
        if (static_cast<Field>(i) == Field::rh &&
            plan.sources[i].origin == Origin::StandIn)
            return calculator::rowMessage(outcome, inputs) + " (computed from " +
                   std::string(standIn) + ")";
    }
    return calculator::rowMessage(outcome, inputs);
}

void computePlannedRows(const Plan& plan, const std::array<double, kFieldCount>* raw,
                        std::size_t n, RowInputs* inputs, RowReading* readings,
                        RowOutcome* outcomes, calculator::RowResults* results,
                        PlannedScratch& scratch) {
    // The scratch buffers are cleared and reused across calls. Rows whose outcome is balanced are
    // gathered with their indices and computed in one computeRows call, and their outcomes and
    // results are put back at those indices. The other rows keep the outcome of their reading and
    // NaN results.
    scratch.rows.clear();
    scratch.inputs.clear();
    for (std::size_t j = 0; j < n; ++j) {
        readings[j] = assembleRow(plan, raw[j], inputs[j]);
        outcomes[j] = readingOutcome(plan, readings[j]);
        if (outcomes[j].balanced()) {
            scratch.rows.push_back(j);
            scratch.inputs.push_back(inputs[j]);
        } else {
            results[j].fill(std::numeric_limits<double>::quiet_NaN());
        }
    }
    const std::size_t computed = scratch.rows.size();
    scratch.results.resize(computed);
    scratch.outcomes.resize(computed);
    calculator::computeRows(scratch.inputs.data(), scratch.results.data(),
                            scratch.outcomes.data(), computed);
    for (std::size_t k = 0; k < computed; ++k) {
        outcomes[scratch.rows[k]] = scratch.outcomes[k];
        results[scratch.rows[k]] = scratch.results[k];
    }
}

// ---------------------------------------------------------------------------
// Plausibility over a run

void PlausibilityTally::note(std::uint64_t line, const RowReading& reading,
                             const RowInputs& inputs, const std::array<double, kFieldCount>& raw,
                             const Plan& plan) {
    // Rows that are not computable are ignored entirely. rhRead and rhMax count only rows whose rh
    // comes from its own column.
    if (!reading.computable())
        return;
    if (plan.sources[index(Field::rh)].origin == Origin::Column) {
        ++rhRead;
        rhMax = std::max(rhMax, inputs[index(Field::rh)]);
    }
    if (!reading.implausible)
        return;
    for (std::size_t i = 0; i < kInputCount; ++i) {
        if (!(reading.implausible & (1U << i)))
            continue;
        ++counts[i];
        // Only the first kImplausibleShown values are kept. raw is the cell's value before unit
        // conversion when the input was read from a column, and the computed value otherwise.
        if (first.size() < kImplausibleShown) {
            const bool read = plan.sources[i].origin == Origin::Column;
            first.push_back({line, static_cast<Field>(i), inputs[i], read ? raw[i] : inputs[i]});
        }
    }
}

// Counts are summed. The shown values are joined, stable-sorted by line and cut back to
// kImplausibleShown, so tallies merged in any order keep the earliest lines.
void PlausibilityTally::add(const PlausibilityTally& other) {
    for (std::size_t i = 0; i < kInputCount; ++i)
        counts[i] += other.counts[i];
    rhRead += other.rhRead;
    rhMax = std::max(rhMax, other.rhMax);
    if (other.first.empty())
        return;
    first.insert(first.end(), other.first.begin(), other.first.end());
    std::stable_sort(first.begin(), first.end(),
                     [](const Implausible& a, const Implausible& b) { return a.line < b.line; });
    if (first.size() > kImplausibleShown)
        first.resize(kImplausibleShown);
}

std::uint64_t PlausibilityTally::total() const {
    std::uint64_t sum = 0;
    for (const std::uint64_t count : counts)
        sum += count;
    return sum;
}

std::string implausibleText(const Implausible& value) {
    // The text shows the converted value, not the raw one.
    const PlausibleRange& range = *plausibleRange(value.input);
    return std::string(fieldName(value.input)) + " = " + calculator::shortestText(value.value) +
           " " + std::string(terravelUnit(value.input)) + " is outside " +
           calculator::shortestText(range.low) + ".." + calculator::shortestText(range.high);
}

PlausibilityHint plausibilityHint(const Implausible& value) {
    using Kind = PlausibilityHint::Kind;
    // Codes data loggers and networks write for a gap: -9999, -999, 9999,
    // 99999, ... (all nines), and -6999 and -7999 of older data loggers.
    const double raw = value.raw;
    const double magnitude = std::fabs(raw);
    // Magnitudes 99, 999 and so on up to 999999999, plus 6999 and 7999, count as gap codes. A raw
    // -9999 has magnitude 9999, so it gives the missing-code hint before any unit is considered.
    bool code = magnitude == 6999.0 || magnitude == 7999.0;
    for (double nines = 99.0; nines < 1e9 && !code; nines = nines * 10 + 9)
        code = magnitude == nines;
    if (code)
        return {Kind::MissingCode, calculator::shortestText(raw)};
    const double v = value.value;
    switch (value.input) {
    case Field::pa:
        // Unit hints test the converted value against the pressure range 250..1100: 101.3 suggests
        // kPa, and 101300 suggests Pa.
        if (v >= 25.0 && v <= 110.0)
            return {Kind::Unit, "kPa"};
        if (v >= 25000.0 && v <= 110000.0)
            return {Kind::Unit, "Pa"};
        break;
    case Field::Ta:
        // A Ta between 183 and 333 matches the plausible range written in kelvin.
        if (v >= 183.0 && v <= 333.0)
            return {Kind::Unit, "K"};
        break;
    case Field::Rs:
    case Field::Ld:
        // Radiation above 1500 and up to 1500 times 3600 suggests an hourly total in joules per
        // square metre.
        if (v > 1500.0 && v <= 1500.0 * 3600)
            return {Kind::Unit, "J m-2 h-1"};
        break;
    default: break;
    }
    return {};
}

std::string plausibilityCounts(const PlausibilityTally& tally) {
    std::string text;
    // Inputs without implausible values are left out, so the text is empty when there are none.
    for (std::size_t i = 0; i < kInputCount; ++i)
        if (tally.counts[i])
            text += (text.empty() ? "implausible values: " : ", ") + std::string(kFieldNames[i]) +
                    " " + countText(tally.counts[i]);
    return text;
}

std::string fractionNote() {
    return "rh never exceeds 1.5: it looks like a fraction (unit 1) rather than %";
}

}  // namespace batch
