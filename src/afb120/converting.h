// What the converting subcommands (finsta, camt053) share: the refusal of an
// output that is the input, the one wording of refusal, warnings and --force,
// and the writing of OUT through relvex::SafeOutput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "afb120/messages.h"
#include "toolkit/statement.h"

namespace afb120 {

// The frame of a converting subcommand, messages on standard error:
// refuses an OUT that is the input, reads the input (bounded by
// max_input_bytes, blank fields supplied by read), then returns what convert
// returns for it.
[[nodiscard]] int run_converting(
    const std::string& input_path, const std::string& output_path,
    std::uint64_t max_input_bytes, const ReadOptions& read,
    const std::function<int(const StatementFile&, Printer&)>& convert);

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

// The message of the first error finding on line, or fallback when none.
[[nodiscard]] std::string error_at(const StatementFile& file,
                                   std::uint64_t line,
                                   std::string_view fallback);

// "NAME:LINE: warning: statement N left out: WHY" (index is 0-based).
void report_left_out(Printer& printer, std::string_view name, std::size_t index,
                     std::uint64_t line, std::string_view why);

// "NAME: error: no statement can be written; nothing written".
void report_nothing_to_write(Printer& printer, std::string_view name);

// "afb120: error: the clock gives no local time; nothing written".
void report_no_clock(Printer& printer);

// Writes OUT ("-": standard output) through relvex::SafeOutput: write gets
// the descriptor and returns 0 or the errno of its failure. Says on printer
// why OUT could not be created, written or replaced and returns false; an
// existing OUT is then untouched. So too when the input (input_name, whose
// statements file write reads) shrank while it was written: OUT is then
// abandoned, and what reached standard output stays, said to be wrong.
[[nodiscard]] bool write_output(const std::string& output_path,
                                std::string_view input_name,
                                const StatementFile& input,
                                const std::function<int(int fd)>& write,
                                Printer& printer);

}  // namespace afb120
