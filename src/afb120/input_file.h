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

// A file's bytes and what the reader made of them, held together since the
// statements may refer to the bytes.
struct LoadedFile {
  std::string bytes;
  StatementFile file;
};

// Reads path ("-": standard input) whole and reads its statements. A
// regular file larger than the machine's memory is refused by its size; any
// other input (a pipe, a device) is read up to max_input_bytes and refused
// beyond. On failure says why on printer as "NAME: error: cannot read: ..."
// and returns false.
[[nodiscard]] bool load_statement_file(const std::string& path,
                                       std::uint64_t max_input_bytes,
                                       Printer& printer, LoadedFile* loaded);

}  // namespace afb120
