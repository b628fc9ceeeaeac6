// check, show, json and finsta: read, report, write.
#include "afb120/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "afb120/converting.h"
#include "afb120/exit_status.h"
#include "finsta/segment_writer.h"
#include "io/clock.h"
#include "io/output_buffer.h"
#include "io/output_file.h"
#include "toolkit/finsta_writer.h"
#include "toolkit/json_export.h"
#include "toolkit/show.h"

namespace afb120 {
namespace {

// Why a statement is left out, in the words of the finding that made it so.
std::string left_out_reason(const StatementFile& file, const Writability& w) {
  switch (w.cause) {
    case Unwritable::None: break;
    case Unwritable::NoClosingBalance: return "it has no closing balance (07)";
    case Unwritable::ValueDoesNotDecode:
      return error_at(file, w.line, "a value does not decode");
    case Unwritable::TooManySegments:
      return "its message would count " + std::to_string(w.segments) +
             " segments; UNT counts at most " +
             std::to_string(MAX_MESSAGE_SEGMENTS);
  }
  return {};
}

}  // namespace

int run_check(const std::vector<std::string>& files, bool strict,
              std::uint64_t max_input_bytes) {
  Printer out(STDOUT_FILENO);
  FindingCounts total;
  for (const std::string& path : files) {
    LoadedFile loaded;
    if (!load_statement_file(path, max_input_bytes, out, &loaded)) {
      ++total.errors;
      continue;
    }
    out.findings(display_name(path), loaded.file.findings);
    const FindingCounts counts = count_findings(loaded.file.findings);
    total.errors += counts.errors;
    total.warnings += counts.warnings;
  }
  out.summary(files.size(), total);
  const bool failed = total.errors > 0 || (strict && total.warnings > 0);
  return failed || !out.ok() ? EXIT_FAILED : EXIT_OK;
}

int run_show(const std::string& path, std::uint64_t max_input_bytes) {
  Printer err(STDERR_FILENO);
  LoadedFile loaded;
  if (!load_statement_file(path, max_input_bytes, err, &loaded)) {
    return EXIT_FAILED;
  }
  return print_show(path, loaded.file, STDOUT_FILENO, err);
}

int print_show(const std::string& path, const StatementFile& file, int fd,
               Printer& err) {
  relvex::OutputBuffer out(fd);
  const bool written = write_show(escaped(display_name(path)), file, out) == 0;
  const bool flushed = out.flush() == 0;
  if (report_if_shrank(display_name(path), file, WRITTEN_MAY_BE_WRONG, err)) {
    return EXIT_FAILED;
  }
  return flushed && written ? EXIT_OK : EXIT_FAILED;
}

int run_json(const std::string& path, std::uint64_t max_input_bytes) {
  Printer err(STDERR_FILENO);
  LoadedFile loaded;
  if (!load_statement_file(path, max_input_bytes, err, &loaded)) {
    return EXIT_FAILED;
  }
  return print_json(path, loaded.file, STDOUT_FILENO, err);
}

int print_json(const std::string& path, const StatementFile& file, int fd,
               Printer& err) {
  // JSON escapes control characters itself, and non-UTF-8 bytes are gone.
  relvex::OutputBuffer out(fd);
  const bool written = write_json(file, out) == 0;
  const bool flushed = out.flush() == 0;
  if (report_if_shrank(display_name(path), file, WRITTEN_MAY_BE_WRONG, err)) {
    return EXIT_FAILED;
  }
  return flushed && written ? EXIT_OK : EXIT_FAILED;
}

int run_finsta(const FinstaCommandOptions& options) {
  return run_converting(options.input_path, options.output_path,
                        options.max_input_bytes,
                        [&options](const StatementFile& file, Printer& err) {
                          return convert_finsta(options, file, err);
                        });
}

int convert_finsta(const FinstaCommandOptions& options,
                   const StatementFile& file, Printer& printer) {
  const std::string name = display_name(options.input_path);
  std::vector<Writability> writability;
  writability.reserve(file.statements.size());
  for (const Statement& statement : file.statements) {
    writability.push_back(check_writable(statement));
  }
  // The check decodes every value: over a file cut shorter since its load it
  // read zeros, and nothing it found is the file's.
  if (report_if_shrank(name, file, "; nothing written", printer)) {
    return EXIT_FAILED;
  }
  // Findings first, in line order; then the statements UNT cannot count,
  // which no finding of the reader names.
  printer.findings(name, file.findings);
  std::size_t too_large = 0;
  for (std::size_t i = 0; i < writability.size(); ++i) {
    if (writability[i].cause != Unwritable::TooManySegments) continue;
    ++too_large;
    if (!options.force) {
      printer.finding(
          name, {writability[i].line, Severity::Error,
                 "statement " + std::to_string(i + 1) + " cannot be written: " +
                     left_out_reason(file, writability[i])});
    }
  }
  if (refuse_for_errors(name, count_findings(file.findings).errors + too_large,
                        options.force, printer)) {
    return EXIT_FAILED;
  }

  relvex::Timestamp timestamp{};
  if (!relvex::format_timestamp(timestamp)) {
    report_no_clock(printer);
    return EXIT_FAILED;
  }
  std::size_t writable = 0;
  for (std::size_t i = 0; i < writability.size(); ++i) {
    if (writability[i].cause == Unwritable::None) {
      ++writable;
    } else {
      report_left_out(printer, name, i, writability[i].line,
                      left_out_reason(file, writability[i]));
    }
  }
  if (writable == 0) {
    report_nothing_to_write(printer, name);
    return EXIT_FAILED;
  }
  const bool written = write_output(
      options.output_path, name, file,
      [&](int fd) {
        relvex::SegmentWriter writer(fd);
        FinstaReport report;
        if (write_finsta(file, timestamp, writer, &report) == FINSTA_OK) {
          return 0;
        }
        return writer.error() != 0 ? writer.error() : EIO;
      },
      printer);
  return written ? EXIT_OK : EXIT_FAILED;
}

}  // namespace afb120
