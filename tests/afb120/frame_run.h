// SPDX-License-Identifier: MIT
// Runs the frame in process over files already read, as the tests need it:
// the clock fixed at 2026-01-17 06:30:00, the diagnostics caught in a file.
// The options of finsta and camt053 are gathered as their command lines
// give them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "afb120/frame.h"
#include "afb120/messages.h"
#include "export/camt053.h"
#include "export/finsta.h"
#include "export/json.h"
#include "export/show.h"
#include "io/clock.h"
#include "toolkit/statement.h"

namespace afb120::testing {

inline bool fixed_time(std::tm* time) {
  *time = std::tm{};
  time->tm_year = 2026 - 1900;
  time->tm_mon = 0;
  time->tm_mday = 17;
  time->tm_hour = 6;
  time->tm_min = 30;
  time->tm_sec = 0;
  return true;
}

struct CommandRun {
  int status = -1;
  std::string diagnostics;
};

// Runs a subcommand's body with the clock given and its printer on a
// temporary file, and reads back what it printed.
inline CommandRun run_with_printer(const std::function<int(Printer&)>& body,
                                   relvex::LocalTimeFn clock = fixed_time) {
  CommandRun result;
  std::FILE* diagnostics = std::tmpfile();
  if (diagnostics == nullptr) return result;
  relvex::local_time_source = clock;
  Printer printer(fileno(diagnostics));
  result.status = body(printer);
  relvex::local_time_source = nullptr;
  std::rewind(diagnostics);
  char buffer[512];
  std::size_t size = 0;
  while ((size = std::fread(buffer, 1, sizeof buffer, diagnostics)) > 0) {
    result.diagnostics.append(buffer, size);
  }
  std::fclose(diagnostics);
  return result;
}

}  // namespace afb120::testing

namespace afb120 {

// `afb120 camt053 FILE -o OUT ...` once parsed.
struct Camt053CommandOptions {
  std::string input_path;   // FILE, "-" for standard input
  std::string output_path;  // -o OUT, "-" for standard output
  Camt053Version version = Camt053Version::V02;
  IbanCountry country = IbanCountry::Fr;
  bool force = false;
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
};

// `afb120 finsta FILE -o OUT ...` once parsed.
struct FinstaCommandOptions {
  std::string input_path;
  std::string output_path;
  bool force = false;
  std::uint64_t max_input_bytes = DEFAULT_MAX_INPUT_BYTES;
  FinstaCharset charset = FinstaCharset::Unoa;
};

// The frame over one file already read from input_path.
inline int convert_one(Format& format, const FrameOptions& frame,
                       const std::string& input_path, const StatementFile& file,
                       Printer& printer) {
  const ExportFile files[] = {{display_name(input_path), &file}};
  return convert_files(format, frame, files, printer);
}

inline int convert_camt053(const Camt053CommandOptions& options,
                           const StatementFile& file, Printer& printer) {
  FrameOptions frame;
  frame.output = options.output_path;
  frame.force = options.force;
  frame.context.country = options.country;
  Camt053FormatOptions camt053;
  camt053.version = options.version;
  const FormatPtr format = make_camt053_format(camt053);
  return convert_one(*format, frame, options.input_path, file, printer);
}

inline int convert_finsta(const FinstaCommandOptions& options,
                          const StatementFile& file, Printer& printer) {
  FrameOptions frame;
  frame.output = options.output_path;
  frame.force = options.force;
  FinstaFormatOptions finsta;
  finsta.charset = options.charset;
  const FormatPtr format = make_finsta_format(finsta);
  return convert_one(*format, frame, options.input_path, file, printer);
}

// show and json on standard output, which stands on fd for the call.
inline int print_to_fd(Format& format, const std::string& path,
                       const StatementFile& file, int fd, Printer& printer,
                       TextEncoding encoding) {
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return -1;
  FrameOptions frame;
  frame.context.encoding = encoding;
  const int status = convert_one(format, frame, path, file, printer);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return status;
}

inline int print_show(const std::string& path, const StatementFile& file,
                      int fd, Printer& printer,
                      TextEncoding encoding = TextEncoding::latin1) {
  const FormatPtr format = make_show_format();
  return print_to_fd(*format, path, file, fd, printer, encoding);
}

inline int print_json(const std::string& path, const StatementFile& file,
                      int fd, Printer& printer,
                      TextEncoding encoding = TextEncoding::latin1) {
  const FormatPtr format = make_json_format();
  return print_to_fd(*format, path, file, fd, printer, encoding);
}

}  // namespace afb120

namespace afb120::testing {

inline CommandRun run_command(const Camt053CommandOptions& options,
                              const StatementFile& file,
                              relvex::LocalTimeFn clock = fixed_time) {
  return run_with_printer(
      [&](Printer& printer) { return convert_camt053(options, file, printer); },
      clock);
}

}  // namespace afb120::testing
