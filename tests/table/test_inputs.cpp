// Where a table's inputs come from: units, layouts, the plan and its
// refusals, missing values, stand-ins and plausibility, and the rows a table
// of each known layout gives.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heat_balance.h"
#include "inputs.h"
#include "support.h"
#include "table.h"
#include "table_reader.h"

namespace batch {
namespace {

using calculator::RowInputs;
using calculator::RowStatus;

// Quiet NaN marks a gap in raw arrays, and, as the first element of an expected row, a row the
// table should report as missing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares bit patterns, not values, so -0.0 differs from 0.0 and a NaN equals an identical NaN;
// the exact-result checks below depend on this, for example the "°C" case that must keep -0.0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Turns a Field into its slot in the raw and mask arrays; G's slot is 9, which is why a missing G
// sets bit 1U << 9 further down.
constexpr std::size_t index(Field field) { return static_cast<std::size_t>(field); }

// ---------------------------------------------------------------------------
// Units

// Each conversion against its operation written out by hand, on values where
// a reordered one (v * (5 / 9), v * (1 / 3.6), v * 0.01, ...) rounds
// differently.
TEST(Units, ConvertByTheirWrittenOperation) {
    // One conversion to check: an input quantity, a unit spelling, a value, and the result of that
    // unit's documented formula evaluated here in double.
    struct Case {
        Field field;
        const char* spelling;
        double v;
        double expected;  // the documented operation, written here in double
    } const cases[] = {
        {Field::Ta, "K", 293.17, 293.17 - 273.15},
        {Field::Ta, "kelvin", 0.1, 0.1 - 273.15},
        {Field::Ta, "degF", 25.53, (25.53 - 32) * 5 / 9},
        {Field::Td, "°F", -40.7, (-40.7 - 32) * 5 / 9},
        {Field::pa, "kPa", 101.33, 101.33 * 10},
        {Field::pa, "Pa", 94904.06, 94904.06 / 100},
        {Field::vpd, "kPa", 1.237, 1.237 * 10},
        {Field::rh, "1", 0.57, 0.57 * 100},
        {Field::u, "km h-1", 13.44, 13.44 / 3.6},
        {Field::u_east, "km/h", -7.1, -7.1 / 3.6},
        {Field::Rs, "J m-2 h-1", 1753382.61, 1753382.61 / 3600},
        {Field::Ld, "MJ m-2 d-1", 27.31, 27.31 * 1000000 / 86400},
        {Field::G, "W m-2", -12.3, -12.3},
        {Field::Ta, "°C", -0.0, -0.0},
    };
    // Each case looks up its unit, converts the value and compares bit for bit, so a formula that
    // is algebraically equal but reordered fails.
    for (const Case& c : cases) {
        // Names the field and spelling in any failure, since the cases share one loop.
        SCOPED_TRACE(std::string(fieldName(c.field)) + " in " + c.spelling);
        const Unit* unit = findUnit(c.field, c.spelling);
        // ASSERT ends this case before a null unit is dereferenced; findUnit returns nullptr for a
        // spelling the field does not accept.
        ASSERT_NE(unit, nullptr);
        // The failure message prints both values and the unit's formula text, so a rounding
        // difference can be traced to its operation.
        EXPECT_TRUE(sameBits(unit->convert(c.v), c.expected))
            << unit->convert(c.v) << " vs " << c.expected << " (" << unit->formula << ")";
    }
}

// Unit lookup is per quantity and case-sensitive, trims spaces, and returns terravel's own unit
// object for its own spelling.
TEST(Units, EachQuantityHasItsOwnSpellingsAndTerravelsUnitFirst) {
    // " hPa " is trimmed and resolves to the very object terravelUnitOf returns, so the identity
    // is a pointer comparison.
    EXPECT_EQ(findUnit(Field::pa, " hPa "), &terravelUnitOf(Field::pa));
    EXPECT_EQ(findUnit(Field::pa, "pa"), nullptr);   // case matters: pa is no unit
    EXPECT_EQ(findUnit(Field::Ta, "kPa"), nullptr);  // another quantity's unit
    EXPECT_EQ(findUnit(Field::albedo, "%"), nullptr);
    // The same spelling "1" converts differently by field: rh scales a fraction to percent, while
    // ch passes through unchanged.
    EXPECT_EQ(findUnit(Field::rh, "1")->formula, "v * 100");
    EXPECT_EQ(findUnit(Field::ch, "1")->formula, "v");
    // Each field's terravel spelling; its unit must be the identity, so columns already in these
    // units are not rescaled.
    const std::pair<Field, const char*> own[] = {{Field::Ta, "degC"}, {Field::rh, "%"},
                                                 {Field::u, "m/s"},   {Field::pa, "hPa"},
                                                 {Field::beta, "1"},  {Field::G, "W/m2"}};
    for (const auto& [field, spelling] : own) {
        EXPECT_EQ(terravelUnit(field), spelling);
        EXPECT_TRUE(terravelUnitOf(field).identity());
    }
}

// A refused unit's message lists the accepted spellings, terravel's first; an accumulated amount
// gets its own advice instead.
TEST(Units, RefusalsSayWhatIsAccepted) {
    EXPECT_EQ(unitMessage(Field::pa, "bar"),
              "pa: unknown unit \"bar\"; accepted: hPa, mbar, mb, millibar, kPa, Pa");
    // "J m-2" is an amount summed over a period rather than a flux, so the message asks for
    // division by the period in seconds.
    const std::string accumulated = unitMessage(Field::Rs, "J m-2");
    EXPECT_NE(accumulated.find("accumulated"), std::string::npos) << accumulated;
    EXPECT_NE(accumulated.find("divide it by the period in seconds"), std::string::npos);
    // Detection trims the spelling; "MJ m-2 d-1" is already a rate and so is not accumulated.
    EXPECT_TRUE(isAccumulatedUnit(" MJ m-2 "));
    EXPECT_FALSE(isAccumulatedUnit("MJ m-2 d-1"));
}

// ---------------------------------------------------------------------------
// Plans

std::vector<std::string> split(const std::string& header) {
    // Splits a header at every comma without trimming; "a,,b" gives "a", "" and "b", and an empty
    // header gives one empty name.
    std::vector<std::string> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = header.find(',', from);
        // On the last piece comma is npos, so comma - from is huge and substr takes the rest of
        // the string.
        names.push_back(header.substr(from, comma - from));
        if (comma == std::string::npos)
            return names;
        from = comma + 1;
    }
}

// The three surface inputs no layout supplies, given as constants so a plan can resolve without
// window defaults; they show in sourcesText as "albedo = 0.2" and so on.
Requests withSurface() {
    Requests requests;
    requests.constants = {{"albedo", 0.2}, {"ch", 0.005}, {"beta", 0.3}};
    return requests;
}

// What each header resolves to: the columns, units and stand-ins taken, and
// the announcement.
TEST(Plans, KnownLayoutsAndOwnNames) {
    // A header, the layout asked for (empty means recognise one from the header), and the plan's
    // expected sourcesText, announcement and missing codes.
    struct Case {
        const char* name;
        std::string header;
        std::string layout;         // requested
        std::string sources;        // Plan::sourcesText()
        std::string announcement;
        std::vector<std::string> missing;  // declared missing codes
    } const cases[] = {
        {"FLUXNET",
         "TIMESTAMP_START,TA_F,SW_IN_F,LW_IN_F,VPD_F,PA_F,WS_F,RH,G_F_MDS", "",
         "Ta from TA_F, rh from RH, u from WS_F, pa from PA_F in kPa, albedo = 0.2, ch = 0.005, "
         "beta = 0.3, Rs from SW_IN_F, Ld from LW_IN_F, G from G_F_MDS",
         "FLUXNET layout: Ta from TA_F, rh from RH, u from WS_F, pa from PA_F in kPa, Rs from "
         "SW_IN_F, Ld from LW_IN_F, G from G_F_MDS, -9999 is missing",
         {"-9999"}},
        {"FLUXNET without RH: vpd stands in",
         "TIMESTAMP_START,TA_F,SW_IN_F,LW_IN_F,VPD_F,PA_F,WS_F,G_F_MDS", "",
         "Ta from TA_F, rh from VPD_F (vpd), u from WS_F, pa from PA_F in kPa, albedo = 0.2, "
         "ch = 0.005, beta = 0.3, Rs from SW_IN_F, Ld from LW_IN_F, G from G_F_MDS",
         "FLUXNET layout: Ta from TA_F, rh from VPD_F (vpd), u from WS_F, pa from PA_F in kPa, "
         "Rs from SW_IN_F, Ld from LW_IN_F, G from G_F_MDS, -9999 is missing",
         {"-9999"}},
        {"AmeriFlux: the first suffixed column in header order",
         "TIMESTAMP_START, TA_1_2_1 ,TA_1_1_1,RH_1_1_1,WS,WS_MAX,PA,SW_IN_1_1_1,LW_IN,G_2_1_1,G_1_1_1",
         "",
         "Ta from TA_1_2_1, rh from RH_1_1_1, u from WS, pa from PA in kPa, albedo = 0.2, "
         "ch = 0.005, beta = 0.3, Rs from SW_IN_1_1_1, Ld from LW_IN, G from G_2_1_1",
         "AmeriFlux BASE layout: Ta from TA_1_2_1, rh from RH_1_1_1, u from WS, pa from PA in "
         "kPa, Rs from SW_IN_1_1_1, Ld from LW_IN, G from G_2_1_1, -9999 is missing",
         {"-9999"}},
        {"own names win over the layout's, trimmed",
         " Ta ,TA_F,rh,WS_F,PA_F,SW_IN_F,LW_IN_F,G_F_MDS", "",
         "Ta from Ta, rh from rh, u from WS_F, pa from PA_F in kPa, albedo = 0.2, ch = 0.005, "
         "beta = 0.3, Rs from SW_IN_F, Ld from LW_IN_F, G from G_F_MDS",
         "FLUXNET layout: u from WS_F, pa from PA_F in kPa, Rs from SW_IN_F, Ld from LW_IN_F, "
         "G from G_F_MDS, -9999 is missing",
         {"-9999"}},
        {"a forced layout; own names still win", "TA,G,rh,u,pa,Rs,Ld", "AmeriFlux",
         "Ta from TA, rh from rh, u from u, pa from pa, albedo = 0.2, ch = 0.005, beta = 0.3, "
         "Rs from Rs, Ld from Ld, G from G",
         "AmeriFlux BASE layout: Ta from TA, -9999 is missing",
         {"-9999"}},
        {"a forced layout none of whose columns is taken", "Ta,rh,u,pa,Rs,Ld,G", "fluxnet",
         "Ta from Ta, rh from rh, u from u, pa from pa, albedo = 0.2, ch = 0.005, beta = 0.3, "
         "Rs from Rs, Ld from Ld, G from G",
         "FLUXNET layout: -9999 is missing",
         {"-9999"}},
        {"no layout when none is wanted", "TA_F,RH,WS_F,Ta,rh,u,pa,Rs,Ld,G", "none",
         "Ta from Ta, rh from rh, u from u, pa from pa, albedo = 0.2, ch = 0.005, beta = 0.3, "
         "Rs from Rs, Ld from Ld, G from G",
         "",
         {}},
        {"dew point and wind components by their own names", "Ta,Td,u_east,u_north,pa,Rs,Ld,G",
         "", "Ta from Ta, rh from Td, u from u_east and u_north, pa from pa, albedo = 0.2, "
         "ch = 0.005, beta = 0.3, Rs from Rs, Ld from Ld, G from G",
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the surface constants and changes only the requested layout.
        Requests requests = withSurface();
        requests.layout = c.layout;
        const Plan plan = resolveSources(split(c.header), requests);
        // sourcesText lists every input, constants included; the announcement lists only inputs
        // taken from the layout's own columns, plus its missing code, and is empty when no layout
        // applies.
        EXPECT_EQ(plan.sourcesText(), c.sources);
        EXPECT_EQ(plan.announcement(), c.announcement);
        // Any layout in use declares -9999 as missing, even when none of its columns is taken;
        // "none" declares no code.
        EXPECT_EQ(plan.missing.texts, c.missing);
    }
}

// Requested columns and units win over a layout's; a column's name is trimmed (" dew " finds dew),
// and a requested unit replaces the layout's kPa for PA_F.
TEST(Plans, RequestsWinAndUnitsComeFromTheMostDirectSource) {
    Requests requests = withSurface();
    requests.columns = {{"Ta", "air (K)"}, {"Td", " dew "}};
    requests.units = {{"Ta", "K"}, {"pa", "Pa"}};
    requests.missing = {"-999", "M"};
    const Plan plan =
        resolveSources(split("air (K),TA_F,RH,dew,WS_F,PA_F,SW_IN_F,LW_IN_F,G_F_MDS"), requests);
    EXPECT_EQ(plan.sourcesText(),
              "Ta from air (K) in K, rh from dew (Td), u from WS_F, pa from PA_F in Pa, "
              "albedo = 0.2, ch = 0.005, beta = 0.3, Rs from SW_IN_F, Ld from LW_IN_F, "
              "G from G_F_MDS");
    // Requested missing codes come first, then the layout's -9999 is appended.
    EXPECT_EQ(plan.missing.texts, (std::vector<std::string>{"-999", "M", "-9999"}));

    // Arrays with attributes: a column's own unit and CF standard name.
    Requests attributes = withSurface();
    // Units and standard names run parallel to the header by position; an empty unit means none
    // was given, and the W m-2 columns appear in the expected text without an "in" unit.
    attributes.columnUnits = {"K", "Pa", "", "m s-1", "m s-1", "J m-2 h-1", "W m-2", "W m-2"};
    attributes.columnStandardNames = {"air_temperature", "surface_air_pressure",
                                      "dew_point_temperature", "eastward_wind", "northward_wind",
                                      "surface_downwelling_shortwave_flux_in_air",
                                      "surface_downwelling_longwave_flux_in_air",
                                      "downward_heat_flux_in_soil"};
    const Plan cf = resolveSources(split("t2m,sp,d2m,u10,v10,ssrd,strd,ghf"), attributes);
    EXPECT_EQ(cf.sourcesText(),
              "Ta from t2m in K, rh from d2m (Td), u from u10 (u_east) and v10 (u_north), "
              "pa from sp in Pa, "
              "albedo = 0.2, ch = 0.005, beta = 0.3, Rs from ssrd in J m-2 h-1, Ld from strd, "
              "G from ghf");
}

// With the defaults flag set, each input the header lacks takes the window's default; defaulted()
// lists them as "name = value" text.
TEST(Plans, DefaultsOnlyWhenAskedAndNamed) {
    const Plan plan = resolveSources(split("Ta,rh"), withDefaults());
    EXPECT_EQ(plan.defaulted(),
              (std::vector<std::string>{"u = 2", "pa = 1033.2", "albedo = 0.1", "ch = 0.001",
                                        "beta = 0.2", "Rs = 300", "Ld = 300", "G = 50"}));
    // The defaulted constants must equal the calculator's own default row inputs, slot for slot.
    EXPECT_EQ(plan.constants, calculator::defaultRowInputs());
    // planSources leaves them without a source, for a front end to ask.
    EXPECT_EQ(planSources(split("Ta,rh"), Requests{}).unresolved().size(), 8U);
}

// Every refusal, with the pieces a front end needs for its own hint.
TEST(Plans, Refusals) {
    using Kind = SourceError::Kind;
    // A header and requests that must make resolveSources throw, with the expected kind and, when
    // non-empty, the exact message.
    struct Case {
        const char* name;
        std::string header;
        Requests requests;
        Kind kind;
        std::string message;
    };
    // Copies the surface constants and applies one change, so each case differs from a plan that
    // resolves in only that one respect.
    auto with = [](auto change) {
        Requests requests = withSurface();
        change(requests);
        return requests;
    };
    // A FLUXNET header that resolves fully with the surface constants, so each case's change is
    // the only cause of its refusal.
    const std::string fluxnet = "TIMESTAMP,TA_F,RH,WS_F,PA_F,SW_IN_F,LW_IN_F,G_F_MDS";
    // For instance, "a constant the window refuses" replaces constants[1], the ch entry, with 2.0,
    // outside ch's 0 to 1; and "one wind component" gives u_east without u_north.
    const Case cases[] = {
        {"nothing matches, and the surface is not given", "TIMESTAMP,TA_F,SW_IN_F,Rh", Requests{},
         Kind::NoSource,
         "Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G have no column and no value; the table's "
         "columns are TIMESTAMP, TA_F, SW_IN_F, Rh; TA_F looks like Ta; Rh looks like rh; "
         "SW_IN_F looks like Rs"},
        {"a layout's column without its layout, with its unit", "Ta,rh,u,PA_F,Rs,Ld,G",
         with([](Requests& r) { r.layout = "none"; }), Kind::NoSource,
         "pa has no column and no value; the table's columns are Ta, rh, u, PA_F, Rs, Ld, G; "
         "PA_F looks like pa in kPa"},
        {"an unknown input", fluxnet, with([](Requests& r) { r.columns = {{"Tair", "TA_F"}}; }),
         Kind::UnknownName, ""},
        {"an unknown column", fluxnet, with([](Requests& r) { r.columns = {{"Ta", "TA"}}; }),
         Kind::UnknownColumn,
         "the table has no column \"TA\" for Ta; its columns are TIMESTAMP, TA_F, RH, WS_F, "
         "PA_F, SW_IN_F, LW_IN_F, G_F_MDS"},
        {"a column named twice", "Ta,rh,Ta", Requests{}, Kind::AmbiguousColumn,
         "two columns are named Ta"},
        {"an unknown unit", fluxnet, with([](Requests& r) { r.units = {{"pa", "bar"}}; }),
         Kind::UnknownUnit, "pa: unknown unit \"bar\"; accepted: hPa, mbar, mb, millibar, kPa, Pa"},
        {"an accumulated amount", fluxnet, with([](Requests& r) { r.units = {{"Rs", "J m-2"}}; }),
         Kind::AccumulatedUnit, ""},
        {"a unit for an input from a constant", fluxnet,
         with([](Requests& r) { r.units = {{"albedo", "1"}}; }), Kind::UnitWithoutColumn, ""},
        {"an unknown layout", fluxnet, with([](Requests& r) { r.layout = "ICOS"; }),
         Kind::UnknownLayout, "unknown layout \"ICOS\"; the layouts are fluxnet, ameriflux, and none"},
        {"a constant twice", fluxnet, with([](Requests& r) { r.constants.push_back({"ch", 0.01}); }),
         Kind::GivenTwice, "ch is given a value twice"},
        {"a column twice", fluxnet,
         with([](Requests& r) { r.columns = {{"Ta", "TA_F"}, {"Ta", "RH"}}; }), Kind::GivenTwice,
         "Ta is given a column twice"},
        {"a constant and a column", fluxnet,
         with([](Requests& r) { r.columns = {{"ch", "RH"}}; }), Kind::ConstantAndColumn, ""},
        {"an input and its stand-in", "Ta,rh,dew,u,pa,Rs,Ld,G",
         with([](Requests& r) { r.columns = {{"rh", "rh"}, {"Td", "dew"}}; }),
         Kind::InputAndStandIn, "rh and Td, which stands in for it, are both given"},
        {"a constant for a stand-in", fluxnet,
         with([](Requests& r) { r.constants.push_back({"Td", 10.0}); }),
         Kind::ConstantForStandIn, ""},
        {"a constant the window refuses", fluxnet,
         with([](Requests& r) { r.constants[1] = {"ch", 2.0}; }), Kind::ConstantRefused,
         "ch = 2 is outside 0 to 1"},
        {"one wind component", "Ta,rh,ue,pa,Rs,Ld,G",
         with([](Requests& r) { r.columns = {{"u_east", "ue"}}; }), Kind::IncompleteStandIn, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            resolveSources(split(c.header), c.requests);
            // Reached only when resolveSources returned normally, which for these cases counts as
            // a failure.
            ADD_FAILURE() << "no error";
        } catch (const SourceError& error) {
            // Kinds are compared as ints so a mismatch prints as numbers, with the error text
            // beside them.
            EXPECT_EQ(static_cast<int>(error.kind()), static_cast<int>(c.kind)) << error.what();
            // An empty expected message checks only the kind.
            if (!c.message.empty()) {
                EXPECT_EQ(error.what(), c.message);
            }
            // Every refusal's text, whether checked exactly or not, must be free of "--".
            EXPECT_EQ(std::string(error.what()).find("--"), std::string::npos);
        }
    }
}

// Besides its message, a NoSource refusal carries the header, the unresolved inputs and per-column
// suggestions for a front end to build its own hint.
TEST(Plans, NoSourceGivesTheFrontEndItsPieces) {
    try {
        Requests requests;
        // With layout "none" the FLUXNET columns are not taken, yet they still appear as
        // suggestions.
        requests.layout = "none";
        resolveSources(split("time,TA_F,VPD_F,G_F_MDS"), requests);
        FAIL() << "no error";
    } catch (const SourceError& error) {
        EXPECT_EQ(error.header, (std::vector<std::string>{"time", "TA_F", "VPD_F", "G_F_MDS"}));
        // No surface constants and no taken columns, so all 10 inputs are missing.
        EXPECT_EQ(error.missing.size(), 10U);
        ASSERT_EQ(error.suggestions.size(), 3U);
        EXPECT_EQ(error.suggestions[0].field, Field::Ta);
        // rh has no column, but VPD_F is offered as vpd, which stands in for rh.
        EXPECT_EQ(error.suggestions[1].field, Field::vpd);  // a stand-in for the missing rh
        EXPECT_EQ(error.suggestions[1].column, "VPD_F");
        EXPECT_EQ(error.suggestions[2].column, "G_F_MDS");
    }
}

// A layout is recognised only when at least three of its column names appear; the window's own
// names form no layout.
TEST(Plans, RecognitionNeedsThreeOfALayoutsColumns) {
    EXPECT_EQ(recognizeLayout(split("Ta,rh,u,pa,albedo,ch,beta,Rs,Ld,G")), nullptr);
    EXPECT_EQ(recognizeLayout(split("TA_F,RH")), nullptr);
    EXPECT_EQ(recognizeLayout(split("TA_F,RH,G_F_MDS"))->key, "fluxnet");
    EXPECT_EQ(recognizeLayout(split("TA_1_1_1,RH_1_1_1,G_1_1_1"))->key, "ameriflux");
    // findLayout ignores case; FLUXNET declares no comment character ('\0') and AmeriFlux declares
    // '#'.
    EXPECT_EQ(findLayout("FLUXNET")->comment, '\0');
    EXPECT_EQ(findLayout("ameriflux")->comment, '#');
    const KnownLayout& ameriflux = *findLayout("ameriflux");
    // An AmeriFlux column matches its base name alone or followed by one to three
    // underscore-separated digit groups of any length.
    for (const char* cell : {"TA", "TA_1", "TA_1_1_1", "TA_12_3_10"})
        EXPECT_TRUE(layoutColumnMatches(ameriflux, "TA", cell)) << cell;
    // A trailing underscore, letters after the base, other suffixes and lowercase do not match.
    for (const char* cell : {"TAU", "TA_", "TA_1_", "TA_PI_F", "TA_F", "ta_1_1_1"})
        EXPECT_FALSE(layoutColumnMatches(ameriflux, "TA", cell)) << cell;
}

// CF standard names map to fields, air_pressure as well as surface_air_pressure to pa; an
// unrecognised name gives nullopt.
TEST(Plans, CfNames) {
    EXPECT_EQ(fieldOfStandardName("dew_point_temperature"), Field::Td);
    EXPECT_EQ(fieldOfStandardName("air_pressure"), Field::pa);
    EXPECT_EQ(fieldOfStandardName("downward_heat_flux_in_soil"), Field::G);
    EXPECT_EQ(fieldOfStandardName("specific_humidity"), std::nullopt);
    // Result descriptions must line up with the calculator's result names, index by index.
    for (std::size_t r = 0; r < kResultDescriptions.size(); ++r)
        EXPECT_EQ(kResultDescriptions[r].name, calculator::kResultNames[r]);
    // Result 3 carries the surface_temperature standard name; the same index is checked for NaN on
    // a missing row further down.
    EXPECT_EQ(kResultDescriptions[3].standardName, "surface_temperature");
}

// ---------------------------------------------------------------------------
// Rows

Plan nativePlan(Requests requests = withSurface()) {
    // A header of the window's own names, so no layout is recognised and no unit converts, which
    // makes cell values reach the inputs unchanged.
    return resolveSources(split("Ta,rh,u,pa,Rs,Ld,G"), requests);
}

TEST(Rows, MissingCellsAndCodes) {
    Requests requests = withSurface();
    // " M " is trimmed when declared, so the bare cell "M" matches it.
    requests.missing = {"-9999", " M "};
    const Plan plan = nativePlan(requests);
    // Empty, blank and NaN spellings are always missing; -9999 matches in any numeric spelling,
    // "-9.999e3" included.
    for (const char* cell : {"", "  ", "NA", "NaN", "nan", "-9999", "-9999.0", " -9999.00 ",
                             "-9.999e3", "M"}) {
        SCOPED_TRACE(std::string("G = \"") + cell + "\"");
        const std::string row[] = {"20", "50", "2", "1013", "500", "350", cell};
        // Cells holds the row as one string plus each cell's end offset; a cell is the text
        // between the previous end and its own.
        Cells cells;
        for (const std::string& text : row) {
            cells.text += text;
            cells.ends.push_back(cells.text.size());
        }
        std::array<double, kFieldCount> raw{};
        RowInputs inputs{};
        // readRecord parses record 0 of cells into raw and assembles the inputs from it; the
        // reading reports which fields were missing.
        const RowReading reading = readRecord(plan, cells, 0, raw, inputs);
        // The missing mask has one bit per field; only G, bit 9, is set.
        EXPECT_EQ(reading.missing, 1U << 9);
        EXPECT_EQ(readingOutcome(plan, reading).status, RowStatus::Missing);
        EXPECT_EQ(plannedRowMessage(plan, reading, readingOutcome(plan, reading), inputs),
                  "G is missing");
    }
    // Numbers: NaN and the declared code; -9999.5 and "-9999x" are not missing.
    std::array<double, kFieldCount> raw{20, kNaN, 2, -9999.0, 0, 0, 0, 500, 350, -9999.5};
    RowInputs inputs{};
    // assembleRow starts from numbers already parsed, skipping readRecord's text step.
    RowReading reading = assembleRow(plan, raw, inputs);
    EXPECT_EQ(plannedRowMessage(plan, reading, readingOutcome(plan, reading), inputs),
              "rh, pa are missing");
    // Text with trailing characters after the number is not taken for the code.
    EXPECT_FALSE(plan.missing.isMissingText("-9999x"));
}

TEST(Rows, StandInsThroughTheFormulaModule) {
    Requests requests = withSurface();
    const Plan td = resolveSources(split("Ta,Td,u,pa,Rs,Ld,G"), requests);
    const Plan vpd = resolveSources(split("Ta,vpd,u_east,u_north,pa,Rs,Ld,G"), requests);
    RowInputs inputs{};
    std::array<double, kFieldCount> raw{};
    // Slots 0, 2 and 3 are Ta, u and pa, and 7 to 9 are Rs, Ld and G; the plan takes rh from Td's
    // slot.
    raw[0] = 21.3;
    raw[index(Field::Td)] = 12.7;
    raw[2] = 2;
    raw[3] = 1000;
    raw[7] = raw[8] = raw[9] = 100;
    ASSERT_TRUE(assembleRow(td, raw, inputs).computable());
    // rh = 100 * es(Td) / es(Ta); an exact match requires the same getEs and the same order of
    // operations.
    EXPECT_TRUE(sameBits(inputs[1], 100 * physics::getEs(12.7) / physics::getEs(21.3)));

    raw[index(Field::vpd)] = 7.3;
    raw[index(Field::u_east)] = -3.1;
    raw[index(Field::u_north)] = 4.7;
    ASSERT_TRUE(assembleRow(vpd, raw, inputs).computable());
    const double es = physics::getEs(21.3);
    // From vpd: rh = 100 * (es(Ta) - vpd) / es(Ta).
    EXPECT_TRUE(sameBits(inputs[1], 100 * (es - 7.3) / es));
    // u is the length of the wind vector, sqrt(east squared + north squared), written out in that
    // order.
    EXPECT_TRUE(sameBits(inputs[2], std::sqrt(-3.1 * -3.1 + 4.7 * 4.7)));

    // A dew point above the air temperature: refused by the window's check,
    // named as the stand-in's.
    raw[index(Field::Td)] = 22.0;
    const RowReading reading = assembleRow(td, raw, inputs);
    calculator::RowResults results{};
    // The calculator's own range check refuses the row.
    const calculator::RowOutcome outcome = calculator::computeRow(inputs, results);
    ASSERT_EQ(outcome.status, RowStatus::OutOfRange);
    // The message names rh's value and its source; for example it starts "rh = " and ends in
    // "(computed from Td)".
    const std::string message = plannedRowMessage(td, reading, outcome, inputs);
    EXPECT_EQ(message.substr(0, 5), "rh = ");
    EXPECT_NE(message.find("is outside 0 to 100 (computed from Td)"), std::string::npos)
        << message;
}

// Values outside a field's plausible range are flagged and counted, but the row is still computed;
// each flag comes with a hint at its likely cause.
TEST(Rows, ImplausibleValuesAreCountedWithTheirHints) {
    const Plan plan = nativePlan();
    PlausibilityTally tally;
    struct Case {
        std::array<double, 7> row;  // Ta, rh, u, pa, Rs, Ld, G
        Field input;
        std::string text;
        PlausibilityHint::Kind hint;
        std::string hintText;
    } const cases[] = {
        {{20, 50, 2, 1013, 500, 350, -9999}, Field::G, "G = -9999 W/m2 is outside -1000..1000",
         PlausibilityHint::Kind::MissingCode, "-9999"},
        {{20, 50, 2, 101.3, 500, 350, 0}, Field::pa, "pa = 101.3 hPa is outside 250..1100",
         PlausibilityHint::Kind::Unit, "kPa"},
        {{293.15, 50, 2, 1013, 500, 350, 0}, Field::Ta, "Ta = 293.15 degC is outside -90..60",
         PlausibilityHint::Kind::Unit, "K"},
        {{20, 50, 2, 1013, 1800000, 350, 0}, Field::Rs,
         "Rs = 1800000 W/m2 is outside 0..1500", PlausibilityHint::Kind::Unit, "J m-2 h-1"},
        {{20, 50, 2, 1013, 500, 20, 0}, Field::Ld, "Ld = 20 W/m2 is outside 50..700",
         PlausibilityHint::Kind::None, ""},
    };
    // Each case is noted at the next record line, 2, 3, and so on.
    std::uint64_t line = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<double, kFieldCount> raw{c.row[0], c.row[1], c.row[2], c.row[3], 0, 0, 0,
                                            c.row[4], c.row[5], c.row[6]};
        RowInputs inputs{};
        const RowReading reading = assembleRow(plan, raw, inputs);
        // Exactly one field is flagged implausible, the one the case is about.
        EXPECT_EQ(reading.implausible, 1U << index(c.input));
        EXPECT_TRUE(readingOutcome(plan, reading).balanced());  // computed all the same
        // note records each implausible value with its record line; tally.first keeps the
        // earliest.
        tally.note(line++, reading, inputs, raw, plan);
        const Implausible& noted = tally.first.back();
        EXPECT_EQ(implausibleText(noted), c.text);
        // The hints: -9999 looks like a missing code; 101.3 as pa looks like kPa; 293.15 as Ta
        // looks like kelvin; 1800000 as Rs looks like J m-2 h-1 (1800000 / 3600 = 500). Ld at 20
        // has no likely cause.
        const PlausibilityHint hint = plausibilityHint(noted);
        EXPECT_EQ(hint.kind, c.hint);
        EXPECT_EQ(hint.text, c.hintText);
    }
    // Only the first few are kept; all are counted, in blocks added in any order.
    PlausibilityTally later = tally;
    for (Implausible& value : later.first)
        value.line += 100;
    later.add(tally);
    EXPECT_EQ(later.total(), 10U);
    ASSERT_EQ(later.first.size(), kImplausibleShown);
    EXPECT_EQ(later.first[0].line, 2U);
    // Per-field counts, two each from the two blocks.
    EXPECT_EQ(plausibilityCounts(later), "implausible values: Ta 2, pa 2, Rs 2, Ld 2, G 2");

    // In strict mode an implausible row is an error row.
    Requests strict = withSurface();
    // Strict mode turns an implausible value into an OutOfRange row, and its message says
    // "plausible".
    strict.strict = true;
    const Plan strictPlan = nativePlan(strict);
    std::array<double, kFieldCount> raw{20, 50, 2, 1013, 0, 0, 0, 500, 350, -9999};
    RowInputs inputs{};
    const RowReading reading = assembleRow(strictPlan, raw, inputs);
    const calculator::RowOutcome outcome = readingOutcome(strictPlan, reading);
    EXPECT_EQ(outcome.status, RowStatus::OutOfRange);
    EXPECT_EQ(plannedRowMessage(strictPlan, reading, outcome, inputs),
              "G = -9999 W/m2 is outside the plausible -1000..1000");
}

// When every rh seen is at most 1.5 (the bound itself included) the column looks like a fraction;
// one value of 45 clears that.
TEST(Rows, RhThatNeverExceedsOneAndAHalfLooksLikeAFraction) {
    const Plan plan = nativePlan();
    PlausibilityTally tally;
    for (const double rh : {0.35, 1.5, 0.9}) {
        std::array<double, kFieldCount> raw{20, rh, 2, 1013, 0, 0, 0, 500, 350, 10};
        RowInputs inputs{};
        tally.note(1, assembleRow(plan, raw, inputs), inputs, raw, plan);
    }
    EXPECT_TRUE(tally.rhLooksLikeFraction());
    std::array<double, kFieldCount> raw{20, 45, 2, 1013, 0, 0, 0, 500, 350, 10};
    RowInputs inputs{};
    tally.note(1, assembleRow(plan, raw, inputs), inputs, raw, plan);
    EXPECT_FALSE(tally.rhLooksLikeFraction());
}

// Arrays as Python gives them: CF names with their units, a dew point and a
// gap (NaN), a block at a time.
TEST(Rows, ArraysInKelvinAndPascalWithADewPointAndAGap) {
    Requests requests = withSurface();
    // Units and standard names by column position; an empty standard name means none, so Rs, Ld
    // and G are found by their own names.
    requests.columnUnits = {"K", "K", "Pa", "m s-1", "W m-2", "W m-2", "W m-2"};
    requests.columnStandardNames = {"air_temperature", "dew_point_temperature",
                                    "surface_air_pressure", "wind_speed", "", "", ""};
    const Plan plan = resolveSources(split("t2m,d2m,sp,ws,Rs,Ld,G"), requests);
    // Three rows: an ordinary one, one with a NaN dew point, and one with Td above Ta.
    const std::array<std::array<double, 7>, 3> columns{{
        {293.55, 284.15, 95432.1, 2.5, 700, 340, 55},  // t2m, d2m, sp, ws, Rs, Ld, G
        {293.55, kNaN, 95432.1, 2.5, 700, 340, 55},
        {271.3, 275.0, 101000, 1, 100, 250, -5},       // Td above Ta
    }};
    // Each row's values are placed in field order; all other slots stay zero.
    std::vector<std::array<double, kFieldCount>> raw(columns.size());
    for (std::size_t j = 0; j < columns.size(); ++j) {
        const auto& c = columns[j];
        raw[j][index(Field::Ta)] = c[0];
        raw[j][index(Field::Td)] = c[1];
        raw[j][index(Field::pa)] = c[2];
        raw[j][index(Field::u)] = c[3];
        raw[j][index(Field::Rs)] = c[4];
        raw[j][index(Field::Ld)] = c[5];
        raw[j][index(Field::G)] = c[6];
    }
    // One inputs, reading, outcome and results entry per row, filled in place by
    // computePlannedRows.
    std::vector<RowInputs> inputs(3);
    std::vector<RowReading> readings(3);
    std::vector<calculator::RowOutcome> outcomes(3);
    std::vector<calculator::RowResults> results(3);
    // Scratch space reused across rows by the planned computation.
    PlannedScratch scratch;
    computePlannedRows(plan, raw.data(), 3, inputs.data(), readings.data(), outcomes.data(),
                       results.data(), scratch);

    // Kelvin to Celsius and Pa to hPa, done by hand; rh comes from the dew point through getEs.
    const double Ta = 293.55 - 273.15;
    const RowInputs byHand{Ta,   100 * physics::getEs(284.15 - 273.15) / physics::getEs(Ta),
                           2.5,  95432.1 / 100,
                           0.2,  0.005,
                           0.3,  700,
                           340,  55};
    calculator::RowResults expected{};
    ASSERT_TRUE(calculator::computeRow(byHand, expected).balanced());
    ASSERT_TRUE(outcomes[0].balanced());
    // All 12 results of the first row must match the by-hand computation bit for bit.
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_TRUE(sameBits(results[0][k], expected[k])) << calculator::kResultNames[k];

    EXPECT_EQ(outcomes[1].status, RowStatus::Missing);
    // A missing row leaves its results NaN.
    EXPECT_TRUE(std::isnan(results[1][3]));
    EXPECT_EQ(plannedRowMessage(plan, readings[1], outcomes[1], inputs[1]), "Td is missing");

    // A dew point above the air temperature refuses the row, and the message points to Td.
    EXPECT_EQ(outcomes[2].status, RowStatus::OutOfRange);
    EXPECT_NE(plannedRowMessage(plan, readings[2], outcomes[2], inputs[2])
                  .find("(computed from Td)"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Tables of the known layouts, through appendRows

struct Output {
    // The CSV text appendRows wrote.
    std::string text;
    // Counts of row outcomes across the run.
    Tally tally;
};

// The first row is the header and the rest are data; all data cells go into one Cells, and
// appendRows writes table.size() - 1 rows starting at row 0.
Output run(const std::vector<std::vector<std::string>>& table, const Requests& requests) {
    Cells header;
    for (const std::string& name : table[0]) {
        header.text += name;
        header.ends.push_back(header.text.size());
    }
    const Plan plan = resolveSources(headerNames(header), requests);
    Cells cells;
    for (std::size_t r = 1; r < table.size(); ++r)
        for (const std::string& cell : table[r]) {
            cells.text += cell;
            cells.ends.push_back(cells.text.size());
        }
    Output output;
    RowBuffers buffers;
    // Shortest notation writes each result as the shortest text that reads back to the same
    // double.
    appendRows(output.text, plan, cells, 0, table.size() - 1, Notation::Shortest, output.tally,
               buffers);
    return output;
}

// The records of a table's text, as the reader reads them.
std::vector<std::vector<std::string>> records(const std::string& text) {
    // Reads the written text back with the library's own CSV reader; read returns 0 at the end,
    // and cells are cleared so each record starts empty.
    CsvReader reader(stringSource(text));
    std::vector<std::vector<std::string>> all;
    Cells cells;
    while (reader.read(cells) != 0) {
        all.emplace_back();
        for (std::size_t c = 0; c < cells.size(); ++c)
            all.back().emplace_back(cells[c]);
        cells.clear();
    }
    return all;
}

// Each computed row against the row engine on the inputs converted by hand.
TEST(Tables, KnownLayoutsGiveTheBitsOfHandConvertedInputs) {
    // A table, the inputs converted by hand for each data row (a row whose first value is NaN must
    // be missing), and each row's expected message.
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> table;
        std::vector<RowInputs> expected;  // by hand; a row of NaN: missing
        std::vector<std::string> messages;
    };
    // The same constants withSurface supplies.
    const double a = 0.2, ch = 0.005, beta = 0.3;
    // es at the VPD case's Ta of 18.5, for its rh = 100 * (es - 6.25) / es.
    const double es = physics::getEs(18.5);
    // In the AmeriFlux case G_1_1_1 is the first G column in header order, so G_2_1_1's 9999 is
    // never read.
    const Case cases[] = {
        {"FLUXNET in kPa with a gap",
         {{"TIMESTAMP_START", "TA_F", "RH", "WS_F", "PA_F", "SW_IN_F", "LW_IN_F", "G_F_MDS"},
          {"201507011200", "24.31", "47.2", "3.05", "98.73", "812.4", "352.1", "61.7"},
          {"201507011230", "24.9", "45.0", "2.8", "98.7", "-9999", "350.0", "-9999.0"},
          {"201507011300", "-3.5", "91", "0.4", "101.2", "0", "280", "-12.25"}},
         {{24.31, 47.2, 3.05, 98.73 * 10, a, ch, beta, 812.4, 352.1, 61.7},
          {kNaN},
          {-3.5, 91, 0.4, 101.2 * 10, a, ch, beta, 0, 280, -12.25}},
         {"", "Rs, G are missing", ""}},
        {"FLUXNET without RH: rh from VPD_F",
         {{"TA_F", "VPD_F", "WS_F", "PA_F", "SW_IN_F", "LW_IN_F", "G_F_MDS"},
          {"18.5", "6.25", "2.5", "99.1", "600", "330", "40"}},
         {{18.5, 100 * (es - 6.25) / es, 2.5, 99.1 * 10, a, ch, beta, 600, 330, 40}},
         {""}},
        {"AmeriFlux with suffixes",
         {{"TIMESTAMP_START", "TA_1_1_1", "RH_1_1_1", "WS_1_1_1", "PA_1_1_1", "SW_IN_1_1_1",
           "LW_IN_1_1_1", "G_1_1_1", "G_2_1_1"},
          {"201801010000", "12.5", "70", "1.5", "100.1", "300", "320", "15", "9999"}},
         {{12.5, 70, 1.5, 100.1 * 10, a, ch, beta, 300, 320, 15}},
         {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output output = run(c.table, withSurface());
        const std::size_t columns = c.table[0].size();
        const std::vector<std::vector<std::string>> rows = records(output.text);
        ASSERT_EQ(rows.size(), c.expected.size());
        for (std::size_t r = 0; r < c.expected.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r + 1));
            const std::vector<std::string>& written = rows[r];
            // Each written record holds the original cells, 12 results and a message: columns + 13
            // fields.
            ASSERT_EQ(written.size(), columns + 13);
            EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + columns),
                      c.table[r + 1]);  // the cells as they were
            EXPECT_EQ(written.back(), c.messages[r]);
            // A missing row's 12 result cells are written empty.
            if (std::isnan(c.expected[r][0])) {
                for (std::size_t k = columns; k < columns + 12; ++k)
                    EXPECT_EQ(written[k], "");
                continue;
            }
            calculator::RowResults results{};
            ASSERT_TRUE(calculator::computeRow(c.expected[r], results).balanced());
            for (std::size_t k = 0; k < 12; ++k) {
                double value = kNaN;
                const std::string& text = written[columns + k];
                // from_chars leaves value as NaN on empty text; an exact bit match proves the
                // shortest text reads back to the computed double.
                std::from_chars(text.data(), text.data() + text.size(), value);
                EXPECT_TRUE(sameBits(value, results[k]) || (text.empty() && std::isnan(results[k])))
                    << calculator::kResultNames[k] << " = " << text;
            }
        }
    }
}

// 1234 rows, where each of r = 0, 100, ..., 1200 has rh "NA" (13 missing) and r = 7 has G "x"
// (unreadable), plus one row with rh 150 (out of range): 1235 - 13 - 2 = 1220 balanced.
TEST(Tables, SummaryCountsMissingRowsApart) {
    std::vector<std::vector<std::string>> table{{"Ta", "rh", "u", "pa", "Rs", "Ld", "G"}};
    for (int r = 0; r < 1234; ++r)
        table.push_back({"20", r % 100 == 0 ? "NA" : "50", "2", "1013", "500", "350",
                         r == 7 ? "x" : "10"});
    table.push_back({"20", "150", "2", "1013", "500", "350", "10"});
    const Output output = run(table, withSurface());
    EXPECT_EQ(summaryText(output.tally),
              "1,235 rows: 1,220 balanced, 13 missing, 2 errors (1 unreadable, 1 out of range)");
    // Missing rows are not errors; only the unreadable and out-of-range rows count as errors, and
    // they fail the run.
    EXPECT_EQ(output.tally.errors(), 2U);
    EXPECT_TRUE(output.tally.failed());

    // Gaps alone do not fail a run.
    const Output gaps = run({{"Ta", "rh", "u", "pa", "Rs", "Ld", "G"},
                             {"20", "", "2", "1013", "500", "350", "10"},
                             {"20", "50", "2", "1013", "500", "350", "10"}},
                            withSurface());
    // One blank rh makes a missing row, which neither counts as an error nor fails the run.
    EXPECT_EQ(summaryText(gaps.tally), "2 rows: 1 balanced, 1 missing");
    EXPECT_FALSE(gaps.tally.failed());
}

}  // namespace
}  // namespace batch
