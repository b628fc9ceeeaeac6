// SPDX-License-Identifier: MIT
// afb120 check, the one subcommand that converts nothing. Inputs are paths,
// "-" for standard input; every message goes through the one printer
// (afb120/messages.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afb120/input_file.h"
#include "toolkit/statement.h"

namespace afb120 {

// Every finding of every file on standard output, then the summary line,
// each file read with read supplying blank currencies and decimals.
// 1 when any file has an error (with strict, any finding) or cannot be read.
[[nodiscard]] int run_check(const std::vector<std::string>& files, bool strict,
                            std::uint64_t max_input_bytes,
                            const ReadOptions& read = {});

}  // namespace afb120
