// SPDX-License-Identifier: MIT
// The words of a run's outcome for standard error: the one line that names
// why a run failed, and the warnings of a run that succeeded.
#pragma once

#include <string>
#include <string_view>

#include "convert/conversion.h"

namespace relvex {

// The text to print on standard error after a run: for a failed run one line
// naming the cause (with the 1-based record number where a record is at
// fault), followed, for an input of lines or of raw records followed by line
// ends (both of which afb120 reads), by one line "relvex: hint: ..."; for a
// run that succeeded one line per warning, or nothing. Every other line reads
// "relvex: <file>: ..."; each ends with a line feed. Only the paths,
// record numbers, sizes, system error texts and the two code characters or
// the decimals character of a record appear; control bytes are shown as \xNN.
[[nodiscard]] std::string describe_run(const RunReport& report,
                                       std::string_view input_path,
                                       std::string_view output_path);

}  // namespace relvex
