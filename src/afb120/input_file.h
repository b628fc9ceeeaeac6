// The input of every subcommand: a statement file, or standard input for
// "-", read whole within a bound so that no input exhausts memory.
#pragma once

#include <cstdint>
#include <string>

#include "afb120/messages.h"
#include "toolkit/statement.h"

namespace afb120 {

// How much of a pipe or device is read before it is refused.
inline constexpr std::uint64_t DEFAULT_MAX_INPUT_BYTES = 4ULL << 30;

// What the reader made of a file; the file holds the bytes its statements
// view. bytes is only the buffer of the read, empty once it is done.
struct LoadedFile {
  std::string bytes;
  StatementFile file;
};

// Reads path ("-": standard input) whole and reads its statements. A
// regular file larger than the machine's memory is refused by its size; any
// other input (a pipe, a device) is read up to max_input_bytes and refused
// beyond. The reader supplies options where a record leaves its currency or
// decimals blank. On failure says why on printer as "NAME: error: cannot
// read: ..." and returns false.
[[nodiscard]] bool load_statement_file(const std::string& path,
                                       std::uint64_t max_input_bytes,
                                       Printer& printer, LoadedFile* loaded,
                                       const ReadOptions& options = {});

}  // namespace afb120
