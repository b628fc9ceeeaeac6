// `afb120 camt053 FILE -o OUT [--version 02|08] [--country FR|MC] [--force]`:
// the statements of FILE as one camt.053 document.
#pragma once

#include <cstdint>
#include <string>

#include "afb120/input_file.h"
#include "afb120/messages.h"
#include "camt/camt053_writer.h"
#include "toolkit/iban.h"
#include "toolkit/statement.h"

namespace afb120 {

// The command line once parsed; CLI11 has already refused any other
// --version or --country.
struct Camt053CommandOptions {
  std::string input_path;   // FILE, "-" for standard input
  std::string output_path;  // -o OUT, "-" for standard output
  Camt053Version version = Camt053Version::V02;
  IbanCountry country = IbanCountry::Fr;  // the IBAN prefix
  bool force = false;  // --force: write the statements that can be written
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
};

// Refuses an OUT that is the input, reads the file (blank currencies and
// decimals supplied by read), then as convert_camt053. Messages on standard
// error; returns the exit status.
[[nodiscard]] int run_camt053(const Camt053CommandOptions& options,
                              const ReadOptions& read = {});

// Lists every finding of the file on printer. A file with an error finding
// is refused unless force is set, and so is a value the document cannot
// carry (more than 5 decimals, say); with force, each statement holding such
// a value is left out and named with its line and why. Otherwise writes the
// document at the local time of relvex::read_local_time (the clock seam that
// tests replace) into OUT, replaced only when complete; a new OUT is created
// 0600. On any failure an existing OUT is untouched. Returns the exit status
// (afb120/exit_status.h).
[[nodiscard]] int convert_camt053(const Camt053CommandOptions& options,
                                  const StatementFile& file, Printer& printer);

}  // namespace afb120
