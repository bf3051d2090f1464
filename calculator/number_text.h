// Numbers as text and text as numbers, the same bytes in every build.
// The standard library's floating-point <charconv> is not in every C++
// library Terravel is built with (the WebAssembly build's has none), so the
// window, the batch program, the Python package and the browser all write and
// read numbers through these functions. They give exactly what std::to_chars
// and std::from_chars give where those exist.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calculator {

// Appends `value` with `decimals` digits after a full stop, exactly rounded,
// an exact half to even: the "%.Nf" of the C locale and std::to_chars with
// chars_format::fixed. "inf", "-inf", "nan", "-nan" for the non-finite values.
void appendFixed(std::string& out, double value, int decimals);

// Appends the shortest text that reads back to the same double, as
// std::to_chars(first, last, value) writes it: the fewest significant digits
// (the nearest such number to the value), in fixed notation or scientific
// ("1e-05", "1.5e+300"), whichever is shorter, fixed on a tie. "-0" for
// negative zero; "inf", "-inf", "nan", "-nan" for the non-finite values.
void appendShortest(std::string& out, double value);

// The same text written at `text`, which has room for kShortestChars; returns
// its end. For a row's numbers composed in one buffer.
inline constexpr std::size_t kShortestChars = 32;
char* writeShortest(char* text, double value);

// The whole of `text` as a number, as std::from_chars with chars_format::general
// reads it: an optional minus, then decimal digits with an optional full stop
// and an optional exponent, or "inf", "infinity", "nan", "nan(chars)" in any
// case. No blanks, no plus sign, no hexadecimal. The value is correctly
// rounded; beyond the range of a double it is an infinity, 0 or a subnormal.
// False when the text is not such a number (value untouched).
bool readDecimal(std::string_view text, double& value);

}  // namespace calculator
