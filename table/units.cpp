/*
 * Maps column names to fields, fields to the quantity they measure, and unit spellings to the
 * operation that brings a value into the first listed unit of its quantity. kQuantities, indexed
 * by Field, gives each field its Quantity. kUnits is then searched by that quantity, so one
 * spelling can carry a different operation in each quantity: "1" is v * 100 for Humidity but v for
 * Ratio. Lookups trim the spelling with trimBlanks and compare it exactly. When findUnit gives
 * nullptr, unitMessage explains why, and it singles out accumulated energy spellings typed for
 * flux fields.
 */
#include "units.h"

#include <algorithm>

#include "inputs.h"

namespace batch {

namespace {

using Q = Quantity;

// The quantity of each field, in the order of Field.
constexpr std::array<Quantity, kFieldCount> kQuantities{
    Q::Temperature, Q::Humidity, Q::Speed,       Q::Pressure, Q::Ratio,
    Q::Ratio,       Q::Ratio,    Q::Flux,        Q::Flux,     Q::Flux,
    Q::Temperature, Q::Pressure, Q::Speed,       Q::Speed};

// Spellings of energy per area with no period: amounts accumulated over a
// time step (reanalysis radiation fields), which are no flux.
constexpr std::array<std::string_view, 9> kAccumulated{
    "J m-2", "J/m2", "J/m²", "J m**-2", "J m^-2", "kJ m-2", "kJ/m2", "MJ m-2", "MJ/m2"};

}  // namespace

// Each spelling of a quantity with its operation; Terravel's unit first in
// each quantity. Spellings: CF/UDUNITS ("degC", "K", "m s-1", "W m-2") and the
// variants people write in table headers and attributes.
const std::array<Unit, 49> kUnits{{
    // Temperature, degC
    {Q::Temperature, "degC", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "°C", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "deg_C", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "degree_C", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "degrees_C", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "degree_Celsius", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "degrees_Celsius", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "celsius", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "Celsius", 0.0, 1.0, 1.0, "v"},
    {Q::Temperature, "K", 273.15, 1.0, 1.0, "v - 273.15"},
    {Q::Temperature, "kelvin", 273.15, 1.0, 1.0, "v - 273.15"},
    {Q::Temperature, "degK", 273.15, 1.0, 1.0, "v - 273.15"},
    {Q::Temperature, "degF", 32.0, 5.0, 9.0, "(v - 32) * 5 / 9"},
    {Q::Temperature, "°F", 32.0, 5.0, 9.0, "(v - 32) * 5 / 9"},
    {Q::Temperature, "degree_Fahrenheit", 32.0, 5.0, 9.0, "(v - 32) * 5 / 9"},
    {Q::Temperature, "fahrenheit", 32.0, 5.0, 9.0, "(v - 32) * 5 / 9"},
    // Humidity, %
    {Q::Humidity, "%", 0.0, 1.0, 1.0, "v"},
    {Q::Humidity, "percent", 0.0, 1.0, 1.0, "v"},
    {Q::Humidity, "1", 0.0, 100.0, 1.0, "v * 100"},
    {Q::Humidity, "fraction", 0.0, 100.0, 1.0, "v * 100"},
    // Speed, m/s
    {Q::Speed, "m/s", 0.0, 1.0, 1.0, "v"},
    {Q::Speed, "m s-1", 0.0, 1.0, 1.0, "v"},
    {Q::Speed, "m s^-1", 0.0, 1.0, 1.0, "v"},
    {Q::Speed, "m s**-1", 0.0, 1.0, 1.0, "v"},
    {Q::Speed, "m.s-1", 0.0, 1.0, 1.0, "v"},
    {Q::Speed, "km h-1", 0.0, 1.0, 3.6, "v / 3.6"},
    {Q::Speed, "km/h", 0.0, 1.0, 3.6, "v / 3.6"},
    {Q::Speed, "km h^-1", 0.0, 1.0, 3.6, "v / 3.6"},
    {Q::Speed, "km.h-1", 0.0, 1.0, 3.6, "v / 3.6"},
    // Pressure, hPa
    {Q::Pressure, "hPa", 0.0, 1.0, 1.0, "v"},
    {Q::Pressure, "mbar", 0.0, 1.0, 1.0, "v"},
    {Q::Pressure, "mb", 0.0, 1.0, 1.0, "v"},
    {Q::Pressure, "millibar", 0.0, 1.0, 1.0, "v"},
    {Q::Pressure, "kPa", 0.0, 10.0, 1.0, "v * 10"},
    {Q::Pressure, "Pa", 0.0, 1.0, 100.0, "v / 100"},
    // Ratio, 1
    {Q::Ratio, "1", 0.0, 1.0, 1.0, "v"},
    // Flux, W/m2
    {Q::Flux, "W/m2", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "W m-2", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "W/m²", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "W m^-2", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "W/m^2", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "W m**-2", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "W.m-2", 0.0, 1.0, 1.0, "v"},
    {Q::Flux, "J m-2 h-1", 0.0, 1.0, 3600.0, "v / 3600"},
    {Q::Flux, "J/m2/h", 0.0, 1.0, 3600.0, "v / 3600"},
    {Q::Flux, "J m-2 hr-1", 0.0, 1.0, 3600.0, "v / 3600"},
    {Q::Flux, "MJ m-2 d-1", 0.0, 1000000.0, 86400.0, "v * 1000000 / 86400"},
    {Q::Flux, "MJ/m2/d", 0.0, 1000000.0, 86400.0, "v * 1000000 / 86400"},
    {Q::Flux, "MJ m-2 day-1", 0.0, 1000000.0, 86400.0, "v * 1000000 / 86400"},
}};

// Searches kFieldNames in order and casts the index found to Field, which relies on kFieldNames
// listing the names in the enum's order. Nothing is trimmed or case-folded, so " rh" and "RH" both
// give nullopt.
std::optional<Field> fieldNamed(std::string_view name) {
    for (std::size_t f = 0; f < kFieldCount; ++f)
        if (kFieldNames[f] == name)
            return static_cast<Field>(f);
    return std::nullopt;
}

// Indexes kQuantities by the enum's value, so field must be below kFieldCount. For example,
// Field::Td is 10 and gives Temperature, and Field::vpd is 11 and gives Pressure.
Quantity quantityOf(Field field) { return kQuantities[static_cast<std::size_t>(field)]; }

// The first kUnits entry of the quantity is its identity unit. Dereferencing find_if's result
// needs an entry for every Quantity, and the table has one for all six.
const Unit& terravelUnitOf(Field field) {
    const Quantity quantity = quantityOf(field);
    return *std::find_if(kUnits.begin(), kUnits.end(),
                         [&](const Unit& unit) { return unit.quantity == quantity; });
}

std::string_view terravelUnit(Field field) { return terravelUnitOf(field).spelling; }

// Filtering by quantity first is what makes "1" mean v * 100 for rh and v for albedo. Example:
// (Field::pa, " Pa ") trims to "Pa", and that entry's convert(101325) gives 101325 / 100 =
// 1013.25. By contrast, "pa" gives nullptr because case counts.
const Unit* findUnit(Field field, std::string_view spelling) {
    spelling = trimBlanks(spelling);
    const Quantity quantity = quantityOf(field);
    for (const Unit& unit : kUnits)
        if (unit.quantity == quantity && unit.spelling == spelling)
            return &unit;
    return nullptr;
}

// Uses the same quantity filter as findUnit, in kUnits order, so the identity unit comes first.
// The views refer to the table's literals.
std::vector<std::string_view> unitSpellings(Field field) {
    const Quantity quantity = quantityOf(field);
    std::vector<std::string_view> spellings;
    for (const Unit& unit : kUnits)
        if (unit.quantity == quantity)
            spellings.push_back(unit.spelling);
    return spellings;
}

// Puts ", " before every spelling but the first. A Ratio field therefore gives just "1".
std::string acceptedUnits(Field field) {
    std::string text;
    for (const std::string_view spelling : unitSpellings(field))
        text.append(text.empty() ? "" : ", ").append(spelling);
    return text;
}

// Looks only in kAccumulated, never in kUnits. A spelling with a period such as "J m-2 h-1" is a
// Flux entry of kUnits, not an accumulated one.
bool isAccumulatedUnit(std::string_view spelling) {
    spelling = trimBlanks(spelling);
    return std::find(kAccumulated.begin(), kAccumulated.end(), spelling) != kAccumulated.end();
}

std::string unitMessage(Field field, std::string_view spelling) {
    spelling = trimBlanks(spelling);
    const std::string name(fieldName(field));
    // The hint goes only to Flux fields: "J m-2" typed for Ta falls through to the generic list of
    // temperature spellings. For Rs, "MJ m-2" gets the accumulation sentence.
    if (isAccumulatedUnit(spelling) && quantityOf(field) == Quantity::Flux)
        return name + " in " + std::string(spelling) +
               " is an amount accumulated over a period, not a rate: divide it by the period "
               "in seconds to get W m-2 (an hourly accumulation by 3600), or give its unit "
               "with the period, as in J m-2 h-1";
    return name + ": unknown unit \"" + std::string(spelling) + "\"; accepted: " +
           acceptedUnits(field);
}

}  // namespace batch
