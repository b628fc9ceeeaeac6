// SPDX-License-Identifier: MIT
// The input of every subcommand: a statement file, or standard input for
// "-", read whole within a bound so that no input exhausts memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "afb120/messages.h"
#include "toolkit/statement.h"

namespace afb120 {

// How much of a pipe or device is read before it is refused.
inline constexpr std::uint64_t DEFAULT_MAX_INPUT_BYTES = 4ULL << 30;

// What the reader made of a file; the file holds the bytes its statements
// view (a regular file mapped, other inputs read into a string). bytes is
// only the buffer of a read, empty once it is done.
struct LoadedFile {
  std::string bytes;
  StatementFile file;
};

// Reads path ("-": standard input) whole and reads its statements. A
// regular file larger than the machine's memory is refused by its size, and
// is otherwise mapped, not copied; any other input (a pipe, a device) is
// read up to max_input_bytes and refused beyond. A mapped file cut shorter
// before its statements are read is refused. The reader supplies options
// where a record leaves its currency or decimals blank. On failure says why
// on printer as "NAME: error: cannot read: ..." and returns false.
//
// A mapped file can still be cut shorter afterwards, while a writer reads
// the statements: every writer ends with report_if_shrank.
[[nodiscard]] bool load_statement_file(const std::string& path,
                                       std::uint64_t max_input_bytes,
                                       Printer& printer, LoadedFile* loaded,
                                       const ReadOptions& options = {});

// True, after saying "NAME: error: cannot read: the file shrank while it was
// read" and outcome ("; nothing written", say) on printer, when the file the
// statements were read from was cut shorter since it was loaded: what was
// made of them since may hold zeros in place of its bytes.
[[nodiscard]] bool report_if_shrank(std::string_view name,
                                    const StatementFile& file,
                                    std::string_view outcome, Printer& printer);

// The outcome of report_if_shrank for an output that keeps what reached it.
inline constexpr std::string_view WRITTEN_MAY_BE_WRONG =
    "; what was written may be wrong";

// Called, when set, between the mapping of a regular file and the reading
// of its statements. Only tests set it, to cut the file there.
using LoadHook = void (*)();
inline LoadHook before_reading_statements = nullptr;

}  // namespace afb120
