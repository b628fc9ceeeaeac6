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
#include "toolkit/counted.h"
#include "toolkit/csv_export.h"
#include "toolkit/finsta_writer.h"
#include "toolkit/iban.h"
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

// "NAME:LINE: warning: statement N holds K bytes outside UNOA (first 0xNN
// at position P); written as they are", when it does.
void report_charset_overflow(Printer& printer, std::string_view name,
                             std::size_t index, FinstaCharset charset,
                             const CharsetOverflow& overflow) {
  if (overflow.bytes == 0) return;
  constexpr std::string_view HEX = "0123456789ABCDEF";
  const std::string first = {'0', 'x', HEX[overflow.first >> 4],
                             HEX[overflow.first & 0xF]};
  printer.finding(
      name, {overflow.line, Severity::Warning,
             "statement " + std::to_string(index + 1) + " holds " +
                 counted(overflow.bytes, "byte") + " outside " +
                 std::string(finsta_charset_name(charset)) + " (first " +
                 first + " at position " + std::to_string(overflow.position) +
                 "); written as they are"});
}

}  // namespace

int run_check(const std::vector<std::string>& files, bool strict,
              std::uint64_t max_input_bytes, const ReadOptions& read) {
  Printer out(STDOUT_FILENO);
  FindingCounts total;
  for (const std::string& path : files) {
    LoadedFile loaded;
    if (!load_statement_file(path, max_input_bytes, out, &loaded, read)) {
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

namespace {

// show and json over a file already read: writes through a buffer on fd,
// then says whether the file shrank meanwhile. Everything readable is
// written first; the file's errors still fail the run, so that a script can
// tell, as with check.
template <typename Write>
int print_to(const std::string& path, const StatementFile& file, int fd,
             Printer& err, const Write& write) {
  relvex::OutputBuffer out(fd);
  const bool written = write(out) == 0;
  const bool flushed = out.flush() == 0;
  if (report_if_shrank(display_name(path), file, WRITTEN_MAY_BE_WRONG, err)) {
    return EXIT_FAILED;
  }
  const bool sound = count_findings(file.findings).errors == 0;
  return flushed && written && sound ? EXIT_OK : EXIT_FAILED;
}

// Loads path and prints it through print (print_show or print_json).
template <typename Print>
int load_and_print(const std::string& path, std::uint64_t max_input_bytes,
                   TextEncoding encoding, const ReadOptions& read,
                   const Print& print) {
  Printer err(STDERR_FILENO);
  LoadedFile loaded;
  if (!load_statement_file(path, max_input_bytes, err, &loaded, read)) {
    return EXIT_FAILED;
  }
  return print(path, loaded.file, STDOUT_FILENO, err, encoding);
}

}  // namespace

int run_show(const std::string& path, std::uint64_t max_input_bytes,
             TextEncoding encoding, const ReadOptions& read) {
  return load_and_print(path, max_input_bytes, encoding, read, print_show);
}

int print_show(const std::string& path, const StatementFile& file, int fd,
               Printer& err, TextEncoding encoding) {
  return print_to(path, file, fd, err, [&](relvex::OutputBuffer& out) {
    return write_show(escaped(display_name(path)), file, out, encoding);
  });
}

int run_json(const std::string& path, std::uint64_t max_input_bytes,
             TextEncoding encoding, const ReadOptions& read) {
  return load_and_print(path, max_input_bytes, encoding, read, print_json);
}

// JSON escapes control characters itself; the text is decoded to UTF-8.
int print_json(const std::string& path, const StatementFile& file, int fd,
               Printer& err, TextEncoding encoding) {
  return print_to(path, file, fd, err, [&](relvex::OutputBuffer& out) {
    return write_json(file, out, encoding);
  });
}

int run_csv(const CsvCommandOptions& options, const ReadOptions& read) {
  return run_converting(
      options.input_path, options.output_path, options.max_input_bytes, read,
      [&options](const StatementFile& file, Printer& err) {
        err.findings(display_name(options.input_path), file.findings);
        // The French layout of the account; a statement whose parts do not
        // make a RIB has none.
        std::vector<std::string> ibans;
        ibans.reserve(file.statements.size());
        for (const Statement& statement : file.statements) {
          ibans.push_back(iban_from_rib(IbanCountry::Fr,
                                        statement.opening.bank_code(),
                                        statement.opening.branch_code(),
                                        statement.opening.account_number()));
        }
        CsvExportOptions csv;
        csv.format = {options.separator, options.decimal_comma ? ',' : '.'};
        csv.encoding = options.encoding;
        csv.ibans = ibans;
        const bool written = write_output(
            options.output_path, display_name(options.input_path), file,
            [&](int fd) {
              relvex::OutputBuffer out(fd);
              if (write_csv(file, csv, out) != 0 || out.flush() != 0) {
                return out.error() != 0 ? out.error() : EIO;
              }
              return 0;
            },
            err);
        return written && count_findings(file.findings).errors == 0
                   ? EXIT_OK
                   : EXIT_FAILED;
      });
}

int run_finsta(const FinstaCommandOptions& options, const ReadOptions& read) {
  return run_converting(options.input_path, options.output_path,
                        options.max_input_bytes, read,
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
      report_charset_overflow(
          printer, name, i, options.charset,
          charset_overflow(file.statements[i], options.charset));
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
        if (write_finsta(file, timestamp, writer, &report, options.charset) ==
            FINSTA_OK) {
          return 0;
        }
        return writer.error() != 0 ? writer.error() : EIO;
      },
      printer);
  return written ? EXIT_OK : EXIT_FAILED;
}

}  // namespace afb120
