// The subcommands of afb120 over the toolkit. Each returns the exit status
// (afb120/exit_status.h). Inputs are paths, "-" for standard input; every
// message goes through the one printer (afb120/messages.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afb120/input_file.h"
#include "afb120/messages.h"
#include "toolkit/finsta_writer.h"
#include "toolkit/statement.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

// Each reads its files with read supplying blank currencies and decimals.

// Every finding of every file on standard output, then the summary line.
// 1 when any file has an error (with strict, any finding) or cannot be read.
[[nodiscard]] int run_check(const std::vector<std::string>& files, bool strict,
                            std::uint64_t max_input_bytes,
                            const ReadOptions& read = {});

// The statements' tables on standard output, text read in encoding and
// written as UTF-8, control characters shown as '?'; 1 when the file cannot
// be read.
// Each record left out is marked in its place; 1 also when the file has an
// error, once everything it holds is written.
[[nodiscard]] int run_show(const std::string& file,
                           std::uint64_t max_input_bytes,
                           TextEncoding encoding = TextEncoding::latin1,
                           const ReadOptions& read = {});

// The statements as JSON on standard output, text read in encoding; 1 when
// the file cannot be read.
// 1 also when the file has an error, once the whole document is written.
[[nodiscard]] int run_json(const std::string& file,
                           std::uint64_t max_input_bytes,
                           TextEncoding encoding = TextEncoding::latin1,
                           const ReadOptions& read = {});

struct CsvCommandOptions {
  std::string input_path;         // FILE, "-" for standard input
  std::string output_path = "-";  // -o OUT, "-" for standard output
  char separator = ',';           // --separator
  bool decimal_comma = false;     // --decimal-comma
  TextEncoding encoding = TextEncoding::latin1;  // --encoding
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
};

// One row per movement into OUT (afb120/toolkit csv_export.h), through the
// same safe output as finsta: a file is replaced only when complete. The
// findings go to standard error; every statement read is written even when
// the file has errors, and the status is then 1, as check's is. Refused (1,
// OUT untouched) when OUT is the input.
[[nodiscard]] int run_csv(const CsvCommandOptions& options,
                          const ReadOptions& read = {});

// show and json over a file already read from path, written to fd. 1 when
// a write fails, or when the file shrank while it was written (said on err;
// what was written stays), or when the file has an error.
[[nodiscard]] int print_show(const std::string& path, const StatementFile& file,
                             int fd, Printer& err,
                             TextEncoding encoding = TextEncoding::latin1);
[[nodiscard]] int print_json(const std::string& path, const StatementFile& file,
                             int fd, Printer& err,
                             TextEncoding encoding = TextEncoding::latin1);

struct FinstaCommandOptions {
  std::string input_path;   // FILE, "-" for standard input
  std::string output_path;  // -o OUT, "-" for standard output
  bool force = false;       // --force: write the statements that can be
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
  FinstaCharset charset = FinstaCharset::Unoa;  // --charset
};

// The interchange of the file into OUT, replaced only when complete (a new
// OUT is created 0600). Every finding is listed on standard error. Refused
// (1, OUT untouched) when OUT is the input, when the file has an error, or
// when a statement's message would count more segments than UNT holds;
// with force, the statements that cannot be written are left out, each
// named with its line and why. A statement written with bytes outside the
// declared character set is named once, with their count and the first.
[[nodiscard]] int run_finsta(const FinstaCommandOptions& options,
                             const ReadOptions& read = {});

// The same over a file already read, messages on printer.
[[nodiscard]] int convert_finsta(const FinstaCommandOptions& options,
                                 const StatementFile& file, Printer& printer);

}  // namespace afb120
