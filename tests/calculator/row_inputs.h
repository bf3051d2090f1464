// Rows for the row engine's tests: the window's defaults with a few inputs
// changed by name, and the bit-for-bit comparison of results.
#pragma once

#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "row.h"

namespace row_inputs {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::size_t indexOf(std::string_view name) {
    for (std::size_t i = 0; i < calculator::kInputNames.size(); ++i)
        if (calculator::kInputNames[i] == name)
            return i;
    throw std::logic_error("no input " + std::string(name));
}

// The window's default inputs with the named ones changed.
inline calculator::RowInputs with(
    std::initializer_list<std::pair<std::string_view, double>> changes) {
    calculator::RowInputs in = calculator::defaultRowInputs();
    for (const auto& [name, value] : changes)
        in[indexOf(name)] = value;
    return in;
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool sameBits(const calculator::RowResults& a, const calculator::RowResults& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace row_inputs
