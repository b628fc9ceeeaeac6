// SPDX-License-Identifier: MIT
// The exit statuses of afb120, the same for every subcommand.
#pragma once

namespace afb120 {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;  // errors found, refused, or I/O failed
inline constexpr int EXIT_USAGE = 2;   // the command line is wrong

}  // namespace afb120
