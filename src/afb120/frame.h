// SPDX-License-Identifier: MIT
// The one frame of every converting subcommand of afb120: it reads the
// files, lists the findings, refuses or forces, reads the clock, writes the
// output through relvex::SafeOutput, checks that no input shrank, and gives
// the exit status. The format (export/format.h) only checks and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "afb120/input_file.h"
#include "afb120/messages.h"
#include "export/format.h"
#include "toolkit/statement.h"

namespace afb120 {

// The command line of a converting subcommand once parsed.
struct FrameOptions {
  std::vector<std::string> inputs;  // FILE..., "-" for standard input
  std::string output = "-";         // -o OUT, "-" for standard output
  bool force = false;               // --force: write the statements that can be
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
  ReadOptions read;       // --currency, --decimals
  ExportContext context;  // --encoding, --country; the frame sets now
};

// Refuses an OUT that is one of the inputs, reads every input (bounded by
// max_input_bytes), then converts them as convert_files. Messages on
// standard error; returns the exit status (afb120/exit_status.h).
[[nodiscard]] int run_format(Format& format, const FrameOptions& options);

// The run over files already read, messages on printer:
// - a format that writes every statement (FormatTraits::refuses_errors
//   false) lists the findings unless its output holds them, writes, and
//   ends with 1 when a file has an error;
// - a format that refuses checks every statement, lists the findings, then
//   without force refuses a file with an error or a statement it cannot
//   write ("NAME: not converted: N errors; nothing written ..."); with
//   force it names each statement left out with its line and why. Then it
//   reads the clock if the format needs it and writes what is left.
// A file whose bytes shrank since they were read ends the run with an error.
[[nodiscard]] int convert_files(Format& format, const FrameOptions& options,
                                std::span<const ExportFile> files,
                                Printer& printer);

// True, after saying so, when output_path names the file that input_path
// ("-": standard input) names: the same device and inode, however reached.
// Checked before anything is read or written.
[[nodiscard]] bool output_is_input(const std::string& input_path,
                                   const std::string& output_path,
                                   Printer& printer);

// With errors and without force: says "NAME: not converted: N errors;
// nothing written (--force writes the statements that can be written)" after
// the findings the caller listed, and returns true.
[[nodiscard]] bool refuse_for_errors(std::string_view name, std::size_t errors,
                                     bool force, Printer& printer);

// Writes OUT ("-": standard output) through relvex::SafeOutput: write gets
// the descriptor and returns 0 or the errno of its failure. Says on printer
// why OUT could not be created, written or replaced and returns false; an
// existing OUT is then untouched. So too when an input (whose statements
// write reads) shrank while it was written: OUT is then abandoned, and what
// reached standard output stays, said to be wrong.
[[nodiscard]] bool write_output(const std::string& output_path,
                                std::span<const ExportFile> inputs,
                                const std::function<int(int fd)>& write,
                                Printer& printer);

}  // namespace afb120
