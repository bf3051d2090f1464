// The fuzzer's user actions on the calculator window's model
// (calculator/window_model.h), and the checks after each.
//
// play() decodes a byte string into user actions, plays them on a fresh
// window and checks after every action what must always hold. The input is a
// sequence of lines ('\n'-terminated, the last may be open); the first byte
// of a line chooses the action:
//   c          "calculate"          m  "memory"          r  "restore"
//   0-9 TEXT   TEXT replaces the whole text of input field n, counted in the
//              order of calculator::kInputs (0 = Ta ... 9 = G), as a paste
//   k n TEXT   TEXT typed after the field's current text, one change per byte
//   x n TEXT   TEXT repeated to at least kLongText bytes replaces the text
// Any other line is skipped; the rest of a c, m or r line is ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "window_model.h"

namespace fuzzing {

// Length that an x line repeats its text to.
inline constexpr std::size_t kLongText = 10000;

// Lines after this many are not played.
inline constexpr std::size_t kMaxActions = 200;

// Plays the actions that data encodes on a fresh window. Returns an empty
// string when every check held, else a description of the first violation.
// Exceptions other than physics::Error are violations too.
std::string play(std::string_view data);

}  // namespace fuzzing
