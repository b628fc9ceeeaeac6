// The body of `afb120 camt053 FILE -o OUT [--version 02|08] [--country FR|MC]
// [--force]`, over a file that the caller has already read.
#pragma once

#include <cstdio>
#include <string>

#include "toolkit/statement.h"

namespace afb120 {

// Exit statuses of the command.
inline constexpr int CAMT053_EXIT_OK = 0;      // OUT holds the document
inline constexpr int CAMT053_EXIT_FAILED = 1;  // refused, unwritable, or I/O
inline constexpr int CAMT053_EXIT_USAGE = 2;   // a bad --version or --country

// The command line as given; the values are checked here, so a parser can
// bind its options straight to these fields.
struct Camt053CommandOptions {
  std::string input_path;      // FILE: names the file in messages only
  std::string output_path;     // -o OUT
  std::string version = "02";  // --version: "02" or "08"
  std::string country = "FR";  // --country: "FR" or "MC", the IBAN prefix
  bool force = false;          // --force: write despite error findings
};

// Lists the file's findings on diagnostics as `FILE:LINE: error: ...` or
// `FILE:LINE: warning: ...`. A file with an error finding is refused unless
// force is set; OUT is then not touched. Otherwise writes the camt.053
// document to OUT (created 0600 or emptied) at the local time of
// relvex::read_local_time, the clock seam that tests replace. A failed
// write removes OUT. Returns one of the exit statuses above.
[[nodiscard]] int run_camt053_command(const Camt053CommandOptions& options,
                                      const StatementFile& file,
                                      std::FILE* diagnostics);

}  // namespace afb120
