// SPDX-License-Identifier: MIT
// The invariants of one in-memory conversion of arbitrary bytes, as the
// fuzzing target asserts them and the ordinary tests replay them.
#pragma once

#include <string>
#include <string_view>

namespace relvex::hostile {

// Runs the whole conversion over statement (as the program does, output into
// a buffer through the same writer) and returns what broke, or an empty text:
// a result of 0 must come with a well-formed interchange holding one movement
// group per movement record, and a report that counts them, their segments
// and the labels among them that hold a zero byte; any other result
// must leave whole segments and no trailer, and be told in one line of
// standard error without a control byte; a record blamed must exist.
[[nodiscard]] std::string conversion_fault(std::string_view statement);

}  // namespace relvex::hostile
