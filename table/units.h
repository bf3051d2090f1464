// The units a column's values may come in, and the one operation in double
// that takes each to Terravel's unit. Every front end converts through this
// table (terravel-batch, the page, the Python package), so a converted value
// has the same bits everywhere and anyone can reproduce it by hand from the
// operation written beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// What a column may feed: the ten inputs (in the order of
// calculator::kInputNames, so a Field below kInputCount is an input index)
// and the four stand-ins that give an input from other measurements.
enum class Field : std::uint8_t {
    Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G,
    Td,      // dew point, degC: stands in for rh
    vpd,     // vapour pressure deficit, hPa: stands in for rh
    u_east,  // eastward wind component, m/s: with u_north, stands in for u
    u_north, // northward wind component, m/s
};
inline constexpr std::size_t kInputCount = 10;
inline constexpr std::size_t kFieldCount = 14;

// The fields' names as users write them: the inputs' names of the row
// engine, then "Td", "vpd", "u_east", "u_north".
inline constexpr std::array<std::string_view, kFieldCount> kFieldNames{
    "Ta", "rh", "u", "pa", "albedo", "ch", "beta", "Rs", "Ld", "G",
    "Td", "vpd", "u_east", "u_north"};

// The field named `name` exactly (case matters: "rh", not "RH"), if any.
std::optional<Field> fieldNamed(std::string_view name);
inline std::string_view fieldName(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }
inline bool isInput(Field field) { return static_cast<std::size_t>(field) < kInputCount; }

// What a field measures; each has one unit of Terravel's.
enum class Quantity : std::uint8_t {
    Temperature,  // degC
    Humidity,     // %
    Speed,        // m/s
    Pressure,     // hPa
    Ratio,        // 1 (albedo, ch, beta)
    Flux,         // W/m2
};
Quantity quantityOf(Field field);

// Terravel's unit of a field, as its messages write it: "degC", "%", "m/s",
// "hPa", "1", "W/m2".
std::string_view terravelUnit(Field field);

// A unit spelling and the operation that takes a value v in it to
// Terravel's unit of its quantity. The operation is
//     (v - offset) * factor / divisor, left to right,
// where the steps that are not needed are exact (v - 0, v * 1, v / 1 give v
// bit for bit), so it is exactly the one documented operation of `formula`:
//     K          v - 273.15
//     degF       (v - 32) * 5 / 9
//     kPa        v * 10
//     Pa         v / 100
//     1 (for rh) v * 100
//     km h-1     v / 3.6
//     J m-2 h-1  v / 3600
//     MJ m-2 d-1 v * 1000000 / 86400
struct Unit {
    Quantity quantity;
    std::string_view spelling;  // as it is written: "K", "m s-1", "W/m²"
    double offset;
    double factor;
    double divisor;
    std::string_view formula;   // "v - 273.15"; "v" for Terravel's own unit

    double convert(double v) const { return (v - offset) * factor / divisor; }
    // True for Terravel's own unit: convert gives v back, and needs no call.
    bool identity() const { return offset == 0.0 && factor == 1.0 && divisor == 1.0; }
};

// Every accepted spelling, grouped by quantity, Terravel's unit first in
// each group: CF/UDUNITS spellings ("degC", "K", "hPa", "Pa", "1", "m s-1",
// "W m-2", ...) and the usual variants ("°C", "mbar", "%", "m/s", "W/m2",
// "W/m²", ...). Spellings are compared exactly, after the spaces around them
// are trimmed: "Pa" and "pa" are not the same.
extern const std::array<Unit, 49> kUnits;

// The unit of `field` spelled `spelling`, or nullptr when the spelling is not
// one of the field's quantity (see unitMessage for why).
const Unit* findUnit(Field field, std::string_view spelling);

// Terravel's own unit of `field` (identity conversion).
const Unit& terravelUnitOf(Field field);

// The accepted spellings of a field's quantity, in table order (Terravel's
// unit first), for a front end's choice of units.
std::vector<std::string_view> unitSpellings(Field field);

// The accepted spellings of a field's quantity, in table order, for messages:
// "degC, °C, deg_C, ..., K, degF, ...".
std::string acceptedUnits(Field field);

// Why findUnit refused `spelling` for `field`, as a sentence naming no
// command-line option. For an accumulated amount ("J m-2", "MJ m-2",
// "kJ m-2": energy with no period) it says how to turn it into a rate:
//   "Rs in J m-2 is an amount accumulated over a period, not a rate:
//    divide it by the period in seconds to get W m-2 (an hourly
//    accumulation by 3600), or give its unit with the period, as in J m-2 h-1"
// else it lists the accepted spellings:
//   "pa: unknown unit \"bar\"; accepted: hPa, mbar, ..."
std::string unitMessage(Field field, std::string_view spelling);

// True for a spelling of an accumulated amount (energy per area with no
// period), which no field accepts.
bool isAccumulatedUnit(std::string_view spelling);

}  // namespace batch
