// Runs the subcommands' bodies in process as the tests need them: the clock
// fixed at 2026-01-17 06:30:00, the diagnostics caught in a file.
#pragma once

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "afb120/camt053_command.h"
#include "afb120/messages.h"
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

inline CommandRun run_command(const Camt053CommandOptions& options,
                              const StatementFile& file,
                              relvex::LocalTimeFn clock = fixed_time) {
  return run_with_printer(
      [&](Printer& printer) { return convert_camt053(options, file, printer); },
      clock);
}

}  // namespace afb120::testing
