// The subcommands of afb120 over the toolkit. Each returns the exit status
// (afb120/exit_status.h). Inputs are paths, "-" for standard input; every
// message goes through the one printer (afb120/messages.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afb120/input_file.h"
#include "afb120/messages.h"
#include "toolkit/statement.h"

namespace afb120 {

// Each reads its files with read supplying blank currencies and decimals.

// Every finding of every file on standard output, then the summary line.
// 1 when any file has an error (with strict, any finding) or cannot be read.
[[nodiscard]] int run_check(const std::vector<std::string>& files, bool strict,
                            std::uint64_t max_input_bytes,
                            const ReadOptions& read = {});

// The statements' tables on standard output, bytes outside printable ASCII
// shown as \xNN, each record left out marked in its place. 1 when the file
// cannot be read, or has an error once everything it holds is written.
[[nodiscard]] int run_show(const std::string& file,
                           std::uint64_t max_input_bytes,
                           const ReadOptions& read = {});

// The statements as JSON on standard output. 1 when the file cannot be
// read, or has an error once the whole document is written.
[[nodiscard]] int run_json(const std::string& file,
                           std::uint64_t max_input_bytes,
                           const ReadOptions& read = {});

struct FinstaCommandOptions {
  std::string input_path;   // FILE, "-" for standard input
  std::string output_path;  // -o OUT, "-" for standard output
  bool force = false;       // --force: write the statements that can be
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
};

// The interchange of the file into OUT, replaced only when complete (a new
// OUT is created 0600). Every finding is listed on standard error. Refused
// (1, OUT untouched) when OUT is the input, when the file has an error, or
// when a statement's message would count more segments than UNT holds;
// with force, the statements that cannot be written are left out, each
// named with its line and why.
[[nodiscard]] int run_finsta(const FinstaCommandOptions& options,
                             const ReadOptions& read = {});

// The same over a file already read, messages on printer.
[[nodiscard]] int convert_finsta(const FinstaCommandOptions& options,
                                 const StatementFile& file, Printer& printer);

}  // namespace afb120
