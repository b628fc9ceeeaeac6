// The subcommands of afb120. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "afb120/camt053_command.h"

namespace afb120 {

inline constexpr int EXIT_CLEAN = 0;
inline constexpr int EXIT_FINDINGS = 1;  // errors found, or the run failed
inline constexpr int EXIT_USAGE = 2;

// Every finding of every file on standard output, then the summary line.
// 1 when any file has an error (with strict, any finding) or cannot be read.
[[nodiscard]] int run_check(const std::vector<std::string>& files, bool strict);

// The statements' tables on standard output; 1 when the file cannot be read.
[[nodiscard]] int run_show(const std::string& file);

// The statements as JSON on standard output; 1 when the file cannot be read.
[[nodiscard]] int run_json(const std::string& file);

// The interchange into output ("-": standard output), created 0600 or
// emptied. Refused (1, findings on standard error, output untouched) when the
// file has an error, unless force; then statements that cannot be written are
// left out and named on standard error.
[[nodiscard]] int run_finsta(const std::string& file, const std::string& output,
                             bool force);

// The camt.053 document of options.input_path into options.output_path,
// created 0600 or emptied; 1 when the file cannot be read, else the status
// of run_camt053_command (findings and messages on standard error).
[[nodiscard]] int run_camt053(const Camt053CommandOptions& options);

}  // namespace afb120
