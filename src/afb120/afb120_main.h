// SPDX-License-Identifier: MIT
// The program entry of afb120, callable from a main() of any build.
#pragma once

namespace afb120 {

// Parses the command line and runs one subcommand. Returns the exit status:
// 0 success, 1 a finding or failure the subcommand reports, 2 a usage error
// (afb120/exit_status.h). Never throws: memory exhaustion is a message and 1.
[[nodiscard]] int afb120_main(int argc, char** argv);

}  // namespace afb120
